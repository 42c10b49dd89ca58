// Stretch modes on shrinking: BLACKONWHITE ANDs the source pixels that fall on one
// destination pixel, WHITEONBLACK ORs them, COLORONCOLOR keeps the centre one; enlarging
// replicates in every mode.  StretchBlt and StretchDIBits, on 24-bit and mono bitmaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "gdi/screen_fixture.h"
#include "win16/gdi.h"

namespace {

using namespace win16::gdi;

class Stretch : public ::testing::Test {
protected:
    void SetUp() override {
        win16::test::fresh_screen("64x48x8");
    }
};

// A memory DC over a new bitmap of `bits` per pixel, its pixels set from `values`
// (row-major, surface pixel values).
struct Bits {
    Bits(int32_t w, int32_t h, UINT bits, const std::vector<uint32_t>& values = {}) {
        dc = CreateCompatibleDC(HDC());
        bm = CreateBitmap(INT(w), INT(h), 1, bits, nullptr);
        old = SelectObject(dc, bm);
        Surface& s = bitmap(bm)->m_surface;
        for (size_t i = 0; i < values.size(); ++i) s.put(int32_t(i % size_t(w)), int32_t(i / size_t(w)), values[i]);
    }
    ~Bits() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    uint32_t at(int32_t x, int32_t y) const { return bitmap(bm)->m_surface.get(x, y); }
    HDC dc;
    HBITMAP bm, old;
};

constexpr uint32_t A = 0x0F0F0F, B = 0x3C3C3C, C = 0xF00000, D = 0x0000F0;

struct ModeCase {
    INT mode;
    uint32_t first, second;  // the two destination pixels of [A B C D] shrunk to two
};
constexpr ModeCase kModes[] = {
    {BLACKONWHITE, A& B, C& D}, {WHITEONBLACK, A | B, C | D}, {COLORONCOLOR, B, D},  // the centre sample of each pair
};

TEST_F(Stretch, ShrinkingMergesByModeOnEachAxis) {
    for (const ModeCase& k : kModes) {
        // Horizontal, vertical, and horizontal mirrored (a negative destination width).
        Bits row(4, 1, 24, {A, B, C, D}), col(1, 4, 24, {A, B, C, D});
        Bits wide(2, 1, 24), tall(1, 2, 24), mirrored(2, 1, 24);
        for (HDC h : {wide.dc, tall.dc, mirrored.dc}) EXPECT_EQ(SetStretchBltMode(h, k.mode), BLACKONWHITE);
        ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 2, 1, row.dc, 0, 0, 4, 1, SRCCOPY));
        ASSERT_TRUE(StretchBlt(tall.dc, 0, 0, 1, 2, col.dc, 0, 0, 1, 4, SRCCOPY));
        ASSERT_TRUE(StretchBlt(mirrored.dc, 2, 0, -2, 1, row.dc, 0, 0, 4, 1, SRCCOPY));
        EXPECT_EQ(wide.at(0, 0), k.first) << k.mode;
        EXPECT_EQ(wide.at(1, 0), k.second) << k.mode;
        EXPECT_EQ(tall.at(0, 0), k.first) << k.mode;
        EXPECT_EQ(tall.at(0, 1), k.second) << k.mode;
        if (k.mode != COLORONCOLOR) {  // (which pixel of a pair survives a deletion may differ)
            EXPECT_EQ(mirrored.at(0, 0), k.second) << k.mode;
            EXPECT_EQ(mirrored.at(1, 0), k.first) << k.mode;
        } else {
            EXPECT_TRUE(mirrored.at(0, 0) == C || mirrored.at(0, 0) == D);
            EXPECT_TRUE(mirrored.at(1, 0) == A || mirrored.at(1, 0) == B);
        }

