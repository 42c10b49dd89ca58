// DefWindowProc: what a window does with a message its own procedure passes on.
//
// The standard behaviours: text, closing (WM_CLOSE destroys, SC_CLOSE closes), activation
// gives focus, WM_WINDOWPOSCHANGED tells WM_SIZE and WM_MOVE, system commands (minimize,
// maximize, restore, move, size, menus), hit testing and the cursor, and painting through
// paint.cpp and nonclient.cpp.  One switch over short handlers; start reading at
// DefWindowProc.
#include <algorithm>
#include <cstring>

#include "user/internal.h"
#include "user/nonclient.h"

using namespace win16;

namespace {

// The low four bits are not part of the command and are masked off for the comparison.
// track_move_size gets `cmd` unmasked, since for moving and sizing those bits say how the action
// began.
LRESULT system_command(HWND hwnd, WPARAM cmd, LPARAM lParam) {
    switch (cmd & 0xFFF0) {
        case SC_CLOSE:
            // A class with CS_NOCLOSE ignores the command before WM_CLOSE is sent. Otherwise the
            // window's own procedure sees WM_CLOSE first and can refuse by not passing it on.
            if (Window* w = window_from(hwnd); w && (w->m_class->m_style & CS_NOCLOSE)) return 0;
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE:
        case SC_SIZE: track_move_size(hwnd, cmd, lParam); return 0;
        case SC_MOUSEMENU:
        case SC_KEYMENU: enter_menu_mode(hwnd, cmd & 0xFFF0, lParam); return 0;
        case SC_VSCROLL:
        case SC_HSCROLL: return 0;
        default: return 0;
    }
}

// The message handlers of DefWindowProc, in its order.

LRESULT nc_create(Window* w, LPARAM lParam) {
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    // A name may be an integer resource id instead of a pointer, as an icon static's can be;
    // reading it as a string would access a bad address. The text is then left as it is.
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->m_text = cs->lpszName;
    return TRUE;
}

LRESULT set_text(Window* w, LPARAM lParam) {
    // A null pointer or an integer id sets an empty text.
    w->m_text = (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(lParam))) ? reinterpret_cast<LPCSTR>(lParam) : "";
    redraw_caption(w);
    return TRUE;
}

// `size` counts the terminator, the result does not. With size 5 the text "Static" is copied as
// "Stat" and 4 is returned. Size 0 is turned away first, because size - 1 would otherwise go below
// zero.
LRESULT get_text(const Window* w, WPARAM size, LPARAM lParam) {
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(w->m_text.size(), size - 1u);
    std::memcpy(buffer, w->m_text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

// WM_SIZE and WM_MOVE come from here, so a window procedure that keeps WM_WINDOWPOSCHANGED to
// itself does not get them by this path. With both SWP_NOSIZE and SWP_NOMOVE set, nothing is sent.
LRESULT window_pos_changed(HWND hwnd, Window* w, LPARAM lParam) {
    auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!pos) return 0;
    if (!(pos->flags & SWP_NOSIZE)) {
        send_size_and_move(w);
    } else if (!(pos->flags & SWP_NOMOVE)) {
        POINT o = parent_client_origin(w);
        // The position is that of the client area relative to the parent's: a client left of 110
        // and a parent origin of 100 give 10.
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->m_client.left - o.x, w->m_client.top - o.y));
    }
    return 0;
}

// A child asks its parent first, and a nonzero answer stands. A parent that passes the message on
// to DefWindowProc asks its own parent in turn.
LRESULT mouse_activate(const Window* w, WPARAM wParam, LPARAM lParam) {
    if ((w->m_style & WS_CHILD) && w->m_parent) {
        LRESULT r = SendMessage(w->m_parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
    }
    return 1;  // MA_ACTIVATE
}

// A parent may decide for its children first; it sets its own class cursor only over
// itself.
LRESULT set_cursor(HWND hwnd, const Window* w, WPARAM wParam, LPARAM lParam) {
    if ((w->m_style & WS_CHILD) && w->m_parent && SendMessage(w->m_parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    // wParam names the window under the pointer. When a child has forwarded the message, it
    // differs from this window; FALSE then lets the child go on to choose its own cursor.
    if (wParam != hwnd.value) return FALSE;
    return set_cursor_for_hit(hwnd, static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))));
}

