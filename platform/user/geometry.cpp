// Where windows are: their rectangles and client areas, showing, hiding, sizing, moving,
// minimizing and maximizing, the z-order, and the coordinate conversions.
//
// Every change of place goes through SetWindowPos, which works out what was uncovered and
// invalidates it (no window keeps a copy of its pixels).  Start reading at SetWindowPos.
#include <algorithm>

#include "user/internal.h"
#include "user/menu.h"
#include "user/metrics.h"

namespace win16 {

// Window rectangles are kept in screen coordinates, while SetWindowPos takes places relative to
// the parent's client area; this origin converts between them. Without a parent it is (0, 0), so
// both agree.
POINT parent_client_origin(const Window* w) {
    const Window* p = window_from(w->m_parent);
    if (!p) return POINT{0, 0};
    return POINT{p->m_client.left, p->m_client.top};
}

// Derives m_client from m_rect, the styles, the menu and the shown scroll bars, so it must run
// again after a change to any of them.
void recompute_client(Window* w) {
    if (w->m_style & WS_MINIMIZE) {
        // A minimized window has an empty client area at its top-left corner.
        w->m_client = RECT{w->m_rect.left, w->m_rect.top, w->m_rect.left, w->m_rect.top};
        return;
    }
    // Counted before the layout, because the menu's height depends on the number of lines.
    w->m_menu_rows = menu_bar_rows(w);
    NonClientLayout l = nonclient_layout(w->m_style, w->m_ex_style, bool(w->m_menu), w->m_menu_rows);
    RECT c = w->m_rect;
    c.left = static_cast<INT>(c.left + l.border);
    c.right = static_cast<INT>(c.right - l.border);
    c.top = static_cast<INT>(c.top + l.border + l.caption + l.menu);
    c.bottom = static_cast<INT>(c.bottom - l.border);
    if (w->m_scroll[SB_VERT].m_shown) c.right = static_cast<INT>(c.right - metric::kScroll);
    if (w->m_scroll[SB_HORZ].m_shown) c.bottom = static_cast<INT>(c.bottom - metric::kScroll);
    // A window too small for its frame gets an empty client area, not an inverted one. From 100 to
    // 110 with a border of 6, left is 106 and right 104, so right is raised to 106.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    w->m_client = c;
}

namespace {

// Moves all descendants but not `w` itself, whose rectangles the caller has already set. The
// restore rectangle is in screen coordinates too and must move along.
void offset_tree(Window* w, int dx, int dy) {
    for (HWND child : w->m_children) {
        Window* c = window_from(child);
        if (!c) continue;
        OffsetRect(&c->m_rect, static_cast<INT>(dx), static_cast<INT>(dy));
        OffsetRect(&c->m_client, static_cast<INT>(dx), static_cast<INT>(dy));
        OffsetRect(&c->m_restore, static_cast<INT>(dx), static_cast<INT>(dy));
        offset_tree(c, dx, dy);
    }
}

}  // namespace

// Children follow the client area's corner, not the window's. If a second menu line pushes the
// client area down by 20, they move down by 20 although the window stands still. As just the
// difference is applied, they keep their place relative to the client area through minimizing and
// restoring.
void set_window_rect(Window* w, const RECT& r) {
    INT old_left = w->m_client.left, old_top = w->m_client.top;
    w->m_rect = r;
    recompute_client(w);
    offset_tree(w, w->m_client.left - old_left, w->m_client.top - old_top);
}

RECT window_rect_in_parent(const Window* w) {
    POINT o = parent_client_origin(w);
    RECT r = w->m_rect;
    OffsetRect(&r, static_cast<INT>(-o.x), static_cast<INT>(-o.y));
    return r;
}

// Reports the client area, not the outer rectangle: its size, then its corner relative to the
// parent's client area. When both style bits are set, minimized wins.
void send_size_and_move(Window* w) {
    HWND hwnd = w->m_hwnd;
    WPARAM type = (w->m_style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                  : (w->m_style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                               : SIZE_RESTORED;
    SendMessage(hwnd, WM_SIZE, type,
                MAKELPARAM(w->m_client.right - w->m_client.left, w->m_client.bottom - w->m_client.top));
    // The WM_SIZE handler may have destroyed the window.
    if (!(w = window_from(hwnd))) return;
    POINT o = parent_client_origin(w);
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->m_client.left - o.x, w->m_client.top - o.y));
}

}  // namespace win16

