// The rectangle helpers of the API.  Rectangles are half-open: right and bottom are outside.
// Arithmetic is that of the 16-bit platform: results wrap to 16 bits.
#include <algorithm>

#include "win16/user.h"

namespace {
// The sum is cut to its low 16 bits and read as signed, so 32767 + 1 comes out as -32768.
INT i16(int v) { return static_cast<INT>(static_cast<int16_t>(v)); }
// Inverted rectangles count as empty too, not just those of zero width or height.
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
}  // namespace

void SetRect(LPRECT r, INT left, INT top, INT right, INT bottom) {
    if (r) *r = RECT{left, top, right, bottom};
}

void SetRectEmpty(LPRECT r) {
    if (r) *r = RECT{0, 0, 0, 0};
}

BOOL IsRectEmpty(LPCRECT r) { return !r || empty(*r) ? TRUE : FALSE; }

void CopyRect(LPRECT dst, LPCRECT src) {
    if (dst && src) *dst = *src;
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
    if (!a || !b) return FALSE;
    // Compares the edges themselves, so two empty rectangles at different places are not equal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

void OffsetRect(LPRECT r, INT x, INT y) {
    if (!r) return;
    // Each edge wraps by itself: left 32760 and right 32767 moved by 5 become 32765 and -32764, an
    // empty rectangle.
    r->left = i16(r->left + x);
    r->right = i16(r->right + x);
    r->top = i16(r->top + y);
    r->bottom = i16(r->bottom + y);
}

void InflateRect(LPRECT r, INT x, INT y) {
    if (!r) return;
    // Negative amounts shrink, and the edges may cross: 0..10 inflated by -6 becomes 6..4, which
    // counts as empty.
    r->left = i16(r->left - x);
    r->right = i16(r->right + x);
    r->top = i16(r->top - y);
    r->bottom = i16(r->bottom + y);
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    // Built in a local first, so dst may be the same rectangle as a or b.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (empty(r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    // An empty operand is left out, since its coordinates would otherwise stretch the result.
    if (empty(*a) && empty(*b)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (empty(*a)) {
        *dst = *b;
        return TRUE;
    }
    if (empty(*b)) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The result is a rectangle only when `b` covers `a` fully along one axis; otherwise `a`.
BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        // The overlap spans the full height of a, so cutting at one side leaves one piece: 0..10
        // less 6..20 gives 0..6. If b covers a whole, left moves to right and the result is empty.
        // A b strictly between the two sides changes nothing.
        if (i.top == a->top && i.bottom == a->bottom) {
            if (i.left == a->left) r.left = i.right;
            else if (i.right == a->right) r.right = i.left;
        } else if (i.left == a->left && i.right == a->right) {
            if (i.top == a->top) r.top = i.bottom;
            else if (i.bottom == a->bottom) r.bottom = i.top;
        }
    }
    if (empty(r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL PtInRect(LPCRECT r, POINT pt) {
    if (!r) return FALSE;
    return pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
