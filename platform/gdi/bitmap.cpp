// Device-dependent bitmaps: creation, GetBitmapBits and SetBitmapBits.
//
// Formats (planes x bits per pixel): 1 -> Mono1, 4 (1x4 or 4x1) -> Index4, 8 -> Index8
// (system-palette indices), 24 -> Rgb24.  Rows are top-down, padded to 16 bits, as
// bmWidthBytes says.  A four-plane bitmap keeps its planes in GetObject but stores its
// pixels packed, two to a byte; GetBitmapBits gives that packed form.
#include <algorithm>
#include <cstring>

#include "gdi/dc.h"
#include "gdi/screen.h"

namespace win16::gdi {

bool bitmap_format(unsigned planes, unsigned bits, PixelFormat& format) {
    switch (planes * bits) {
        case 1: format = PixelFormat::Mono1; return planes == 1;
        case 4: format = PixelFormat::Index4; return true;
        case 8: format = PixelFormat::Index8; return planes == 1;
        case 24: format = PixelFormat::Rgb24; return planes == 1;
        default: return false;
    }
}

HBITMAP make_bitmap(PixelFormat format, int32_t width, int32_t height, uint8_t planes, uint8_t bits_pixel) {
    // The platform's bitmaps are addressed with 16-bit coordinates; refuse what would not fit.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return HBITMAP();
    size_t bytes = (size_t(width) * size_t(bits_per_pixel(format)) + 15) / 16 * 2 * size_t(height);
    if (bytes > (size_t(1) << 30)) return HBITMAP();
    auto b = std::make_unique<BitmapObject>();
    b->m_surface = Surface(format, width, height, 2);
    b->m_planes = planes;
    b->m_bits_pixel = bits_pixel;
    return add_handle<BitmapObject, HandleKind::Bitmap>(std::move(b));
}

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

HBITMAP CreateBitmap(INT w, INT h, UINT planes, UINT bits, LPCVOID init) {
    PixelFormat format;
    if (!bitmap_format(planes, bits, format)) return HBITMAP();
    HBITMAP hbm = make_bitmap(format, w, h, uint8_t(planes), uint8_t(bits));
    if (hbm && init) {
        Surface& s = bitmap(hbm)->m_surface;
        std::memcpy(s.pixels.data(), init, s.pixels.size());
    }
    return hbm;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
    if (!bm) return HBITMAP();
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, nullptr);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, INT w, INT h) {
    DeviceContext* d = dc(hdc);
    if (!d) return HBITMAP();
    Surface* s = d->surface();
    PixelFormat format = s ? s->format : Screen::instance().surface().format;
    if (d->kind() == DcKind::Printer || d->kind() == DcKind::Information) format = s ? s->format : PixelFormat::Rgb24;
    uint8_t bits = uint8_t(bits_per_pixel(format));
    return make_bitmap(format, w, h, 1, bits);
}

HBITMAP CreateDiscardableBitmap(HDC hdc, INT w, INT h) { return CreateCompatibleBitmap(hdc, w, h); }

LONG GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out) {
    BitmapObject* b = bitmap(hbm);
    if (!b || !out || cb <= 0) return 0;
    size_t n = std::min(size_t(cb), b->m_surface.pixels.size());
    std::memcpy(out, b->m_surface.pixels.data(), n);
    return LONG(n);
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, LPCVOID in) {
    BitmapObject* b = bitmap(hbm);
    if (!b || !in) return 0;
    size_t n = std::min(size_t(cb), b->m_surface.pixels.size());
    std::memcpy(b->m_surface.pixels.data(), in, n);
    return LONG(n);
}
