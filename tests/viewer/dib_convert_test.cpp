// Conversion between DIBs and device bitmaps, and drawing either, on the headless host's
// 24-bit screen (so that every colour survives exactly).
#include <gtest/gtest.h>

#include <cstdlib>

#include "bmp_fixture.h"
#include "kernel/faults.h"
#include "kernel/settings.h"
#include "viewer/dib.h"

using namespace fixture;

namespace {

class DibConvert : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("WIN16_HOST", "headless", 1);
        setenv("WIN16_SCREEN", "320x240x24", 1);
        win16::reload_settings();
    }
    void TearDown() override { win16::clear_faults(); }

    // The packed DIB of one of the picture's forms (bmp_fixture.h), without its file header.
    static Bytes picture_bytes(const std::string& form) {
        const Bytes file = picture_file(form);
        return Bytes(file.begin() + 14, file.end());
    }
    static HGLOBAL picture_dib(const std::string& form) { return global_block(picture_bytes(form)); }

    // The bitmap read back as top-down RGB through a 24-bit DIB.
    static Bytes rgb_of(HBITMAP hbm, HPALETTE hpal) {
        HGLOBAL hdib = DibFromBitmap(hbm, BI_RGB, 24, hpal);
        EXPECT_TRUE(hdib);
        if (!hdib) return {};
        const Bytes dib = block_bytes(hdib);
        GlobalFree(hdib);
        const int32_t width = int32_t(get32(&dib[4])), height = int32_t(get32(&dib[8]));
        const size_t stride = ((size_t(width) * 24 + 31) / 32) * 4;
        Bytes rgb;
        for (int32_t y = height - 1; y >= 0; --y) {
            const uint8_t* row = &dib[40 + size_t(y) * stride];
            for (int32_t x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
        return rgb;
    }

    // A 24-bit memory DC of w x h pixels, all white.
    struct Canvas {
        Canvas(INT w, INT h) {
            HDC screen = GetDC(nullptr);
            hdc = CreateCompatibleDC(screen);
            hbm = CreateCompatibleBitmap(screen, w, h);
            ReleaseDC(nullptr, screen);
            old = SelectObject(hdc, hbm);
            PatBlt(hdc, 0, 0, w, h, WHITENESS);
        }
        ~Canvas() {
            SelectObject(hdc, old);
            DeleteDC(hdc);
            DeleteObject(hbm);
        }
        COLORREF at(INT x, INT y) const { return GetPixel(hdc, x, y); }
        HDC hdc;
        HBITMAP hbm, old;
    };
};

TEST_F(DibConvert, EveryFormBecomesTheSameBitmap) {
    for (const char* form : {"24", "8", "4", "rle8", "rle4", "core"}) {
        SCOPED_TRACE(form);
        HGLOBAL hdib = picture_dib(form);
        // The core form has no palette of its own (none is made from a core header).
        HPALETTE hpal = CreateDibPalette(hdib);
        HBITMAP hbm = BitmapFromDib(hdib, hpal);
        ASSERT_TRUE(hbm);
        BITMAP bm;
        ASSERT_EQ(GetObject(hbm, sizeof bm, &bm), INT(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 3);
        EXPECT_EQ(bm.bmHeight, 2);
        EXPECT_EQ(rgb_of(hbm, hpal), picture_rgb());
        DeleteObject(hbm);
        if (hpal) DeleteObject(hpal);
        GlobalFree(hdib);
    }
}

TEST_F(DibConvert, DibFromBitmapInEachFormat) {
    HGLOBAL source = picture_dib("8");
    HPALETTE hpal = CreateDibPalette(source);
    HBITMAP hbm = BitmapFromDib(source, hpal);
    ASSERT_TRUE(hbm);
    const struct {
        DWORD style;
        WORD bits;
        WORD expected_bits;
    } cases[] = {
        {BI_RGB, 0, 24},  // the bitmap's own depth: planes x bits of the 24-bit screen
        {BI_RGB, 8, 8},  {BI_RLE8, 8, 8}, {BI_RLE4, 4, 4}, {BI_RGB, 4, 4}, {BI_RGB, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << "/" << c.bits);
        HGLOBAL hdib = DibFromBitmap(hbm, c.style, c.bits, hpal);
        ASSERT_TRUE(hdib);
        BITMAPINFOHEADER bi;
        ASSERT_TRUE(DibInfo(hdib, &bi));
        EXPECT_EQ(bi.biBitCount, c.expected_bits);
        EXPECT_EQ(bi.biCompression, c.style);
        EXPECT_EQ(bi.biWidth, 3);
        EXPECT_EQ(bi.biHeight, 2);
        EXPECT_EQ(bi.biPlanes, 1);
        // The block holds header, table and the size the platform reported for the bits.
        EXPECT_GE(GlobalSize(hdib), bi.biSize + PaletteSize(&bi) + bi.biSizeImage);
        // At 8 bits the colour table comes from the palette realized for the call, and the
        // picture's six colours lead it; at 4 bits the platform writes its 16 standard
        // colours, so only the format is checked there.
        if (c.expected_bits == 8) {
            const Bytes dib = block_bytes(hdib);
            EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 40 + 24), picture_table(6, 4));
        }
        if (c.expected_bits != 4) {
            HBITMAP again = BitmapFromDib(hdib, hpal);
            EXPECT_EQ(rgb_of(again, hpal), picture_rgb());
            DeleteObject(again);
        }
        GlobalFree(hdib);
    }
    DeleteObject(hbm);
    DeleteObject(hpal);
    GlobalFree(source);
}

