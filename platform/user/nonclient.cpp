// The frame's geometry and mouse handling: hit testing, caption buttons, moving and
// sizing with the mouse or the keys (an inverted outline shows where), clicks on the menu bar and the scroll bars.
// Drawing is in frame_draw.cpp.  Start reading at frame_parts.
#include "user/nonclient.h"

#include <algorithm>

#include "user/internal.h"
#include "user/metrics.h"
#include "user/scrollbar.h"
#include "win16/gdi.h"

namespace win16 {

// Maps a window's stored rectangles and style to frame parts in window coordinates, finds which
// part a screen point is on, and acts on mouse presses there. Most presses become a WM_SYSCOMMAND
// whose low four bits carry the hit code or the sizing edge, the form track_move_size decodes;
// scroll bars are tracked directly. Button and outline tracking run their own message loops under
// mouse capture, so the window can vanish meanwhile and is looked up again by handle. The outline
// loop touches the window itself only at its end, through SetWindowPos.
FrameParts frame_parts(const Window* w) {
    FrameParts p;
    const INT width = static_cast<INT>(w->m_rect.right - w->m_rect.left);
    NonClientLayout l = nonclient_layout(w->m_style, w->m_ex_style, bool(w->m_menu), w->m_menu_rows);
    p.border = l.border;
    INT top = l.border;
    if (l.caption) {
        // The band's last line belongs to the separator, so the bar is one less than the band:
        // with a border of 4 and a band of 19 it spans 4 to 22, and the next part starts at 23.
        p.caption = RECT{l.border, top, static_cast<INT>(width - l.border), static_cast<INT>(top + l.caption - 1)};
        const INT button = static_cast<INT>(p.caption.bottom - p.caption.top);
        // Buttons are squares packed from the right. In a window 200 wide with a border of 4,
        // maximize takes 178 to 196 and minimize 160 to 178; without a maximize box, minimize
        // moves to the far right.
        INT right = p.caption.right;
        if (w->m_style & WS_SYSMENU)
            p.system_box =
                RECT{p.caption.left, p.caption.top, static_cast<INT>(p.caption.left + button), p.caption.bottom};
        if (w->m_style & WS_MAXIMIZEBOX) {
            p.maximize_box = RECT{static_cast<INT>(right - button), p.caption.top, right, p.caption.bottom};
            right = p.maximize_box.left;
        }
        if (w->m_style & WS_MINIMIZEBOX)
            p.minimize_box = RECT{static_cast<INT>(right - button), p.caption.top, right, p.caption.bottom};
        top = static_cast<INT>(top + l.caption);
    }
    if (l.menu) {
        p.menu_bar = RECT{l.border, top, static_cast<INT>(width - l.border), static_cast<INT>(top + l.menu - 1)};
        top = static_cast<INT>(top + l.menu);
    }
    // The client area is read from the window, not derived from the layout above, so m_client has
    // to be kept in step with the style, menu rows and scroll bars.
    p.client = w->m_client;
    OffsetRect(&p.client, static_cast<INT>(-w->m_rect.left), static_cast<INT>(-w->m_rect.top));
    // The bars lie just outside the client rectangle, which must therefore already have been
    // reduced to make room for them.
    if (w->m_scroll[SB_VERT].m_shown)
        p.vscroll =
            RECT{p.client.right, p.client.top, static_cast<INT>(p.client.right + metric::kScroll), p.client.bottom};
    if (w->m_scroll[SB_HORZ].m_shown)
        p.hscroll =
            RECT{p.client.left, p.client.bottom, p.client.right, static_cast<INT>(p.client.bottom + metric::kScroll)};
    if (w->m_scroll[SB_VERT].m_shown && w->m_scroll[SB_HORZ].m_shown)
        p.size_box = RECT{p.client.right, p.client.bottom, p.vscroll.right, p.hscroll.bottom};
    return p;
}

// Tests run from the most specific answer to the least. Parts the window lacks are empty
// rectangles, which PtInRect never matches, so no style checks are needed for the buttons, menu or
// bars.
LRESULT nonclient_hit_test(const Window* w, POINT screen_pt) {
    if (!PtInRect(&w->m_rect, screen_pt)) return HTNOWHERE;
    // A minimized window counts as caption all over, which lets its icon be dragged and
    // double-clicked like a title bar.
    if (w->m_style & WS_MINIMIZE) return HTCAPTION;
    POINT pt{static_cast<INT>(screen_pt.x - w->m_rect.left), static_cast<INT>(screen_pt.y - w->m_rect.top)};
    FrameParts p = frame_parts(w);
    if (PtInRect(&p.client, pt)) return HTCLIENT;
    const INT width = static_cast<INT>(w->m_rect.right - w->m_rect.left);
    const INT height = static_cast<INT>(w->m_rect.bottom - w->m_rect.top);
    // A maximized window offers no sizing edges; its frame falls through to HTBORDER at the end.
    if ((w->m_style & WS_THICKFRAME) && !(w->m_style & WS_MAXIMIZE)) {
        const INT b = p.border, corner = metric::kCaption;
        bool left = pt.x < b, right = pt.x >= width - b, top = pt.y < b, bottom = pt.y >= height - b;
        if (left || right || top || bottom) {
            // Corners reach 20 pixels along each edge though the border is only 4 thick. The point
            // (2, 15) is on the left edge yet gives HTTOPLEFT, while (2, 50) in a tall window
            // gives HTLEFT. Corners must be tried before the plain edges.
            bool near_top = pt.y < corner, near_bottom = pt.y >= height - corner;
            bool near_left = pt.x < corner, near_right = pt.x >= width - corner;
            if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
            if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
            if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
            if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
            if (left) return HTLEFT;
            if (right) return HTRIGHT;
            if (top) return HTTOP;
            return HTBOTTOM;
        }
    }
    if (PtInRect(&p.system_box, pt)) return HTSYSMENU;
    if (PtInRect(&p.minimize_box, pt)) return HTMINBUTTON;
    if (PtInRect(&p.maximize_box, pt)) return HTMAXBUTTON;
    if (PtInRect(&p.caption, pt)) return HTCAPTION;
    if (PtInRect(&p.menu_bar, pt)) return HTMENU;
    if (PtInRect(&p.vscroll, pt)) return HTVSCROLL;
    if (PtInRect(&p.hscroll, pt)) return HTHSCROLL;
    if (PtInRect(&p.size_box, pt)) return (w->m_style & WS_THICKFRAME) ? HTGROWBOX : HTBORDER;
    // What is left is the fixed border and the separator lines under the caption and the menu bar.
    return HTBORDER;
}

namespace {

// Waits for the button to come up; true when it does over `box` (window coordinates).
bool track_button(HWND hwnd, const RECT& box) {
    // Capture keeps moves and the button release coming here even when the pointer leaves the
    // window.
    SetCapture(hwnd);
    MSG m;
    bool inside = true;
    for (;;) {
        // GetMessage returns false for WM_QUIT, which this loop has now taken from the queue; it
        // is posted again so that the outer message loop still ends. The filter leaves messages
        // other than mouse ones queued.
        if (!GetMessage(&m, HWND(), WM_MOUSEFIRST, WM_MOUSELAST)) {
            PostQuitMessage(static_cast<INT>(m.wParam));
            break;
        }
        Window* w = window_from(hwnd);
        if (!w) return false;
        // The message carries screen coordinates, and the box is relative to the window, whose
        // position is read afresh each time.
        POINT pt = m.pt;
        pt.x = static_cast<INT>(pt.x - w->m_rect.left);
        pt.y = static_cast<INT>(pt.y - w->m_rect.top);
        inside = PtInRect(&box, pt);
        if (m.message == WM_LBUTTONUP) break;
    }
    ReleaseCapture();
    // The last position decides: sliding off the button and releasing cancels the click, sliding
    // back on restores it.
    return inside && IsWindow(hwnd);
}

}  // namespace

LRESULT nonclient_mouse(Window* w, UINT msg, WPARAM hit, LPARAM lParam) {
    HWND hwnd = w->m_hwnd;
    HWND top = top_level_of(hwnd);
    FrameParts p = frame_parts(w);
    switch (msg) {
        case WM_NCLBUTTONDBLCLK:
            // With a maximize box a double click toggles: a maximized or minimized window is
            // restored, any other is maximized. The last branch lets a minimized window without
            // that box be restored too.
            if (hit == HTCAPTION && (w->m_style & WS_MAXIMIZEBOX))
                SendMessage(hwnd, WM_SYSCOMMAND, (w->m_style & (WS_MAXIMIZE | WS_MINIMIZE)) ? SC_RESTORE : SC_MAXIMIZE,
                            lParam);
            else if (hit == HTSYSMENU) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
            else if (hit == HTCAPTION && (w->m_style & WS_MINIMIZE))
                SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, lParam);
            return 0;
        case WM_NCLBUTTONDOWN:
            switch (hit) {
                // HTCAPTION sits in the low four bits, which track_move_size masks off when it
                // recognises SC_MOVE.
                case HTCAPTION: SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam); return 0;
                case HTSYSMENU:
                case HTMENU: SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + hit, lParam); return 0;
                case HTMINBUTTON:
                    if (track_button(hwnd, p.minimize_box)) SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
                    return 0;
                case HTMAXBUTTON:
                    // A true result also means the window still exists, which the style test after
                    // it relies on.
                    if (track_button(hwnd, p.maximize_box))
                        SendMessage(hwnd, WM_SYSCOMMAND, (w->m_style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE, lParam);
                    return 0;
                case HTVSCROLL:
                case HTHSCROLL:
                    // The coordinates are signed 16-bit values, so each word is sign-extended:
                    // 0xFFFB is -5, a point left of or above the screen's origin.
                    track_window_scroll_bar(hwnd, hit == HTVSCROLL ? SB_VERT : SB_HORZ,
                                            POINT{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                                                  static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))});
                    return 0;
                case HTLEFT:
                case HTRIGHT:
                case HTTOP:
                case HTBOTTOM:
                case HTTOPLEFT:
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                case HTBOTTOMRIGHT:
                case HTGROWBOX:
                    // Edges are numbered from 1 in hit-test order: HTLEFT (10) gives 1, HTTOP (12)
                    // gives 3 and HTBOTTOMRIGHT (17) gives 8. The size box acts as the
                    // bottom-right corner.
                    SendMessage(hwnd, WM_SYSCOMMAND,
                                SC_SIZE + (hit == HTGROWBOX ? HTBOTTOMRIGHT - HTLEFT + 1 : hit - HTLEFT + 1), lParam);
                    return 0;
                default: (void)top; return 0;
            }
        default: return 0;
    }
}

