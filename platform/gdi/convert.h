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
#include <memory>
#include <span>
#include <vector>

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
            case PixelFormat::Index8: return table8()[cell_of(red(c), green(c), blue(c))];
            case PixelFormat::Rgb24: return c & 0xFFFFFF;
        }
        return 0;
    }
    // 8-bit surfaces: the system index of every 5-5-5 colour cell (index with cell_of), the
    // palette's inverse map composed with its system indices, shared between mappers of the
    // same palette state.  Made on the first colour that needs it: drawing a palette DIB
    // matches only its colour table, exactly, and never builds the palette's inverse map.
    static size_t cell_of(uint8_t r, uint8_t g, uint8_t b) {
        return (size_t(r >> 3) << 10) | (size_t(g >> 3) << 5) | size_t(b >> 3);
    }
    const uint8_t* table8() const {
        if (!m_table8) build_table8();
        return m_table8;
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
    void build_table8() const;
    mutable std::shared_ptr<const std::vector<uint8_t>> m_table8_owner;
    mutable const uint8_t* m_table8 = nullptr;
};

// `n` pixels of a 24-bit DIB row (blue, green, red) as 8-bit surface pixels through a
// PixelMapper's table8().  Reads no byte past the n pixels.
void map_rgb24_to_index8(const uint8_t* src, uint8_t* out, int32_t n, const uint8_t* cells);

// Every way map_rgb24_to_index8 can work on this processor, the one it takes first; each
// gives the same pixels (the tests compare them).
using Rgb24ToIndex8 = void (*)(const uint8_t* src, uint8_t* out, int32_t n, const uint8_t* cells);
std::span<const Rgb24ToIndex8> rgb24_to_index8_ways();

// The RGB colour of a pixel of a surface format (8-bit: the system palette now).
uint32_t colour_of_pixel(PixelFormat f, uint32_t pixel);

// Copies `rect` of `src` (clipped to it; the rest stays 0) into `out`, a new working surface
// of the mapper's format, converting colours: mono to colour with the destination's text (0)
// and background (1) colours, colour to mono against the source's background colour
// (equal: 1), else by colour through `mapper`.  False when the heap's budget cannot hold it.
bool convert_area(const Surface& src, const IRect& rect, DeviceContext* src_dc, DeviceContext& dest_dc,
                  const PixelMapper& mapper, Surface& out);

}  // namespace win16::gdi
