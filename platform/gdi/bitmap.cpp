// Device-dependent bitmaps: creation, GetBitmapBits and SetBitmapBits.
//
// Formats (planes x bits per pixel): 1 -> Mono1, 4 (1x4 or 4x1) -> Index4, 8 -> Index8
// (system-palette indices), 24 -> Rgb24.  Rows are top-down, padded to 16 bits, as
// bmWidthBytes says.  A four-plane bitmap is stored packed, two pixels to a byte, like the
// one-plane 4-bit form, but the API exchanges its bits as the platform's planar
// device format: each scan line is four rows of one bit a pixel (bmWidthBytes bytes each),
// plane 0 first, plane k holding bit k of every pixel's colour index.  api_size() gives the
// size of a bitmap's bits in the API's form; to_api/from_api convert.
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
    // Its pixels count against the global heap's budget, which refuses more than it holds.
    auto b = std::make_unique<BitmapObject>();
    if (!Surface::charged(b->m_surface, format, width, height, 2)) return HBITMAP();
    b->m_planes = planes;
    b->m_bits_pixel = bits_pixel;
    return add_handle<BitmapObject, HandleKind::Bitmap>(std::move(b));
}

size_t plane_row_bytes(int32_t width) { return (size_t(width) + 15) / 16 * 2; }

size_t api_size(const BitmapObject& b) {
    const Surface& s = b.m_surface;
    if (b.m_planes != 4) return s.pixels.size();
    return plane_row_bytes(s.width) * 4 * size_t(s.height);
}

namespace {

// The bitmap's bits in the API's form (planar for four planes).
std::vector<uint8_t> to_api(const BitmapObject& b) {
    const Surface& s = b.m_surface;
    if (b.m_planes != 4) return s.pixels;
    const size_t row = plane_row_bytes(s.width);
    std::vector<uint8_t> out(api_size(b), 0);
    for (int32_t y = 0; y < s.height; ++y) {
        uint8_t* line = out.data() + size_t(y) * row * 4;
        for (int32_t x = 0; x < s.width; ++x) {
            uint32_t v = s.get(x, y);
            for (size_t k = 0; k < 4; ++k)
                if ((v >> k) & 1) line[k * row + size_t(x >> 3)] |= uint8_t(0x80u >> (x & 7));
        }
    }
    return out;
}

void from_api(BitmapObject& b, const std::vector<uint8_t>& in) {
    Surface& s = b.m_surface;
    if (b.m_planes != 4) {
        std::memcpy(s.pixels.data(), in.data(), std::min(in.size(), s.pixels.size()));
        return;
    }
    const size_t row = plane_row_bytes(s.width);
    for (int32_t y = 0; y < s.height; ++y) {
        const uint8_t* line = in.data() + size_t(y) * row * 4;
        for (int32_t x = 0; x < s.width; ++x) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4; ++k) v |= uint32_t((line[k * row + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << k;
            s.put(x, y, v);
        }
    }
}

// Replaces the first `n` bytes of the bitmap's bits (in the API's form) with `in`.
LONG set_bits(BitmapObject& b, size_t n, const void* in) {
    n = std::min(n, api_size(b));
    if (b.m_planes != 4) {
        std::memcpy(b.m_surface.pixels.data(), in, n);
        return LONG(n);
    }
    std::vector<uint8_t> bits = to_api(b);
    std::memcpy(bits.data(), in, n);
    from_api(b, bits);
    return LONG(n);
}

}  // namespace

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

HBITMAP CreateBitmap(INT w, INT h, UINT planes, UINT bits, LPCVOID init) {
    PixelFormat format;
    if (!bitmap_format(planes, bits, format)) return HBITMAP();
    HBITMAP hbm = make_bitmap(format, w, h, uint8_t(planes), uint8_t(bits));
    if (hbm && init) {
        BitmapObject& b = *bitmap(hbm);
        set_bits(b, api_size(b), init);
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
    const Surface* s = d->geometry();
    PixelFormat format = s ? s->format : Screen::instance().surface().format;
    if (d->kind() == DcKind::Printer || d->kind() == DcKind::Information) format = s ? s->format : PixelFormat::Rgb24;
    uint8_t bits = uint8_t(bits_per_pixel(format));
    return make_bitmap(format, w, h, 1, bits);
}

HBITMAP CreateDiscardableBitmap(HDC hdc, INT w, INT h) { return CreateCompatibleBitmap(hdc, w, h); }

LONG GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out) {
    BitmapObject* b = bitmap(hbm);
    if (!b || !out || cb <= 0) return 0;
    size_t n = std::min(size_t(cb), api_size(*b));
    if (b->m_planes != 4) {
        std::memcpy(out, b->m_surface.pixels.data(), n);
    } else {
        std::vector<uint8_t> bits = to_api(*b);
        std::memcpy(out, bits.data(), n);
    }
    return LONG(n);
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, LPCVOID in) {
    BitmapObject* b = bitmap(hbm);
    if (!b || !in) return 0;
    return set_bits(*b, size_t(cb), in);
}
