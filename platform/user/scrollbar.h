// The scroll bars that are parts of a window (WS_HSCROLL, WS_VSCROLL): their state, their
// layout inside the frame, and mouse tracking (scrollbar.cpp).
#pragma once

#include "user/window.h"

namespace win16 {

// The pieces of one bar, window coordinates.
struct ScrollBarParts {
    RECT bar{};
    RECT arrow_up{};    // left arrow for a horizontal bar
    RECT arrow_down{};  // right arrow
    RECT thumb{};       // empty when the range is empty or the shaft too small
    RECT shaft{};
};
ScrollBarParts scroll_bar_parts(const Window* w, INT bar);

// The mouse went down on a bar at `screen_pt`: track it until the button comes up,
// sending WM_HSCROLL / WM_VSCROLL.
void track_window_scroll_bar(HWND hwnd, INT bar, POINT screen_pt);

}  // namespace win16
