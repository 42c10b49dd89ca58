// The DIB calls on the 8-bit screen: orientation, colour tables through a realized palette,
// both header forms, bands, and GetDIBits round trips uncompressed and RLE8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdi/dc.h"
#include "gdi/rle.h"
#include "gdi/screen.h"
#include "gdi/screen_fixture.h"
#include "kernel/kernel_fixture.h"
#include "kernel/memory.h"
#include "win16/gdi.h"
#include "win16/kernel.h"

namespace {

using namespace win16::gdi;

struct Dib8 {
    BITMAPINFOHEADER h{};
    RGBQUAD table[256]{};
};

class Dib : public ::testing::Test {
protected:
    void SetUp() override {
        screen = win16::test::fresh_screen_dc("32x16x8");
        // A 4x2 8-bit DIB whose four colours are in a realized palette.
        dib.h = {40, 4, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
        uint32_t colours[4] = {RGB(10, 0, 0), RGB(0, 20, 0), RGB(0, 0, 30), RGB(40, 40, 40)};
        std::vector<uint8_t> lp(8 + 4 * 4);
        auto* p = reinterpret_cast<LOGPALETTE*>(lp.data());
        p->palVersion = 0x300;
        p->palNumEntries = 4;
        for (int i = 0; i < 4; ++i) {
            dib.table[i] = {GetBValue(colours[i]), GetGValue(colours[i]), GetRValue(colours[i]), 0};
            p->palPalEntry[i] = {GetRValue(colours[i]), GetGValue(colours[i]), GetBValue(colours[i]), 0};
        }
        pal = CreatePalette(p);
        SelectPalette(screen, pal, FALSE);
        RealizePalette(screen);
    }
    void TearDown() override {
        SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
        DeleteDC(screen);
        DeleteObject(pal);
    }
    uint8_t sys(int i) { return SystemPalette::instance().system_index(*palette(pal), uint16_t(i)); }

    HDC screen;
    HPALETTE pal;
    Dib8 dib;
    // Bottom row first: bottom = 0 1 2 3, top = 3 2 1 0.
    uint8_t bits[8] = {0, 1, 2, 3, 3, 2, 1, 0};
};

TEST_F(Dib, SetDIBitsToDeviceDrawsBottomUpThroughThePalette) {
    auto& s = Screen::instance().surface();
    EXPECT_EQ(
        SetDIBitsToDevice(screen, 1, 1, 4, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS),
        2);
    EXPECT_EQ(s.get(1, 1), sys(3));  // top row
    EXPECT_EQ(s.get(1, 2), sys(0));  // bottom row
    EXPECT_EQ(s.get(4, 2), sys(3));
    // A band: only scan line 1 (the top row) handed over lands on its own row.
    PatBlt(screen, 0, 0, 32, 16, BLACKNESS);
    EXPECT_EQ(SetDIBitsToDevice(screen, 1, 1, 4, 2, 0, 0, 1, 1, bits + 4, reinterpret_cast<BITMAPINFO*>(&dib),
                                DIB_RGB_COLORS),
              1);
    EXPECT_EQ(s.get(2, 1), sys(2));
    EXPECT_EQ(s.get(2, 2), 0u);
}

TEST_F(Dib, CoreHeaderAndStretch) {
    struct {
        BITMAPCOREHEADER h;
        RGBTRIPLE t[2];
    } core{{12, 2, 1, 1, 1}, {{0, 0, 0}, {255, 255, 255}}};
    uint8_t one[4] = {0x40, 0, 0, 0};  // 0 1
    // Through the default palette: the static colours.
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    auto& s = Screen::instance().surface();
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 2, 0, 0, 2, 1, one, reinterpret_cast<BITMAPINFO*>(&core), DIB_RGB_COLORS,
                            SRCCOPY),
              1);
    EXPECT_EQ(s.get(0, 0), 0u);
    EXPECT_EQ(s.get(3, 1), 255u);
}