        // Both axes at once: each destination pixel merges a 2x2 block.
        Bits square(2, 2, 24, {A, B, C, D}), one(1, 1, 24);
        SetStretchBltMode(one.dc, k.mode);
        StretchBlt(one.dc, 0, 0, 1, 1, square.dc, 0, 0, 2, 2, SRCCOPY);
        uint32_t all = k.mode == BLACKONWHITE ? (A & B & C & D) : k.mode == WHITEONBLACK ? (A | B | C | D) : D;
        EXPECT_EQ(one.at(0, 0), all) << k.mode;

        // Enlarging replicates whatever the mode.
        Bits big(8, 1, 24);
        SetStretchBltMode(big.dc, k.mode);
        StretchBlt(big.dc, 0, 0, 8, 1, row.dc, 0, 0, 4, 1, SRCCOPY);
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(big.at(x, 0), (std::vector<uint32_t>{A, B, C, D})[size_t(x / 2)]);
    }
}

// The purpose of the modes: a one-pixel black line on white survives BLACKONWHITE, a white
// line on black survives WHITEONBLACK, and COLORONCOLOR may drop either.
TEST_F(Stretch, ThinLinesSurviveTheirMode) {
    std::vector<uint32_t> black_line(64, 1), white_line(64, 0);
    for (int32_t y = 0; y < 8; ++y) black_line[size_t(y * 8 + 2)] = 0, white_line[size_t(y * 8 + 2)] = 1;
    struct Case {
        INT mode;
        const std::vector<uint32_t>* src;
        uint32_t line;
        bool kept;
    } cases[] = {
        {BLACKONWHITE, &black_line, 0, true},
        {COLORONCOLOR, &black_line, 0, false},
        {WHITEONBLACK, &white_line, 1, true},
        {COLORONCOLOR, &white_line, 1, false},
    };
    for (const Case& c : cases) {
        Bits src(8, 8, 1, *c.src), dst(4, 4, 1);
        SetStretchBltMode(dst.dc, c.mode);
        StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 8, 8, SRCCOPY);
        for (int32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(dst.at(1, y) == c.line, c.kept) << c.mode << " row " << y;
            EXPECT_NE(dst.at(0, y), c.line) << c.mode;
            EXPECT_NE(dst.at(3, y), c.line) << c.mode;
        }
    }
}

TEST_F(Stretch, StretchDIBitsShrinksByTheDcMode) {
    // A 4x1 24-bit DIB: blue, green, red bytes per pixel, rows padded to 4 bytes.
    std::vector<uint8_t> bits;
    for (uint32_t c : {A, B, C, D}) bits.insert(bits.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    for (const ModeCase& k : kModes) {
        Bits dst(2, 1, 24);
        SetStretchBltMode(dst.dc, k.mode);
        EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 2, 1, 0, 0, 4, 1, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
        EXPECT_EQ(dst.at(0, 0), k.first) << k.mode;
        EXPECT_EQ(dst.at(1, 0), k.second) << k.mode;
    }
}

// A source rectangle that reaches past an edge of the source draws the part that lies inside
// onto its own destination pixels and leaves the rest of the destination alone, on every side.
TEST_F(Stretch, SourcePastAnEdgeDrawsOnlyWhatLiesInside) {
    constexpr uint32_t kMark = 0x123456;
    // A 4x4 24-bit DIB whose pixel (column c, bottom-up row r) is 0x0000rc + 0x101010.
    auto dib_pixel = [](int32_t c, int32_t r) { return uint32_t(0x101010 + (r << 4) + c); };
    std::vector<uint8_t> bits;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            uint32_t v = dib_pixel(c, r);
            bits.insert(bits.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    struct Case {
        INT xs, ys;
    } cases[] = {{0, 2}, {-2, 0}, {-2, 2}, {1, -1}, {2, -3}, {-3, 3}};
    for (const Case& k : cases) {
        // Twice enlarged: destination (x, y) samples column xs + x/2 and, from the top of the
        // source rectangle, bottom-up row ys + 3 - y/2.
        Bits dst(8, 8, 24, std::vector<uint32_t>(64, kMark));
        EXPECT_EQ(StretchDIBits(dst.dc, 0, 0, 8, 8, k.xs, k.ys, 4, 4, bits.data(), &bmi, DIB_RGB_COLORS, SRCCOPY), 4);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                int32_t c = k.xs + x / 2, r = k.ys + 3 - y / 2;
                bool inside = c >= 0 && c < 4 && r >= 0 && r < 4;
                EXPECT_EQ(dst.at(x, y), inside ? dib_pixel(c, r) : kMark)
                    << "source " << k.xs << "," << k.ys << " at " << x << "," << y;
            }
        }
    }
}

