// DefWindowProc: what a window does with a message its own procedure passes on.
//
// The standard behaviours: text, closing (WM_CLOSE destroys, SC_CLOSE closes), activation
// gives focus, WM_WINDOWPOSCHANGED tells WM_SIZE and WM_MOVE, system commands (minimize,
// maximize, restore, move, size, menus), hit testing and the cursor, and painting through
// paint.cpp and nonclient.cpp.  One switch; start reading at DefWindowProc.
#include <algorithm>
#include <cstring>

#include "user/internal.h"
#include "user/nonclient.h"

using namespace win16;

namespace {

LRESULT system_command(HWND hwnd, WPARAM cmd, LPARAM lParam) {
    switch (cmd & 0xFFF0) {
        case SC_CLOSE:
            if (Window* w = window_from(hwnd); w && (w->m_class->m_style & CS_NOCLOSE)) return 0;
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_SHOWMAXIMIZED); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE:
        case SC_SIZE:
            track_move_size(hwnd, cmd, lParam);
            return 0;
        case SC_MOUSEMENU:
        case SC_KEYMENU:
            enter_menu_mode(hwnd, cmd & 0xFFF0, lParam);
            return 0;
        case SC_VSCROLL:
        case SC_HSCROLL:
            return 0;
        default:
            return 0;
    }
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = window_from(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->m_text = cs->lpszName;
            return TRUE;
        }
        case WM_SETTEXT:
            w->m_text = (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCSTR>(lParam)))
                            ? reinterpret_cast<LPCSTR>(lParam)
                            : "";
            redraw_caption(w);
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<LPSTR>(lParam);
            if (!buffer || wParam == 0) return 0;
            size_t n = std::min<size_t>(w->m_text.size(), wParam - 1u);
            std::memcpy(buffer, w->m_text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->m_text.size());
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            return system_command(hwnd, wParam, lParam);
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(lParam)) SetFocus(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (!pos) return 0;
            if (!(pos->flags & SWP_NOSIZE)) {
                send_size_and_move(w);
            } else if (!(pos->flags & SWP_NOMOVE)) {
                POINT o = parent_client_origin(w);
                SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->m_client.left - o.x, w->m_client.top - o.y));
            }
            return 0;
        }
        case WM_MOUSEACTIVATE:
            if ((w->m_style & WS_CHILD) && w->m_parent) {
                LRESULT r = SendMessage(w->m_parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return 1;  // MA_ACTIVATE
        case WM_SETCURSOR:
            // A parent may decide for its children first; it sets its own class cursor
            // only over itself.
            if ((w->m_style & WS_CHILD) && w->m_parent &&
                SendMessage(w->m_parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
            if (wParam != hwnd.value) return FALSE;
            return set_cursor_for_hit(hwnd, static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))));
        case WM_NCHITTEST:
            return nonclient_hit_test(w, POINT{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                                               static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))});
        case WM_NCPAINT:
            draw_nonclient(w);
            return 0;
        case WM_NCACTIVATE:
            redraw_caption(w);
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return erase_background(w, HDC(static_cast<uint16_t>(wParam)));
        case WM_ICONERASEBKGND:
            return 1;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCLBUTTONUP:
        case WM_NCMOUSEMOVE:
            return nonclient_mouse(w, msg, wParam, lParam);
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000)) {
                PostMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            }
            set_menu_key_armed(wParam == VK_MENU || wParam == VK_F10);
            return 0;
        case WM_SYSKEYUP:
            if ((wParam == VK_MENU || wParam == VK_F10) && menu_key_armed()) {
                set_menu_key_armed(false);
                SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
            }
            return 0;
        case WM_SYSCHAR:
            if (wParam == VK_ESCAPE || !(HIWORD(lParam) & 0x2000)) return 0;
            SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            return 0;
        case WM_KEYDOWN:
            set_menu_key_armed(false);
            return 0;
        case WM_SETREDRAW:
            w->m_redraw = wParam != 0;
            return 0;
        case WM_CANCELMODE:
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN:
            return TRUE;
        case WM_CTLCOLOR:
            return control_color(HDC(static_cast<uint16_t>(wParam)), HIWORD(lParam));
        default:
            return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wParam, lParam);
}
