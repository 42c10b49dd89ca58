// Region set operations.  Start at Region::combine: it sweeps the union of both operands'
// band edges, builds the spans of each row band by merging the two span lists with the
// operation's truth table, and coalesces equal neighbouring bands.
#include "gdi/region.h"

#include <algorithm>

namespace win16::gdi {

// Edges that only touch give no overlap, since rectangles are half-open: [0, 10) and [10, 20) meet
// in an empty rectangle. Every empty result becomes the all-zero one, so no inverted rectangle
// leaves here.
IRect intersect(const IRect& a, const IRect& b) {
    IRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.empty()) return {};
    return r;
}

// An empty rectangle adds nothing to the list, so an empty region is always an empty list, which
// empty() and the comparison of regions rely on.
Region::Region(const IRect& r) {
    if (!r.empty()) m_rects.push_back(r);
}

IRect Region::bounds() const {
    if (m_rects.empty()) return {};
    IRect b = m_rects.front();
    // top needs no update: in band order the first rectangle already has the smallest one.
    for (const IRect& r : m_rects) {
        b.left = std::min(b.left, r.left);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

int Region::complexity() const {
    if (m_rects.empty()) return 1;
    return m_rects.size() == 1 ? 2 : 3;
}

bool Region::contains(int32_t x, int32_t y) const {
    for (const IRect& r : m_rects) {
        // Tops never decrease along the list, so no later rectangle can reach up to row y.
        if (r.top > y) break;
        if (y < r.bottom && x >= r.left && x < r.right) return true;
    }
    return false;
}

bool Region::intersects(const IRect& q) const {
    if (q.empty()) return false;
    for (const IRect& r : m_rects) {
        if (r.top >= q.bottom) break;
        if (!intersect(r, q).empty()) return true;
    }
    return false;
}

// Shifting all rectangles alike keeps their order and the gaps between them, so the bands need no
// rebuilding.
void Region::offset(int32_t dx, int32_t dy) {
    for (IRect& r : m_rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

namespace {

struct Span {
    int32_t left, right;
};

// The spans of `rects` in the band that contains row y (rects are in band order).
void spans_at(const std::vector<IRect>& rects, int32_t y, std::vector<Span>& out) {
    out.clear();
    for (const IRect& r : rects) {
        if (r.top > y) break;
        if (y < r.bottom) out.push_back({r.left, r.right});
    }
}

// Diff is the one operation where the order of the operands matters: it keeps what is in a but not
// in b.
bool apply(Region::Op op, bool a, bool b) {
    switch (op) {
        case Region::Op::And: return a && b;
        case Region::Op::Or: return a || b;
        case Region::Op::Xor: return a != b;
        case Region::Op::Diff: return a && !b;
    }
    return false;
}

// Merges two sorted span lists under `op`.
void merge_spans(const std::vector<Span>& a, const std::vector<Span>& b, Region::Op op, std::vector<Span>& out) {
    out.clear();
    // Between two neighbouring edges membership in a and b cannot change, so one test per piece is
    // enough. With a = [0, 10) and b = [5, 15) the edges are 0, 5, 10, 15; Xor keeps [0, 5) and
    // [10, 15), while Or keeps all three pieces, joined into [0, 15).
    std::vector<int32_t> xs;
    xs.reserve((a.size() + b.size()) * 2);
    for (const Span& s : a) xs.insert(xs.end(), {s.left, s.right});
    for (const Span& s : b) xs.insert(xs.end(), {s.left, s.right});
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        int32_t x0 = xs[i], x1 = xs[i + 1];
        while (ia < a.size() && a[ia].right <= x0) ++ia;
        while (ib < b.size() && b[ib].right <= x0) ++ib;
        // The span at the cursor ends past x0, so starting at or before x0 means it covers the
        // whole piece.
        bool in_a = ia < a.size() && a[ia].left <= x0;
        bool in_b = ib < b.size() && b[ib].left <= x0;
        if (!apply(op, in_a, in_b)) continue;
        // Joining pieces that touch keeps the spans of a band non-touching.
        if (!out.empty() && out.back().right == x0) out.back().right = x1;
        else out.push_back({x0, x1});
    }
}

}  // namespace

Region Region::combine(const Region& a, const Region& b, Op op) {
    std::vector<int32_t> ys;
    for (const IRect& r : a.m_rects) ys.insert(ys.end(), {r.top, r.bottom});
    for (const IRect& r : b.m_rects) ys.insert(ys.end(), {r.top, r.bottom});
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    std::vector<Span> sa, sb, merged, previous;
    size_t previous_first = 0;  // index in out.m_rects of the previous band's first rect
    int32_t previous_bottom = 0;
    bool have_previous = false;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int32_t y0 = ys[i], y1 = ys[i + 1];
        // Every top and bottom of both operands is in ys, so row y0 stands for all rows up to y1.
        spans_at(a.m_rects, y0, sa);
        spans_at(b.m_rects, y0, sb);
        merge_spans(sa, sb, op, merged);
        if (merged.empty()) {
            // A gap ends the previous band: equal spans above and below it must stay separate
            // rectangles.
            have_previous = false;
            continue;
        }
        bool same = have_previous && previous_bottom == y0 && merged.size() == previous.size() &&
                    std::equal(merged.begin(), merged.end(), previous.begin(),
                               [](const Span& p, const Span& q) { return p.left == q.left && p.right == q.right; });
        if (same) {
            // Or of rows [0, 10) and [10, 20) with equal spans ends here as one rectangle over [0,
            // 20).
            for (size_t k = previous_first; k < out.m_rects.size(); ++k) out.m_rects[k].bottom = y1;
        } else {
            // Taken before the new rectangles are added, so that a later merge stretches just this
            // band.
            previous_first = out.m_rects.size();
            for (const Span& s : merged) out.m_rects.push_back({s.left, y0, s.right, y1});
            previous = merged;
        }
        previous_bottom = y1;
        have_previous = true;
    }
    return out;
}

}  // namespace win16::gdi