LRESULT set_cursor_for_hit(HWND hwnd, INT hit) {
    Window* w = window_from(hwnd);
    if (!w) return FALSE;
    LPCSTR shape = IDC_ARROW;
    switch (hit) {
        case HTCLIENT:
            // TRUE means a cursor was set. For a class without one the answer is FALSE and the
            // cursor stays as it is.
            if (w->m_class->m_cursor) {
                SetCursor(w->m_class->m_cursor);
                return TRUE;
            }
            return FALSE;
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
        case HTGROWBOX: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
    }
    SetCursor(LoadCursor(HINSTANCE(), shape));
    return TRUE;
}

namespace {

constexpr INT kKeyStep = 8;  // pixels an arrow key moves the outline

// The tracking outline: a frame as thick as a sizing border, drawn by inverting the screen,
// so that drawing it again takes it away.
void invert_outline(const RECT& r) {
    // A DC for no window covers the whole screen, so the outline is not cut off at any window's
    // edge.
    HDC hdc = GetDC(HWND());
    if (!hdc) return;
    const INT t = metric::kFrame, w = static_cast<INT>(r.right - r.left), h = static_cast<INT>(r.bottom - r.top);
    // On a rectangle this small the opposite strips would meet or overlap, and pixels inverted
    // twice would show nothing, so it is inverted whole.
    if (w <= 2 * t || h <= 2 * t) {
        PatBlt(hdc, r.left, r.top, w, h, DSTINVERT);
    } else {
        // The side strips start below the top strip and stop above the bottom one, so no pixel is
        // inverted twice: 100 by 60 gives two strips of 100 by 4 and two of 4 by 52.
        PatBlt(hdc, r.left, r.top, w, t, DSTINVERT);
        PatBlt(hdc, r.left, static_cast<INT>(r.bottom - t), w, t, DSTINVERT);
        PatBlt(hdc, r.left, static_cast<INT>(r.top + t), t, static_cast<INT>(h - 2 * t), DSTINVERT);
        PatBlt(hdc, static_cast<INT>(r.right - t), static_cast<INT>(r.top + t), t, static_cast<INT>(h - 2 * t),
               DSTINVERT);
    }
    ReleaseDC(HWND(), hdc);
}

// A corner satisfies two of these four tests, one per axis, so the sizing code needs no separate
// corner cases.
bool moves_left(INT edge) { return edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT; }
bool moves_right(INT edge) { return edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT; }
bool moves_top(INT edge) { return edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT; }
bool moves_bottom(INT edge) { return edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT; }

}  // namespace

