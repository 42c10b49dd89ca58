// The copies of graphic objects and the rendering of the clipboard formats from the image
// and selection of the moment: which source each format takes, what the data holds, and
// what RealizeDibFormat leaves in the viewer's state.  Each scenario runs in a child
// process and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/check.h"
#include "viewer/commands_fixture.h"
#include "viewer/dib.h"
#include "viewer/drawdib.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

class QuilmetRender : public ViewerFolder {};

BITMAPINFOHEADER header_of(HANDLE h) {
    BITMAPINFOHEADER bi{};
    DibInfo(h, &bi);
    return bi;
}

BITMAP bitmap_of(HANDLE h) {
    BITMAP bm{};
    GetObject(handle_cast<HBITMAP>(h), sizeof bm, &bm);
    return bm;
}

TEST(QuilmetCopies, PalettesHandlesAndBitmaps) {
    const int result = run_in_child([] {
        Driver d;
        d.start([] { return 0; });
        // Palettes: entries and flags survive; none, or an empty one, gives none.
        BYTE storage[4 + 3 * 4];
        auto* lp = reinterpret_cast<LOGPALETTE*>(storage);
        lp->palVersion = 0x300;
        lp->palNumEntries = 3;
        lp->palPalEntry[0] = {1, 2, 3, PC_RESERVED};
        lp->palPalEntry[1] = {4, 5, 6, 0};
        lp->palPalEntry[2] = {7, 8, 9, PC_NOCOLLAPSE};
        HPALETTE hpal = CreatePalette(lp);
        HPALETTE copy = CopyPalette(hpal);
        PALETTEENTRY pe[3] = {};
        CHECK(copy);
        CHECK(copy != hpal);
        CHECK(GetPaletteEntries(copy, 0, 3, pe) == 3);
        CHECK(std::memcmp(pe, lp->palPalEntry, sizeof pe) == 0);
        CHECK(!CopyPalette(HPALETTE()));

        // A block: every byte up to its allocated size, larger than 64 KB too.
        HGLOBAL h = GlobalAlloc(GHND, 70000);
        BYTE* p = static_cast<BYTE*>(GlobalLock(h));
        for (DWORD i = 0; i < GlobalSize(h); ++i) p[i] = BYTE(i * 13);
        GlobalUnlock(h);
        HGLOBAL hc = CopyHandle(h);
        CHECK(hc);
        CHECK(GlobalSize(hc) == GlobalSize(h));
        CHECK(fixture::block_bytes(hc) == fixture::block_bytes(h));

        // A 1-bit bitmap stays 1-bit; a crop keeps the depth, and what lies outside the
        // source is 0.
        const BYTE bits[8 * 2] = {0xF0, 0, 0x0F, 0, 0xAA, 0, 0x55, 0, 0xFF, 0, 0x81, 0, 0x42, 0, 0x24, 0};
        HBITMAP mono = CreateBitmap(8, 8, 1, 1, bits);
        HBITMAP mono_copy = CopyBitmap(mono);
        BYTE got[16] = {};
        CHECK(bitmap_of(mono_copy).bmBitsPixel == 1);
        CHECK(GetBitmapBits(mono_copy, sizeof got, got) == 16);
        CHECK(std::memcmp(got, bits, sizeof got) == 0);
        const RECT part = {4, 6, 12, 9};  // reaches 4 columns and 1 row past the source
        HBITMAP crop = CropBitmap(mono, &part);
        const BITMAP bm = bitmap_of(crop);
        CHECK(bm.bmWidth == 8);
        CHECK(bm.bmHeight == 3);
        CHECK(bm.bmBitsPixel == 1);
        CHECK(bm.bmPlanes == 1);
        BYTE cropped[6] = {};
        GetBitmapBits(crop, sizeof cropped, cropped);
        // Rows 6 and 7, columns 4..7, then nothing: 0x42 -> 0010 then 0; 0x24 -> 0100 then 0.
        if (cropped[0] != 0x20 || cropped[2] != 0x40 || cropped[4] != 0x00) {
            std::fprintf(stderr, "crop %02x %02x %02x\n", cropped[0], cropped[2], cropped[4]);
            return 8;
        }
        CHECK(!CopyBitmap(HBITMAP()));
        CHECK(!CropBitmap(HBITMAP(), &part));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(QuilmetRender, NothingWithoutAnImage) {
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain);
        for (INT cf : {CF_DIB, CF_BITMAP, CF_PALETTE, CF_TEXT})
            if (RenderFormat(cf)) return int(cf);
        CHECK(!RealizeDibFormat(BI_RGB, 8));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// An RLE8 image in memory: CF_DIB without a selection is the compressed block byte for
// byte; with one it is the selection, uncompressed, at the screen's depth; CF_BITMAP is
// the selection.  Each request takes the selection of its moment.
TEST_F(QuilmetRender, TheDibInMemoryAndTheSelection) {
    write("PIC.BMP", fixture::picture_file("rle8"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        CHECK(hdibCurrent);
        CHECK(hbmCurrent);

        HANDLE h = RenderFormat(CF_DIB);
        CHECK(h);
        CHECK(h != HANDLE(hdibCurrent));
        CHECK(fixture::block_bytes(handle_cast<HGLOBAL>(h)) == fixture::block_bytes(hdibCurrent));
        HANDLE hpal = RenderFormat(CF_PALETTE);
        CHECK(hpal);
        CHECK(hpal != HANDLE(hpalCurrent));
        CHECK(!RenderFormat(CF_TEXT));
        CHECK(!RenderFormat(3));
        const BITMAP whole = bitmap_of(RenderFormat(CF_BITMAP));
        CHECK(whole.bmWidth == 3);
        CHECK(whole.bmHeight == 2);

        rcClip = {1, 0, 3, 1};
        const BITMAPINFOHEADER sel = header_of(RenderFormat(CF_DIB));
        CHECK(sel.biWidth == 2);
        CHECK(sel.biHeight == 1);
        CHECK(sel.biCompression == BI_RGB);
        CHECK(sel.biBitCount == 8);
        const BITMAP part = bitmap_of(RenderFormat(CF_BITMAP));
        CHECK(part.bmWidth == 2);
        CHECK(part.bmHeight == 1);

        // The own format gives the DIB in memory itself, whatever the selection.
        const HGLOBAL before = hdibCurrent;
        CHECK(RealizeDibFormat(BI_RLE8, 8) == before);
        // Another format converts the whole device bitmap, selection or not.
        HGLOBAL h24 = RealizeDibFormat(BI_RGB, 24);
        const BITMAPINFOHEADER bi = header_of(h24);
        CHECK(h24);
        CHECK(h24 == hdibCurrent);
        CHECK(bi.biWidth == 3);
        CHECK(bi.biHeight == 2);
        CHECK(bi.biBitCount == 24);
        CHECK(header_of(hbiCurrent).biCompression == BI_RLE8);  // the header stays
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// An image drawn from its file: CF_DIB is read fresh and handed over; CF_BITMAP reads the
// DIB into memory, where it stays.  Without a device bitmap, another format with a
// selection converts only the selection, which stays the device bitmap.
TEST_F(QuilmetRender, AnImageStreamedFromItsFile) {
    write("PIC.BMP", fixture::picture_file("8"));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true);
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        CHECK(!hdibCurrent);
        CHECK(!hbmCurrent);
        CHECK(bLegitDraw);

        HANDLE h = RenderFormat(CF_DIB);
        const BITMAPINFOHEADER bi = header_of(h);
        CHECK(h);
        CHECK(!hdibCurrent);
        CHECK(bi.biWidth == 3);
        CHECK(bi.biBitCount == 8);
        HANDLE hbm = RenderFormat(CF_BITMAP);
        CHECK(hbm);
        CHECK(hdibCurrent);
        CHECK(!hbmCurrent);

        GlobalFree(hdibCurrent);
        hdibCurrent = HGLOBAL();
        rcClip = {0, 0, 2, 2};
        HGLOBAL h4 = RealizeDibFormat(BI_RGB, 4);
        CHECK(h4);
        CHECK(hbmCurrent);
        CHECK(bitmap_of(hbmCurrent).bmWidth == 2);
        const BITMAPINFOHEADER b4 = header_of(h4);
        CHECK(b4.biWidth == 2);
        CHECK(b4.biHeight == 2);
        CHECK(b4.biBitCount == 4);

        // The file gone: nothing can be rendered from it.
        DeleteObject(hbmCurrent);
        hbmCurrent = HBITMAP();
        GlobalFree(hdibCurrent);
        hdibCurrent = HGLOBAL();
        lstrcpy(achFileName, path("GONE.BMP").c_str());
        CHECK(!RenderFormat(CF_BITMAP));
        CHECK(!RenderFormat(CF_DIB));
        CHECK(!hdibCurrent);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A pasted image (one block for the DIB and the header) converted to another format: the
// block stays as the header, still describing the image.
TEST_F(QuilmetRender, APastedImageKeepsItsHeaderBlock) {
    write("PIC.BMP", fixture::picture_file("4"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HGLOBAL pasted = OpenDIB(path("PIC.BMP").c_str());
        FreeDib();
        hdibCurrent = hbiCurrent = pasted;
        hpalCurrent = CreateDibPalette(pasted);
        bLegitDraw = TRUE;
        HGLOBAL h8 = RealizeDibFormat(BI_RGB, 8);
        CHECK(h8);
        CHECK(h8 != pasted);
        CHECK(hbiCurrent == pasted);
        CHECK(hbmCurrent);
        const BITMAPINFOHEADER bi = header_of(hbiCurrent);
        CHECK(bi.biBitCount == 4);
        CHECK(bi.biWidth == 3);
        FreeDib();  // frees both blocks, each once
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A selection copied through the 8-bit device bitmap keeps the colours of the image where
// entries of its palette share a screen index: of 238 colours the screen has slots for 236,
// so the near-white (255, 213, 255) takes the white of the screen, which the white entry
// after it uses as well.
fixture::Bytes shared_white_file() {
    constexpr int w = 60, h = 40;
    fixture::Bytes table;
    for (int i = 0; i < 236; ++i)
        table.insert(table.end(), {60, uint8_t(16 * (i / 16) + 5), uint8_t(16 * (i % 16) + 3), 0});
    table.insert(table.end(), {255, 213, 255, 0, 255, 255, 255, 0});
    fixture::Bytes bits;
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) bits.push_back(uint8_t((x + row) % 7 == 0 ? (3 * x + row) % 236 : 237));
    return fixture::cat({fixture::file_header(0),
                         fixture::info_header({.width = w, .height = h, .bits = 8, .clr_used = 238}), table, bits});
}

TEST_F(QuilmetRender, ASelectionKeepsTheColoursOfTheImage) {
    const fixture::Bytes file = shared_white_file();
    write("WHITE.BMP", file);
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("WHITE.BMP")});
        CHECK(hbmCurrent);
        // The colour of (x, y), from the top, of a packed 8-bit DIB with `n` colours.
        auto colour_at = [](const BYTE* dib, int n, int x, int y) {
            const int32_t w = int32_t(fixture::get32(dib + 4)), h = int32_t(fixture::get32(dib + 8));
            const size_t stride = (size_t(w) + 3) / 4 * 4;
            const BYTE i = dib[40 + 4 * n + stride * size_t(h - 1 - y) + x];
            return RGB(dib[40 + 4 * i + 2], dib[40 + 4 * i + 1], dib[40 + 4 * i]);
        };
        rcClip = {5, 6, 55, 36};
        HGLOBAL h = handle_cast<HGLOBAL>(RenderFormat(CF_DIB));
        const BITMAPINFOHEADER bi = header_of(h);
        CHECK(bi.biWidth == 50);
        CHECK(bi.biHeight == 30);
        CHECK(bi.biBitCount == 8);
        const BYTE* dib = static_cast<const BYTE*>(GlobalLock(h));
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x)
                wrong += colour_at(dib, 256, x, y) != colour_at(file.data() + 14, 238, 5 + x, 6 + y);
        GlobalUnlock(h);
        if (wrong) {
            std::fprintf(stderr, "%d of 1500 pixels changed colour\n", wrong);
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
