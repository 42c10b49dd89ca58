// Window scroll bars: ranges and positions, showing and hiding (which changes the client
// area and sends WM_SIZE), the layout of arrows, shaft and thumb, and tracking the mouse:
// arrows give SB_LINEUP/SB_LINEDOWN, the shaft SB_PAGEUP/SB_PAGEDOWN (both repeating while
// held), the thumb SB_THUMBTRACK while dragged and SB_THUMBPOSITION where it is let go;
// every tracking ends with SB_ENDSCROLL.  While the mouse is held the thumb follows the
// pointer, a held arrow is drawn pressed, and every window that a scroll left with an
// update region is painted before the next mouse message is taken.
#include "user/scrollbar.h"

#include <algorithm>

#include "host/clock.h"
#include "user/internal.h"
#include "user/metrics.h"
#include "user/nonclient.h"

namespace win16 {
namespace {

// Keeps the range, position and visibility of a window's two scroll bars, computes their layout
// and runs the modal loop that follows a mouse press. Drawing, hit testing and dragging share
// scroll_bar_parts, which derives its rectangles from the window's ScrollBarState and frame.
// During a thumb drag that state holds a pixel offset which overrides the stored position. The
// loop sends scroll messages directly to the window, whose program is expected to answer with
// SetScrollPos, so the window and layout are looked up again after sends.
constexpr uint32_t kFirstRepeatMs = 400;
constexpr uint32_t kRepeatMs = 100;

// How many pixels the thumb can move: the shaft length less the thumb's own length, kScroll. The
// result is negative when the shaft is shorter than the thumb, so callers must test it before
// dividing or placing a thumb.
INT thumb_travel(const ScrollBarParts& p, bool vertical) {
    INT shaft =
        vertical ? static_cast<INT>(p.shaft.bottom - p.shaft.top) : static_cast<INT>(p.shaft.right - p.shaft.left);
    return static_cast<INT>(shaft - metric::kScroll);
}

// Keeps m_shown and the style bit in step. The early return avoids a frame change when nothing
// differs. SWP_FRAMECHANGED makes the client area be worked out again; the zero position and size
// are ignored because of the other flags. The window can receive messages here, so callers must
// not rely on their Window pointer afterwards.
void set_shown(HWND hwnd, INT bar, bool shown) {
    Window* w = window_from(hwnd);
    if (!w || w->m_scroll[bar].m_shown == shown) return;
    w->m_scroll[bar].m_shown = shown;
    DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    w->m_style = shown ? (w->m_style | bit) : (w->m_style & ~bit);
    SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The bar lies in the frame, outside the client area, so Frame::Yes is needed or the invalidation
// would be clipped away. A bar without a rectangle is skipped.
void redraw_bar(Window* w, INT bar) {
    ScrollBarParts p = scroll_bar_parts(w, bar);
    if (!rect_empty(p.bar)) invalidate_window_area(w, RectList(p.bar), Erase::No, Frame::Yes);
}

// The strips a ScrollWindow uncovered, and the bar itself, are drawn now: the tracking loop
// takes only mouse messages, so nothing else would paint them until the button comes up.
void paint_now() { UpdateWindow(desktop_window()); }

}  // namespace

// Gives the layout in window coordinates. When the frame has no such bar, the parts stay empty,
// and when no thumb can be shown just the thumb stays empty; callers test for both.
ScrollBarParts scroll_bar_parts(const Window* w, INT bar) {
    ScrollBarParts p;
    FrameParts f = frame_parts(w);
    const bool vertical = bar == SB_VERT;
    p.bar = vertical ? f.vscroll : f.hscroll;
    if (rect_empty(p.bar)) return p;
    const INT k = metric::kScroll;
    if (vertical) {
        INT len = static_cast<INT>(p.bar.bottom - p.bar.top);
        // On a short bar the arrows share the length. If kScroll were 16, a bar of 20 would get
        // two arrows of 10 and an empty shaft; the travel is then -16 and there is no thumb.
        INT arrow = std::min<INT>(k, static_cast<INT>(len / 2));
        p.arrow_up = RECT{p.bar.left, p.bar.top, p.bar.right, static_cast<INT>(p.bar.top + arrow)};
        p.arrow_down = RECT{p.bar.left, static_cast<INT>(p.bar.bottom - arrow), p.bar.right, p.bar.bottom};
        p.shaft = RECT{p.bar.left, p.arrow_up.bottom, p.bar.right, p.arrow_down.top};
    } else {
        INT len = static_cast<INT>(p.bar.right - p.bar.left);
        INT arrow = std::min<INT>(k, static_cast<INT>(len / 2));
        p.arrow_up = RECT{p.bar.left, p.bar.top, static_cast<INT>(p.bar.left + arrow), p.bar.bottom};
        p.arrow_down = RECT{static_cast<INT>(p.bar.right - arrow), p.bar.top, p.bar.right, p.bar.bottom};
        p.shaft = RECT{p.arrow_up.right, p.bar.top, p.arrow_down.left, p.bar.bottom};
    }
    const ScrollBarState& s = w->m_scroll[bar];
    INT travel = thumb_travel(p, vertical);
    if (s.m_max > s.m_min && travel >= 0 && !(w->m_style & WS_DISABLED)) {
        // A dragged thumb stands where the pointer put it, whatever position the program has set
        // meanwhile. Otherwise the offset is proportional and rounded down: range 0 to 100,
        // position 25 and travel 80 give 20.
        INT offset = s.m_tracking
                         ? std::clamp<INT>(s.m_track_offset, 0, travel)
                         : static_cast<INT>(static_cast<int32_t>(s.m_pos - s.m_min) * travel / (s.m_max - s.m_min));
        if (vertical)
            p.thumb = RECT{p.bar.left, static_cast<INT>(p.shaft.top + offset), p.bar.right,
                           static_cast<INT>(p.shaft.top + offset + k)};
        else
            p.thumb = RECT{static_cast<INT>(p.shaft.left + offset), p.bar.top,
                           static_cast<INT>(p.shaft.left + offset + k), p.bar.bottom};
    }
    return p;
}

// Runs its own message loop and returns when the button comes up or the window is gone. Messages
// sent from it can run arbitrary program code, including code that moves, resizes or destroys the
// window.
void track_window_scroll_bar(HWND hwnd, INT bar, POINT screen_pt) {
    Window* w = window_from(hwnd);
    if (!w) return;
    const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    const bool vertical = bar == SB_VERT;
    // Converts screen to window coordinates, the system ScrollBarParts uses. The origin is read
    // afresh because the window may have moved; the window must exist when this is called.
    auto local = [&](POINT p) {
        Window* cur = window_from(hwnd);
        return POINT{static_cast<INT>(p.x - cur->m_rect.left), static_cast<INT>(p.y - cur->m_rect.top)};
    };
    ScrollBarParts parts = scroll_bar_parts(w, bar);
    POINT pt = local(screen_pt);

    // What the press is on decides the whole tracking.
    enum class Part { LineUp, LineDown, PageUp, PageDown, Thumb, None } part = Part::None;
    if (PtInRect(&parts.arrow_up, pt)) part = Part::LineUp;
    else if (PtInRect(&parts.arrow_down, pt)) part = Part::LineDown;
    else if (PtInRect(&parts.thumb, pt)) part = Part::Thumb;
    else if (!rect_empty(parts.thumb) && PtInRect(&parts.shaft, pt))
        part = (vertical ? pt.y < parts.thumb.top : pt.x < parts.thumb.left) ? Part::PageUp : Part::PageDown;
    // A press on a shaft without a thumb ends here and sends nothing, not even SB_ENDSCROLL. The
    // arrows do not depend on the thumb.
    if (part == Part::None) return;

    // The distance from the thumb's leading edge to the pointer. Subtracting it during the drag
    // keeps the thumb from jumping to the pointer. Used for thumb drags alone.
    const INT grab = vertical ? static_cast<INT>(pt.y - parts.thumb.top) : static_cast<INT>(pt.x - parts.thumb.left);
    INT track_pos = w->m_scroll[bar].m_pos;
    auto code_of = [](Part p) -> WPARAM {
        switch (p) {
            case Part::LineUp: return SB_LINEUP;
            case Part::LineDown: return SB_LINEDOWN;
            case Part::PageUp: return SB_PAGEUP;
            case Part::PageDown: return SB_PAGEDOWN;
            default: return SB_ENDSCROLL;
        }
    };
    // Whether the pointer is still over what was pressed (paging stops at the thumb).
    auto still_on = [&](POINT p) {
        // The layout is taken again since the program usually moves the thumb in answer to a
        // scroll message. Paging therefore stops once the thumb reaches the pointer.
        Window* cur = window_from(hwnd);
        if (!cur) return false;
        ScrollBarParts now = scroll_bar_parts(cur, bar);
        switch (part) {
            case Part::LineUp: return bool(PtInRect(&now.arrow_up, p));
            case Part::LineDown: return bool(PtInRect(&now.arrow_down, p));
            case Part::PageUp:
                return PtInRect(&now.shaft, p) && (vertical ? p.y < now.thumb.top : p.x < now.thumb.left);
            case Part::PageDown:
                return PtInRect(&now.shaft, p) && (vertical ? p.y >= now.thumb.bottom : p.x >= now.thumb.right);
            default: return false;
        }
    };

    // How the bar looks while held: the thumb under the pointer, the pressed arrow sunken.
    auto show_held = [&](bool held, INT thumb_offset) {
        Window* cur = window_from(hwnd);
        if (!cur) return;
        ScrollBarState& s = cur->m_scroll[bar];
        // The drag offset takes effect in scroll_bar_parts just while m_tracking is set, so arrow
        // and shaft presses keep showing the thumb at m_pos. The pressed arrow is 1 for up or
        // left, 2 for down or right, 0 for neither.
        s.m_tracking = held && part == Part::Thumb;
        s.m_track_offset = thumb_offset;
        s.m_pressed_arrow = !held ? 0 : part == Part::LineUp ? 1 : part == Part::LineDown ? 2 : 0;
        redraw_bar(cur, bar);
    };
    const INT start_offset = vertical ? static_cast<INT>(parts.thumb.top - parts.shaft.top)
                                      : static_cast<INT>(parts.thumb.left - parts.shaft.left);
    show_held(true, start_offset);
    if (part != Part::Thumb) SendMessage(hwnd, msg, code_of(part), 0);
    paint_now();
    SetCapture(hwnd);
    // The first step was sent above; the longer first delay lets a short click scroll once.
    uint32_t next_repeat = host::now_ms() + kFirstRepeatMs;
    POINT last = pt;
    for (;;) {
        MSG m;
        if (!PeekMessage(&m, HWND(), WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (part == Part::Thumb) {
                queue_wait_input(-1);
            } else {
                uint32_t now = host::now_ms();
                // The signed difference stays right when the millisecond counter wraps: with
                // next_repeat 0xFFFFFFF0 and now 0x10 it is 32, so the repeat is due.
                if (static_cast<int32_t>(now - next_repeat) >= 0) {
                    // With the pointer off the pressed part nothing is sent, but the timer runs
                    // on, so scrolling resumes when the pointer returns.
                    if (still_on(last)) SendMessage(hwnd, msg, code_of(part), 0);
                    paint_now();
                    // Counted from now rather than from the missed deadline, so a slow handler
                    // does not build up a backlog of repeats.
                    next_repeat = now + kRepeatMs;
                } else {
                    queue_wait_input(static_cast<int32_t>(next_repeat - now));
                }
            }
            if (!IsWindow(hwnd)) return;
            continue;
        }
        if (!IsWindow(hwnd)) return;
        last = local(m.pt);
        if (part == Part::Thumb && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
            Window* cur = window_from(hwnd);
            ScrollBarParts now = scroll_bar_parts(cur, bar);
            const ScrollBarState& s = cur->m_scroll[bar];
            INT travel = thumb_travel(now, vertical);
            // With the shaft at 16, the thumb at 36 and the press at 40, grab is 4; moving to 60
            // gives 60 - 16 - 4 = 40. With travel 80 and range 0 to 100 the position is then 50.
            INT offset = static_cast<INT>((vertical ? last.y - now.shaft.top : last.x - now.shaft.left) - grab);
            // std::clamp needs its upper bound not below the lower one, and travel can turn
            // negative if the window shrinks during the drag.
            offset = std::clamp<INT>(offset, 0, std::max<INT>(travel, 0));
            INT pos = travel > 0
                          ? static_cast<INT>(s.m_min + static_cast<int32_t>(offset) * (s.m_max - s.m_min) / travel)
                          : s.m_min;
            if (m.message == WM_MOUSEMOVE) {
                // Pixels and positions are compared separately: in a small range the thumb can
                // move several pixels before the position changes, and SB_THUMBTRACK goes out just
                // for a new position.
                if (offset != cur->m_scroll[bar].m_track_offset) show_held(true, offset);
                if (pos != track_pos) {
                    track_pos = pos;
                    SendMessage(hwnd, msg, SB_THUMBTRACK, MAKELPARAM(pos, 0));
                }
                paint_now();
            }
            if (m.message == WM_LBUTTONUP) {
                // Sent even when the position equals the last one tracked, since programs may act
                // on this message alone.
                SendMessage(hwnd, msg, SB_THUMBPOSITION, MAKELPARAM(pos, 0));
                break;
            }
        } else if (m.message == WM_LBUTTONUP) {
            break;
        }
    }
    // Cleared before SB_ENDSCROLL, so the thumb returns to m_pos. If the program did not store the
    // new position with SetScrollPos, the thumb goes back to where it was.
    show_held(false, 0);
    ReleaseCapture();
    if (IsWindow(hwnd)) SendMessage(hwnd, msg, SB_ENDSCROLL, 0);
}

}  // namespace win16

using namespace win16;

INT SetScrollPos(HWND hwnd, INT bar, INT pos, BOOL redraw) {
    Window* w = window_from(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    ScrollBarState& s = w->m_scroll[bar];
    INT old = s.m_pos;
    // The range may be stored reversed, so its ends are sorted first: with minimum 100 and maximum
    // 0, a position of 150 becomes 100.
    s.m_pos = std::clamp<INT>(pos, std::min(s.m_min, s.m_max), std::max(s.m_min, s.m_max));
    if (redraw && s.m_pos != old) redraw_bar(w, bar);
    return old;
}

// During a drag this is still the stored position, not the one under the pointer.
INT GetScrollPos(HWND hwnd, INT bar) {
    Window* w = window_from(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    return w->m_scroll[bar].m_pos;
}

void SetScrollRange(HWND hwnd, INT bar, INT min, INT max, BOOL redraw) {
    Window* w = window_from(hwnd);
    if (!w) return;
    if (bar == SB_BOTH) {
        SetScrollRange(hwnd, SB_HORZ, min, max, redraw);
        SetScrollRange(hwnd, SB_VERT, min, max, redraw);
        return;
    }
    if (bar != SB_HORZ && bar != SB_VERT) return;
    ScrollBarState& s = w->m_scroll[bar];
    s.m_min = min;
    s.m_max = max;
    s.m_pos = std::clamp<INT>(s.m_pos, std::min(min, max), std::max(min, max));
    // An empty range hides the bar, any other shows it.
    set_shown(hwnd, bar, min != max);
    // Showing or hiding the bar sends messages that may have destroyed the window, hence the new
    // lookup.
    if (redraw && (w = window_from(hwnd))) redraw_bar(w, bar);
}

// Writes 0 and 0 for an unknown window or bar, so the caller's variables are set in either case;
// either pointer may be null.
void GetScrollRange(HWND hwnd, INT bar, LPINT min, LPINT max) {
    Window* w = window_from(hwnd);
    INT lo = 0, hi = 0;
    if (w && (bar == SB_HORZ || bar == SB_VERT)) {
        lo = w->m_scroll[bar].m_min;
        hi = w->m_scroll[bar].m_max;
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

// Changes visibility alone; range and position are kept for when the bar is shown again.
void ShowScrollBar(HWND hwnd, INT bar, BOOL show) {
    if (bar == SB_BOTH) {
        ShowScrollBar(hwnd, SB_HORZ, show);
        ShowScrollBar(hwnd, SB_VERT, show);
        return;
    }
    if (bar == SB_HORZ || bar == SB_VERT) set_shown(hwnd, bar, show != FALSE);
}
