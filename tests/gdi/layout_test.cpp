// Byte layouts of the records programs read and write as raw bytes: sizes and field offsets
// must be those of the 16-bit platform.
#include <gtest/gtest.h>

#include <cstddef>

#include "win16/gdi.h"

namespace {

TEST(GdiLayout, FileAndInfoHeadersHaveTheirByteOffsets) {
    EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfSize), 2u);
    EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfReserved1), 6u);
    EXPECT_EQ(offsetof(BITMAPFILEHEADER, bfOffBits), 10u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biPlanes), 12u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biCompression), 16u);
    EXPECT_EQ(offsetof(BITMAPINFOHEADER, biClrUsed), 32u);
    EXPECT_EQ(offsetof(BITMAPCOREHEADER, bcPlanes), 8u);
    EXPECT_EQ(offsetof(BITMAPINFO, bmiColors), 40u);
    EXPECT_EQ(offsetof(BITMAPCOREINFO, bmciColors), 12u);
    EXPECT_EQ(offsetof(BITMAP, bmPlanes), 8u);
    EXPECT_EQ(offsetof(BITMAP, bmBits), 10u);
    EXPECT_EQ(offsetof(LOGPALETTE, palPalEntry), 4u);
    EXPECT_EQ(offsetof(LOGFONT, lfFaceName), 18u);
}

TEST(GdiLayout, ColourMacrosPackAsThePlatformDoes) {
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(PALETTEINDEX(7), 0x01000007u);
    EXPECT_EQ(PALETTERGB(1, 2, 3), 0x02030201u);
    EXPECT_EQ(GetRValue(0x00563412u), 0x12);
    EXPECT_EQ(GetGValue(0x00563412u), 0x34);
    EXPECT_EQ(GetBValue(0x00563412u), 0x56);
}

}  // namespace