TEST_F(Dib, GetDIBitsRoundTripsUncompressedAndRle8) {
    HBITMAP bm = CreateDIBitmap(screen, &dib.h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS);
    ASSERT_TRUE(bm);
    Dib8 out{};
    out.h = {40, 0, 0, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetDIBits(screen, bm, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
    EXPECT_EQ(out.h.biSizeImage, 8u);
    uint8_t got[8] = {};
    EXPECT_EQ(GetDIBits(screen, bm, 0, 2, got, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
    EXPECT_EQ(std::memcmp(got, bits, 8), 0);
    EXPECT_EQ(out.table[2].rgbBlue, 30);

    out.h.biCompression = BI_RLE8;
    out.h.biSizeImage = 0;
    GetDIBits(screen, bm, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS);
    ASSERT_GT(out.h.biSizeImage, 0u);
    std::vector<uint8_t> rle(out.h.biSizeImage);
    EXPECT_EQ(GetDIBits(screen, bm, 0, 2, rle.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
    // Drawn back, the RLE DIB gives the same pixels as the plain one.
    SetDIBitsToDevice(screen, 10, 0, 4, 2, 0, 0, 0, 2, rle.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS);
    SetDIBitsToDevice(screen, 20, 0, 4, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&dib), DIB_RGB_COLORS);
    auto& s = Screen::instance().surface();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.get(10 + x, y), s.get(20 + x, y));
    // A buffer smaller than the encoding is refused, not overrun.
    out.h.biSizeImage = 1;
    EXPECT_EQ(GetDIBits(screen, bm, 0, 2, rle.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 0);
    DeleteObject(bm);
}

// The encoding a size query makes is kept for the fetch that follows, but a fetch gets the
// encoding of the pixels it reads, whatever was asked about before.
TEST_F(Dib, Rle8FetchEncodesThePixelsItReadsAfterAnySizeQuery) {
    const uint8_t other[8] = {3, 3, 3, 3, 0, 1, 0, 1};
    const uint8_t flat[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    auto info = reinterpret_cast<BITMAPINFO*>(&dib);
    HBITMAP a = CreateDIBitmap(screen, &dib.h, CBM_INIT, bits, info, DIB_RGB_COLORS);
    HBITMAP b = CreateDIBitmap(screen, &dib.h, CBM_INIT, other, info, DIB_RGB_COLORS);
    ASSERT_TRUE(a && b);
    // Asks for the size of `query`'s encoding (if any), overwrites `from` with `flat` if told
    // to, then fetches `from`'s encoding.
    auto fetch = [&](HBITMAP query, bool overwrite, HBITMAP from) {
        Dib8 out{};
        out.h = {40, 0, 0, 1, 8, BI_RLE8, 0, 0, 0, 0, 0};
        if (query) GetDIBits(screen, query, 0, 2, nullptr, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS);
        if (overwrite) SetDIBits(screen, from, 0, 2, flat, info, DIB_RGB_COLORS);
        std::vector<uint8_t> stream(64);
        out.h.biSizeImage = DWORD(stream.size());
        EXPECT_EQ(GetDIBits(screen, from, 0, 2, stream.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
        stream.resize(out.h.biSizeImage);
        return stream;
    };
    auto encoded = [](const uint8_t* rows) {
        std::vector<uint8_t> stream;
        win16::rle::encode_rle8(rows, 4, 2, 4, stream);
        return stream;
    };
    EXPECT_EQ(fetch(nullptr, false, a), encoded(bits)) << "no query";
    EXPECT_EQ(fetch(a, false, a), encoded(bits)) << "query, then fetch of the same bitmap";
    EXPECT_EQ(fetch(a, false, b), encoded(other)) << "query of another bitmap of the same size";
    EXPECT_EQ(fetch(a, true, a), encoded(flat)) << "bitmap changed between query and fetch";
    DeleteObject(a);
    DeleteObject(b);
}

TEST_F(Dib, BadHeadersAreRefused) {
    Dib8 bad = dib;
    bad.h.biBitCount = 16;
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&bad), 0), 0);
    bad = dib;
    bad.h.biCompression = BI_RLE4;  // with 8 bits
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&bad), 0), 0);
    bad = dib;
    bad.h.biCompression = BI_RLE8;  // no length
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 4, 2, 0, 0, 4, 2, bits, reinterpret_cast<BITMAPINFO*>(&bad), 0, SRCCOPY), 0);
    bad = dib;
    bad.h.biWidth = -4;
    EXPECT_FALSE(CreateDIBitmap(screen, &bad.h, CBM_INIT, bits, reinterpret_cast<BITMAPINFO*>(&bad), 0));
}

