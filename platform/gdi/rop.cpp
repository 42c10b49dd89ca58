// The raster-operation engine.  Rows are worked on as byte runs: 8-bit and 24-bit surfaces
// in place, 1-bit and 4-bit ones unpacked to a byte a pixel and packed back.  The common
// operations have their own loops; every other one evaluates its truth table bitwise
// (the sum of the minterms it sets) on 64-bit words.
#include "gdi/rop.h"

#include <algorithm>
#include <cstring>

namespace win16::gdi {

namespace {

// Combines a destination with an optional source and pattern, one row at a time. apply_rop clips
// the rectangle to the region and, for each row of each piece left, prepares up to three runs of
// equal length, which combine merges into the destination run. For 8-bit and 24-bit surfaces that
// run is the surface row itself; for packed formats it is an unpacked copy that must be written
// back afterwards. The work buffers are shared by all rows, so a run is valid only until the next
// row is prepared.
bool byte_format(PixelFormat f) { return f == PixelFormat::Index8 || f == PixelFormat::Rgb24; }

int bytes_per_unit(PixelFormat f) { return f == PixelFormat::Rgb24 ? 3 : 1; }

// Bit k of the table gives the result where the pattern, source and destination bits spell k, so
// each set bit ORs in one term. For 0x88, bits 3 and 7 are set: (~p & s & d) | (p & s & d), which
// is s & d.
uint64_t minterms(uint8_t op, uint64_t p, uint64_t s, uint64_t d) {
    uint64_t r = 0;
    for (int k = 0; k < 8; ++k) {
        if (!((op >> k) & 1)) continue;
        r |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return r;
}

// d = f(d, x) over n bytes, eight at a time (the source never overlaps the destination).
template <class F>
void words(uint8_t* d, const uint8_t* x, size_t n, F f) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        // Copying through memcpy allows any alignment, which is needed because a run can start at
        // any byte of a row.
        std::memcpy(&a, d + i, 8);
        std::memcpy(&b, x + i, 8);
        a = f(a, b);
        std::memcpy(d + i, &a, 8);
    }
    // The last 0 to 7 bytes go through the same function widened to 64 bits. Bitwise operations
    // carry nothing between bits, so the cast back to a byte just drops the upper ones, including
    // those that ~ sets.
    for (; i < n; ++i) d[i] = uint8_t(f(d[i], x[i]));
}

void combine(uint8_t op, uint8_t* d, const uint8_t* s, const uint8_t* p, size_t n) {
    // These cases give what the truth table would. 0xCC, for one, has bits 2, 3, 6 and 7 set,
    // exactly those where the source bit is 1, so the result is the source.
    switch (op) {
        case 0xCC: std::memmove(d, s, n); return;                                         // SRCCOPY
        case 0x66: words(d, s, n, [](uint64_t a, uint64_t b) { return a ^ b; }); return;  // SRCINVERT
        case 0x88: words(d, s, n, [](uint64_t a, uint64_t b) { return a & b; }); return;  // SRCAND
        case 0xEE: words(d, s, n, [](uint64_t a, uint64_t b) { return a | b; }); return;  // SRCPAINT
        case 0x33: words(d, s, n, [](uint64_t, uint64_t b) { return ~b; }); return;       // NOTSRCCOPY
        // The destination also stands in for the unused operand, since no source run is prepared
        // for this operation.
        case 0x55: words(d, d, n, [](uint64_t a, uint64_t) { return ~a; }); return;       // DSTINVERT
        case 0xF0: std::memcpy(d, p, n); return;                                          // PATCOPY
        case 0x5A: words(d, p, n, [](uint64_t a, uint64_t b) { return a ^ b; }); return;  // PATINVERT
        case 0x00: std::memset(d, 0x00, n); return;                                       // BLACKNESS
        case 0xFF: std::memset(d, 0xFF, n); return;                                       // WHITENESS
        case 0xAA: return;                                                                // the destination
        default: break;
    }
    static const uint8_t zeros[8] = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // An absent pattern or source reads as zero bits. When the table does not depend on that
        // input, either value would give the same result.
        uint64_t pv = 0, sv = 0, dv;
        if (p) std::memcpy(&pv, p + i, 8);
        if (s) std::memcpy(&sv, s + i, 8);
        std::memcpy(&dv, d + i, 8);
        uint64_t r = minterms(op, pv, sv, dv);
        std::memcpy(d + i, &r, 8);
    }
    for (; i < n; ++i) d[i] = uint8_t(minterms(op, p ? p[i] : zeros[0], s ? s[i] : zeros[0], d[i]));
}

