// Turning the platform's screen into the pixels of an X visual: the pure part of presenting,
// with no X calls, so it is tested and measured on its own.
//
// A PixelFormat is a true-colour layout (channel masks, 2 or 4 bytes a pixel, the byte order
// of the image).  PixelConverter keeps the lookups for one format: for the 8-bit screen a
// 256-entry table from system-palette index to pixel value, rebuilt only when the palette
// changes (so an animated palette costs one rebuild, and the next present shows it); for
// the 24-bit screen one table a channel.  convert() writes one dirty rectangle, clipped to
// the screen, into an image laid out like the screen.
//
// Not supported: colour-mapped X visuals (PseudoColor and the like) and 24-bit packed
// images; the X11 host refuses such displays when it opens.  Start reading at convert().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/host.h"

namespace win16::host::x11 {

enum class ByteOrder : uint8_t { LittleEndian, BigEndian };

struct PixelFormat {
    uint32_t red_mask = 0xFF0000;
    uint32_t green_mask = 0x00FF00;
    uint32_t blue_mask = 0x0000FF;
    int bytes_per_pixel = 4;  // 2 or 4
    ByteOrder order = ByteOrder::LittleEndian;
};

// False when the converter cannot write this layout.
bool format_supported(const PixelFormat& format);

// The pixel value of an 8-bit-a-channel colour 0x00RRGGBB in `format`.
uint32_t pixel_value(const PixelFormat& format, uint32_t rgb);

class PixelConverter {
public:
    explicit PixelConverter(const PixelFormat& format);

    // Writes `dirty` (clipped to the screen) of `screen` into `dst`, an image `scale` times
    // the screen's size each way with `dst_stride` bytes a row, each screen pixel as a
    // `scale` x `scale` block.  The clipped rectangle (screen coordinates) is returned; it
    // is empty when nothing of `dirty` lies on the screen.
    DirtyRect convert(const ScreenImage& screen, const DirtyRect& dirty, uint8_t* dst, size_t dst_stride,
                      int scale = 1);

    const PixelFormat& format() const { return m_format; }

private:
    void update_palette(const uint32_t* palette);
    void store(uint8_t* out, uint32_t value) const;

    PixelFormat m_format;
    std::array<uint32_t, 256> m_palette{};  // the palette the table was built from
    std::array<uint32_t, 256> m_index_pixel{};
    bool m_have_palette = false;
    std::array<uint32_t, 256> m_red{}, m_green{}, m_blue{};  // channel byte -> pixel bits
    bool m_native_order = true;
};

}  // namespace win16::host::x11