// StretchBlt takes the same path, also when shrinking merges the pixels of a range.
TEST_F(Stretch, StretchBltSourcePastTheTopOrLeft) {
    constexpr uint32_t kMark = 0x123456;
    for (INT mode : {COLORONCOLOR, BLACKONWHITE}) {
        Bits row(4, 1, 24, {A, B, C, D}), col(1, 4, 24, {A, B, C, D});
        // Enlarging: columns -2..1 onto 8 pixels, rows -2..1 onto 8.
        Bits wide(8, 1, 24, std::vector<uint32_t>(8, kMark)), tall(1, 8, 24, std::vector<uint32_t>(8, kMark));
        SetStretchBltMode(wide.dc, mode);
        SetStretchBltMode(tall.dc, mode);
        ASSERT_TRUE(StretchBlt(wide.dc, 0, 0, 8, 1, row.dc, -2, 0, 4, 1, SRCCOPY));
        ASSERT_TRUE(StretchBlt(tall.dc, 0, 0, 1, 8, col.dc, 0, -2, 1, 4, SRCCOPY));
        const uint32_t enlarged[8] = {kMark, kMark, kMark, kMark, A, A, B, B};
        for (int32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(wide.at(i, 0), enlarged[i]) << mode << " column " << i;
            EXPECT_EQ(tall.at(0, i), enlarged[i]) << mode << " row " << i;
        }
        // Shrinking: columns -4..3 onto 4 pixels, two source pixels each.
        Bits narrow(4, 1, 24, std::vector<uint32_t>(4, kMark)), low(1, 4, 24, std::vector<uint32_t>(4, kMark));
        SetStretchBltMode(narrow.dc, mode);
        SetStretchBltMode(low.dc, mode);
        ASSERT_TRUE(StretchBlt(narrow.dc, 0, 0, 4, 1, row.dc, -4, 0, 8, 1, SRCCOPY));
        ASSERT_TRUE(StretchBlt(low.dc, 0, 0, 1, 4, col.dc, 0, -4, 1, 8, SRCCOPY));
        const uint32_t merged[4] = {kMark, kMark, mode == BLACKONWHITE ? (A & B) : B,
                                    mode == BLACKONWHITE ? (C & D) : D};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(narrow.at(i, 0), merged[i]) << mode << " column " << i;
            EXPECT_EQ(low.at(0, i), merged[i]) << mode << " row " << i;
        }
    }
}

