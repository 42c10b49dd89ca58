// The copies of graphic objects and the rendering of the clipboard formats from the image
// and selection of the moment: which source each format takes, what the data holds, and
// what RealizeDibFormat leaves in the viewer's state.  Each scenario runs in a child
// process and returns 0 or the number of the check that failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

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
        if (!copy || copy == hpal || GetPaletteEntries(copy, 0, 3, pe) != 3) return 1;
        if (std::memcmp(pe, lp->palPalEntry, sizeof pe) != 0) return 2;
        if (CopyPalette(HPALETTE())) return 3;

        // A block: every byte up to its allocated size, larger than 64 KB too.
        HGLOBAL h = GlobalAlloc(GHND, 70000);
        BYTE* p = static_cast<BYTE*>(GlobalLock(h));
        for (DWORD i = 0; i < GlobalSize(h); ++i) p[i] = BYTE(i * 13);
        GlobalUnlock(h);
        HGLOBAL hc = CopyHandle(h);
        if (!hc || GlobalSize(hc) != GlobalSize(h) || fixture::block_bytes(hc) != fixture::block_bytes(h)) return 4;

        // A 1-bit bitmap stays 1-bit; a crop keeps the depth, and what lies outside the
        // source is 0.
        const BYTE bits[8 * 2] = {0xF0, 0, 0x0F, 0, 0xAA, 0, 0x55, 0, 0xFF, 0, 0x81, 0, 0x42, 0, 0x24, 0};
        HBITMAP mono = CreateBitmap(8, 8, 1, 1, bits);
        HBITMAP mono_copy = CopyBitmap(mono);
        BYTE got[16] = {};
        if (bitmap_of(mono_copy).bmBitsPixel != 1 || GetBitmapBits(mono_copy, sizeof got, got) != 16) return 5;
        if (std::memcmp(got, bits, sizeof got) != 0) return 6;
        const RECT part = {4, 6, 12, 9};  // reaches 4 columns and 1 row past the source
        HBITMAP crop = CropBitmap(mono, &part);
        const BITMAP bm = bitmap_of(crop);
        if (bm.bmWidth != 8 || bm.bmHeight != 3 || bm.bmBitsPixel != 1 || bm.bmPlanes != 1) return 7;
        BYTE cropped[6] = {};
        GetBitmapBits(crop, sizeof cropped, cropped);
        // Rows 6 and 7, columns 4..7, then nothing: 0x42 -> 0010 then 0; 0x24 -> 0100 then 0.
        if (cropped[0] != 0x20 || cropped[2] != 0x40 || cropped[4] != 0x00) {
            std::fprintf(stderr, "crop %02x %02x %02x\n", cropped[0], cropped[2], cropped[4]);
            return 8;
        }
        if (CopyBitmap(HBITMAP()) || CropBitmap(HBITMAP(), &part)) return 9;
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
        if (RealizeDibFormat(BI_RGB, 8)) return 20;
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
        if (!hdibCurrent || !hbmCurrent) return 1;

        HANDLE h = RenderFormat(CF_DIB);
        if (!h || h == HANDLE(hdibCurrent)) return 2;
        if (fixture::block_bytes(handle_cast<HGLOBAL>(h)) != fixture::block_bytes(hdibCurrent)) return 3;
        HANDLE hpal = RenderFormat(CF_PALETTE);
        if (!hpal || hpal == HANDLE(hpalCurrent)) return 4;
        if (RenderFormat(CF_TEXT) || RenderFormat(3)) return 5;
        const BITMAP whole = bitmap_of(RenderFormat(CF_BITMAP));
        if (whole.bmWidth != 3 || whole.bmHeight != 2) return 6;

        rcClip = {1, 0, 3, 1};
        const BITMAPINFOHEADER sel = header_of(RenderFormat(CF_DIB));
        if (sel.biWidth != 2 || sel.biHeight != 1 || sel.biCompression != BI_RGB || sel.biBitCount != 8) return 7;
        const BITMAP part = bitmap_of(RenderFormat(CF_BITMAP));
        if (part.bmWidth != 2 || part.bmHeight != 1) return 8;

        // The own format gives the DIB in memory itself, whatever the selection.
        const HGLOBAL before = hdibCurrent;
        if (RealizeDibFormat(BI_RLE8, 8) != before) return 9;
        // Another format converts the whole device bitmap, selection or not.
        HGLOBAL h24 = RealizeDibFormat(BI_RGB, 24);
        const BITMAPINFOHEADER bi = header_of(h24);
        if (!h24 || h24 != hdibCurrent || bi.biWidth != 3 || bi.biHeight != 2 || bi.biBitCount != 24) return 10;
        if (header_of(hbiCurrent).biCompression != BI_RLE8) return 11;  // the header stays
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
        if (hdibCurrent || hbmCurrent || !bLegitDraw) return 1;

        HANDLE h = RenderFormat(CF_DIB);
        const BITMAPINFOHEADER bi = header_of(h);
        if (!h || hdibCurrent || bi.biWidth != 3 || bi.biBitCount != 8) return 2;
        HANDLE hbm = RenderFormat(CF_BITMAP);
        if (!hbm || !hdibCurrent || hbmCurrent) return 3;

        GlobalFree(hdibCurrent);
        hdibCurrent = HGLOBAL();
        rcClip = {0, 0, 2, 2};
        HGLOBAL h4 = RealizeDibFormat(BI_RGB, 4);
        if (!h4 || !hbmCurrent || bitmap_of(hbmCurrent).bmWidth != 2) return 4;
        const BITMAPINFOHEADER b4 = header_of(h4);
        if (b4.biWidth != 2 || b4.biHeight != 2 || b4.biBitCount != 4) return 5;

        // The file gone: nothing can be rendered from it.
        DeleteObject(hbmCurrent);
        hbmCurrent = HBITMAP();
        GlobalFree(hdibCurrent);
        hdibCurrent = HGLOBAL();
        lstrcpy(achFileName, path("GONE.BMP").c_str());
        if (RenderFormat(CF_BITMAP) || RenderFormat(CF_DIB) || hdibCurrent) return 6;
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
        if (!h8 || h8 == pasted || hbiCurrent != pasted || !hbmCurrent) return 1;
        const BITMAPINFOHEADER bi = header_of(hbiCurrent);
        if (bi.biBitCount != 4 || bi.biWidth != 3) return 2;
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
    for (int i = 0; i < 236; ++i) table.insert(table.end(), {60, uint8_t(16 * (i / 16) + 5), uint8_t(16 * (i % 16) + 3), 0});
    table.insert(table.end(), {255, 213, 255, 0, 255, 255, 255, 0});
    fixture::Bytes bits;
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) bits.push_back(uint8_t((x + row) % 7 == 0 ? (3 * x + row) % 236 : 237));
    return fixture::cat({fixture::file_header(0), fixture::info_header({.width = w, .height = h, .bits = 8, .clr_used = 238}),
                         table, bits});
}

TEST_F(QuilmetRender, ASelectionKeepsTheColoursOfTheImage) {
    const fixture::Bytes file = shared_white_file();
    write("WHITE.BMP", file);
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("WHITE.BMP")});
        if (!hbmCurrent) return 1;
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
        if (bi.biWidth != 50 || bi.biHeight != 30 || bi.biBitCount != 8) return 2;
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