// Pixel x of a surface row as `units` bytes into out.
void read_unpacked(const Surface& s, int32_t y, int32_t x0, int32_t n, uint8_t* out) {
    for (int32_t i = 0; i < n; ++i) out[i] = uint8_t(s.get(x0 + i, y));
}

void write_unpacked(Surface& s, int32_t y, int32_t x0, int32_t n, const uint8_t* in) {
    // The operations work on whole bytes, so an inverted index has bits beyond the pixel's width:
    // on a 4-bit surface ~3 is 0xFC, and the mask leaves 0xC.
    uint32_t mask = pixel_mask(s.format);
    for (int32_t i = 0; i < n; ++i) s.put(x0 + i, y, in[i] & mask);
}

void put_unit(uint8_t* out, PixelFormat f, uint32_t v) {
    if (f == PixelFormat::Rgb24) {
        // The highest of the three bytes goes first: 0x112233 is stored as 11 22 33.
        out[0] = uint8_t(v >> 16);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v);
    } else {
        out[0] = uint8_t(v);
    }
}

// The source row of a shrinking stretch for destination row `y`: the rows of its range
// merged into `merged` (every source column, a byte a unit), then each destination column's
// range of units merged into `out`.
void combined_row(const Source& source, int32_t y, int32_t x0, int32_t n, std::vector<uint8_t>& merged,
                  std::vector<uint8_t>& scratch, uint8_t* out) {
    const Surface& src = *source.surface;
    const PixelFormat f = src.format;
    const size_t unit = size_t(bytes_per_unit(f));
    const bool and_op = source.combine == StretchCombine::And;
    const size_t row_bytes = size_t(src.width) * unit;
    merged.resize(row_bytes);
    scratch.resize(row_bytes);
    size_t j = size_t(y - source.map_top);
    // Without an end map the range is the single row r0, so only columns are merged.
    int32_t r0 = (*source.ymap)[j], r1 = source.yend ? (*source.yend)[j] : r0 + 1;
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* row;
        if (byte_format(f)) {
            row = src.row(r);
        } else {
            read_unpacked(src, r, 0, src.width, scratch.data());
            row = scratch.data();
        }
        // The first row is copied, not merged, because the buffer still holds the previous
        // destination row's result. A range must therefore contain at least one row.
        if (r == r0) std::memcpy(merged.data(), row, row_bytes);
        else if (and_op) words(merged.data(), row, row_bytes, [](uint64_t a, uint64_t b) { return a & b; });
        else words(merged.data(), row, row_bytes, [](uint64_t a, uint64_t b) { return a | b; });
    }
    const auto& xm = *source.xmap;
    for (int32_t i = 0; i < n; ++i) {
        // The maps are indexed from their own corner, not from the clipped run. With map_left 10
        // and x0 12, the first pixel uses entry 2; if that gives c0 = 4 and c1 = 6, columns 4 and
        // 5 are merged.
        size_t k = size_t(x0 + i - source.map_left);
        int32_t c0 = xm[k], c1 = source.xend ? (*source.xend)[k] : c0 + 1;
        uint8_t* o = out + size_t(i) * unit;
        std::memcpy(o, &merged[size_t(c0) * unit], unit);
        for (int32_t c = c0 + 1; c < c1; ++c)
            for (size_t b = 0; b < unit; ++b) {
                uint8_t v = merged[size_t(c) * unit + b];
                o[b] = and_op ? uint8_t(o[b] & v) : uint8_t(o[b] | v);
            }
    }
}

}  // namespace