TEST_F(DibConvert, DibFromBitmapWithoutAPaletteUsesTheDefaultOne) {
    HGLOBAL source = picture_dib("24");
    HBITMAP hbm = BitmapFromDib(source, nullptr);
    ASSERT_TRUE(hbm);
    HGLOBAL hdib = DibFromBitmap(hbm, BI_RGB, 8, nullptr);
    ASSERT_TRUE(hdib);
    PALETTEENTRY pe[20];
    ASSERT_EQ(GetPaletteEntries(handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, pe), 20);
    const Bytes dib = block_bytes(hdib);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dib[40 + 4 * i + 0], pe[i].peBlue);
        EXPECT_EQ(dib[40 + 4 * i + 1], pe[i].peGreen);
        EXPECT_EQ(dib[40 + 4 * i + 2], pe[i].peRed);
    }
    GlobalFree(hdib);
    DeleteObject(hbm);
    GlobalFree(source);
}

TEST_F(DibConvert, DibFromBitmapFailures) {
    EXPECT_FALSE(DibFromBitmap(HBITMAP(), BI_RGB, 8, nullptr));
    HGLOBAL source = picture_dib("24");
    HBITMAP hbm = BitmapFromDib(source, nullptr);
    ASSERT_TRUE(hbm);
    // The header block, then growing it to hold the bits.
    for (uint32_t n : {1u, 2u}) {
        SCOPED_TRACE(n);
        win16::fail_nth_allocation(n);
        EXPECT_FALSE(DibFromBitmap(hbm, BI_RGB, 24, nullptr));
        win16::clear_faults();
    }
    // A format the platform cannot produce fails in the second GetDIBits.
    EXPECT_FALSE(DibFromBitmap(hbm, BI_RLE8, 24, nullptr));
    EXPECT_FALSE(DibFromBitmap(hbm, BI_RGB, 7, nullptr));
    DeleteObject(hbm);
    GlobalFree(source);
}

TEST_F(DibConvert, BitmapFromDibRestoresTheCursorOnEveryPath) {
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    SetCursor(arrow);
    HGLOBAL good = picture_dib("8");
    // A pasted block shorter than its header says, and one with a negative height.
    HGLOBAL cut = global_block(prefix(picture_bytes("8"), 40 + 24 + 4));
    HGLOBAL top_down = global_block(cat({info_header({.width = 3, .height = -2, .bits = 24}), pattern(24)}));
    HBITMAP hbm = BitmapFromDib(good, nullptr);
    EXPECT_TRUE(hbm);
    EXPECT_EQ(GetCursor(), arrow);
    for (HGLOBAL h : {HGLOBAL(), cut, top_down}) {
        EXPECT_FALSE(BitmapFromDib(h, nullptr));
        EXPECT_EQ(GetCursor(), arrow);
    }
    DeleteObject(hbm);
    GlobalFree(good);
    GlobalFree(cut);
    GlobalFree(top_down);
}

