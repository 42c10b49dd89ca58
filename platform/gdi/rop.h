// The ternary raster operations and the one routine that applies them to a rectangle.
//
// A raster-operation code's third byte is its truth table over pattern, source and
// destination: bit (P << 2 | S << 1 | D) is the result for those three input bits.  kRops
// holds, for each of the 256 tables, which inputs it uses; applying works bitwise on pixel
// values (indices on indexed surfaces, as the platform does there; each channel on 24-bit).
//
// apply_rop() works on one destination surface, clipped by a region, with an optional
// source surface of the same format (callers convert first) addressed either by an offset
// or by per-column/per-row maps (stretching), and an optional 8x8 pattern in the same format.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gdi/region.h"
#include "gdi/surface.h"

namespace win16::gdi {

struct RopInfo {
    bool uses_pattern, uses_source, uses_dest;
};

constexpr std::array<RopInfo, 256> make_rop_table() {
    std::array<RopInfo, 256> t{};
    for (int op = 0; op < 256; ++op) {
        // An input matters when flipping it changes some result bit.
        auto depends = [op](int bit) {
            for (int i = 0; i < 8; ++i)
                if (((op >> i) & 1) != ((op >> (i ^ bit)) & 1)) return true;
            return false;
        };
        t[size_t(op)] = RopInfo{depends(4), depends(2), depends(1)};
    }
    return t;
}

inline constexpr std::array<RopInfo, 256> kRops = make_rop_table();

inline uint8_t rop_index(uint32_t rop) { return uint8_t(rop >> 16); }

// A pattern: one pixel value for a solid brush, or an 8x8 surface (in the destination's
// format) aligned to `origin_x`, `origin_y` of the destination.
struct Pattern {
    bool solid = true;
    uint32_t value = 0;
    const Surface* tile = nullptr;
    int32_t origin_x = 0, origin_y = 0;
};

// How a shrinking stretch merges the source pixels that fall on one destination pixel
// (SetStretchBltMode): BLACKONWHITE ANDs them, WHITEONBLACK ORs them (bitwise on pixel
// values), COLORONCOLOR keeps one and deletes the rest (None here).
enum class StretchCombine : uint8_t { None, And, Or };

struct Source {
    const Surface* surface = nullptr;
    // Source pixel of destination (x, y): offset form unless the maps are given, in which
    // case xmap[x - map_left], ymap[y - map_top].  The maps cover the part of the stretched
    // rectangle that can be drawn, whose corner (map_left, map_top) is not that of a trimmed
    // `dest`.
    int32_t dx = 0, dy = 0;
    const std::vector<int32_t>* xmap = nullptr;
    const std::vector<int32_t>* ymap = nullptr;
    int32_t map_left = 0, map_top = 0;
    // With a combine: destination column i merges the source columns [xmap[i], xend[i]) and
    // row j the rows [ymap[j], yend[j]); a null end map samples that axis as above.
    StretchCombine combine = StretchCombine::None;
    const std::vector<int32_t>* xend = nullptr;
    const std::vector<int32_t>* yend = nullptr;
};

// The source pixels that destination row `y`, columns [x0, x0 + n), reads, for a source of
// 8 or 24 bits without a combine: a pointer into the source surface (offset form), or
// `buffer` (n pixels' bytes) filled through the maps.  apply_rop reads such sources through
// this, so anything that puts a kept source down later (print_job.h) gets the same bytes.
const uint8_t* source_row(const Source& source, int32_t y, int32_t x0, int32_t n, uint8_t* buffer);

// Applies `rop` (the table index) to `dest` ∩ `clip` of `surface`.  Returns the rectangle
// changed (empty when nothing was).  The source must not be `surface` itself.
IRect apply_rop(Surface& surface, const Region& clip, const IRect& dest, const Source* source, const Pattern* pattern,
                uint8_t rop);

}  // namespace win16::gdi
