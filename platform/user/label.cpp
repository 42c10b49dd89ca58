// Frame text through GDI: the DC's font (the system font of a fresh DC), transparent.
#include "user/label.h"

namespace win16 {

SIZE label_extent(HDC hdc, const char* text, size_t length) {
    DWORD extent = GetTextExtent(hdc, text, static_cast<INT>(length));
    if (length == 0) {
        // The height of a line even without text (an empty menu title).
        DWORD one = GetTextExtent(hdc, "X", 1);
        return SIZE{0, static_cast<INT>(HIWORD(one))};
    }
    return SIZE{static_cast<INT>(LOWORD(extent)), static_cast<INT>(HIWORD(extent))};
}

void draw_label(HDC hdc, INT x, INT y, const char* text, size_t length) {
    if (length == 0) return;
    TextOut(hdc, x, y, text, static_cast<INT>(length));
}

}  // namespace win16
