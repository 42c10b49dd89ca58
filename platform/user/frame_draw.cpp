// Drawing the frame: border, caption with its buttons, menu bar, scroll bars.
#include "user/internal.h"
#include "user/nonclient.h"

namespace win16 {

void draw_nonclient(Window*) {
    // FIXME: drawing comes with GDI's device-context targets.
}

void redraw_caption(Window* w) {
    FrameParts p = frame_parts(w);
    if (!rect_empty(p.caption)) invalidate_window_area(w, RectList(p.caption), Erase::No, Frame::Yes);
}

LRESULT erase_background(Window*, HDC) { return 0; }

LRESULT control_color(HDC, WORD) { return 0; }

}  // namespace win16

void DrawMenuBar(HWND hwnd) {
    using namespace win16;
    Window* w = window_from(hwnd);
    if (!w) return;
    FrameParts p = frame_parts(w);
    if (!rect_empty(p.menu_bar)) invalidate_window_area(w, RectList(p.menu_bar), Erase::No, Frame::Yes);
}