TEST_F(DibConvert, DrawBitmapCopiesTheWholeBitmap) {
    HGLOBAL source = picture_dib("24");
    HBITMAP hbm = BitmapFromDib(source, nullptr);
    Canvas canvas(8, 8);
    EXPECT_FALSE(DrawBitmap(HDC(), 0, 0, hbm, SRCCOPY));
    EXPECT_FALSE(DrawBitmap(canvas.hdc, 0, 0, HBITMAP(), SRCCOPY));
    EXPECT_EQ(canvas.at(2, 3), RGB(255, 255, 255)) << "nothing drawn";
    EXPECT_TRUE(DrawBitmap(canvas.hdc, 2, 3, hbm, SRCCOPY));
    EXPECT_EQ(canvas.at(2, 3), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(4, 4), RGB(7, 8, 9));
    EXPECT_EQ(canvas.at(5, 4), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(1, 3), RGB(255, 255, 255));
    DeleteObject(hbm);
    GlobalFree(source);
}

TEST_F(DibConvert, DibBltDrawsOrFills) {
    HGLOBAL source = picture_dib("8");
    Canvas canvas(8, 8);
    EXPECT_TRUE(DibBlt(canvas.hdc, 1, 1, 3, 2, source, 0, 0, SRCCOPY));
    EXPECT_EQ(canvas.at(1, 1), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(3, 2), RGB(7, 8, 9));
    EXPECT_EQ(canvas.at(4, 1), RGB(255, 255, 255));
    // A source origin inside the DIB draws that part: (1, 0) from the top-left.
    EXPECT_TRUE(DibBlt(canvas.hdc, 5, 5, 2, 2, source, 1, 0, SRCCOPY));
    EXPECT_EQ(canvas.at(5, 5), RGB(40, 50, 60));
    EXPECT_EQ(canvas.at(6, 6), RGB(7, 8, 9));
    // Without a DIB the rectangle is filled by the raster operation.
    EXPECT_EQ(DibBlt(canvas.hdc, 0, 6, 2, 2, HGLOBAL(), 0, 0, BLACKNESS), TRUE);
    EXPECT_EQ(canvas.at(1, 7), RGB(0, 0, 0));
    HGLOBAL cut = global_block(prefix(picture_bytes("8"), 40 + 24 + 4));
    EXPECT_FALSE(DibBlt(canvas.hdc, 0, 0, 3, 2, cut, 0, 0, SRCCOPY));
    GlobalFree(cut);
    GlobalFree(source);
}

TEST_F(DibConvert, StretchDibBltScales) {
    HGLOBAL source = picture_dib("rle8");
    Canvas canvas(8, 8);
    EXPECT_GT(StretchDibBlt(canvas.hdc, 0, 0, 6, 4, source, 0, 0, 3, 2, SRCCOPY), 0);
    EXPECT_EQ(canvas.at(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(1, 1), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(5, 3), RGB(7, 8, 9));
    EXPECT_EQ(canvas.at(6, 3), RGB(255, 255, 255));
    EXPECT_EQ(StretchDibBlt(canvas.hdc, 0, 6, 8, 2, HGLOBAL(), 0, 0, 0, 0, BLACKNESS), TRUE);
    EXPECT_EQ(canvas.at(7, 7), RGB(0, 0, 0));
    HGLOBAL cut = global_block(prefix(picture_bytes("rle8"), 40 + 24 + 4));
    EXPECT_EQ(StretchDibBlt(canvas.hdc, 0, 0, 6, 4, cut, 0, 0, 3, 2, SRCCOPY), 0);
    GlobalFree(cut);
    GlobalFree(source);
}

}  // namespace
