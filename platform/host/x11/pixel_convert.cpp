// Screen to X visual pixels; see pixel_convert.h.
#include "host/x11/pixel_convert.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace win16::host::x11 {
namespace {

// Places an 8-bit channel value into the bits of `mask`, keeping its top bits when the
// mask is narrower and repeating them when it is wider.
uint32_t scale_into(uint32_t value8, uint32_t mask) {
    // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 below would be
    // undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    uint32_t v = 0;
    if (bits <= 8) {
        // With the 6-bit mask 0x07E0, shift is 5 and 0xFF becomes 0x3F, which lands as 0x07E0.
        v = value8 >> (8 - bits);
    } else {
        // For a 10-bit mask two rounds turn 0xAB into 0xABAB, and the shift by 16 - 10 = 6 leaves
        // 0x2AE. Repeating the byte makes 0xFF fill the whole channel, 0x3FF.
        for (int filled = 0; filled < bits; filled += 8) v = (v << 8) | value8;
        v >>= ((bits + 7) / 8) * 8 - bits;
    }
    return (v << shift) & mask;
}

bool contiguous(uint32_t mask) {
    if (mask == 0) return false;
    const uint32_t low = mask >> std::countr_zero(mask);
    // A solid run of ones plus one shares no bit with itself: 0x3F & 0x40 is 0, while a mask with
    // a gap such as 5 gives 5 & 6 = 4.
    return (low & (low + 1)) == 0;
}

int clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

bool format_supported(const PixelFormat& f) {
    if (f.bytes_per_pixel != 2 && f.bytes_per_pixel != 4) return false;
    if (!contiguous(f.red_mask) || !contiguous(f.green_mask) || !contiguous(f.blue_mask)) return false;
    // The channels are combined with OR, so a shared bit would mix two colours.
    if ((f.red_mask & f.green_mask) || (f.red_mask & f.blue_mask) || (f.green_mask & f.blue_mask)) return false;
    const uint64_t limit = f.bytes_per_pixel == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    return (f.red_mask | f.green_mask | f.blue_mask) <= limit;
}

// With masks 0xF800, 0x07E0 and 0x001F, the colour 0xFF8000 gives 0xF800 | 0x0400 | 0 = 0xFC00.
uint32_t pixel_value(const PixelFormat& f, uint32_t rgb) {
    return scale_into((rgb >> 16) & 0xFF, f.red_mask) | scale_into((rgb >> 8) & 0xFF, f.green_mask) |
           scale_into(rgb & 0xFF, f.blue_mask);
}

// The format is taken unchecked, so it must be one that format_supported accepts.
PixelConverter::PixelConverter(const PixelFormat& format) : m_format(format) {
    for (uint32_t v = 0; v < 256; ++v) {
        m_red[v] = scale_into(v, format.red_mask);
        m_green[v] = scale_into(v, format.green_mask);
        m_blue[v] = scale_into(v, format.blue_mask);
    }
    const bool host_little = std::endian::native == std::endian::little;
    m_native_order = (format.order == ByteOrder::LittleEndian) == host_little;
}

void PixelConverter::update_palette(const uint32_t* palette) {
    // The contents are compared, not the pointer, so a palette edited in place is noticed. All 256
    // entries are read, and the caller's array must be that long.
    if (m_have_palette && std::memcmp(m_palette.data(), palette, sizeof m_palette) == 0) return;
    std::memcpy(m_palette.data(), palette, sizeof m_palette);
    for (size_t i = 0; i < 256; ++i) m_index_pixel[i] = pixel_value(m_format, palette[i]);
    m_have_palette = true;
}

// The copy through memcpy puts no alignment demand on out. Two-byte pixels are narrowed before the
// swap, so 0xF800 is stored as 0x00F8 in the other order.
void PixelConverter::store(uint8_t* out, uint32_t value) const {
    if (m_format.bytes_per_pixel == 4) {
        if (!m_native_order) value = __builtin_bswap32(value);
        std::memcpy(out, &value, 4);
    } else {
        uint16_t v = static_cast<uint16_t>(value);
        if (!m_native_order) v = __builtin_bswap16(v);
        std::memcpy(out, &v, 2);
    }
}

DirtyRect PixelConverter::convert(const ScreenImage& screen, const DirtyRect& dirty, uint8_t* dst, size_t dst_stride,
                                  int scale) {
    DirtyRect r{clamp(dirty.left, 0, screen.width), clamp(dirty.top, 0, screen.height),
                clamp(dirty.right, 0, screen.width), clamp(dirty.bottom, 0, screen.height)};
    // An inverted or off-screen rectangle ends here, before the palette or any pixel is read.
    if (r.left >= r.right || r.top >= r.bottom) return DirtyRect{0, 0, 0, 0};
    if (scale < 1) scale = 1;

    const int bpp = m_format.bytes_per_pixel;
    if (screen.depth == 8) {
        if (screen.palette) {
            update_palette(screen.palette);
        } else {
            // No palette given: indices as grey levels, as the headless host shows them.
            std::array<uint32_t, 256> grey;
            for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
            update_palette(grey.data());
        }
    }
    const size_t row_bytes =
        static_cast<size_t>(r.right - r.left) * static_cast<size_t>(scale) * static_cast<size_t>(bpp);
    for (int y = r.top; y < r.bottom; ++y) {
        // dst stands for the whole scaled screen, not just the dirty part: at scale 2, screen row
        // 5 starts at output row 10.
        uint8_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(scale) * dst_stride +
                       static_cast<size_t>(r.left) * static_cast<size_t>(scale) * static_cast<size_t>(bpp);
        uint8_t* const first = out;
        if (screen.depth == 8) {
            const uint8_t* in = screen.pixels + static_cast<size_t>(y) * screen.stride;
            // The plain case copies table entries directly and spares store's tests on each pixel.
            if (bpp == 4 && m_native_order && scale == 1) {
                for (int x = r.left; x < r.right; ++x, out += 4) std::memcpy(out, &m_index_pixel[in[x]], 4);
            } else {
                for (int x = r.left; x < r.right; ++x)
                    for (int k = 0; k < scale; ++k, out += bpp) store(out, m_index_pixel[in[x]]);
            }
        } else {
            const uint8_t* in =
                screen.pixels + static_cast<size_t>(y) * screen.stride + static_cast<size_t>(r.left) * 3;
            for (int x = r.left; x < r.right; ++x, in += 3) {
                // The input bytes run blue, green, red, and each table already holds its channel's
                // bits in place.
                const uint32_t v = m_blue[in[0]] | m_green[in[1]] | m_red[in[2]];
                for (int k = 0; k < scale; ++k, out += bpp) store(out, v);
            }
        }
        // The rows of the block below repeat the first.
        for (int k = 1; k < scale; ++k) std::memcpy(first + static_cast<size_t>(k) * dst_stride, first, row_bytes);
    }
    return r;
}

}  // namespace win16::host::x11
