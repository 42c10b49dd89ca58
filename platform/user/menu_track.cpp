// Menu mode: the menu bar and its pop-ups, opened by the mouse (a press on the bar) or the
// keyboard (Alt or F10 alone selects the first title; Alt+letter opens the title with that
// mnemonic; Alt+Space the system menu).  While it runs it owns the mouse (capture) and the
// keyboard; other messages are dispatched as usual.
//
//   Left, Right   the previous or next title (the open pop-up follows)
//   Down, Enter   open the selected title; in a pop-up, Down/Up move and Enter chooses
//   letter        the item of the open pop-up (or the title) with that mnemonic
//   Esc           close the pop-up, then leave; Alt or F10 leave at once
//   mouse         press on a title opens it; release on an item chooses it; a press
//                 anywhere else leaves
//
// WM_INITMENU goes to the window before anything opens, WM_INITMENUPOPUP before each
// pop-up, WM_MENUSELECT as the selection moves.  A choice posts WM_COMMAND (WM_SYSCOMMAND
// from the system menu) after the menu has closed; grayed and disabled items cannot be
// chosen.  A pop-up is a real window of the menu class, so closing it uncovers and
// repaints what was under it.  Start reading at enter_menu_mode.
#include "user/menu_track.h"

#include <algorithm>
#include <string>

#include "user/display.h"
#include "user/internal.h"
#include "user/label.h"
#include "user/menu.h"
#include "user/metrics.h"
#include "user/nonclient.h"

namespace win16 {
namespace {

bool g_menu_key_armed = false;

constexpr INT kItemHeight = 18;
constexpr INT kSeparatorHeight = 8;
constexpr INT kCheckColumn = 18;

struct MenuSession {
    HWND m_owner;
    HMENU m_bar;  // the menu bar (or a one-title wrapper for the system menu)
    bool m_system = false;
    int m_title = -1;     // selected title
    HWND m_popup_window;  // the open pop-up's window
    HMENU m_popup;
    int m_item = -1;  // selected item of the pop-up
    bool m_done = false;
    UINT m_chosen = 0;
    bool m_has_choice = false;
};

MenuSession* g_session = nullptr;

// The text without its "&" markers ("&&" gives "&"); `mnemonic`, when given, receives the
// position of the first marked character, or npos.
std::string without_mnemonic(const std::string& text, size_t* mnemonic = nullptr) {
    std::string out;
    if (mnemonic) *mnemonic = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (mnemonic && text[i] != '&' && *mnemonic == std::string::npos) *mnemonic = out.size();
        }
        out += text[i];
    }
    return out;
}

// Lays the items of a pop-up out (window coordinates of the pop-up) and gives its size.
SIZE layout_popup(HDC hdc, Menu* m) {
    INT width = 0, y = 1;
    for (MenuItem& item : m->m_items) {
        INT h = (item.m_flags & MF_SEPARATOR) ? kSeparatorHeight : kItemHeight;
        std::string text = without_mnemonic(item.m_text);
        std::string label = text.substr(0, text.find('\t'));
        std::string accel = text.find('\t') == std::string::npos ? "" : text.substr(text.find('\t') + 1);
        INT w = static_cast<INT>(label_extent(hdc, label.c_str(), label.size()).cx +
                                 (accel.empty() ? 0 : label_extent(hdc, accel.c_str(), accel.size()).cx + 24));
        width = std::max<INT>(width, w);
        item.m_rect = RECT{1, y, 0, static_cast<INT>(y + h)};
        y = static_cast<INT>(y + h);
    }
    INT total = static_cast<INT>(width + 2 * kCheckColumn + 2);
    for (MenuItem& item : m->m_items) item.m_rect.right = static_cast<INT>(total - 1);
    return SIZE{total, static_cast<INT>(y + 1)};
}

