// Pixel surfaces: the memory every device context draws into (the screen, a bitmap, a page).
//
// A surface is `height` rows of `stride` bytes, top row first.  Its format says how a pixel
// is stored and what its value means:
//   Mono1   1 bit, most significant bit leftmost; 0 black, 1 white
//   Index4  4 bits, high nibble leftmost; an index into the 16 standard colours
//   Index8  1 byte; an index into the system palette (the 8-bit screen and its bitmaps)
//   Rgb24   3 bytes blue, green, red (the DIB order); the value is a COLORREF (0x00BBGGRR)
// Pixel values are plain uint32_t; raster operations work on them bitwise.
//
// Device bitmaps and the working surfaces of the graphics calls are made with charged(): their
// pixels count against the global heap's budget (kernel/memory.h) for as long as they live.
// The screen and a printer's page are the devices' own memory and are not charged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/memory.h"

namespace win16::gdi {

enum class PixelFormat : uint8_t { Mono1, Index4, Index8, Rgb24 };

constexpr int bits_per_pixel(PixelFormat f) {
    switch (f) {
        case PixelFormat::Mono1: return 1;
        case PixelFormat::Index4: return 4;
        case PixelFormat::Index8: return 8;
        case PixelFormat::Rgb24: return 24;
    }
    return 0;
}

// The value a pixel of this format can hold at most (a mask for bitwise results).
constexpr uint32_t pixel_mask(PixelFormat f) {
    switch (f) {
        case PixelFormat::Mono1: return 0x1;
        case PixelFormat::Index4: return 0xF;
        case PixelFormat::Index8: return 0xFF;
        case PixelFormat::Rgb24: return 0xFFFFFF;
    }
    return 0;
}

struct Surface {
    PixelFormat format = PixelFormat::Mono1;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    HeapCharge charge;  // the budget the pixels take, when made by charged()

    Surface() = default;
    // Rows padded to `row_align` bytes (2 for device bitmaps, 4 for the screen); every byte
    // `fill` (zero unless said otherwise: a printer's page starts white).
    Surface(PixelFormat f, int32_t w, int32_t h, size_t row_align = 2, uint8_t fill = 0)
        : format(f), width(w), height(h), stride(stride_of(f, w, row_align)) {
        pixels.assign(stride * size_t(h), fill);
    }

    // A surface whose pixels count against the global heap's budget.  False, with `out` as
    // it was, when the budget cannot hold them; nothing is allocated then.
    static bool charged(Surface& out, PixelFormat f, int32_t w, int32_t h, size_t row_align = 2) {
        if (w < 0 || h < 0) return false;
        HeapCharge c;
        if (!c.reserve(uint64_t(stride_of(f, w, row_align)) * uint64_t(h))) return false;
        out = Surface(f, w, h, row_align);
        out.charge = std::move(c);
        return true;
    }

    static size_t stride_of(PixelFormat f, int32_t w, size_t row_align) {
        size_t bits = size_t(w) * size_t(bits_per_pixel(f));
        return (bits + row_align * 8 - 1) / (row_align * 8) * row_align;
    }

    uint8_t* row(int32_t y) { return pixels.data() + size_t(y) * stride; }
    const uint8_t* row(int32_t y) const { return pixels.data() + size_t(y) * stride; }

    // Unchecked: the caller has clipped (x, y) to the surface.
    uint32_t get(int32_t x, int32_t y) const {
        const uint8_t* r = row(y);
        switch (format) {
            case PixelFormat::Mono1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
            case PixelFormat::Index4: return (x & 1) ? (r[x >> 1] & 0xF) : (r[x >> 1] >> 4);
            case PixelFormat::Index8: return r[x];
            case PixelFormat::Rgb24: {
                const uint8_t* p = r + size_t(x) * 3;
                return uint32_t(p[2]) | (uint32_t(p[1]) << 8) | (uint32_t(p[0]) << 16);
            }
        }
        return 0;
    }

    void put(int32_t x, int32_t y, uint32_t v) {
        uint8_t* r = row(y);
        switch (format) {
            case PixelFormat::Mono1: {
                uint8_t bit = uint8_t(0x80u >> (x & 7));
                r[x >> 3] = (v & 1) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit);
                break;
            }
            case PixelFormat::Index4:
                if (x & 1) r[x >> 1] = uint8_t((r[x >> 1] & 0xF0) | (v & 0xF));
                else r[x >> 1] = uint8_t((r[x >> 1] & 0x0F) | ((v & 0xF) << 4));
                break;
            case PixelFormat::Index8: r[x] = uint8_t(v); break;
            case PixelFormat::Rgb24: {
                uint8_t* p = r + size_t(x) * 3;
                p[0] = uint8_t(v >> 16);
                p[1] = uint8_t(v >> 8);
                p[2] = uint8_t(v);
                break;
            }
        }
    }
};

}  // namespace win16::gdi
