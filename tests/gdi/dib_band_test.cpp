// SetDIBits and GetDIBits on images larger than one of their internal bands: every scan line
// lands on its own row, and a partial GetDIBits writes exactly the lines asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gdi/screen.h"
#include "gdi/screen_fixture.h"
#include "win16/gdi.h"

namespace {

TEST(DibBands, TallImagesRoundTripLineByLine) {
    HDC screen = win16::test::fresh_screen_dc("32x16x24");
    ASSERT_TRUE(screen);

    // 1000 x 700 at 24 bits: 3000 bytes a line, about two megabytes in all.
    const int width = 1000, height = 700;
    const size_t stride = 3000;
    BITMAPINFO info{};
    info.bmiHeader = {40, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> bits(stride * height);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 131 + (i / stride) * 7);

    HBITMAP hbm = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits.data(), &info, DIB_RGB_COLORS);
    ASSERT_TRUE(hbm);
    std::vector<uint8_t> back(bits.size(), 0xEE);
    ASSERT_EQ(GetDIBits(screen, hbm, 0, height, back.data(), &info, DIB_RGB_COLORS), height);
    EXPECT_TRUE(back == bits);

    // Lines 333..352 only, into a buffer with a guard behind it.
    std::vector<uint8_t> part(stride * 20 + 16, 0xEE);
    ASSERT_EQ(GetDIBits(screen, hbm, 333, 20, part.data(), &info, DIB_RGB_COLORS), 20);
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + stride * 20, bits.begin() + stride * 333));
    EXPECT_EQ(part[stride * 20], 0xEE);
    EXPECT_EQ(info.bmiHeader.biSizeImage, stride * height);
    // A range running past the top gives the lines there are.
    EXPECT_EQ(GetDIBits(screen, hbm, 690, 50, part.data(), &info, DIB_RGB_COLORS), 10);
    EXPECT_EQ(GetDIBits(screen, hbm, 700, 5, part.data(), &info, DIB_RGB_COLORS), 0);

    DeleteObject(hbm);
    DeleteDC(screen);
}

}  // namespace

namespace {

// A 24-bit bitmap read back at 8 bits gives each pixel whose colour is in the palette that
// entry, however close two entries are.
TEST(DibBands, ExactColoursKeepTheirIndex) {
    HDC screen = win16::test::fresh_screen_dc("32x16x24");
    // Entry i is (i, i + 1, i + 2): neighbours differ by one in each channel.
    std::vector<uint8_t> lp(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* pal = reinterpret_cast<LOGPALETTE*>(lp.data());
    pal->palVersion = 0x300;
    pal->palNumEntries = 256;
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD table[256];
    } dib{};
    dib.h = {40, 256, 1, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    std::vector<uint8_t> bits(256);
    for (int i = 0; i < 256; ++i) {
        pal->palPalEntry[i] = {BYTE(i), BYTE(i + 1), BYTE(i + 2), 0};
        dib.table[i] = {BYTE(i + 2), BYTE(i + 1), BYTE(i), 0};
        bits[i] = uint8_t(255 - i);
    }
    HPALETTE hpal = CreatePalette(pal);
    HPALETTE old = SelectPalette(screen, hpal, FALSE);
    RealizePalette(screen);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib);
    HBITMAP hbm = CreateDIBitmap(screen, &dib.h, CBM_INIT, bits.data(), info, DIB_RGB_COLORS);
    ASSERT_TRUE(hbm);
    auto back = dib;
    std::vector<uint8_t> indices(256, 0);
    ASSERT_EQ(GetDIBits(screen, hbm, 0, 1, indices.data(), reinterpret_cast<BITMAPINFO*>(&back), DIB_RGB_COLORS), 1);
    EXPECT_TRUE(indices == bits);
    SelectPalette(screen, old, FALSE);
    DeleteObject(hbm);
    DeleteObject(hpal);
    DeleteDC(screen);
}

}  // namespace

namespace {

// 1-, 4- and 8-bit DIBs drawn onto a 24-bit bitmap take their colour-table colours exactly,
// odd widths and the last pixels of a line included.
TEST(DibBands, TablePixelsOntoTwentyFourBits) {
    HDC screen = win16::test::fresh_screen_dc("32x16x24");
    for (WORD bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        const int width = 13, colours = 1 << bits;
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD table[256];
        } dib{};
        dib.h = {40, width, 1, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < colours; ++i) dib.table[i] = {BYTE(7 * i), BYTE(3 * i + 1), BYTE(255 - i), 0};
        std::vector<uint8_t> line(16, 0), expected;  // 13 pixels of 8 bits: 16 bytes a line
        for (int x = 0; x < width; ++x) {
            const int index = (x * 5 + 1) % colours;
            if (bits == 1) line[x >> 3] |= uint8_t(index << (7 - (x & 7)));
            if (bits == 4) line[x >> 1] |= uint8_t((x & 1) ? index : index << 4);
            if (bits == 8) line[x] = uint8_t(index);
            expected.insert(expected.end(),
                            {dib.table[index].rgbBlue, dib.table[index].rgbGreen, dib.table[index].rgbRed});
        }
        const auto* info = reinterpret_cast<const BITMAPINFO*>(&dib);
        HBITMAP hbm = CreateDIBitmap(screen, &dib.h, CBM_INIT, line.data(), info, DIB_RGB_COLORS);
        ASSERT_TRUE(hbm);
        BITMAPINFO out{};
        out.bmiHeader = {40, width, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint8_t> back(40, 0);
        ASSERT_EQ(GetDIBits(screen, hbm, 0, 1, back.data(), &out, DIB_RGB_COLORS), 1);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back.begin()));
        DeleteObject(hbm);
    }
    DeleteDC(screen);
}

}  // namespace