// SC_MOVE / SC_SIZE: an inverted outline of the window follows the pointer, or the arrow
// keys, and the window takes its place when the button comes up or Enter is pressed; Esc
// (or losing the window) leaves it where it was.  The low four bits of `cmd` say which edge
// the mouse drags for SC_SIZE (1 left ... 8 bottom-right, in hit-test order).  From the
// keyboard (no button held) the pointer goes to the middle of the window; for SC_SIZE the
// first arrow chooses the edge it then moves.  Nothing else is dispatched meanwhile, so
// nothing paints under the outline.
void track_move_size(HWND hwnd, WPARAM cmd, LPARAM) {
    Window* w = window_from(hwnd);
    if (!w || (w->m_style & WS_MAXIMIZE)) return;
    const bool moving = (cmd & 0xFFF0) == SC_MOVE;
    if (!moving && !(w->m_style & WS_THICKFRAME)) return;
    const bool by_mouse = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetKeyState(VK_LBUTTON) & 0x8000);
    // Undoes the numbering of nonclient_mouse: 3 becomes 3 + 10 - 1 = 12, HTTOP. HTNOWHERE means
    // no edge chosen yet, or none needed for a move.
    INT edge = by_mouse && !moving ? static_cast<INT>(static_cast<INT>(cmd & 0x000F) + HTLEFT - 1) : HTNOWHERE;
    const RECT origin = w->m_rect;  // screen coordinates
    // Fetched now because the window may be gone once the loop has run; from here on only the
    // handle is used.
    const POINT parent = parent_client_origin(w);
    POINT start;
    if (by_mouse) {
        GetCursorPos(&start);
    } else {
        start = POINT{static_cast<INT>((origin.left + origin.right) / 2),
                      static_cast<INT>((origin.top + origin.bottom) / 2)};
        SetCursorPos(start.x, start.y);
    }
    // Where the outline is for a pointer or keyboard offset: the window moved, or the
    // chosen edges moved, no smaller than the smallest size a frame may take.
    auto outline_for = [&](INT dx, INT dy) {
        // Each call starts from the original rectangle, so offsets are totals, not steps. The
        // clamp holds the opposite edge still: sizing the left edge of 100 to 400 by +250 gives
        // min(350, 400 - 100) = 300.
        RECT r = origin;
        if (moving) {
            OffsetRect(&r, dx, dy);
            return r;
        }
        if (moves_left(edge))
            r.left = std::min<INT>(static_cast<INT>(r.left + dx), static_cast<INT>(r.right - metric::kMinWidth));
        if (moves_right(edge))
            r.right = std::max<INT>(static_cast<INT>(r.right + dx), static_cast<INT>(r.left + metric::kMinWidth));
        if (moves_top(edge))
            r.top = std::min<INT>(static_cast<INT>(r.top + dy), static_cast<INT>(r.bottom - metric::kMinHeight));
        if (moves_bottom(edge))
            r.bottom = std::max<INT>(static_cast<INT>(r.bottom + dy), static_cast<INT>(r.top + metric::kMinHeight));
        return r;
    };
    // offset is the total displacement so far and shown is the one outline now on the screen;
    // whoever draws another must first invert shown away.
    POINT offset{0, 0};
    RECT shown = origin;
    invert_outline(shown);
    auto show = [&](POINT o) {
        // The offset is kept even when the clamped outline does not change, so a pointer that
        // overshot the minimum size must come back that far before the edge moves again.
        offset = o;
        RECT r = outline_for(o.x, o.y);
        if (EqualRect(&r, &shown)) return;
        invert_outline(shown);
        shown = r;
        invert_outline(shown);
    };
    SetCapture(hwnd);
    bool accept = false;
    for (;;) {
        MSG m;
        // Keys are taken ahead of mouse messages, and each kind is removed from the queue without
        // being dispatched.
        const bool key = PeekMessage(&m, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
        if (!key && !PeekMessage(&m, HWND(), WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (!IsWindow(hwnd)) break;
            queue_wait_input(-1);
            continue;
        }
        if (!IsWindow(hwnd)) break;
        if (key) {
            if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) continue;
            if (m.wParam == VK_ESCAPE) break;
            if (m.wParam == VK_RETURN) {
                accept = true;
                break;
            }
            INT dx = 0, dy = 0;
            switch (m.wParam) {
                case VK_LEFT: dx = -kKeyStep; break;
                case VK_RIGHT: dx = kKeyStep; break;
                case VK_UP: dy = -kKeyStep; break;
                case VK_DOWN: dy = kKeyStep; break;
                default: continue;
            }
            if (!moving && edge == HTNOWHERE) {
                // The first arrow picks the edge to size.
                edge = dx < 0 ? HTLEFT : dx > 0 ? HTRIGHT : dy < 0 ? HTTOP : HTBOTTOM;
                continue;
            }
            // With HTTOP chosen, the left arrow turns the edge into HTTOPLEFT and the same key
            // press then moves it by 8 pixels.
            if (!moving) {
                // An arrow across the chosen edge moves it; one along it picks the corner.
                if (dx && !moves_left(edge) && !moves_right(edge))
                    edge = edge == HTTOP ? (dx < 0 ? HTTOPLEFT : HTTOPRIGHT) : (dx < 0 ? HTBOTTOMLEFT : HTBOTTOMRIGHT);
                if (dy && !moves_top(edge) && !moves_bottom(edge))
                    edge = edge == HTLEFT ? (dy < 0 ? HTTOPLEFT : HTBOTTOMLEFT) : (dy < 0 ? HTTOPRIGHT : HTBOTTOMRIGHT);
            }
            show(POINT{static_cast<INT>(offset.x + dx), static_cast<INT>(offset.y + dy)});
            // The reference point moves along with the pointer, so a mouse move reported for the
            // new position adds a difference of zero instead of counting the key step twice.
            start = POINT{static_cast<INT>(start.x + dx), static_cast<INT>(start.y + dy)};
            SetCursorPos(start.x, start.y);
            continue;
        }
        // The button comes up where the outline stops (a move may not come before it).
        if ((m.message == WM_MOUSEMOVE || (by_mouse && m.message == WM_LBUTTONUP)) &&
            (by_mouse || moving || edge != HTNOWHERE)) {
            POINT pt = m.pt;
            // Adds the distance since the last reference point: from start 300 to pointer 310, an
            // offset of 5 becomes 15.
            show(POINT{static_cast<INT>(offset.x + pt.x - start.x), static_cast<INT>(offset.y + pt.y - start.y)});
            start = pt;
        }
        // A drag ends when the held button comes up; a move begun from the keyboard ends when the
        // button goes down.
        if ((by_mouse && m.message == WM_LBUTTONUP) || (!by_mouse && m.message == WM_LBUTTONDOWN)) {
            accept = true;
            break;
        }
    }
    // The outline must come off before SetWindowPos changes the screen, or this inversion would
    // fall on newly painted pixels and leave marks.
    if (IsWindow(hwnd)) invert_outline(shown);
    if (GetCapture() == hwnd) ReleaseCapture();
    // A cancelled or unchanged outline ends here, so the window gets no needless position change.
    if (!accept || !IsWindow(hwnd) || EqualRect(&shown, &origin)) return;
    // The outline is in screen coordinates while SetWindowPos takes the parent's: 300 on the
    // screen with the parent's origin at 100 becomes 200.
    SetWindowPos(hwnd, HWND(), static_cast<INT>(shown.left - parent.x), static_cast<INT>(shown.top - parent.y),
                 static_cast<INT>(shown.right - shown.left), static_cast<INT>(shown.bottom - shown.top),
                 SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
}

}  // namespace win16
