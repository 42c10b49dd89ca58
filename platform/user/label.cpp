// Frame text.  FIXME: GDI's TextOut and GetTextExtent are not there yet; until they are,
// labels take the system font's nominal cell (8 by 16 pixels a character) and draw nothing.
#include "user/label.h"

namespace win16 {

SIZE label_extent(HDC, const char*, size_t length) {
    return SIZE{static_cast<INT>(8 * length), 16};
}

void draw_label(HDC, INT, INT, const char*, size_t) {}

}  // namespace win16