void paint_popup(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    MenuSession* s = g_session;
    Menu* m = s ? menu_from(s->m_popup) : nullptr;
    if (hdc && m) {
        RECT all;
        GetClientRect(hwnd, &all);
        FillRect(hdc, &all, system_colour_brush(COLOR_MENU));
        FrameRect(hdc, &all, system_colour_brush(COLOR_WINDOWFRAME));
        SetBkMode(hdc, TRANSPARENT);
        for (size_t i = 0; i < m->m_items.size(); ++i) {
            const MenuItem& item = m->m_items[i];
            if (item.m_flags & MF_SEPARATOR) {
                INT cy = static_cast<INT>((item.m_rect.top + item.m_rect.bottom) / 2);
                RECT line{item.m_rect.left, cy, item.m_rect.right, static_cast<INT>(cy + 1)};
                FillRect(hdc, &line, system_colour_brush(COLOR_MENUTEXT));
                continue;
            }
            // A grayed item stays grey under the selection bar.
            const bool selected = static_cast<int>(i) == s->m_item;
            if (selected) FillRect(hdc, &item.m_rect, system_colour_brush(COLOR_HIGHLIGHT));
            const INT colour = (item.m_flags & MF_GRAYED) ? COLOR_GRAYTEXT
                               : selected                 ? COLOR_HIGHLIGHTTEXT
                                                          : COLOR_MENUTEXT;
            SetTextColor(hdc, GetSysColor(colour));
            size_t mnemonic;
            std::string text = without_mnemonic(item.m_text, &mnemonic);
            std::string label = text.substr(0, text.find('\t'));
            INT ty = static_cast<INT>(item.m_rect.top + 1);
            draw_label(hdc, kCheckColumn, ty, label.c_str(), label.size());
            if (mnemonic < label.size()) {
                // The mnemonic's underline, on the text's last row.
                const SIZE before = label_extent(hdc, label.c_str(), mnemonic);
                const INT ux = static_cast<INT>(kCheckColumn + before.cx);
                const INT uw = label_extent(hdc, label.c_str() + mnemonic, 1).cx;
                RECT underline{ux, static_cast<INT>(ty + before.cy - 1), static_cast<INT>(ux + uw),
                               static_cast<INT>(ty + before.cy)};
                FillRect(hdc, &underline, system_colour_brush(colour));
            }
            if (text.find('\t') != std::string::npos) {
                std::string accel = text.substr(text.find('\t') + 1);
                INT aw = label_extent(hdc, accel.c_str(), accel.size()).cx;
                draw_label(hdc, static_cast<INT>(item.m_rect.right - kCheckColumn - aw), ty, accel.c_str(),
                           accel.size());
            }
            if (item.m_flags & MF_CHECKED) {
                // A check mark: a short and a long stroke.
                HBRUSH mark = system_colour_brush(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
                INT x = 5, y = static_cast<INT>(item.m_rect.top + 9);
                for (INT k = 0; k < 3; ++k) {
                    RECT r{INT(x + k), INT(y + k - 1), INT(x + k + 1), INT(y + k + 1)};
                    FillRect(hdc, &r, mark);
                }
                for (INT k = 0; k < 5; ++k) {
                    RECT r{INT(x + 3 + k), INT(y + 1 - k - 1), INT(x + 4 + k), INT(y + 1 - k + 1)};
                    FillRect(hdc, &r, mark);
                }
            }
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT popup_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: paint_popup(hwnd); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEACTIVATE: return 3;  // MA_NOACTIVATE
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

const char* popup_class() {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc{};
        wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
        wc.lpfnWndProc = popup_proc;
        wc.lpszClassName = "#32768";
        registered = RegisterClass(&wc) != 0;
    }
    return "#32768";
}

Menu* bar_menu(MenuSession& s) { return menu_from(s.m_bar); }

void set_bar_hilite(MenuSession& s, int title, bool on) {
    Menu* m = bar_menu(s);
    if (!m || title < 0 || title >= static_cast<int>(m->m_items.size())) return;
    MenuItem& item = m->m_items[title];
    item.m_flags = on ? (item.m_flags | MF_HILITE) : (item.m_flags & ~MF_HILITE);
    if (!s.m_system) DrawMenuBar(s.m_owner);
}

void close_popup(MenuSession& s) {
    if (s.m_popup_window && IsWindow(s.m_popup_window)) DestroyWindow(s.m_popup_window);
    s.m_popup_window = HWND();
    s.m_popup = HMENU();
    s.m_item = -1;
}

void select_item(MenuSession& s, int item) {
    s.m_item = item;
    if (s.m_popup_window) InvalidateRect(s.m_popup_window, nullptr, FALSE);
    Menu* m = menu_from(s.m_popup);
    if (m && item >= 0 && item < static_cast<int>(m->m_items.size()))
        SendMessage(s.m_owner, WM_MENUSELECT, m->m_items[item].m_id,
                    MAKELPARAM(m->m_items[item].m_flags, s.m_popup.value));
}

// Where the pop-up of a title goes: under the title on the bar, or under the system box.
POINT popup_origin(MenuSession& s, int title) {
    Window* w = window_from(s.m_owner);
    if (!w) return POINT{0, 0};
    FrameParts p = frame_parts(w);
    if (s.m_system) {
        RECT box = rect_empty(p.system_box) ? RECT{0, 0, 0, p.border} : p.system_box;
        return POINT{static_cast<INT>(w->m_rect.left + box.left), static_cast<INT>(w->m_rect.top + box.bottom + 1)};
    }
    const MenuItem& item = bar_menu(s)->m_items[title];
    return POINT{static_cast<INT>(w->m_rect.left + item.m_rect.left),
                 static_cast<INT>(w->m_rect.top + item.m_rect.bottom + 1)};
}

void open_title(MenuSession& s, int title, bool select_first) {
    Menu* m = bar_menu(s);
    if (!m || title < 0 || title >= static_cast<int>(m->m_items.size())) return;
    if (s.m_title != title) {
        set_bar_hilite(s, s.m_title, false);
        s.m_title = title;
        set_bar_hilite(s, title, true);
    }
    close_popup(s);
    const MenuItem& item = m->m_items[title];
    if (!item.m_popup || (item.m_flags & (MF_GRAYED | MF_DISABLED))) return;
    HMENU popup = item.m_popup;
    SendMessage(s.m_owner, WM_INITMENUPOPUP, popup.value, MAKELPARAM(title, s.m_system ? 1 : 0));
    Menu* pm = menu_from(popup);
    if (!pm || !IsWindow(s.m_owner)) return;
    HDC screen = GetDC(HWND());
    SIZE size = layout_popup(screen, pm);
    ReleaseDC(HWND(), screen);
    POINT at = popup_origin(s, title);
    at.x = std::clamp<INT>(at.x, 0, std::max<INT>(0, static_cast<INT>(GetSystemMetrics(SM_CXSCREEN) - size.cx)));
    at.y = std::clamp<INT>(at.y, 0, std::max<INT>(0, static_cast<INT>(GetSystemMetrics(SM_CYSCREEN) - size.cy)));
    s.m_popup = popup;
    s.m_popup_window = CreateWindow(popup_class(), "", WS_POPUP, at.x, at.y, size.cx, size.cy, s.m_owner, HMENU(),
                                    HINSTANCE(), nullptr);
    ShowWindow(s.m_popup_window, SW_SHOWNA);
    UpdateWindow(s.m_popup_window);
    if (select_first) {
        for (size_t i = 0; i < pm->m_items.size(); ++i)
            if (!(pm->m_items[i].m_flags & MF_SEPARATOR)) {
                select_item(s, static_cast<int>(i));
                break;
            }
    }
}

// Chooses an item of the open pop-up: grayed or disabled ones close nothing and do nothing.
void choose(MenuSession& s, int index) {
    Menu* m = menu_from(s.m_popup);
    if (!m || index < 0 || index >= static_cast<int>(m->m_items.size())) return;
    const MenuItem& item = m->m_items[index];
    if (item.m_flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
    if (item.m_popup) return;  // FIXME: cascading pop-ups are not opened; no program here has one
    s.m_chosen = item.m_id;
    s.m_has_choice = true;
    s.m_done = true;
}

// The item of the open pop-up, or the title, under a screen point; -1 for none.
int popup_item_at(MenuSession& s, POINT screen) {
    Window* pw = window_from(s.m_popup_window);
    Menu* m = menu_from(s.m_popup);
    if (!pw || !m) return -1;
    POINT pt{static_cast<INT>(screen.x - pw->m_rect.left), static_cast<INT>(screen.y - pw->m_rect.top)};
    for (size_t i = 0; i < m->m_items.size(); ++i)
        if (PtInRect(&m->m_items[i].m_rect, pt)) return static_cast<int>(i);
    return -1;
}

int title_at(MenuSession& s, POINT screen) {
    Window* w = window_from(s.m_owner);
    Menu* m = bar_menu(s);
    if (!w || !m) return -1;
    if (s.m_system) {
        FrameParts p = frame_parts(w);
        POINT pt{static_cast<INT>(screen.x - w->m_rect.left), static_cast<INT>(screen.y - w->m_rect.top)};
        return PtInRect(&p.system_box, pt) ? 0 : -1;
    }
    POINT pt{static_cast<INT>(screen.x - w->m_rect.left), static_cast<INT>(screen.y - w->m_rect.top)};
    for (size_t i = 0; i < m->m_items.size(); ++i)
        if (PtInRect(&m->m_items[i].m_rect, pt)) return static_cast<int>(i);
    return -1;
}

int step(Menu* m, int from, int dir) {
    if (!m || m->m_items.empty()) return -1;
    int n = static_cast<int>(m->m_items.size());
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        i = ((i < 0 ? (dir > 0 ? -1 : 0) : i) + dir + n) % n;
        if (!(m->m_items[i].m_flags & MF_SEPARATOR)) return i;
    }
    return -1;
}

int by_mnemonic(Menu* m, WPARAM ch) {
    if (!m) return -1;
    char c = static_cast<char>(std::toupper(static_cast<int>(ch & 0xFF)));
    for (size_t i = 0; i < m->m_items.size(); ++i)
        if (menu_mnemonic(m->m_items[i].m_text) == c) return static_cast<int>(i);
    return -1;
}

void handle_key(MenuSession& s, const MSG& m) {
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool chr = m.message == WM_CHAR || m.message == WM_SYSCHAR;
    if (down) {
        switch (m.wParam) {
            case VK_LEFT:
            case VK_RIGHT: {
                if (s.m_system) return;
                bool was_open = bool(s.m_popup_window);
                int next = step(bar_menu(s), s.m_title, m.wParam == VK_RIGHT ? 1 : -1);
                if (!was_open) {
                    set_bar_hilite(s, s.m_title, false);
                    s.m_title = next;
                    set_bar_hilite(s, next, true);
                } else {
                    open_title(s, next, true);
                }
                return;
            }
            case VK_DOWN:
            case VK_UP:
                if (!s.m_popup_window) open_title(s, s.m_title, true);
                else select_item(s, step(menu_from(s.m_popup), s.m_item, m.wParam == VK_DOWN ? 1 : -1));
                return;
            case VK_RETURN:
                if (!s.m_popup_window) open_title(s, s.m_title, true);
                else if (s.m_item >= 0) {
                    Menu* pm = menu_from(s.m_popup);
                    if (pm && (pm->m_items[s.m_item].m_flags & (MF_GRAYED | MF_DISABLED))) s.m_done = true;
                    else choose(s, s.m_item);
                }
                return;
            case VK_ESCAPE:
                if (s.m_popup_window && !s.m_system) close_popup(s);
                else s.m_done = true;
                return;
            case VK_MENU:
            case VK_F10: s.m_done = true; return;
            default: break;
        }
        // A letter: WM_CHAR follows from TranslateMessage.
        TranslateMessage(&m);
        return;
    }
    if (chr) {
        if (s.m_popup_window) {
            int i = by_mnemonic(menu_from(s.m_popup), m.wParam);
            if (i >= 0) {
                select_item(s, i);
                choose(s, i);
            }
        } else {
            int t = by_mnemonic(bar_menu(s), m.wParam);
            if (t >= 0) open_title(s, t, true);
        }
    }
}

void handle_mouse(MenuSession& s, const MSG& m) {
    const POINT pt = m.pt;
    const int item = popup_item_at(s, pt);
    const int title = title_at(s, pt);
    switch (m.message) {
        case WM_MOUSEMOVE:
            if (item >= 0 && item != s.m_item) select_item(s, item);
            else if (title >= 0 && title != s.m_title && s.m_popup_window) open_title(s, title, false);
            return;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            if (item >= 0) {
                select_item(s, item);
            } else if (title >= 0) {
                if (title == s.m_title && s.m_popup_window) {
                    close_popup(s);
                    s.m_done = true;
                } else {
                    open_title(s, title, false);
                }
            } else {
                s.m_done = true;  // a press outside the menus leaves
            }
            return;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (item >= 0) choose(s, item);
            return;
        default: return;
    }
}

}  // namespace

void set_menu_key_armed(bool armed) { g_menu_key_armed = armed; }
bool menu_key_armed() { return g_menu_key_armed; }
bool in_menu_mode() { return g_session != nullptr; }
HWND menu_popup_window() { return g_session ? g_session->m_popup_window : HWND(); }

// The system menu offers what the window's state allows: Restore only for a minimized or
// maximized window, Move and Size not while maximized (Size not while minimized either),
// Minimize and Maximize not in the state they would give, and only with their boxes.
static void enable_system_commands(HWND top) {
    Window* w = window_from(top);
    HMENU sys = GetSystemMenu(top, FALSE);
    if (!w || !sys) return;
    const bool minimized = w->m_style & WS_MINIMIZE, maximized = w->m_style & WS_MAXIMIZE;
    auto allow = [&](UINT cmd, bool on) { EnableMenuItem(sys, cmd, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    allow(SC_RESTORE, minimized || maximized);
    allow(SC_MOVE, !maximized);
    allow(SC_SIZE, (w->m_style & WS_THICKFRAME) && !minimized && !maximized);
    allow(SC_MINIMIZE, (w->m_style & WS_MINIMIZEBOX) && !minimized);
    allow(SC_MAXIMIZE, (w->m_style & WS_MAXIMIZEBOX) && !maximized);
}

void enter_menu_mode(HWND hwnd, WPARAM how, LPARAM lParam) {
    if (g_session) return;
    HWND top = top_level_of(hwnd);
    Window* w = window_from(top);
    if (!w) return;
    MenuSession s;
    s.m_owner = top;
    const bool mouse = how == SC_MOUSEMENU;
    const POINT press{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                      static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
    const bool system = mouse ? nonclient_hit_test(w, press) == HTSYSMENU : (lParam == ' ' || !w->m_menu);
    HMENU wrapper;
    if (system) {
        if (!(w->m_style & WS_SYSMENU)) return;
        HMENU sys = GetSystemMenu(top, FALSE);
        wrapper = CreateMenu();
        AppendMenu(wrapper, MF_POPUP, sys.value, "");
        s.m_bar = wrapper;
        s.m_system = true;
    } else {
        if (!w->m_menu) return;
        s.m_bar = w->m_menu;
    }
    g_session = &s;
    if (system) enable_system_commands(top);
    SendMessage(top, WM_INITMENU, (system ? GetSystemMenu(top, FALSE) : s.m_bar).value, 0);
    if (IsWindow(top)) {
        if (mouse) {
            int t = system ? 0 : title_at(s, press);
            if (t >= 0) open_title(s, t, false);
            else s.m_done = true;
        } else if (system) {
            open_title(s, 0, true);
        } else if (lParam) {
            int t = by_mnemonic(bar_menu(s), static_cast<WPARAM>(lParam));
            if (t >= 0) open_title(s, t, true);
            else s.m_done = true;
        } else {
            s.m_title = step(bar_menu(s), -1, 1);
            set_bar_hilite(s, s.m_title, true);
        }
    }
    SetCapture(top);
    while (!s.m_done && IsWindow(top)) {
        MSG m;
        if (!GetMessage(&m, HWND(), 0, 0)) {
            PostQuitMessage(static_cast<INT>(m.wParam));
            break;
        }
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
            handle_key(s, m);
        } else if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                   (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
            handle_mouse(s, m);
        } else {
            DispatchMessage(&m);
        }
    }
    if (GetCapture() == top) ReleaseCapture();
    close_popup(s);
    if (IsWindow(top)) set_bar_hilite(s, s.m_title, false);
    g_session = nullptr;
    if (wrapper) {
        // The wrapper only borrows the system menu.
        if (Menu* m = menu_from(wrapper)) m->m_items.clear();
        DestroyMenu(wrapper);
    }
    if (s.m_has_choice && IsWindow(top))
        PostMessage(top, system ? WM_SYSCOMMAND : WM_COMMAND, static_cast<WPARAM>(s.m_chosen), 0);
}

}  // namespace win16

BOOL TrackPopupMenu(HMENU, UINT, INT, INT, INT, HWND, LPCRECT) {
    // FIXME: floating pop-up menus; no program here opens one.
    return FALSE;
}