using namespace win16;

namespace {

void place_in_z_order(Window* w, HWND after) {
    Window* p = window_from(w->m_parent);
    if (!p) return;
    auto& s = p->m_children;
    // Removed before the search, so the window cannot be placed after itself. The list runs front
    // to back: with A, B, C, putting C after A gives A, C, B. An `after` that is not among the
    // siblings puts the window in front.
    s.erase(std::remove(s.begin(), s.end(), w->m_hwnd), s.end());
    // No separate topmost group is kept; these values all mean the front.
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        s.insert(s.begin(), w->m_hwnd);
    } else if (after == HWND_BOTTOM) {
        s.push_back(w->m_hwnd);
    } else {
        auto it = std::find(s.begin(), s.end(), after);
        s.insert(it == s.end() ? s.begin() : it + 1, w->m_hwnd);
    }
}

RECT window_coords(const Window* w) {
    return RECT{0, 0, static_cast<INT>(w->m_rect.right - w->m_rect.left),
                static_cast<INT>(w->m_rect.bottom - w->m_rect.top)};
}

}  // namespace

// Completes the request, lets the window amend it, notes what was visible, applies the change,
// marks what needs painting and then reports it. After messages that can destroy the window it is
// looked up again. The desktop cannot be moved.
BOOL SetWindowPos(HWND hwnd, HWND after, INT x, INT y, INT cx, INT cy, UINT flags) {
    Window* w = window_from(hwnd);
    if (!w || is_desktop(hwnd)) return FALSE;

    WINDOWPOS pos{hwnd, after, x, y, cx, cy, flags};
    RECT in_parent = window_rect_in_parent(w);
    // Parts the caller leaves alone are filled with the present values, so the window is told its
    // true place and the code below can apply `pos` without looking at these flags.
    if (flags & SWP_NOMOVE) {
        pos.x = in_parent.left;
        pos.y = in_parent.top;
    }
    if (flags & SWP_NOSIZE) {
        pos.cx = static_cast<INT>(in_parent.right - in_parent.left);
        pos.cy = static_cast<INT>(in_parent.bottom - in_parent.top);
    } else if (!(w->m_style & WS_CHILD) && !(w->m_style & WS_MINIMIZE)) {
        MINMAXINFO mmi{};
        NonClientLayout l = nonclient_layout(w->m_style, w->m_ex_style, bool(w->m_menu));
        // The default largest size hides the borders beyond the screen edges: 640 wide with a
        // border of 4 gives 648, placed at -4.
        mmi.ptMaxSize = POINT{static_cast<INT>(GetSystemMetrics(SM_CXSCREEN) + 2 * l.border),
                              static_cast<INT>(GetSystemMetrics(SM_CYSCREEN) + 2 * l.border)};
        mmi.ptMaxPosition = POINT{static_cast<INT>(-l.border), static_cast<INT>(-l.border)};
        mmi.ptMaxTrackSize = mmi.ptMaxSize;
        if (w->m_style & WS_THICKFRAME) mmi.ptMinTrackSize = POINT{metric::kMinWidth, metric::kMinHeight};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!(w = window_from(hwnd))) return FALSE;
        // std::clamp needs its lower limit not to exceed the upper one. If the window answers with
        // a maximum below its minimum, the minimum wins.
        pos.cx = std::clamp<INT>(pos.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
        pos.cy = std::clamp<INT>(pos.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    }
    if (pos.cx < 0) pos.cx = 0;
    if (pos.cy < 0) pos.cy = 0;
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    if (!(w = window_from(hwnd))) return FALSE;
    // The handler may have changed the flags as well as the place, so from here on its answer
    // counts, not the arguments.
    flags = pos.flags;

    // Must be taken before the rectangle, z-order or style changes, since the old visible region
    // cannot be worked out from the window tree afterwards.
    const bool was_visible = really_visible(w);
    const RectList old_visible = was_visible ? visible_region(w, Area::Window) : RectList();
    const RECT old_rect = w->m_rect, old_client = w->m_client;

    POINT o = parent_client_origin(w);
    RECT r{static_cast<INT>(o.x + pos.x), static_cast<INT>(o.y + pos.y), static_cast<INT>(o.x + pos.x + pos.cx),
           static_cast<INT>(o.y + pos.y + pos.cy)};
    // Runs even when neither place nor size changes, because it also recomputes the client area
    // after a change of menu or style.
    set_window_rect(w, r);
    bool raised = false;
    if (!(flags & SWP_NOZORDER)) {
        place_in_z_order(w, pos.hwndInsertAfter);
        raised = true;
    }
    bool shown = false;
    if ((flags & SWP_SHOWWINDOW) && !(w->m_style & WS_VISIBLE)) {
        w->m_style |= WS_VISIBLE;
        shown = true;
    }
    if ((flags & SWP_HIDEWINDOW) && (w->m_style & WS_VISIBLE)) {
        w->m_style &= ~WS_VISIBLE;
        // This may send focus and activation messages, so the window can be gone afterwards.
        focus_forget_window(hwnd, false);
        if (!(w = window_from(hwnd))) return TRUE;
    }
    const bool now_visible = really_visible(w);

    // Repaint: what this window uncovered, and the whole window where it now is.
    if (!(flags & SWP_NOREDRAW)) {
        const bool changed = !EqualRect(&old_rect, &w->m_rect) || raised || shown || (flags & SWP_FRAMECHANGED) ||
                             !EqualRect(&old_client, &w->m_client);
        if (was_visible && (changed || !now_visible)) {
            // What was visible before and no longer is. A window moved from 0..100 to 30..130
            // uncovers the strip 0..30. A hidden window subtracts nothing, so its whole old region
            // is exposed.
            RectList exposed = old_visible;
            if (now_visible) exposed.subtract(visible_region(w, Area::Window));
            for (const RECT& e : exposed.rects()) invalidate_screen_area(e);
        }
        if (now_visible && changed) invalidate_window_area(w, RectList(window_coords(w)), Erase::Yes, Frame::Yes);
    }
    if (shown && is_top_level(w)) host::display_host();

    // The client may have moved or changed size without the window doing so.
    if (w->m_client.right - w->m_client.left != old_client.right - old_client.left ||
        w->m_client.bottom - w->m_client.top != old_client.bottom - old_client.top)
        pos.flags &= ~SWP_NOSIZE;
    // The flags in WM_WINDOWPOSCHANGED speak of the client area. A growing menu moves its top
    // while the window stays, so SWP_NOMOVE is cleared even if the caller set it.
    if (w->m_client.left != old_client.left || w->m_client.top != old_client.top) pos.flags &= ~SWP_NOMOVE;
    // When nothing changed at all, both flags are set, whatever the caller asked for.
    if (EqualRect(&old_client, &w->m_client) && EqualRect(&old_rect, &w->m_rect)) pos.flags |= SWP_NOSIZE | SWP_NOMOVE;
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));

    // Uses the local `flags`, which the edits to pos.flags above do not touch. A window that was
    // already marked visible is not activated here.
    if (shown && is_top_level(window_from(hwnd)) && !(flags & SWP_NOACTIVATE)) activate_window(hwnd, WA_ACTIVE);
    return TRUE;
}

