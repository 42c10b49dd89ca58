// BitBlt, PatBlt, StretchBlt, pixels, lines, rectangles and region fills.  Start at
// draw_rop: every call here reduces to a surface rectangle and goes through it.
#include "gdi/blit.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "gdi/convert.h"

namespace win16::gdi {

// Resolves a brush into what apply_rop paints with: one pixel value, or an 8x8 tile already in the
// destination's pixel format. The result may point at `tile`, so the caller must keep that surface
// alive for as long as it uses `out`. False means there is nothing to paint with: no such brush,
// no geometry, or a null brush.
bool brush_pattern(DeviceContext& d, HBRUSH hbr, Pattern& out, Surface& tile) {
    BrushObject* b = brush(hbr);
    const Surface* s = d.geometry();
    if (!b || !s || b->m_log.lbStyle == BS_NULL) return false;
    // The pattern is anchored to the target's origin, not to the rectangle being filled, so
    // neighbouring fills line up with each other.
    POINT o = d.kind() == DcKind::Memory ? POINT{0, 0} : d.target().origin();
    out.origin_x = o.x;
    out.origin_y = o.y;
    if (b->m_log.lbStyle == BS_SOLID) {
        out.solid = true;
        out.value = d.pixel_of(b->m_log.lbColor);
        return true;
    }
    tile = Surface(s->format, 8, 8);
    const Surface& src = b->m_pattern;
    uint32_t one, zero;
    // The two kinds of monochrome source use their bits in opposite ways: a set bit of a hatch is
    // the brush's own colour over the background colour, while a set bit of a pattern is the
    // background colour and a clear bit the text colour.
    if (b->m_log.lbStyle == BS_HATCHED) {
        one = d.pixel_of(b->m_log.lbColor);
        zero = d.pixel_of(d.m_state.bk_color);
    } else {
        zero = d.pixel_of(d.m_state.text_color);
        one = d.pixel_of(d.m_state.bk_color);
    }
    PixelMapper mapper(d);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t v = src.get(x, y);
            // Mono1 has to be tested before the equal-format case: on a monochrome destination a
            // one-bit pattern must still go through the text and background colours, not be copied
            // as it stands.
            if (src.format == PixelFormat::Mono1) tile.put(x, y, v ? one : zero);
            else if (src.format == s->format) tile.put(x, y, v);
            else tile.put(x, y, mapper.map(colour_of_pixel(src.format, v)));
        }
    out.solid = false;
    out.tile = &tile;
    return true;
}

// Which source coordinate each of the destination positions [i0, i1) of `n` samples (the
// centre rule); entry 0 is position i0.
static std::vector<int32_t> sample_map(int32_t i0, int32_t i1, int32_t n, int32_t src0, int32_t src_n, bool mirror) {
    std::vector<int32_t> m(size_t(std::max(i1 - i0, 0)));
    for (int32_t i = i0; i < i1; ++i) {
        // Takes the source pixel under the centre of destination pixel i. Shrinking 5 to 2 gives
        // 5/4 = 1 and 15/4 = 3; enlarging 2 to 4 gives 0, 0, 1, 1. The product is formed in 64
        // bits because large extents would overflow 32. Entries may fall outside the source;
        // draw_rop trims those.
        int32_t k = int32_t((int64_t(2 * i + 1) * src_n) / (2 * int64_t(n)));
        m[size_t(i - i0)] = src0 + (mirror ? src_n - 1 - k : k);
    }
    return m;
}

// Shrinking: the source range [first, end) that each of the destination positions [i0, i1)
// of `n` covers (src_n > n, so no range is empty), clipped to [0, limit); entry 0 is i0.
static void span_maps(int32_t i0, int32_t i1, int32_t n, int32_t src0, int32_t src_n, bool mirror, int32_t limit,
                      std::vector<int32_t>& first, std::vector<int32_t>& end) {
    first.resize(size_t(std::max(i1 - i0, 0)));
    end.resize(first.size());
    for (int32_t i = i0; i < i1; ++i) {
        // Each range ends where the next begins, so no source pixel is skipped or counted twice: 5
        // onto 2 gives [0, 2) and [2, 5).
        int32_t a = int32_t(int64_t(i) * src_n / n), b = int32_t(int64_t(i + 1) * src_n / n);
        // Mirroring counts from the far end, which also swaps the ends: [0, 2) of 5 becomes [3,
        // 5). The pair is built from the old values before either is assigned.
        if (mirror) std::tie(a, b) = std::pair(src_n - b, src_n - a);
        // A range wholly outside the source clamps to first == end, and draw_rop recognises it by
        // that.
        first[size_t(i - i0)] = std::clamp(src0 + a, 0, limit);
        end[size_t(i - i0)] = std::clamp(src0 + b, 0, limit);
    }
}

