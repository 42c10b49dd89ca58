// Colour conversion between surface formats, for blits and DIB drawing.
//
// PixelMapper turns RGB colours into pixels of one DC's surface: on an 8-bit surface through
// the DC's selected palette (the nearest entry, then that entry's system index) or, with
// the default palette, the nearest static colour; on 4-bit and 1-bit surfaces the nearest
// standard colour or black/white; on 24-bit the colour itself.  Lookups go through inverse
// colour maps, never a search per pixel.
#pragma once

#include <array>
#include <cstdint>

#include "gdi/colour.h"
#include "gdi/dc.h"
#include "gdi/region.h"
#include "gdi/surface.h"

namespace win16::gdi {

class PixelMapper {
public:
    explicit PixelMapper(DeviceContext& dest);
    uint32_t map(uint32_t c) const {
        switch (m_format) {
            case PixelFormat::Mono1: return mono_of(c);
            case PixelFormat::Index4: return m_standard->lookup(c);
            case PixelFormat::Index8:
                return m_palette ? m_system[m_palette->nearest_fast(c)] : m_statics->lookup(c);
            case PixelFormat::Rgb24: return c & 0xFFFFFF;
        }
        return 0;
    }
    PixelFormat format() const { return m_format; }
    // The system index of each entry of the palette in use (8-bit, non-default palette).
    const std::vector<uint8_t>& system_indices() const { return m_system; }
    PaletteObject* palette() const { return m_palette; }

private:
    PixelFormat m_format;
    PaletteObject* m_palette = nullptr;  // null: the default palette (statics)
    std::vector<uint8_t> m_system;
    const InverseColourMap* m_statics = nullptr;
    const InverseColourMap* m_standard = nullptr;
};

// The RGB colour of a pixel of a surface format (8-bit: the system palette now).
uint32_t colour_of_pixel(PixelFormat f, uint32_t pixel);

// Copies `rect` of `src` (clipped to it; the rest stays 0) into a new surface of `format`,
// converting colours: mono to colour with the destination's text (0) and background (1)
// colours, colour to mono against the source's background colour (equal: 1), else by
// colour through `mapper`.
Surface convert_area(const Surface& src, const IRect& rect, DeviceContext* src_dc,
                     DeviceContext& dest_dc, const PixelMapper& mapper);

}  // namespace win16::gdi