// SetDIBitsToDevice draws the columns and rows of its source rectangle, and only those that
// lie inside the DIB, onto a 24-bit bitmap (the path that converts the rectangle in chunks).
TEST_F(Stretch, SetDIBitsToDeviceDrawsItsSourceRectangle) {
    constexpr uint32_t kMark = 0x123456;
    constexpr int32_t kW = 7, kH = 5;
    // Pixel (column c, bottom-up row r) of the 24-bit DIB is 0x101010 + 0x10 r + c.
    auto dib_pixel = [](int32_t c, int32_t r) { return uint32_t(0x101010 + (r << 4) + c); };
    std::vector<uint8_t> bits;
    for (int32_t r = 0; r < kH; ++r) {
        for (int32_t c = 0; c < kW; ++c) {
            const uint32_t v = dib_pixel(c, r);
            bits.insert(bits.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        }
        bits.resize((bits.size() + 3) / 4 * 4);
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    struct Case {
        INT xd, yd, cx, cy, xs, ys;
    } cases[] = {{1, 2, 3, 2, 2, 1}, {0, 0, 7, 5, 0, 0}, {2, 1, 6, 3, 4, 3}, {3, 3, 4, 4, -2, -1}, {-1, 0, 5, 2, 5, 0}};
    for (const Case& k : cases) {
        Bits dst(10, 8, 24, std::vector<uint32_t>(80, kMark));
        EXPECT_EQ(SetDIBitsToDevice(dst.dc, k.xd, k.yd, k.cx, k.cy, k.xs, k.ys, 0, kH, bits.data(), &bmi, DIB_RGB_COLORS),
                  kH);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                // Destination (x, y) shows column xs + (x - xd), row ys + cy - 1 - (y - yd).
                const int32_t c = k.xs + x - k.xd, r = k.ys + k.cy - 1 - (y - k.yd);
                const bool inside = x >= k.xd && x < k.xd + k.cx && y >= k.yd && y < k.yd + k.cy && c >= 0 && c < kW &&
                                    r >= 0 && r < kH;
                EXPECT_EQ(dst.at(x, y), inside ? dib_pixel(c, r) : kMark)
                    << "source " << k.xs << "," << k.ys << " at " << x << "," << y;
            }
        }
    }
}

// A band of DIB rows larger than a working chunk, drawn by SetDIBitsToDevice through a
// scaling mapping, puts exactly the pixels that StretchDIBits puts for the same rectangles,
// shrinking (merged or sampled) and enlarging; through a clip rectangle, the same pixels
// inside it and none outside.
TEST_F(Stretch, ALargeBandDrawnInChunksMatchesOneStretch) {
    constexpr int32_t kW = 1000, kH = 600;  // 1.8 MB of 24-bit rows: two chunks
    std::vector<uint8_t> bits(size_t(kW) * 3 * kH);
    uint32_t seed = 12345;
    for (uint8_t& b : bits) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    struct Case {
        INT mode;
        int32_t w, h;
    } cases[] = {
        {BLACKONWHITE, 300, 200},
        {COLORONCOLOR, 300, 200},
        {WHITEONBLACK, 700, 130},
        {COLORONCOLOR, 1300, 900},
    };
    for (const Case& c : cases) {
        Bits mapped(c.w, c.h, 24), stretched(c.w, c.h, 24);
        SetStretchBltMode(mapped.dc, c.mode);
        SetStretchBltMode(stretched.dc, c.mode);
        SetMapMode(mapped.dc, MM_ANISOTROPIC);
        SetWindowExt(mapped.dc, INT(kW), INT(kH));
        SetViewportExt(mapped.dc, INT(c.w), INT(c.h));
        EXPECT_EQ(SetDIBitsToDevice(mapped.dc, 0, 0, kW, kH, 0, 0, 0, kH, bits.data(), &bmi, DIB_RGB_COLORS), kH);
        EXPECT_EQ(StretchDIBits(stretched.dc, 0, 0, INT(c.w), INT(c.h), 0, 0, kW, kH, bits.data(), &bmi, DIB_RGB_COLORS,
                                SRCCOPY),
                  kH);
        int32_t wrong = 0, drawn = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                wrong += mapped.at(x, y) != stretched.at(x, y);
                drawn += mapped.at(x, y) != 0;
            }
        EXPECT_EQ(wrong, 0) << c.mode << " onto " << c.w << "x" << c.h;
        EXPECT_GT(drawn, c.w * c.h / 100) << c.mode;

        // Rows and columns a clip leaves out: above it, below it and to its sides (one clip
        // in the top part of the band, one in the bottom part).
        for (const RECT clip : {RECT{INT(c.w / 3), INT(c.h / 8), INT(c.w / 3 + 7), INT(c.h / 4)},
                                RECT{3, INT(c.h * 3 / 5), INT(c.w - 5), INT(c.h - 3)}}) {
            Bits clipped(c.w, c.h, 24);
            SetStretchBltMode(clipped.dc, c.mode);
            SetMapMode(clipped.dc, MM_ANISOTROPIC);
            SetWindowExt(clipped.dc, INT(kW), INT(kH));
            SetViewportExt(clipped.dc, INT(c.w), INT(c.h));
            HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
            SelectClipRgn(clipped.dc, region);
            DeleteObject(region);
            EXPECT_EQ(SetDIBitsToDevice(clipped.dc, 0, 0, kW, kH, 0, 0, 0, kH, bits.data(), &bmi, DIB_RGB_COLORS), kH);
            wrong = 0;
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    wrong += clipped.at(x, y) != (inside ? stretched.at(x, y) : 0);
                }
            EXPECT_EQ(wrong, 0) << c.mode << " clipped to rows " << clip.top << "-" << clip.bottom << " onto " << c.w
                                << "x" << c.h;
        }
    }
}

