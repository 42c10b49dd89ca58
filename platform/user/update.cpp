// Update regions: invalidating and validating, which window paints next, the visible
// region of a window, and the screen area that must be shown again.
//
// A window's update region is in window coordinates and may cover its frame; the frame
// part is drawn (WM_NCPAINT) just before the window is given its WM_PAINT.  A parent that
// does not clip its children passes what it invalidates on to the children it covers.
#include <algorithm>

#include "user/display.h"
#include "user/internal.h"

namespace win16 {
namespace {

// Records what needs repainting and hands it out as paint messages. Invalidation adds to a
// window's m_update and sets m_erase and m_frame_dirty; window_to_paint later walks the tree,
// sends WM_NCPAINT for dirty frames and names the window that is due for WM_PAINT. Window
// rectangles are in screen coordinates while update regions are relative to the window's corner,
// so code here shifts between the two. Child lists run from front to back, which decides who
// covers whom.
RECT window_local(const Window* w) {
    return RECT{0, 0, static_cast<INT>(w->m_rect.right - w->m_rect.left),
                static_cast<INT>(w->m_rect.bottom - w->m_rect.top)};
}

// The client area relative to the window's corner: a window at (100, 50) whose client area starts
// at (104, 70) gives a left of 4 and a top of 20.
RECT client_local(const Window* w) {
    RECT c = w->m_client;
    OffsetRect(&c, static_cast<INT>(-w->m_rect.left), static_cast<INT>(-w->m_rect.top));
    return c;
}

// Siblings in front of `w` that are shown, and so hide part of it.
void subtract_siblings_above(RectList& region, const Window* w) {
    const Window* p = window_from(w->m_parent);
    if (!p) return;
    for (HWND s : p->m_children) {
        if (s == w->m_hwnd) break;
        const Window* sw = window_from(s);
        if (sw && (sw->m_style & WS_VISIBLE)) region.subtract(sw->m_rect);
    }
}

// Puts a parent before its children and skips a hidden child together with its whole subtree. The
// starting window is added without a test.
void collect_paint_order(const Window* w, std::vector<HWND>& out) {
    out.push_back(w->m_hwnd);
    for (HWND c : w->m_children)
        if (const Window* cw = window_from(c); cw && (cw->m_style & WS_VISIBLE)) collect_paint_order(cw, out);
}

}  // namespace

// The result is in screen coordinates, and empty for a window that is hidden itself or through an
// ancestor.
RectList visible_region(const Window* w, Area area) {
    if (!w || !really_visible(w)) return RectList();
    RectList region(area == Area::Client ? w->m_client : w->m_rect);
    // Children are cut out just for the client area of a WS_CLIPCHILDREN window; otherwise the
    // region still includes the places they cover.
    if (area == Area::Client && (w->m_style & WS_CLIPCHILDREN))
        for (HWND c : w->m_children)
            if (const Window* cw = window_from(c); cw && (cw->m_style & WS_VISIBLE)) region.subtract(cw->m_rect);
    // Climbs to the top level. At each step the siblings in front are removed and the rest is
    // clipped to the parent's client area, since whatever covers or cuts off an ancestor does the
    // same to this window.
    for (const Window* cur = w; cur && !is_desktop(cur->m_hwnd); cur = window_from(cur->m_parent)) {
        subtract_siblings_above(region, cur);
        const Window* p = window_from(cur->m_parent);
        if (p && !is_desktop(p->m_hwnd)) region.intersect(p->m_client);
    }
    const Window* desktop = window_from(desktop_window());
    region.intersect(desktop->m_rect);
    return region;
}

// Takes the area in window coordinates. Nothing is recorded while the window is hidden or its
// m_redraw is off. Erase::No leaves an earlier erase request standing.
void invalidate_window_area(Window* w, const RectList& area, Erase erase, Frame frame) {
    if (!w || !really_visible(w) || !w->m_redraw) return;
    RectList a = area;
    a.intersect(frame == Frame::Yes ? window_local(w) : client_local(w));
    if (a.empty()) return;
    w->m_update.add(a);
    if (erase == Erase::Yes) w->m_erase = true;
    // Whatever lies outside the client area belongs to the frame and will call for WM_NCPAINT.
    RectList outside = a;
    outside.subtract(client_local(w));
    if (!outside.empty()) w->m_frame_dirty = true;

    if (w->m_style & WS_CLIPCHILDREN) return;
    for (HWND c : w->m_children) {
        Window* cw = window_from(c);
        if (!cw || !(cw->m_style & WS_VISIBLE)) continue;
        RectList part = a;
        // From this window's coordinates to the child's: with the parent at 100 and the child at
        // 130, 40 becomes 10. The child's own call clips the part to its rectangle, and Frame::Yes
        // lets its frame be included.
        part.offset(w->m_rect.left - cw->m_rect.left, w->m_rect.top - cw->m_rect.top);
        invalidate_window_area(cw, part, erase, Frame::Yes);
    }
}

// Used when a piece of the screen must be shown again, whichever windows lie there. The whole tree
// is in the list already, so children are reached by this loop and not by recursion.
void invalidate_screen_area(const RECT& screen) {
    std::vector<HWND> order;
    collect_paint_order(window_from(desktop_window()), order);
    for (HWND h : order) {
        Window* w = window_from(h);
        RectList part = visible_region(w, Area::Window);
        part.intersect(screen);
        if (part.empty()) continue;
        part.offset(-w->m_rect.left, -w->m_rect.top);
        // Each window gets only its own visible part; its children get theirs in turn.
        w->m_update.add(part);
        w->m_erase = true;
        RectList outside = part;
        outside.subtract(client_local(w));
        if (!outside.empty()) w->m_frame_dirty = true;
    }
}

// Has a side effect: dirty frames met on the way are painted by WM_NCPAINT before a window is
// returned. A null filter accepts all windows and a task of 0 all tasks; a window whose m_task is
// 0 suits any task.
HWND window_to_paint(HWND filter, uint32_t task) {
    std::vector<HWND> order;
    collect_paint_order(window_from(desktop_window()), order);
    for (HWND h : order) {
        if (filter && h != filter) continue;
        Window* w = window_from(h);
        if (!w || !w->m_redraw) continue;
        if (task && w->m_task && w->m_task != task) continue;
        if (w->m_frame_dirty) {
            // Cleared before the send, so an invalidation made by the handler is not lost.
            w->m_frame_dirty = false;
            SendMessage(h, WM_NCPAINT, 0, 0);
            if (!(w = window_from(h))) continue;
            // The frame has been drawn, so just the client part stays. A window whose region lay
            // wholly in the frame is then left without WM_PAINT, unless m_internal_paint asks for
            // it.
            w->m_update.intersect(client_local(w));
        }
        if (!w->m_update.empty() || w->m_internal_paint) return h;
    }
    return HWND();
}

// Asks whether there is work without sending anything, so a dirty frame counts by itself. Unlike
// in window_to_paint, a task of 0 is no wildcard: it matches windows whose m_task is 0.
bool task_needs_paint(uint32_t task, HWND filter) {
    std::vector<HWND> order;
    collect_paint_order(window_from(desktop_window()), order);
    for (HWND h : order) {
        if (filter && h != filter) continue;
        Window* w = window_from(h);
        if (!w || !w->m_redraw || (w->m_task && w->m_task != task)) continue;
        if (w->m_frame_dirty || !w->m_update.empty() || w->m_internal_paint) return true;
    }
    return false;
}

}  // namespace win16

