// Window classes and windows: registration, the window tree, CreateWindow and
// DestroyWindow, window text and the window and class words.
//
// State: the class list (registration order) and the desktop window.  Start reading at
// CreateWindowEx.
#include <algorithm>
#include <cstring>

#include "kernel/loader.h"
#include "kernel/task.h"
#include "user/clipboard.h"
#include "user/controls/dialog.h"
#include "user/display.h"
#include "user/internal.h"
#include "user/metrics.h"

namespace win16 {
namespace {

// Holds the registered window classes and builds, links and tears down the window tree.
// CreateWindowEx finds a class, makes a Window under a handle, puts it into its parent's child
// list and sends the creation messages; DestroyWindow undoes this in two passes, first telling the
// tree and then freeing it. Windows refer to their class by plain pointer, so a class must outlive
// its windows. A sent message can destroy a window, so code looks handles up again after sends
// before it touches the object.
struct ClassRegistry {
    std::vector<std::unique_ptr<WindowClass>> m_classes;
    ATOM m_next_atom = 0xC000;
};

// Built on first use, so registration does not depend on the order in which globals are
// initialized.
ClassRegistry& registry() {
    static ClassRegistry r;
    return r;
}

// Null until desktop_window() is first called; functions that must not create the desktop test it
// directly.
HWND g_desktop;
int g_default_position = 0;  // the next CW_USEDEFAULT slot

// Compares without regard to case. A number passed in place of a name never matches and is not
// read as a string.
bool same_name(const std::string& a, LPCSTR b) {
    if (!b) return false;
    if (IS_INTRESOURCE(b)) return false;
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

LRESULT desktop_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// Null when the handle names no window. Call it again after sending a message instead of keeping
// the old pointer.
Window* window_from(HWND hwnd) { return lookup<Window>(hwnd); }

// The name may be a string or an atom carried in the pointer. Order matters: an instance that
// registers its own class under a predefined name gets its own one back.
WindowClass* find_class(LPCSTR name, HINSTANCE instance) {
    if (!name) return nullptr;
    register_predefined_classes();  // BUTTON, EDIT, ... and the dialog class (controls.cpp)
    ClassRegistry& r = registry();
    auto matches = [&](const WindowClass& c) {
        if (IS_INTRESOURCE(name)) return c.m_atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        return same_name(c.m_name, name);
    };
    // The instance's own classes first, then global and predefined ones.  A class of
    // another instance of the same module is shared, as on the 16-bit platform.
    for (auto& c : r.m_classes)
        if (matches(*c) && c->m_instance == instance) return c.get();
    for (auto& c : r.m_classes)
        if (matches(*c) && (c->m_system || (c->m_style & CS_GLOBALCLASS))) return c.get();
    // Null modules are excluded, or two classes without a module would count as belonging
    // together.
    HMODULE module = module_of(instance);
    for (auto& c : r.m_classes)
        if (matches(*c) && module && module_of(c->m_instance) == module) return c.get();
    return nullptr;
}

// Creates the desktop on first use. g_desktop is set near the end, so nothing called before that
// may come back here, or the creation would start over.
HWND desktop_window() {
    if (g_desktop) return g_desktop;
    install_display_hooks();
    host::current_host();  // the headless host until a window shows; it takes MessageBeep
    // Kept out of the registry, so find_class does not find it and UnregisterClass cannot remove
    // it.
    static WindowClass desktop_class;
    desktop_class.m_name = "#32769";
    desktop_class.m_proc = desktop_proc;
    // The Windows convention for class backgrounds: a system colour number plus one stands for the
    // brush.
    desktop_class.m_background = HBRUSH(static_cast<uint16_t>(COLOR_BACKGROUND + 1));
    desktop_class.m_system = true;
    auto w = std::make_unique<Window>();
    Window* raw = w.get();
    raw->m_class = &desktop_class;
    raw->m_proc = desktop_proc;
    raw->m_style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    raw->m_rect =
        RECT{0, 0, static_cast<INT>(GetSystemMetrics(SM_CXSCREEN)), static_cast<INT>(GetSystemMetrics(SM_CYSCREEN))};
    raw->m_client = raw->m_rect;
    raw->m_created = true;
    raw->m_update.add(raw->m_rect);  // the screen starts out unpainted
    raw->m_erase = true;
    g_desktop = add_handle<Window, HandleKind::Window>(std::move(w));
    // The handle exists just after the object has been moved into the table; raw still points to
    // that same object.
    raw->m_hwnd = g_desktop;
    return g_desktop;
}

// Returns the previous procedure, which a subclassing caller needs in order to pass messages on. A
// null procedure is refused.
WNDPROC set_window_proc(HWND hwnd, WNDPROC proc) {
    Window* w = window_from(hwnd);
    if (!w || !proc) return nullptr;
    WNDPROC old = w->m_proc;
    w->m_proc = proc;
    return old;
}

bool is_desktop(HWND hwnd) { return hwnd && hwnd == g_desktop; }

// The test of g_desktop matters before the desktop exists: a null parent would otherwise equal the
// null handle.
bool is_top_level(const Window* w) { return w && w->m_parent == g_desktop && g_desktop; }

// Climbs to the ancestor directly below the desktop. For the desktop itself the climb runs out and
// the result is null.
HWND top_level_of(HWND hwnd) {
    Window* w = window_from(hwnd);
    while (w && !is_top_level(w)) w = window_from(w->m_parent);
    return w ? w->m_hwnd : HWND();
}

// WS_VISIBLE must be set on the window and on its whole chain of ancestors. A null pointer gives
// true, so callers test for null first.
bool really_visible(const Window* w) {
    for (; w; w = window_from(w->m_parent))
        if (!(w->m_style & WS_VISIBLE)) return false;
    return true;
}

// Returned as a copy, front window first, so callers may send messages or destroy windows while
// they walk it.
std::vector<HWND> top_level_windows() {
    if (!g_desktop) return {};
    return window_from(g_desktop)->m_children;
}

// Called for an instance whose classes should no longer depend on it. If other_instance names an
// heir, the classes pass to it, with the procedure translated by instance_proc to the heir's copy.
// Without an heir, unused classes are removed.
void classes_forget_instance(HINSTANCE instance) {
    ClassRegistry& r = registry();
    HINSTANCE heir = other_instance(instance);
    for (auto it = r.m_classes.begin(); it != r.m_classes.end();) {
        WindowClass* c = it->get();
        if (c->m_system || c->m_instance != instance) {
            ++it;
            continue;
        }
        if (heir) {
            c->m_instance = heir;
            c->m_proc = reinterpret_cast<WNDPROC>(instance_proc(heir, reinterpret_cast<FARPROC>(c->m_proc)));
            ++it;
            continue;
        }
        // A class that another task's window still uses (a global class) stays.
        bool used = false;
        // Searches the handle table from slot 1, because classes keep no count of their windows.
        // Erasing a class in use would leave those windows with a dangling m_class.
        for (size_t v = 1; v < HandleTable::kSlots && !used; ++v) {
            auto* w = static_cast<Window*>(HandleTable::instance().get(static_cast<uint16_t>(v), HandleKind::Window));
            used = w && w->m_class == c;
        }
        if (used) ++it;
        else it = r.m_classes.erase(it);
    }
}

}  // namespace win16

using namespace win16;

// ---------------------------------------------------------------------------------------
// Classes

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName) return 0;
    if (wc->cbClsExtra < 0 || wc->cbWndExtra < 0) return 0;
    ClassRegistry& r = registry();
    // Just the pair of name and instance must be unique; another instance may register the same
    // name.
    for (auto& c : r.m_classes)
        if (same_name(c->m_name, wc->lpszClassName) && c->m_instance == wc->hInstance) return 0;
    auto cls = std::make_unique<WindowClass>();
    cls->m_name = wc->lpszClassName;
    // Atoms count upwards from 0xC000, and unregistering a class does not give its atom back.
    cls->m_atom = r.m_next_atom++;
    cls->m_style = wc->style;
    cls->m_proc = wc->lpfnWndProc;
    cls->m_class_extra = wc->cbClsExtra;
    cls->m_window_extra = wc->cbWndExtra;
    cls->m_instance = wc->hInstance;
    cls->m_icon = wc->hIcon;
    cls->m_cursor = wc->hCursor;
    cls->m_background = wc->hbrBackground;
    if (wc->lpszMenuName) {
        // The menu can be given by number or by name. The name is copied into the class, so the
        // caller's string need not last.
        if (IS_INTRESOURCE(wc->lpszMenuName)) {
            cls->m_menu_is_number = true;
            cls->m_menu_number = static_cast<WORD>(reinterpret_cast<uintptr_t>(wc->lpszMenuName));
        } else {
            cls->m_menu_name = wc->lpszMenuName;
        }
    }
    cls->m_extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    ATOM atom = cls->m_atom;
    r.m_classes.push_back(std::move(cls));
    return atom;
}