// Device bitmaps and the DIB calls' working copies take from the global heap's budget, as
// global blocks do: a picture beyond it is refused at once, nothing is drawn, and what was
// taken comes back when the object goes.
TEST_F(Dib, DeviceBitmapsAndWorkingCopiesCountAgainstTheHeapBudget) {
    win16::test::Environment env;
    // The default budget holds no 8-bit bitmap of the largest sides (1 GB).
    EXPECT_FALSE(CreateBitmap(32767, 32767, 1, 8, nullptr));
    const uint64_t live = win16::global_live_bytes();
    env.set("WIN16_HEAP_LIMIT", std::to_string(live + 15000));
    HBITMAP held = CreateBitmap(100, 100, 1, 8, nullptr);
    ASSERT_TRUE(held);
    EXPECT_EQ(win16::global_live_bytes(), live + 10000);
    EXPECT_FALSE(CreateBitmap(100, 101, 1, 8, nullptr));
    EXPECT_EQ(GlobalAlloc(GHND, 5001), HGLOBAL()) << "one budget for blocks and bitmaps";

    // A 200 x 50 8-bit DIB: StretchDIBits works on a copy of 10000 bytes in the screen's
    // format, and its RLE8 form decodes into as many.
    Dib8 plain = dib, rle = dib;
    plain.h.biWidth = rle.h.biWidth = 200;
    plain.h.biHeight = rle.h.biHeight = 50;
    rle.h.biCompression = BI_RLE8;
    rle.h.biSizeImage = 2;
    const std::vector<uint8_t> pixels(200 * 50, 1), stream = {0, 1};
    auto& s = Screen::instance().surface();
    const uint32_t before = s.get(0, 0);
    auto* plain_info = reinterpret_cast<BITMAPINFO*>(&plain);
    auto* rle_info = reinterpret_cast<BITMAPINFO*>(&rle);
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 8, 8, 0, 0, 200, 50, pixels.data(), plain_info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 200, 50, 0, 0, 0, 50, stream.data(), rle_info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(s.get(0, 0), before) << "nothing drawn";

    // A part of it: only the rows and the columns the source rectangle reads are converted
    // (10 rows, 2000 bytes; 20 columns, 1000 bytes).
    for (RECT part : {RECT{0, 20, 200, 30}, RECT{150, 0, 170, 50}}) {
        EXPECT_EQ(StretchDIBits(screen, 0, 0, 8, 8, part.left, part.top, INT(part.right - part.left),
                                INT(part.bottom - part.top), pixels.data(), plain_info, DIB_RGB_COLORS, SRCCOPY),
                  50);
        EXPECT_EQ(s.get(0, 0), sys(1));
        SetPixel(screen, 0, 0, RGB(0, 0, 0));
    }
    EXPECT_EQ(win16::global_live_bytes(), live + 10000);

    DeleteObject(held);
    EXPECT_EQ(win16::global_live_bytes(), live);
    EXPECT_EQ(StretchDIBits(screen, 0, 0, 8, 8, 0, 0, 200, 50, pixels.data(), plain_info, DIB_RGB_COLORS, SRCCOPY), 50);
    EXPECT_EQ(s.get(0, 0), sys(1));
    EXPECT_EQ(SetDIBitsToDevice(screen, 0, 0, 200, 50, 0, 0, 0, 50, stream.data(), rle_info, DIB_RGB_COLORS), 50);
    EXPECT_EQ(s.get(0, 0), sys(0));
    EXPECT_EQ(win16::global_live_bytes(), live) << "the working copies are given back";
}

// The default budget holds what a real 6000 x 4000 24-bit photo takes: the packed DIB
// (72 MB), its device bitmap for the 8-bit screen (24 MB) and printing it with StretchDIBits.
TEST_F(Dib, TheDefaultBudgetHoldsA6000By4000PhotoItsBitmapAndItsPrint) {
    win16::test::Environment env;
    env.set("WIN16_HEAP_LIMIT", std::nullopt);
    constexpr int32_t kW = 6000, kH = 4000;
    constexpr DWORD kBits = DWORD(kW) * 3 * kH;
    HGLOBAL dib = GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + kBits);
    ASSERT_TRUE(dib);
    auto* block = static_cast<uint8_t*>(GlobalLock(dib));
    BITMAPINFOHEADER h = {40, kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::memcpy(block, &h, sizeof h);
    uint8_t* bits = block + sizeof h;
    for (int32_t row = 0; row < kH; ++row) bits[(size_t(row) * kW + 5) * 3 + 2] = uint8_t(row);  // red in column 5
    const auto* info = reinterpret_cast<const BITMAPINFO*>(block);
    HBITMAP ddb = CreateDIBitmap(screen, &h, CBM_INIT, bits, info, DIB_RGB_COLORS);
    EXPECT_TRUE(ddb);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP page = CreateBitmap(600, 400, 1, 24, nullptr);
    HBITMAP old = SelectObject(mem, page);
    SetStretchBltMode(mem, COLORONCOLOR);
    EXPECT_EQ(StretchDIBits(mem, 0, 0, 600, 400, 0, 0, kW, kH, bits, info, DIB_RGB_COLORS, SRCCOPY), kH);
    // By the centre rule destination pixel (0, 399) samples column 5 of DIB row 4 (counted
    // from the bottom).
    EXPECT_EQ(GetPixel(mem, 0, 399), RGB(4, 0, 0));
    SelectObject(mem, old);
    DeleteObject(page);
    DeleteDC(mem);
    DeleteObject(ddb);
    GlobalUnlock(dib);
    GlobalFree(dib);
}

}  // namespace
