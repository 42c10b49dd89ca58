// RectList operations; see rect_list.h.
#include "user/rect_list.h"

#include <algorithm>

namespace win16 {

bool rect_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that are disjoint or only touch give all zeros, never inverted edges.
RECT rect_intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (rect_empty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

namespace {

// The parts of `a` outside `b`: up to four rectangles (above, below, left, right).
void push_difference(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    // The strips above and below take the full width of a, those at the sides only the height of
    // the overlap, so the pieces never overlap. For 0,0,10,10 less 3,3,6,6 they have areas 30, 40,
    // 9 and 12: together 91, which is 100 - 9.
    RECT i = rect_intersection(a, b);
    if (rect_empty(i)) {
        out.push_back(a);
        return;
    }
    if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

}  // namespace

RECT RectList::bounds() const {
    if (m_rects.empty()) return RECT{0, 0, 0, 0};
    // Starts from a real member, since starting from zeros would always pull the origin into the
    // bounds.
    RECT b = m_rects.front();
    for (const RECT& r : m_rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

void RectList::add(const RECT& r) {
    if (rect_empty(r)) return;
    // Only the parts of r not yet covered are stored, so the list stays free of overlaps. Each
    // stored rectangle cuts all pieces left by those before it; once none is left, r was already
    // covered and the list stays as it was.
    std::vector<RECT> pieces{r};
    for (const RECT& existing : m_rects) {
        std::vector<RECT> next;
        for (const RECT& p : pieces) push_difference(p, existing, next);
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
}

void RectList::add(const RectList& other) {
    for (const RECT& r : other.m_rects) add(r);
}

void RectList::subtract(const RECT& r) {
    if (rect_empty(r)) return;
    std::vector<RECT> next;
    // One stored rectangle may become up to four, or vanish when r covers it.
    for (const RECT& existing : m_rects) push_difference(existing, r, next);
    m_rects.swap(next);
}

void RectList::subtract(const RectList& other) {
    for (const RECT& r : other.m_rects) subtract(r);
}

// An empty r clears the list here, whereas in add and subtract it changes nothing.
void RectList::intersect(const RECT& r) {
    std::vector<RECT> next;
    for (const RECT& existing : m_rects) {
        RECT i = rect_intersection(existing, r);
        if (!rect_empty(i)) next.push_back(i);
    }
    m_rects.swap(next);
}

void RectList::intersect(const RectList& other) {
    std::vector<RECT> next;
    // Every pair is needed, as each rectangle may meet several of the other list. Overlaps of two
    // lists without overlaps are themselves disjoint, so no pass through add is needed.
    for (const RECT& a : m_rects)
        for (const RECT& b : other.m_rects) {
            RECT i = rect_intersection(a, b);
            if (!rect_empty(i)) next.push_back(i);
        }
    m_rects.swap(next);
}

void RectList::offset(int dx, int dy) {
    for (RECT& r : m_rects) {
        r.left = static_cast<INT>(r.left + dx);
        r.right = static_cast<INT>(r.right + dx);
        r.top = static_cast<INT>(r.top + dy);
        r.bottom = static_cast<INT>(r.bottom + dy);
    }
}

// Sharing an edge is not enough: 0..5 and 5..10 have an empty intersection.
bool RectList::intersects(const RECT& r) const {
    return std::any_of(m_rects.begin(), m_rects.end(),
                       [&](const RECT& e) { return !rect_empty(rect_intersection(e, r)); });
}

bool RectList::contains(int x, int y) const {
    // With right and bottom outside, a point on the edge between two neighbours belongs to just
    // one of them.
    return std::any_of(m_rects.begin(), m_rects.end(),
                       [&](const RECT& e) { return x >= e.left && x < e.right && y >= e.top && y < e.bottom; });
}

}  // namespace win16