// The name must be a string here: same_name rejects numbers, so a class cannot be unregistered by
// its atom.
BOOL UnregisterClass(LPCSTR name, HINSTANCE instance) {
    ClassRegistry& r = registry();
    for (auto it = r.m_classes.begin(); it != r.m_classes.end(); ++it) {
        WindowClass* c = it->get();
        if (!same_name(c->m_name, name) || c->m_instance != instance || c->m_system) continue;
        // A class with windows stays registered.
        for (size_t v = 1; v < HandleTable::kSlots; ++v) {
            auto* w = static_cast<Window*>(HandleTable::instance().get(static_cast<uint16_t>(v), HandleKind::Window));
            if (w && w->m_class == c) return FALSE;
        }
        r.m_classes.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR name, WNDCLASS* wc) {
    WindowClass* c = find_class(name, instance);
    if (!c || !wc) return FALSE;
    wc->style = c->m_style;
    wc->lpfnWndProc = c->m_proc;
    wc->cbClsExtra = c->m_class_extra;
    wc->cbWndExtra = c->m_window_extra;
    wc->hInstance = c->m_instance;
    wc->hIcon = c->m_icon;
    wc->hCursor = c->m_cursor;
    wc->hbrBackground = c->m_background;
    // This pointer and the class name below point into the registered class, so they are good just
    // as long as it stays registered.
    wc->lpszMenuName = c->m_menu_is_number      ? MAKEINTRESOURCE(c->m_menu_number)
                       : c->m_menu_name.empty() ? nullptr
                                                : c->m_menu_name.c_str();
    wc->lpszClassName = c->m_name.c_str();
    return TRUE;
}

// Zero and up are byte offsets into the class's extra bytes, negative values name fields. Both
// bytes must lie inside: with 4 extra bytes offset 2 works and 3 gives 0. The low byte comes
// first, so 0x34, 0x12 reads as 0x1234.
WORD GetClassWord(HWND hwnd, INT index) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    WindowClass* c = w->m_class;
    if (index >= 0) {
        if (static_cast<size_t>(index) + 2 > c->m_extra.size()) return 0;
        return static_cast<WORD>(c->m_extra[index] | (c->m_extra[index + 1] << 8));
    }
    switch (index) {
        case GCW_HBRBACKGROUND: return c->m_background.value;
        case GCW_HCURSOR: return c->m_cursor.value;
        case GCW_HICON: return c->m_icon.value;
        case GCW_HMODULE: return module_of(c->m_instance).value;
        case GCW_CBWNDEXTRA: return static_cast<WORD>(c->m_window_extra);
        case GCW_CBCLSEXTRA: return static_cast<WORD>(c->m_class_extra);
        case GCW_STYLE: return static_cast<WORD>(c->m_style);
        default: return 0;
    }
}