// Draws one raster operation on rectangles in surface pixels, in three stages: resolve the brush,
// work out how destination pixels map to source pixels, then hand over to keep_copy or apply_rop.
// A source must already be in the destination's format, as blit_source arranges. FALSE means a
// surface or a needed source is lacking; having nothing to paint counts as success.
BOOL draw_rop(DeviceContext& d, const IRect& dest, const Surface* src, const IRect& src_rect, Mirror mirror,
              DWORD rop) {
    if (!d.geometry()) return FALSE;
    uint8_t op = rop_index(rop);
    const RopInfo info = kRops[op];
    if (info.uses_source && !src) return FALSE;
    if (dest.empty()) return TRUE;

    Pattern pattern;
    Surface tile;
    bool have_pattern = info.uses_pattern && brush_pattern(d, d.m_state.brush, pattern, tile);
    if (info.uses_pattern && !have_pattern) return TRUE;  // a null brush paints nothing

    Region clip = d.effective_clip();
    IRect area = dest;
    Source source;
    std::vector<int32_t> xmap, ymap, xend, yend;
    if (info.uses_source) {
        int32_t w = dest.right - dest.left, h = dest.bottom - dest.top;
        int32_t sw = src_rect.right - src_rect.left, sh = src_rect.bottom - src_rect.top;
        if (sw <= 0 || sh <= 0) return TRUE;
        source.surface = src;
        bool mx = (uint8_t(mirror) & 1) != 0, my = (uint8_t(mirror) & 2) != 0;
        if (sw == w && sh == h && !mx && !my) {
            // Same size and unmirrored needs only an offset: source = destination + dx. `valid` is
            // the whole source seen in destination coordinates. With dest.left 10, src_rect.left 3
            // and a source 20 wide, dx is -7 and columns 7 to 26 have a source pixel.
            source.dx = src_rect.left - dest.left;
            source.dy = src_rect.top - dest.top;
            IRect valid{-source.dx, -source.dy, src->width - source.dx, src->height - source.dy};
            area = intersect(area, valid);
        } else {
            // Shrinking merges the dropped pixels unless the mode deletes them.
            INT mode = d.m_state.stretch_mode;
            source.combine = mode == BLACKONWHITE   ? StretchCombine::And
                             : mode == WHITEONBLACK ? StretchCombine::Or
                                                    : StretchCombine::None;
            // Each axis is decided separately: only one that shrinks has several source pixels to
            // merge, while the other keeps one sample per position.
            bool span_x = source.combine != StretchCombine::None && sw > w;
            bool span_y = source.combine != StretchCombine::None && sh > h;
            // The maps cover only the destination columns and rows the clip lets through: a
            // stretch far larger than the surface costs what it shows, not what it spans.
            const IRect shown = intersect(dest, clip.bounds());
            if (shown.empty()) return TRUE;
            // Positions count from dest.left, and the full w is still passed as the sample count,
            // so clipping never shifts the picture. For dest columns 100 to 300 clipped to 150 to
            // 200, the maps cover positions 50 to 100 of 200.
            const int32_t i0 = shown.left - dest.left, i1 = shown.right - dest.left;
            const int32_t j0 = shown.top - dest.top, j1 = shown.bottom - dest.top;
            if (span_x) span_maps(i0, i1, w, src_rect.left, sw, mx, src->width, xmap, xend);
            else xmap = sample_map(i0, i1, w, src_rect.left, sw, mx);
            if (span_y) span_maps(j0, j1, h, src_rect.top, sh, my, src->height, ymap, yend);
            else ymap = sample_map(j0, j1, h, src_rect.top, sh, my);
            // With no shrinking axis there is nothing to merge, and clearing the mode lets a plain
            // enlargement qualify for keep_copy below.
            if (!span_x && !span_y) source.combine = StretchCombine::None;
            source.xend = span_x ? &xend : nullptr;
            source.yend = span_y ? &yend : nullptr;
            // Keep the destination columns and rows whose samples lie inside the source.
            int32_t x0 = 0, x1 = i1 - i0, y0 = 0, y1 = j1 - j0;
            // The maps only rise, or only fall when mirrored, so the usable positions form one
            // unbroken run and trimming from both ends finds it.
            auto in_x = [&](int32_t i) {
                return span_x ? xmap[size_t(i)] < xend[size_t(i)]
                              : xmap[size_t(i)] >= 0 && xmap[size_t(i)] < src->width;
            };
            auto in_y = [&](int32_t i) {
                return span_y ? ymap[size_t(i)] < yend[size_t(i)]
                              : ymap[size_t(i)] >= 0 && ymap[size_t(i)] < src->height;
            };
            while (x0 < x1 && !in_x(x0)) ++x0;
            while (x1 > x0 && !in_x(x1 - 1)) --x1;
            while (y0 < y1 && !in_y(y0)) ++y0;
            while (y1 > y0 && !in_y(y1 - 1)) --y1;
            area = intersect(area, IRect{shown.left + x0, shown.top + y0, shown.left + x1, shown.top + y1});
            source.xmap = &xmap;
            source.ymap = &ymap;
            // Entry 0 of the maps belongs to shown.left, not to the trimmed area's left edge, so
            // the maps stay as they are when the area shrinks.
            source.map_left = shown.left;
            source.map_top = shown.top;
        }
        if (area.empty()) return TRUE;
        // A plain copy onto one rectangle may be kept by the target, to be put down later.
        if (op == rop_index(SRCCOPY) && source.combine == StretchCombine::None && d.kind() != DcKind::Memory) {
            Region onto = clip.intersected(area);
            if (onto.empty()) return TRUE;
            // `source` points at the caller's surface and at maps local to this call, so the
            // target must take what it needs before keep_copy returns. A refusal falls through to
            // ordinary drawing.
            if (onto.rects().size() == 1 && d.target().keep_copy(onto.bounds(), source)) {
                d.end_draw(onto.bounds());
                return TRUE;
            }
        }
    }
    Surface* s = d.surface();
    if (!s) return FALSE;
    IRect changed =
        apply_rop(*s, clip, area, info.uses_source ? &source : nullptr, have_pattern ? &pattern : nullptr, op);
    d.end_draw(changed);
    return TRUE;
}

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