// Coordinates are relative to the parent's client area for a child. The z-order and the activation
// are left alone.
void MoveWindow(HWND hwnd, INT x, INT y, INT cx, INT cy, BOOL repaint) {
    SetWindowPos(hwnd, HWND(), x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void BringWindowToTop(HWND hwnd) { SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

namespace {

// Where a minimized top-level window shows its icon and, under it, its title: slots along
// the bottom of the screen.
RECT icon_slot_rect(const Window* w) {
    int slot = 0;
    for (HWND top : top_level_windows()) {
        Window* t = window_from(top);
        // The slot number is how many other windows are minimized, so with two of them the icon
        // starts at 4 + 2 * kIconSpacing. `w` is left out because ShowWindow has already set its
        // style bit.
        if (t && t != w && (t->m_style & WS_MINIMIZE)) ++slot;
    }
    INT x = static_cast<INT>(4 + slot * metric::kIconSpacing);
    INT y = static_cast<INT>(GetSystemMetrics(SM_CYSCREEN) - 4 - metric::kIcon - metric::kIconTitle);
    return RECT{x, y, static_cast<INT>(x + metric::kIconSpacing),
                static_cast<INT>(y + metric::kIcon + metric::kIconTitle)};
}

RECT relative_to_parent(const Window* w, RECT r) {
    POINT o = parent_client_origin(w);
    OffsetRect(&r, static_cast<INT>(-o.x), static_cast<INT>(-o.y));
    return r;
}

// Takes screen coordinates and converts them for SetWindowPos. The window also comes to the front
// of its siblings unless `flags` has SWP_NOZORDER.
void place(HWND hwnd, const RECT& screen_rect, UINT flags) {
    Window* w = window_from(hwnd);
    RECT r = relative_to_parent(w, screen_rect);
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top),
                 flags | SWP_FRAMECHANGED);
}

}  // namespace

BOOL ShowWindow(HWND hwnd, INT cmd) {
    Window* w = window_from(hwnd);
    if (!w || is_desktop(hwnd)) return FALSE;
    // The result is the window's own WS_VISIBLE bit before the call; a hidden parent does not
    // matter.
    const BOOL was_visible = (w->m_style & WS_VISIBLE) ? TRUE : FALSE;
    // Kept from before the style is edited, to tell below whether the window had its normal size.
    const DWORD minmax = w->m_style & (WS_MINIMIZE | WS_MAXIMIZE);

    UINT no_activate = (w->m_style & WS_CHILD) ? SWP_NOACTIVATE : 0;
    switch (cmd) {
        case SW_HIDE:
            if (!was_visible) return FALSE;
            SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
            if (!window_from(hwnd)) return was_visible;
            SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return was_visible;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            if (!(w->m_style & WS_MINIMIZE)) {
                // The restore rectangle is saved just from the normal state. Minimizing a
                // maximized window therefore keeps the normal rectangle, not the full-screen one.
                if (!minmax) w->m_restore = w->m_rect;
                // Set before place(), because SetWindowPos works out the client area from these
                // bits.
                w->m_style = (w->m_style & ~WS_MAXIMIZE) | WS_MINIMIZE;
                if (!was_visible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
                if (!(w = window_from(hwnd))) return was_visible;
                place(hwnd, icon_slot_rect(w), SWP_SHOWWINDOW | SWP_NOACTIVATE);
                // Hands focus and activation to another window. SW_SHOWMINIMIZED then activates
                // the icon again below.
                focus_forget_window(hwnd, false);
            } else if (!was_visible) {
                SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            if (cmd == SW_SHOWMINIMIZED && window_from(hwnd)) activate_window(hwnd, WA_ACTIVE);
            return was_visible;
        case SW_SHOWMAXIMIZED:
            if (!(w->m_style & WS_MAXIMIZE)) {
                if (!minmax) w->m_restore = w->m_rect;
                w->m_style = (w->m_style & ~WS_MINIMIZE) | WS_MAXIMIZE;
                if (!was_visible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
                if (!(w = window_from(hwnd))) return was_visible;
                RECT full;
                if (w->m_style & WS_CHILD) {
                    Window* p = window_from(w->m_parent);
                    // A maximized child fills its parent's client area, any other window the
                    // screen.
                    full = p->m_client;
                } else {
                    full = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
                }
                NonClientLayout l = nonclient_layout(w->m_style, w->m_ex_style, bool(w->m_menu));
                // Pushes the borders outside the area: 0..640 with a border of 4 becomes -4..644.
                InflateRect(&full, l.border, l.border);
                place(hwnd, full, SWP_SHOWWINDOW | no_activate);
            } else if (!was_visible) {
                SetWindowPos(hwnd, HWND(), 0, 0, 0, 0,
                             SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | no_activate);
            }
            return was_visible;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWNOACTIVATE:
            if (minmax) {
                // Both bits go, so a window minimized while maximized comes back at its normal
                // size.
                w->m_style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                if (!was_visible) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
                if (!(w = window_from(hwnd))) return was_visible;
                place(hwnd, w->m_restore, SWP_SHOWWINDOW | (cmd == SW_SHOWNOACTIVATE ? SWP_NOACTIVATE : no_activate));
                return was_visible;
            }
            [[fallthrough]];
        case SW_SHOW:
        case SW_SHOWNA:
        default: {
            UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | no_activate;
            // A window shown without activation also keeps its place in the z-order; HWND_TOP
            // below is then ignored.
            if (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
            if (!was_visible) {
                SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
                if (!window_from(hwnd)) return was_visible;
                // SetWindowPos does the activation for a window that becomes visible; one already
                // visible needs the separate call below.
                SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, flags);
            } else if (!(flags & SWP_NOACTIVATE) && is_top_level(window_from(hwnd))) {
                activate_window(hwnd, WA_ACTIVE);
            }
            return was_visible;
        }
    }
}

void CloseWindow(HWND hwnd) { ShowWindow(hwnd, SW_MINIMIZE); }

BOOL OpenIcon(HWND hwnd) {
    if (!IsIconic(hwnd)) return FALSE;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE;
}

// An unknown window leaves the caller's rectangle unchanged.
void GetWindowRect(HWND hwnd, LPRECT lprc) {
    Window* w = window_from(hwnd);
    if (!w || !lprc) return;
    *lprc = w->m_rect;
}

void GetClientRect(HWND hwnd, LPRECT lprc) {
    Window* w = window_from(hwnd);
    if (!w || !lprc) return;
    *lprc = RECT{0, 0, static_cast<INT>(w->m_client.right - w->m_client.left),
                 static_cast<INT>(w->m_client.bottom - w->m_client.top)};
}

void AdjustWindowRect(LPRECT lprc, DWORD style, BOOL menu) { AdjustWindowRectEx(lprc, style, menu, 0); }

// The reverse of recompute_client, from client area to window, without room for scroll bars. With
// border 4, caption 20 and no menu, (0, 0, 200, 100) becomes (-4, -24, 204, 104).
void AdjustWindowRectEx(LPRECT lprc, DWORD style, BOOL menu, DWORD ex_style) {
    if (!lprc) return;
    NonClientLayout l = nonclient_layout(style, ex_style, menu != FALSE);
    lprc->left = static_cast<INT>(lprc->left - l.border);
    lprc->right = static_cast<INT>(lprc->right + l.border);
    lprc->top = static_cast<INT>(lprc->top - l.border - l.caption - l.menu);
    lprc->bottom = static_cast<INT>(lprc->bottom + l.border);
}

void ClientToScreen(HWND hwnd, LPPOINT pt) {
    Window* w = window_from(hwnd);
    if (!w || !pt) return;
    pt->x = static_cast<INT>(pt->x + w->m_client.left);
    pt->y = static_cast<INT>(pt->y + w->m_client.top);
}

void ScreenToClient(HWND hwnd, LPPOINT pt) {
    Window* w = window_from(hwnd);
    if (!w || !pt) return;
    pt->x = static_cast<INT>(pt->x - w->m_client.left);
    pt->y = static_cast<INT>(pt->y - w->m_client.top);
}

// A null handle stands for the screen and skips its step. Between client corners (10, 20) and (30,
// 50), the point (5, 5) becomes (15, 25) on the screen and then (-15, -25).
void MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    if (!pts) return;
    for (UINT i = 0; i < count; ++i) {
        if (from) ClientToScreen(from, &pts[i]);
        if (to) ScreenToClient(to, &pts[i]);
    }
}

namespace {

// Searches front to back in screen coordinates, so the frontmost of overlapping children wins. The
// flag leaves out hidden children; disabled ones are still returned.
HWND child_at(Window* parent, POINT pt, bool skip_disabled_and_hidden) {
    for (HWND child : parent->m_children) {
        Window* c = window_from(child);
        if (!c) continue;
        if (skip_disabled_and_hidden && !(c->m_style & WS_VISIBLE)) continue;
        if (PtInRect(&c->m_rect, pt)) return child;
    }
    return HWND();
}

}  // namespace

// Goes down from the desktop one level at a time and returns the deepest window reached, or null
// when the point is on none of its children.
HWND WindowFromPoint(POINT pt) {
    Window* w = window_from(desktop_window());
    HWND found;
    for (;;) {
        HWND hit = child_at(w, pt, true);
        if (!hit) break;
        found = hit;
        w = window_from(hit);
        // Children of a minimized or disabled window are not searched, so that window itself is
        // the answer.
        if (w->m_style & (WS_MINIMIZE | WS_DISABLED)) break;
        // On the frame, outside the client area, no child can be hit.
        if (!PtInRect(&w->m_client, pt)) break;
    }
    return found;
}

// Looks at direct children alone, hidden and disabled ones included. `pt` is in the parent's
// client coordinates. A point in the parent but on no child gives the parent, and one outside it
// gives null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    Window* p = window_from(parent);
    if (!p) return HWND();
    POINT screen = pt;
    ClientToScreen(parent, &screen);
    if (!PtInRect(&p->m_rect, screen)) return HWND();
    HWND hit = child_at(p, screen, false);
    return hit ? hit : parent;
}
