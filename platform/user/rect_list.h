// RectList: a region as a list of disjoint rectangles.  The window manager keeps update
// regions and computes visible regions with it; it never needs more than a few dozen
// rectangles, so the operations are simple quadratic ones.
//
// Rectangles are half-open (right and bottom excluded), in whatever coordinates the owner
// uses; an empty rectangle is never stored.
#pragma once

#include <vector>

#include "win16/types.h"

namespace win16 {

bool rect_empty(const RECT& r);
RECT rect_intersection(const RECT& a, const RECT& b);

class RectList {
public:
    RectList() = default;
    explicit RectList(const RECT& r) { add(r); }

    bool empty() const { return m_rects.empty(); }
    const std::vector<RECT>& rects() const { return m_rects; }
    RECT bounds() const;

    void clear() { m_rects.clear(); }
    void add(const RECT& r);  // union
    void add(const RectList& other);
    void subtract(const RECT& r);
    void subtract(const RectList& other);
    void intersect(const RECT& r);
    void intersect(const RectList& other);
    void offset(int dx, int dy);
    bool intersects(const RECT& r) const;
    bool contains(int x, int y) const;

private:
    std::vector<RECT> m_rects;
};

}  // namespace win16