// The source of a blit as a surface in the destination's format: the source DC's own
// surface when the formats agree and it is not the destination, else a converted copy
// (null when the heap's budget cannot hold it).
static const Surface* blit_source(DeviceContext& d, DeviceContext& sd, IRect& src_rect, Surface& copy) {
    Surface* ss = sd.surface();
    Surface* ds = d.surface();
    if (!ss || !ds) return nullptr;
    // A blit within one surface goes through a copy, so that overlapping rectangles do not read
    // pixels the same blit has already overwritten.
    if (ss->format == ds->format && ss != ds) return ss;
    PixelMapper mapper(d);
    if (!convert_area(*ss, src_rect, &sd, d, mapper, copy)) return nullptr;
    // The copy holds just the requested rectangle, so the caller's rectangle is moved to match:
    // {10, 20, 42, 36} becomes {0, 0, 32, 16}.
    src_rect = IRect{0, 0, src_rect.right - src_rect.left, src_rect.bottom - src_rect.top};
    return &copy;
}

BOOL StretchBlt(HDC hdcDest, INT x, INT y, INT w, INT h, HDC hdcSrc, INT xs, INT ys, INT ws, INT hs, DWORD rop) {
    DeviceContext* d = dc(hdcDest);
    if (!d) return FALSE;
    d->begin_draw();
    bool uses_source = kRops[rop_index(rop)].uses_source;
    IRect dest = d->surface_rect(x, y, INT(x + w), INT(y + h));
    // An operation without a source is drawn before hdcSrc is looked up, so callers may pass a
    // null source DC for it.
    if (!uses_source) return draw_rop(*d, dest, nullptr, {}, Mirror::None, rop);
    DeviceContext* sd = dc(hdcSrc);
    if (!sd) return FALSE;
    // Mirroring: the signs of the extents, in device units, on each side.
    int32_t dw = d->to_device_dx(w), dh = d->to_device_dy(h);
    int32_t sw = sd->to_device_dx(ws), sh = sd->to_device_dy(hs);
    // An axis is mirrored only when the two signs differ; two negative extents cancel out. Bit 0
    // is horizontal and bit 1 vertical, as draw_rop reads them.
    uint8_t mirror = ((dw < 0) != (sw < 0) ? 1 : 0) | ((dh < 0) != (sh < 0) ? 2 : 0);
    IRect src_rect = sd->surface_rect(xs, ys, INT(xs + ws), INT(ys + hs));
    Surface copy;
    const Surface* src = blit_source(*d, *sd, src_rect, copy);
    if (!src) return FALSE;
    return draw_rop(*d, dest, src, src_rect, Mirror(mirror), rop);
}