// The words are sign-extended because screen coordinates can be negative: 0xFFF6 means -10, not
// 65526.
POINT point_param(LPARAM lParam) {
    return POINT{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                 static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
}

// Draws nothing, but BeginPaint validates the update region; without it WM_PAINT would keep coming
// back.
LRESULT paint(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
}

// Alt+F4 closes the top-level window; Alt or F10 alone, pressed and released, opens its
// menu bar.
LRESULT sys_key_down(HWND hwnd, WPARAM key, LPARAM lParam) {
    // 0x2000 in the high word is bit 29 of lParam, set while Alt is down. The command is posted,
    // so the window closes after this key message has been handled.
    if (key == VK_F4 && (HIWORD(lParam) & 0x2000)) {
        PostMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    // Another key disarms the menu, so letting go of Alt after Alt+X does not open it.
    set_menu_key_armed(key == VK_MENU || key == VK_F10);
    return 0;
}

LRESULT sys_key_up(HWND hwnd, WPARAM key) {
    if ((key == VK_MENU || key == VK_F10) && menu_key_armed()) {
        // Disarmed before the command is sent, so one press opens the menu once.
        set_menu_key_armed(false);
        SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
    }
    return 0;
}

// Alt+letter: the menu item with that mnemonic.
LRESULT sys_char(HWND hwnd, WPARAM ch, LPARAM lParam) {
    if (ch == VK_ESCAPE || !(HIWORD(lParam) & 0x2000)) return 0;
    // The character travels in lParam; sys_key_up sends 0 there, which asks for the menu bar
    // without a mnemonic.
    SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(ch));
    return 0;
}

}  // namespace

// An unknown handle gets 0 for any message, so the handlers can rely on `w` not being null.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: return nc_create(w, lParam);
        case WM_SETTEXT: return set_text(w, lParam);
        case WM_GETTEXT: return get_text(w, wParam, lParam);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->m_text.size());
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SYSCOMMAND: return system_command(hwnd, wParam, lParam);
        case WM_ACTIVATE:
            // The high word of lParam is nonzero for a minimized window, which is not given the
            // focus.
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(lParam)) SetFocus(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: return window_pos_changed(hwnd, w, lParam);
        case WM_MOUSEACTIVATE: return mouse_activate(w, wParam, lParam);
        case WM_SETCURSOR: return set_cursor(hwnd, w, wParam, lParam);
        case WM_NCHITTEST: return nonclient_hit_test(w, point_param(lParam));
        case WM_NCPAINT: draw_nonclient(w); return 0;
        // TRUE lets the change of activation go ahead.
        case WM_NCACTIVATE: redraw_caption(w); return TRUE;
        case WM_PAINT: return paint(hwnd);
        case WM_ERASEBKGND: return erase_background(w, HDC(static_cast<uint16_t>(wParam)));
        case WM_ICONERASEBKGND: return 1;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCLBUTTONUP:
        case WM_NCMOUSEMOVE: return nonclient_mouse(w, msg, wParam, lParam);
        case WM_SYSKEYDOWN: return sys_key_down(hwnd, wParam, lParam);
        case WM_SYSKEYUP: return sys_key_up(hwnd, wParam);
        case WM_SYSCHAR: return sys_char(hwnd, wParam, lParam);
        // An ordinary key pressed between Alt or F10 going down and coming up also cancels opening
        // the menu.
        case WM_KEYDOWN: set_menu_key_armed(false); return 0;
        case WM_SETREDRAW: w->m_redraw = wParam != 0; return 0;
        case WM_CANCELMODE:
            // Only this window's own capture is released; another window may hold it.
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_QUERYENDSESSION:
        // The default is consent; a window that objects has to answer these messages itself.
        case WM_QUERYOPEN: return TRUE;
        case WM_CTLCOLOR: return control_color(HDC(static_cast<uint16_t>(wParam)), HIWORD(lParam));
        default: return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}
