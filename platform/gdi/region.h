// Regions: sets of pixels described by non-overlapping rectangles in y-x bands.
//
// A region is a list of bands; each band covers the rows [top, bottom) and holds sorted,
// disjoint, non-touching spans [left, right).  Adjacent bands with equal spans are merged,
// so two regions covering the same pixels have the same representation (equality is a
// comparison of lists).  Coordinates are 32-bit internally; the API layer clamps to 16 bits.
// All set operations go through one sweep (combine) over the band edges of both operands.
#pragma once

#include <cstdint>
#include <vector>

namespace win16::gdi {

struct IRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    friend bool operator==(const IRect&, const IRect&) = default;
};

IRect intersect(const IRect& a, const IRect& b);

class Region {
public:
    enum class Op { And, Or, Xor, Diff };

    Region() = default;
    explicit Region(const IRect& r);

    bool empty() const { return m_rects.empty(); }
    // Bounding box; empty rect for an empty region.
    IRect bounds() const;
    // NULLREGION 1, SIMPLEREGION 2, COMPLEXREGION 3.
    int complexity() const;
    bool contains(int32_t x, int32_t y) const;
    bool intersects(const IRect& r) const;
    void offset(int32_t dx, int32_t dy);

    static Region combine(const Region& a, const Region& b, Op op);
    Region intersected(const IRect& r) const { return combine(*this, Region(r), Op::And); }

    // Rectangles in band order: top to bottom, left to right within a band.
    const std::vector<IRect>& rects() const { return m_rects; }
    friend bool operator==(const Region&, const Region&) = default;

private:
    std::vector<IRect> m_rects;
};

}  // namespace win16::gdi