BOOL BitBlt(HDC hdcDest, INT x, INT y, INT w, INT h, HDC hdcSrc, INT xs, INT ys, DWORD rop) {
    // A negative extent spans back from the origin, on both sides alike.
    if (w < 0) x = INT(x + w), xs = INT(xs + w), w = INT(-w);
    if (h < 0) y = INT(y + h), ys = INT(ys + h), h = INT(-h);
    DeviceContext* sd = dc(hdcSrc);
    DeviceContext* d = dc(hdcDest);
    if (!d) return FALSE;
    // StretchBlt settles both cases: it draws operations that need no source, and returns FALSE
    // when one is needed but the DC is missing.
    if (!sd || !kRops[rop_index(rop)].uses_source) return StretchBlt(hdcDest, x, y, w, h, hdcSrc, xs, ys, w, h, rop);
    d->begin_draw();
    IRect dest = d->surface_rect(x, y, INT(x + w), INT(y + h));
    IRect src_rect = sd->surface_rect(xs, ys, INT(xs + w), INT(ys + h));
    // BitBlt copies pixel for pixel: the source covers as many device pixels as the target.
    src_rect.right = src_rect.left + (dest.right - dest.left);
    src_rect.bottom = src_rect.top + (dest.bottom - dest.top);
    Surface copy;
    const Surface* src = blit_source(*d, *sd, src_rect, copy);
    if (!src) return FALSE;
    return draw_rop(*d, dest, src, src_rect, Mirror::None, rop);
}

BOOL PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop) {
    DeviceContext* d = dc(hdc);
    if (!d || kRops[rop_index(rop)].uses_source) return FALSE;
    d->begin_draw();
    return draw_rop(*d, d->surface_rect(x, y, INT(x + w), INT(y + h)), nullptr, {}, Mirror::None, rop);
}

COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF c) {
    DeviceContext* d = dc(hdc);
    if (!d || !d->surface()) return CLR_INVALID;
    d->begin_draw();
    // Only the mapped corner is wanted here; the rectangle is then set to exactly one surface
    // pixel, whatever the mapping's scale.
    IRect r = d->surface_rect(x, y, x, y);
    r.right = r.left + 1, r.bottom = r.top + 1;
    if (!d->effective_clip().contains(r.left, r.top)) return CLR_INVALID;
    uint32_t p = d->pixel_of(c);
    d->surface()->put(r.left, r.top, p);
    d->end_draw(r);
    // Returns the colour the surface's format could actually hold, which may differ from the one
    // asked for.
    return d->colour_of(p);
}

COLORREF GetPixel(HDC hdc, INT x, INT y) {
    DeviceContext* d = dc(hdc);
    if (!d || !d->surface()) return CLR_INVALID;
    IRect r = d->surface_rect(x, y, x, y);
    // A pixel outside the clip cannot be read, even if the surface has it.
    if (!d->effective_clip().contains(r.left, r.top)) return CLR_INVALID;
    return d->colour_of(d->surface()->get(r.left, r.top));
}

DWORD MoveTo(HDC hdc, INT x, INT y) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    POINT p = d->m_state.position;
    d->m_state.position = {x, y};
    // Packs the previous position with x in the low word and y in the high word; a negative keeps
    // its low 16 bits, so (-1, 2) gives 0x0002FFFF.
    return DWORD(WORD(p.x)) | (DWORD(WORD(p.y)) << 16);
}

DWORD GetCurrentPosition(HDC hdc) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    POINT p = d->m_state.position;
    return DWORD(WORD(p.x)) | (DWORD(WORD(p.y)) << 16);
}

// The binary pen operation R2_* as a pixel function of pen and destination.
static uint32_t rop2(INT mode, uint32_t pen, uint32_t dest, uint32_t mask) {
    // mode - 1 is a truth table of four bits, indexed by pen bit * 2 + destination bit.
    // R2_COPYPEN, 13, gives 1100 in binary: set exactly where the pen is. R2_XORPEN, 7, gives
    // 0110. The mask drops the high bits that the complements set.
    uint32_t b = uint32_t(mode - 1), r = 0;
    for (int k = 0; k < 4; ++k)
        if ((b >> k) & 1) r |= ((k & 2) ? pen : ~pen) & ((k & 1) ? dest : ~dest);
    return r & mask;
}