// A stretch far larger than its target draws, in the part the target shows, exactly the
// pixels that the same stretch puts there on a target large enough to hold all of it:
// enlarged, mirrored, and shrunk with and without merging, across columns and across rows.
TEST_F(Stretch, AStretchLargerThanItsTargetDrawsTheShownPartAlike) {
    constexpr int32_t kShown = 16, kBig = 30000;
    uint32_t seed = 99;
    auto random_pixels = [&](int32_t n) {
        std::vector<uint32_t> v(static_cast<size_t>(n));
        for (uint32_t& p : v) p = (seed = seed * 1103515245u + 12345u) >> 8;
        return v;
    };
    struct Case {
        INT mode;
        int32_t src_n, dest_n, at;  // the shown part starts `at` pixels into the destination
        bool mirror;
    } cases[] = {
        {COLORONCOLOR, 7, kBig, 21111, false},
        {COLORONCOLOR, 7, kBig, 20000, true},
        {BLACKONWHITE, 32000, kBig, 12345, false},
        {WHITEONBLACK, 32000, kBig, 29990, true},
        {COLORONCOLOR, 32000, kBig, 7, false},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> pixels = random_pixels(c.src_n);
        for (bool rows : {false, true}) {
            Bits src(rows ? 1 : c.src_n, rows ? c.src_n : 1, 24, pixels);
            Bits whole(rows ? 1 : c.dest_n, rows ? c.dest_n : 1, 24), shown(rows ? 1 : kShown, rows ? kShown : 1, 24);
            SetStretchBltMode(whole.dc, c.mode);
            SetStretchBltMode(shown.dc, c.mode);
            const INT n = INT(c.mirror ? -c.dest_n : c.dest_n), from = INT(c.mirror ? c.dest_n : 0);
            if (rows) {
                ASSERT_TRUE(StretchBlt(whole.dc, 0, from, 1, n, src.dc, 0, 0, 1, INT(c.src_n), SRCCOPY));
                ASSERT_TRUE(StretchBlt(shown.dc, 0, INT(from - c.at), 1, n, src.dc, 0, 0, 1, INT(c.src_n), SRCCOPY));
            } else {
                ASSERT_TRUE(StretchBlt(whole.dc, from, 0, n, 1, src.dc, 0, 0, INT(c.src_n), 1, SRCCOPY));
                ASSERT_TRUE(StretchBlt(shown.dc, INT(from - c.at), 0, n, 1, src.dc, 0, 0, INT(c.src_n), 1, SRCCOPY));
            }
            for (int32_t i = 0; i < kShown && c.at + i < c.dest_n; ++i) {
                const uint32_t want = rows ? whole.at(0, c.at + i) : whole.at(c.at + i, 0);
                EXPECT_EQ(rows ? shown.at(0, i) : shown.at(i, 0), want)
                    << c.mode << " " << c.src_n << " onto " << c.dest_n << " at " << c.at << (rows ? " rows" : " columns")
                    << " pixel " << i;
            }
        }
    }
}

}  // namespace
