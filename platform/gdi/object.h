// The objects a program names by HPEN, HBRUSH, HFONT, HBITMAP, HPALETTE and HRGN.
//
// Every one lives in the kernel's handle table.  Stock objects are never deleted; an object
// selected into a device context is not deleted either (DeleteObject answers FALSE), so a DC
// never holds a stale handle.  Palettes live in gdi/palette.h; the rest are plain records.
#pragma once

#include <memory>

#include "gdi/region.h"
#include "gdi/surface.h"
#include "kernel/handle_table.h"
#include "win16/gdi.h"

namespace win16::font {
class Font;
}

namespace win16::gdi {

class GdiObject : public HandleObject {
public:
    bool m_stock = false;
    uint32_t m_selections = 0;  // how many DCs hold it now
};

class PenObject : public GdiObject {
public:
    LOGPEN m_log{};
};

class BrushObject : public GdiObject {
public:
    LOGBRUSH m_log{};
    // Hatched brushes: the 8x8 mono pattern (1 = the brush colour, 0 = the DC's background).
    // Pattern brushes: a copy of the bitmap's top-left 8x8 pixels in its own format.
    Surface m_pattern;
};

class FontObject : public GdiObject {
public:
    LOGFONT m_log{};
    std::shared_ptr<const font::Font> m_font;  // opened on first use
    int32_t m_font_height = 0;                 // the device height m_font was opened for
};

class BitmapObject : public GdiObject {
public:
    Surface m_surface;
    uint8_t m_planes = 1;
    uint8_t m_bits_pixel = 1;
    uint16_t m_dc = 0;  // the memory DC that holds it, 0 for none
};

class RegionObject : public GdiObject {
public:
    Region m_region;
};

template <class T, HandleKind K>
T* object(Handle<K> h) {
    return lookup<T>(h);
}

inline PenObject* pen(HPEN h) { return lookup<PenObject>(h); }
inline BrushObject* brush(HBRUSH h) { return lookup<BrushObject>(h); }
inline FontObject* font_object(HFONT h) { return lookup<FontObject>(h); }
inline BitmapObject* bitmap(HBITMAP h) { return lookup<BitmapObject>(h); }
inline RegionObject* region(HRGN h) { return lookup<RegionObject>(h); }

// The stock objects, made on first use.
HPEN stock_pen(int which);
HBRUSH stock_brush(int which);
HFONT stock_font(int which);
HPALETTE stock_palette();
// The 1x1 monochrome bitmap a fresh memory DC holds.
HBITMAP stock_bitmap();

// The surface format of a bitmap of `planes` x `bits` bits per pixel; false when the
// platform has no such bitmap.
bool bitmap_format(unsigned planes, unsigned bits, PixelFormat& format);
HBITMAP make_bitmap(PixelFormat format, int32_t width, int32_t height, uint8_t planes, uint8_t bits_pixel);
// The bytes of one plane's row of a bitmap `width` pixels wide at one bit (bmWidthBytes of a
// four-plane bitmap), and the size of a bitmap's bits as GetBitmapBits gives them.
size_t plane_row_bytes(int32_t width);
size_t api_size(const BitmapObject& b);

}  // namespace win16::gdi