// One-pixel pens: the line from the current position to (x, y), its last pixel excluded.
BOOL LineTo(HDC hdc, INT x, INT y) {
    DeviceContext* d = dc(hdc);
    if (!d || !d->surface()) return FALSE;
    d->begin_draw();
    POINT from = d->m_state.position;
    // The position moves even if no pen draws, and stays in logical units, so a later change of
    // mapping applies to it.
    d->m_state.position = {x, y};
    PenObject* p = pen(d->m_state.pen);
    if (!p || p->m_log.lopnStyle == PS_NULL) return TRUE;
    Surface& s = *d->surface();
    POINT o = d->kind() == DcKind::Memory ? POINT{0, 0} : d->target().origin();
    POINT a = d->to_device(from.x, from.y), b = d->to_device(x, y);
    int32_t x0 = a.x + o.x, y0 = a.y + o.y, x1 = b.x + o.x, y1 = b.y + o.y;
    Region clip = d->effective_clip();
    uint32_t pixel = d->pixel_of(p->m_log.lopnColor), mask = pixel_mask(s.format);
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    // Starts empty at the first point, and stays empty if every pixel is clipped away.
    IRect changed{x0, y0, x0, y0};
    while (x0 != x1 || y0 != y1) {
        if (clip.contains(x0, y0)) {
            s.put(x0, y0, rop2(d->m_state.rop2, pixel, s.get(x0, y0), mask));
            changed = IRect{std::min(changed.left, x0), std::min(changed.top, y0), std::max(changed.right, x0 + 1),
                            std::max(changed.bottom, y0 + 1)};
        }
        int32_t e2 = 2 * err;
        // Both steps test the same e2, so one pass can move diagonally. From (0, 0) to (4, 2) this
        // visits (0, 0), (1, 1), (2, 1) and (3, 2), then stops on reaching the end point.
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
    d->end_draw(changed);
    return TRUE;
}

BOOL Rectangle(HDC hdc, INT l, INT t, INT r, INT b) {
    DeviceContext* d = dc(hdc);
    if (!d || !d->surface()) return FALSE;
    d->begin_draw();
    IRect outer = d->surface_rect(l, t, r, b);
    PenObject* p = pen(d->m_state.pen);
    bool framed = p && p->m_log.lopnStyle != PS_NULL;
    // With a pen, the interior gives up one pixel on each side to the outline; with a null pen the
    // brush fills the whole rectangle.
    IRect inner = framed ? IRect{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1} : outer;
    if (!inner.empty()) draw_rop(*d, inner, nullptr, {}, Mirror::None, PATCOPY);
    if (framed) {
        // MoveTo and LineTo change the current position, which drawing a rectangle must leave
        // alone. Since each line omits its last pixel, the next one supplies that corner and no
        // corner is drawn twice, which matters to pen modes such as XOR.
        POINT saved = d->m_state.position;
        MoveTo(hdc, l, t);
        LineTo(hdc, INT(r - 1), t);
        LineTo(hdc, INT(r - 1), INT(b - 1));
        LineTo(hdc, l, INT(b - 1));
        LineTo(hdc, l, t);
        d->m_state.position = saved;
    }
    return TRUE;
}

static BOOL region_op(HDC hdc, HRGN hrgn, HBRUSH hbr, DWORD rop) {
    DeviceContext* d = dc(hdc);
    RegionObject* r = region(hrgn);
    if (!d || !r) return FALSE;
    d->begin_draw();
    HBRUSH saved = d->m_state.brush;
    // draw_rop takes its brush from the DC's state, so the given one is swapped in for the loop
    // and the old one put back. A null hbr keeps the current brush.
    if (hbr) d->m_state.brush = hbr;
    for (const IRect& q : r->m_region.rects())
        draw_rop(*d, d->surface_rect(INT(q.left), INT(q.top), INT(q.right), INT(q.bottom)), nullptr, {}, Mirror::None,
                 rop);
    d->m_state.brush = saved;
    return TRUE;
}

// The brush is checked first because region_op reads a null handle as a request for the DC's
// current brush.
BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) { return brush(hbr) ? region_op(hdc, hrgn, hbr, PATCOPY) : FALSE; }
BOOL PaintRgn(HDC hdc, HRGN hrgn) { return region_op(hdc, hrgn, HBRUSH(), PATCOPY); }
BOOL InvertRgn(HDC hdc, HRGN hrgn) { return region_op(hdc, hrgn, HBRUSH(), DSTINVERT); }