LONG GetClassLong(HWND hwnd, INT index) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    if (index >= 0) {
        const auto& e = w->m_class->m_extra;
        if (static_cast<size_t>(index) + 4 > e.size()) return 0;
        // The top byte is widened to DWORD before the shift, as shifting it as an int could reach
        // the sign bit.
        return static_cast<LONG>(e[index] | (e[index + 1] << 8) | (e[index + 2] << 16) |
                                 (static_cast<DWORD>(e[index + 3]) << 24));
    }
    // FIXME: GCL_WNDPROC and GCL_MENUNAME are pointers, which a 32-bit LONG cannot carry
    // on this platform; no program of ours reads them.
    return 0;
}

INT GetClassName(HWND hwnd, LPSTR buffer, INT size) {
    Window* w = window_from(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    // One place is kept for the terminator, so a size of 1 yields an empty string and returns 0.
    size_t n = std::min<size_t>(w->m_class->m_name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->m_class->m_name.data(), n);
    buffer[n] = '\0';
    return static_cast<INT>(n);
}

// ---------------------------------------------------------------------------------------
// Creation and destruction

HWND CreateWindow(LPCSTR cls, LPCSTR name, DWORD style, INT x, INT y, INT cx, INT cy, HWND parent, HMENU menu,
                  HINSTANCE instance, LPVOID param) {
    return CreateWindowEx(0, cls, name, style, x, y, cx, cy, parent, menu, instance, param);
}

// Returns null if the class or a child's parent is unknown, if a creation message refuses, or if
// the window is destroyed along the way. Without WS_CHILD the window is placed under the desktop
// and the parent argument just chooses its owner.
HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR name, DWORD style, INT x, INT y, INT cx, INT cy,
                    HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    WindowClass* cls = find_class(class_name, instance);
    if (!cls) return HWND();
    HWND desktop = desktop_window();
    Window* parent_window = nullptr;
    HWND owner;
    if (style & WS_CHILD) {
        parent_window = window_from(parent);
        if (!parent_window) return HWND();
    } else {
        parent_window = window_from(desktop);
        // The owner is a top-level window: given a control as parent, the window that contains the
        // control becomes the owner.
        if (parent && window_from(parent)) owner = top_level_of(parent);
    }

    // Position and size: CW_USEDEFAULT places overlapped windows in a cascade.
    const INT screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
    bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    if (x == CW_USEDEFAULT) {
        if (overlapped) {
            INT step = metric::kCaption + metric::kFrame;
            // The cascade has eight places: if step were 24, windows would start at 0, 24 and so
            // on up to 168, then at 0 again. A default x replaces y too, whatever the caller
            // passed.
            x = static_cast<INT>(step * (g_default_position % 8));
            y = x;
            ++g_default_position;
        } else {
            x = y = 0;
        }
    }
    // Three quarters of the screen in both directions: 480 by 360 on a screen of 640 by 480. As
    // with the position, cx alone decides and cy is overwritten.
    if (cx == CW_USEDEFAULT) {
        if (overlapped) {
            cx = static_cast<INT>(screen_w * 3 / 4);
            cy = static_cast<INT>(screen_h * 3 / 4);
        } else {
            cx = cy = 0;
        }
    }

    if (!(style & WS_CHILD)) {
        // A top-level window is never larger than the screen with its border outside.
        NonClientLayout l = nonclient_layout(style, ex_style, false);
        // On a screen 640 wide with a border of 4, the width is limited to 648, so a full-size
        // window can push its border off both edges.
        cx = std::min<INT>(cx, static_cast<INT>(screen_w + 2 * l.border));
        cy = std::min<INT>(cy, static_cast<INT>(screen_h + 2 * l.border));
    }

    auto object = std::make_unique<Window>();
    Window* w = object.get();
    HWND hwnd = add_handle<Window, HandleKind::Window>(std::move(object));
    if (!hwnd) return HWND();
    w->m_hwnd = hwnd;
    w->m_class = cls;
    // A class another instance of the module registered runs in this instance's copy.
    w->m_proc = reinterpret_cast<WNDPROC>(instance_proc(instance, reinterpret_cast<FARPROC>(cls->m_proc)));
    w->m_instance = instance;
    w->m_task = current_task_id();
    w->m_parent = parent_window->m_hwnd;
    w->m_owner = owner;
    // WS_VISIBLE is held back until ShowWindow at the end, so the creation messages reach a window
    // that still counts as hidden.
    w->m_style = style & ~WS_VISIBLE;
    w->m_ex_style = ex_style;
    w->m_extra.assign(static_cast<size_t>(cls->m_window_extra), 0);
    if (style & WS_CHILD) {
        // For a child window the menu argument carries the control's id. Other windows take it as
        // a menu and fall back on the class menu.
        w->m_id = menu.value;
    } else {
        w->m_menu = menu ? menu : load_class_menu(cls);
    }
    // The front of the list is the top of the stacking order, so a new window starts above its
    // siblings.
    parent_window->m_children.insert(parent_window->m_children.begin(), hwnd);
    // A window made with scroll-bar styles starts with those bars shown, range 0..100.
    if (style & WS_HSCROLL) w->m_scroll[SB_HORZ] = ScrollBarState{0, 100, 0, true};
    if (style & WS_VSCROLL) w->m_scroll[SB_VERT] = ScrollBarState{0, 100, 0, true};

    // Depends on m_parent, which must be set by now. Coordinates are relative to the parent's
    // client area, and the window's rectangle is stored in screen coordinates.
    POINT origin = parent_client_origin(w);
    set_window_rect(w, RECT{static_cast<INT>(origin.x + x), static_cast<INT>(origin.y + y),
                            static_cast<INT>(origin.x + x + std::max<INT>(cx, 0)),
                            static_cast<INT>(origin.y + y + std::max<INT>(cy, 0))});
    w->m_restore = w->m_rect;

    // Carries the position and size after defaults and limits were applied, not the raw arguments.
    // It lives on the stack, so a handler may use the pointer just while it handles the message.
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = name;
    cs.lpszClass = class_name;
    cs.dwExStyle = ex_style;
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    // A zero from WM_NCCREATE or -1 from WM_CREATE cancels the creation. The handler may already
    // have destroyed the window, so that is checked before DestroyWindow.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, lp) || SendMessage(hwnd, WM_CREATE, 0, lp) == -1) {
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
        return HWND();
    }
    if (!IsWindow(hwnd)) return HWND();
    w->m_created = true;
    send_size_and_move(w);
    if (!IsWindow(hwnd)) return HWND();

    if ((style & WS_CHILD) && !(ex_style & WS_EX_NOPARENTNOTIFY))
        SendMessage(parent_window->m_hwnd, WM_PARENTNOTIFY, WM_CREATE, MAKELPARAM(hwnd.value, w->m_id));
    if (!IsWindow(hwnd)) return HWND();
    if (style & WS_MINIMIZE) {
        // The bit is taken off and the state left for ShowWindow to set, so that the change runs
        // through its usual path.
        w->m_style &= ~WS_MINIMIZE;
        ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMINIMIZED : SW_MINIMIZE);
    } else if (style & WS_MAXIMIZE) {
        w->m_style &= ~WS_MAXIMIZE;
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    } else if (style & WS_VISIBLE) {
        ShowWindow(hwnd, SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : HWND();
}

namespace {

// First pass of destruction: WM_DESTROY goes to the parent before its children, while their
// handles still work. The child list is copied, since handlers can destroy children themselves.
void send_destroy(HWND hwnd) {
    clipboard_window_destroyed(hwnd);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    Window* w = window_from(hwnd);
    if (!w) return;
    std::vector<HWND> children = w->m_children;
    for (HWND child : children)
        if (window_from(child)) send_destroy(child);
}

// Second pass, in the opposite order: children are freed before their parent. WM_NCDESTROY is sent
// while the handle is still valid, and the procedure can drop what it keeps under that handle.
void free_window(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (!w) return;
    std::vector<HWND> children = w->m_children;
    for (HWND child : children) free_window(child);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    w = window_from(hwnd);
    if (!w) return;
    // References to the window are cleared from focus, queue, menus and the parent's list before
    // the handle goes, as removing the handle ends the object.
    focus_forget_window(hwnd, true);
    queue_forget_window(hwnd);
    destroy_window_menus(w);
    if (Window* parent = window_from(w->m_parent)) {
        auto& siblings = parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
    }
    remove_handle<Window>(hwnd);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (!w || is_desktop(hwnd)) return FALSE;
    // A handler may call DestroyWindow again for the same window; the flag makes that inner call
    // return at once.
    if (w->m_destroying) return TRUE;
    w->m_destroying = true;

    // Owned windows go first.
    for (HWND top : top_level_windows()) {
        // Destroying one owned window can take others with it, so the handles in the copied list
        // are looked up one by one.
        Window* t = window_from(top);
        if (t && t->m_owner == hwnd && !t->m_destroying) DestroyWindow(top);
    }
    w = window_from(hwnd);
    if (!w) return TRUE;
    if ((w->m_style & WS_CHILD) && !(w->m_ex_style & WS_EX_NOPARENTNOTIFY))
        SendMessage(w->m_parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELPARAM(hwnd.value, w->m_id));
    if (!window_from(hwnd)) return TRUE;
    // Hidden before WM_DESTROY is sent, while the window and its children are still intact.
    if (window_from(hwnd)->m_style & WS_VISIBLE)
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    focus_forget_window(hwnd, true);
    send_destroy(hwnd);
    free_window(hwnd);
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// The tree and simple queries

BOOL IsWindow(HWND hwnd) { return window_from(hwnd) != nullptr; }

// Follows parents just as long as the windows have WS_CHILD, so an owned popup is not a child of
// its owner. A window is not its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = window_from(hwnd);
    while (w && (w->m_style & WS_CHILD)) {
        if (w->m_parent == parent) return TRUE;
        w = window_from(w->m_parent);
    }
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && really_visible(w);
}

// Looks at the window's own bit; a disabled parent does not count.
BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && !(w->m_style & WS_DISABLED);
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && (w->m_style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && (w->m_style & WS_MINIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before, and sends messages just on a real change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = window_from(hwnd);
    if (!w) return FALSE;
    BOOL was_disabled = (w->m_style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && was_disabled) {
        w->m_style &= ~WS_DISABLED;
        SendMessage(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !was_disabled) {
        // Sent before the window is disabled, so it can end a mode such as a mouse capture. The
        // handler may destroy the window, hence the lookup that follows.
        SendMessage(hwnd, WM_CANCELMODE, 0, 0);
        if ((w = window_from(hwnd))) {
            w->m_style |= WS_DISABLED;
            focus_forget_window(hwnd, false);
            SendMessage(hwnd, WM_ENABLE, FALSE, 0);
        }
    }
    return was_disabled;
}

// For a window without WS_CHILD this is the owner, not the desktop it hangs under; null if it has
// none.
HWND GetParent(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (!w) return HWND();
    if (w->m_style & WS_CHILD) return w->m_parent;
    return w->m_owner;
}

HWND SetParent(HWND child, HWND new_parent) {
    Window* w = window_from(child);
    if (!w || is_desktop(child)) return HWND();
    Window* np = window_from(new_parent ? new_parent : desktop_window());
    if (!np) return HWND();
    HWND old = w->m_parent;
    // Taken before m_parent changes, as the position is relative to the old parent. With an offset
    // of (10, 10) and a new client origin of (300, 200), the window ends up at (310, 210).
    RECT in_parent = window_rect_in_parent(w);
    if (Window* op = window_from(old)) {
        auto& s = op->m_children;
        s.erase(std::remove(s.begin(), s.end(), child), s.end());
    }
    w->m_parent = np->m_hwnd;
    np->m_children.insert(np->m_children.begin(), child);
    POINT o = parent_client_origin(w);
    RECT r = in_parent;
    r.left = static_cast<INT>(r.left + o.x);
    r.right = static_cast<INT>(r.right + o.x);
    r.top = static_cast<INT>(r.top + o.y);
    r.bottom = static_cast<INT>(r.bottom + o.y);
    set_window_rect(w, r);
    if (really_visible(w))
        invalidate_window_area(w, RectList(RECT{0, 0, INT(r.right - r.left), INT(r.bottom - r.top)}), Erase::Yes,
                               Frame::Yes);
    // An earlier parent that was the desktop is reported as null, so null does not by itself mean
    // failure.
    return is_desktop(old) ? HWND() : old;
}

HWND GetWindow(HWND hwnd, UINT rel) {
    Window* w = window_from(hwnd);
    if (!w) return HWND();
    if (rel == GW_CHILD) return w->m_children.empty() ? HWND() : w->m_children.front();
    if (rel == GW_OWNER) return w->m_owner;
    Window* parent = window_from(w->m_parent);
    if (!parent) return HWND();
    const auto& s = parent->m_children;
    // Lists run from top to bottom, so GW_HWNDNEXT gives the sibling just below and GW_HWNDPREV
    // the one just above; at the ends the result is null.
    auto it = std::find(s.begin(), s.end(), hwnd);
    switch (rel) {
        case GW_HWNDFIRST: return s.front();
        case GW_HWNDLAST: return s.back();
        case GW_HWNDNEXT: return (it != s.end() && it + 1 != s.end()) ? *(it + 1) : HWND();
        case GW_HWNDPREV: return (it != s.begin() && it != s.end()) ? *(it - 1) : HWND();
        default: return HWND();
    }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : desktop_window(), GW_CHILD); }
HWND GetNextWindow(HWND hwnd, UINT flag) { return GetWindow(hwnd, flag); }
HWND GetDesktopWindow(void) { return desktop_window(); }

// Searches top-level windows from the front and returns the first match. A null class or title
// accepts anything; the class is compared without regard to case, the title exactly.
HWND FindWindow(LPCSTR class_name, LPCSTR title) {
    for (HWND top : top_level_windows()) {
        Window* w = window_from(top);
        if (class_name) {
            bool match = IS_INTRESOURCE(class_name)
                             ? w->m_class->m_atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(class_name))
                             : same_name(w->m_class->m_name, class_name);
            if (!match) continue;
        }
        if (title && w->m_text != title) continue;
        return top;
    }
    return HWND();
}

INT GetDlgCtrlID(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && (w->m_style & WS_CHILD) ? static_cast<INT>(w->m_id) : 0;
}

// ---------------------------------------------------------------------------------------
// Text, words and longs

void SetWindowText(HWND hwnd, LPCSTR text) { SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

INT GetWindowText(HWND hwnd, LPSTR buffer, INT size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so a procedure that does not answer WM_GETTEXT still leaves a valid string.
    buffer[0] = '\0';
    return static_cast<INT>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

INT GetWindowTextLength(HWND hwnd) { return static_cast<INT>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

// Offsets from zero up address the window's extra bytes, and all four bytes must lie inside. Zero
// is returned for failure as well as for a stored zero.
LONG GetWindowLong(HWND hwnd, INT offset) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    if (offset >= 0) {
        if (static_cast<size_t>(offset) + 4 > w->m_extra.size()) return 0;
        const auto& e = w->m_extra;
        return static_cast<LONG>(e[offset] | (e[offset + 1] << 8) | (e[offset + 2] << 16) |
                                 (static_cast<DWORD>(e[offset + 3]) << 24));
    }
    switch (offset) {
        case GWL_STYLE: return static_cast<LONG>(w->m_style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->m_ex_style);
        // FIXME: GWL_WNDPROC is a pointer that does not fit a 32-bit LONG here; subclassing
        // goes through win16::set_window_proc (user/window.h) instead.
        default: return 0;
    }
}

LONG SetWindowLong(HWND hwnd, INT offset, LONG value) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    LONG old = GetWindowLong(hwnd, offset);
    if (offset >= 0) {
        if (static_cast<size_t>(offset) + 4 > w->m_extra.size()) return 0;
        // Stored low byte first, as GetWindowLong reads it: 0x12345678 becomes 0x78, 0x56, 0x34,
        // 0x12.
        for (int i = 0; i < 4; ++i) w->m_extra[offset + i] = static_cast<BYTE>(static_cast<DWORD>(value) >> (8 * i));
        return old;
    }
    if (offset == GWL_STYLE) {
        // Visibility and the min/max state are changed through ShowWindow, not here.
        const DWORD kept = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;
        w->m_style = (w->m_style & kept) | (static_cast<DWORD>(value) & ~kept);
        // Style bits can change the frame, so the client area is worked out again.
        recompute_client(w);
    } else if (offset == GWL_EXSTYLE) {
        w->m_ex_style = static_cast<DWORD>(value);
    }
    return old;
}

WORD GetWindowWord(HWND hwnd, INT offset) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    if (offset >= 0) {
        if (static_cast<size_t>(offset) + 2 > w->m_extra.size()) return 0;
        return static_cast<WORD>(w->m_extra[offset] | (w->m_extra[offset + 1] << 8));
    }
    switch (offset) {
        case GWW_HINSTANCE: return w->m_instance.value;
        // Goes through GetParent, so it gives the owner for a window without WS_CHILD.
        case GWW_HWNDPARENT: return GetParent(hwnd).value;
        case GWW_ID: return w->m_id;
        default: return 0;
    }
}

// Returns the earlier value. GWW_HWNDPARENT can be read but is not changed here; SetParent does
// that.
WORD SetWindowWord(HWND hwnd, INT offset, WORD value) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    WORD old = GetWindowWord(hwnd, offset);
    if (offset >= 0) {
        if (static_cast<size_t>(offset) + 2 > w->m_extra.size()) return 0;
        w->m_extra[offset] = static_cast<BYTE>(value);
        w->m_extra[offset + 1] = static_cast<BYTE>(value >> 8);
    } else if (offset == GWW_HINSTANCE) {
        w->m_instance = HINSTANCE(value);
    } else if (offset == GWW_ID) {
        w->m_id = value;
    }
    return old;
}
