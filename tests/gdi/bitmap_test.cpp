// Device-dependent bitmaps' bits as the API exchanges them: the planar form of four-plane
// bitmaps (per scan line four plane rows, plane k holding bit k of each index) beside the
// packed one-plane 4-bit form, GetObject's record, and partial SetBitmapBits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gdi/colour.h"
#include "gdi/dc.h"
#include "gdi/screen.h"
#include "gdi/screen_fixture.h"
#include "win16/gdi.h"

namespace {

using namespace win16::gdi;

class Bitmaps : public ::testing::Test {
protected:
    void SetUp() override {
        win16::test::fresh_screen("32x16x8");
    }
};

// Ten pixels a line, two lines: indices 0..9 and 15..6.  One plane row is 2 bytes.
constexpr int kW = 10, kH = 2;
uint32_t index_at(int x, int y) { return y == 0 ? uint32_t(x) : uint32_t(15 - x); }

std::vector<uint8_t> planar_bits() {
    std::vector<uint8_t> bits(2 * 4 * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int k = 0; k < 4; ++k)
                if ((index_at(x, y) >> k) & 1) bits[size_t(y * 8 + k * 2 + x / 8)] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

TEST_F(Bitmaps, FourPlanesExchangePlaneRowsPerScanLine) {
    const std::vector<uint8_t> planar = planar_bits();
    HBITMAP bm = CreateBitmap(kW, kH, 4, 1, planar.data());
    ASSERT_TRUE(bm);
    BITMAP info;
    ASSERT_EQ(GetObject(bm, sizeof info, &info), INT(sizeof info));
    EXPECT_EQ(info.bmWidthBytes, 2);
    EXPECT_EQ(info.bmPlanes, 4);
    EXPECT_EQ(info.bmBitsPixel, 1);
    const Surface& s = bitmap(bm)->m_surface;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(s.get(x, y), index_at(x, y)) << x << "," << y;

    std::vector<uint8_t> back(planar.size() + 4, 0xEE);
    EXPECT_EQ(GetBitmapBits(bm, LONG(back.size()), back.data()), LONG(planar.size()));
    EXPECT_TRUE(std::equal(planar.begin(), planar.end(), back.begin()));
    EXPECT_EQ(back[planar.size()], 0xEE);

    // A partial SetBitmapBits replaces the first plane rows only: line 0's plane 0 cleared.
    const uint8_t zeros[2] = {0, 0};
    EXPECT_EQ(SetBitmapBits(bm, 2, zeros), 2);
    for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(s.get(x, 0), index_at(x, 0) & ~1u) << x;
        EXPECT_EQ(s.get(x, 1), index_at(x, 1)) << x;
    }

    // Drawn onto 24 bits, each index shows its standard colour.
    HDC src = CreateCompatibleDC(HDC()), dst = CreateCompatibleDC(HDC());
    HBITMAP rgb = CreateBitmap(kW, kH, 1, 24, nullptr);
    HBITMAP os = SelectObject(src, bm), od = SelectObject(dst, rgb);
    BitBlt(dst, 0, 0, kW, kH, src, 0, 0, SRCCOPY);
    EXPECT_EQ(bitmap(rgb)->m_surface.get(3, 1), kStandardColours[index_at(3, 1)]);
    SelectObject(src, os);
    SelectObject(dst, od);
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(rgb);
    DeleteObject(bm);
}

TEST_F(Bitmaps, OnePlaneFourBitsStaysPacked) {
    // Two pixels a byte, high nibble first; rows padded to 16 bits.
    std::vector<uint8_t> packed(6 * kH, 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) packed[size_t(y * 6 + x / 2)] |= uint8_t(index_at(x, y) << ((x & 1) ? 0 : 4));
    HBITMAP bm = CreateBitmap(kW, kH, 1, 4, packed.data());
    BITMAP info;
    GetObject(bm, sizeof info, &info);
    EXPECT_EQ(info.bmWidthBytes, 6);
    EXPECT_EQ(info.bmPlanes, 1);
    for (int x = 0; x < kW; ++x) EXPECT_EQ(bitmap(bm)->m_surface.get(x, 1), index_at(x, 1));
    std::vector<uint8_t> back(packed.size());
    EXPECT_EQ(GetBitmapBits(bm, LONG(back.size()), back.data()), LONG(packed.size()));
    EXPECT_EQ(back, packed);
    DeleteObject(bm);
}

}  // namespace