const uint8_t* source_row(const Source& source, int32_t y, int32_t x0, int32_t n, uint8_t* buffer) {
    const Surface& src = *source.surface;
    const size_t unit = size_t(bytes_per_unit(src.format));
    // The offset form leaves the buffer untouched and returns a pointer into the surface, so
    // callers must use the returned pointer and not assume the buffer was filled.
    if (!source.xmap) return src.row(y + source.dy) + size_t(x0 + source.dx) * unit;
    const uint8_t* row = src.row((*source.ymap)[size_t(y - source.map_top)]);
    // Shifted so that xm[0] belongs to column x0. A column map requires a row map too, as the line
    // above reads it unconditionally.
    const int32_t* xm = source.xmap->data() + (x0 - source.map_left);
    if (unit == 3) {
        for (int32_t i = 0; i < n; ++i) std::memcpy(buffer + size_t(i) * 3, row + size_t(xm[i]) * 3, 3);
    } else {
        for (int32_t i = 0; i < n; ++i) buffer[i] = row[xm[i]];
    }
    return buffer;
}

IRect apply_rop(Surface& surface, const Region& clip, const IRect& dest, const Source* source, const Pattern* pattern,
                uint8_t op) {
    const RopInfo info = kRops[op];
    const PixelFormat f = surface.format;
    const int unit = bytes_per_unit(f);
    const bool direct = byte_format(f);
    Region area = clip.intersected(dest);
    if (area.empty()) return {};

    IRect bounds = area.bounds();
    size_t max_bytes = size_t(bounds.right - bounds.left) * size_t(unit);
    // No piece is wider than the bounds, so one allocation serves every row. The destination
    // buffer stays empty when rows are changed in place.
    std::vector<uint8_t> dbuf(direct ? 0 : max_bytes), sbuf(max_bytes), pbuf(max_bytes);
    std::vector<uint8_t> merged, scratch;

    for (const IRect& r : area.rects()) {
        int32_t n = r.right - r.left;
        size_t bytes = size_t(n) * size_t(unit);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* d;
            if (direct) {
                d = surface.row(y) + size_t(r.left) * size_t(unit);
            } else {
                d = dbuf.data();
                read_unpacked(surface, y, r.left, n, d);
            }

            const uint8_t* s = nullptr;
            // A source the operation ignores is never read, so its run stays null.
            if (info.uses_source && source && source->surface) {
                const Surface& src = *source->surface;
                int32_t sy = source->ymap ? (*source->ymap)[size_t(y - source->map_top)] : y + source->dy;
                // Merging needs both maps; otherwise the source is sampled one pixel for one pixel
                // by the branches below.
                if (source->combine != StretchCombine::None && source->xmap && source->ymap) {
                    combined_row(*source, y, r.left, n, merged, scratch, sbuf.data());
                    s = sbuf.data();
                } else if (direct) {
                    // The test is on the destination's format, which holds for the source because
                    // both must share one.
                    s = source_row(*source, y, r.left, n, sbuf.data());
                } else if (!source->xmap) {
                    read_unpacked(src, sy, r.left + source->dx, n, sbuf.data());
                    s = sbuf.data();
                } else {
                    const auto& xm = *source->xmap;
                    for (int32_t i = 0; i < n; ++i)
                        sbuf[size_t(i)] = uint8_t(src.get(xm[size_t(r.left + i - source->map_left)], sy));
                    s = sbuf.data();
                }
            }

            const uint8_t* p = nullptr;
            if (info.uses_pattern && pattern) {
                if (pattern->solid) {
                    if (unit == 1) {
                        std::memset(pbuf.data(), int(pattern->value & 0xFF), bytes);
                    } else {
                        for (int32_t i = 0; i < n; ++i) put_unit(&pbuf[size_t(i) * 3], f, pattern->value);
                    }
                } else {
                    const Surface& t = *pattern->tile;
                    // The remainder of a negative number is negative in C++, so 8 is added before
                    // the second one. With y = 3 and an origin of 5, -2 becomes 6, and the pattern
                    // repeats evenly on both sides of its origin.
                    int32_t ty = ((y - pattern->origin_y) % 8 + 8) % 8;
                    for (int32_t i = 0; i < n; ++i) {
                        int32_t tx = ((r.left + i - pattern->origin_x) % 8 + 8) % 8;
                        put_unit(&pbuf[size_t(i) * size_t(unit)], f, t.get(tx, ty));
                    }
                }
                p = pbuf.data();
            }

            combine(op, d, s, p, bytes);
            // Until this point only the unpacked copy has changed.
            if (!direct) write_unpacked(surface, y, r.left, n, d);
        }
    }
    // This is the box around all the pieces, so with a clip of several parts it can include pixels
    // that were not drawn on.
    return bounds;
}

}  // namespace win16::gdi