using namespace win16;

namespace {

// Turns a client rectangle into window coordinates, clipped to the client area; null means all of
// it. With the client area at (4, 20), a rectangle starting at (10, 10) starts at (14, 30).
RectList client_area_of(Window* w, LPCRECT lprc) {
    RECT c = w->m_client;
    OffsetRect(&c, static_cast<INT>(-w->m_rect.left), static_cast<INT>(-w->m_rect.top));
    if (!lprc) return RectList(c);
    RECT r = *lprc;
    OffsetRect(&r, c.left, c.top);
    RectList area(r);
    area.intersect(c);
    return area;
}

void invalidate_all(Erase erase) {
    std::vector<HWND> all;
    collect_paint_order(window_from(desktop_window()), all);
    for (HWND h : all)
        if (Window* w = window_from(h)) invalidate_window_area(w, RectList(window_local(w)), erase, Frame::Yes);
}

}  // namespace

void InvalidateRect(HWND hwnd, LPCRECT lprc, BOOL erase) {
    if (!hwnd) {
        invalidate_all(erase ? Erase::Yes : Erase::No);
        return;
    }
    Window* w = window_from(hwnd);
    if (!w) return;
    invalidate_window_area(w, client_area_of(w, lprc), erase ? Erase::Yes : Erase::No, Frame::No);
}

void ValidateRect(HWND hwnd, LPCRECT lprc) {
    Window* w = window_from(hwnd);
    if (!w) return;
    if (!lprc) {
        w->m_update.subtract(RectList(client_local(w)));
    } else {
        w->m_update.subtract(client_area_of(w, lprc));
    }
    w->m_internal_paint = false;
    // The flags go when nothing is left to paint. If a frame part remains in the region, they stay
    // for the next paint.
    if (w->m_update.empty()) {
        w->m_erase = false;
        w->m_frame_dirty = false;
    }
}

// Sends WM_PAINT directly instead of waiting for the message loop, to the window first and then to
// its descendants. Passing hwnd as the filter also gets its frame drawn.
void UpdateWindow(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (!w || !really_visible(w)) return;
    if (window_to_paint(hwnd) == hwnd) SendMessage(hwnd, WM_PAINT, 0, 0);
    if (!(w = window_from(hwnd))) return;
    // A copy, because paint handlers may change the tree; a handle that died meanwhile is caught
    // by the lookup at the top. Reverse order paints the rearmost sibling first.
    std::vector<HWND> children = w->m_children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) UpdateWindow(*it);
}

// Reports the bounds in client coordinates and leaves the region itself in place.
BOOL GetUpdateRect(HWND hwnd, LPRECT lprc, BOOL erase) {
    Window* w = window_from(hwnd);
    if (!w) return FALSE;
    RectList u = w->m_update;
    u.intersect(client_local(w));
    RECT b = u.bounds();
    OffsetRect(&b, static_cast<INT>(w->m_rect.left - w->m_client.left),
               static_cast<INT>(w->m_rect.top - w->m_client.top));
    if (u.empty()) b = RECT{0, 0, 0, 0};
    if (lprc) *lprc = b;
    if (erase && !u.empty() && w->m_erase) {
        // Erase now, clipped to the update region, as BeginPaint would.
        RectList clip = u;
        clip.offset(w->m_rect.left, w->m_rect.top);
        HDC hdc = window_dc(hwnd, Area::Client, &clip);
        if (hdc) {
            bool erased = SendMessage(hwnd, WM_ERASEBKGND, hdc.value, 0) != 0;
            ReleaseDC(hwnd, hdc);
            // A zero answer to WM_ERASEBKGND keeps the erase request pending for a later paint.
            if (Window* still = window_from(hwnd)) still->m_erase = !erased;
        }
    }
    return u.empty() ? FALSE : TRUE;
}
