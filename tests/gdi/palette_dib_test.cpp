// Palette entry flags, UpdateColors and AnimatePalette on the 8-bit screen, and the DIB calls
// in every format: SetDIBits/GetDIBits round trips on a 24-bit bitmap (1, 4, 8 and 24 bits,
// RLE4 and RLE8, with the encoded size in biSizeImage), DIB_PAL_COLORS tables, and the
// direct and the clipped way of SetDIBitsToDevice giving the same pixels, and every way of
// mapping 24-bit rows to the screen's indices giving what the colour map says pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "gdi/colour.h"
#include "gdi/convert.h"
#include "gdi/dc.h"
#include "gdi/palette.h"
#include "gdi/rle.h"
#include "gdi/screen.h"
#include "gdi/screen_fixture.h"
#include "win16/gdi.h"

namespace {

using namespace win16::gdi;

struct Entry {
    COLORREF colour;
    BYTE flags;
};

HPALETTE make_palette(std::initializer_list<Entry> entries) {
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(entries.size());
    size_t i = 0;
    for (const Entry& e : entries)
        lp->palPalEntry[i++] = {GetRValue(e.colour), GetGValue(e.colour), GetBValue(e.colour), e.flags};
    return CreatePalette(lp);
}

bool is_static(uint32_t index) { return index < 10 || index >= 246; }

class PaletteScreen : public ::testing::Test {
protected:
    void SetUp() override {
        screen = win16::test::fresh_screen_dc("32x16x8");
        ASSERT_TRUE(screen);
    }
    void TearDown() override {
        SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
        DeleteDC(screen);
        for (HPALETTE p : palettes) DeleteObject(p);
    }
    HPALETTE realize(std::initializer_list<Entry> entries, UINT* count = nullptr, BOOL background = FALSE) {
        HPALETTE p = make_palette(entries);
        palettes.push_back(p);
        SelectPalette(screen, p, background);
        UINT n = RealizePalette(screen);
        if (count) *count = n;
        return p;
    }
    uint8_t index_of(HPALETTE p, uint16_t i) { return SystemPalette::instance().system_index(*palette(p), i); }
    const std::array<uint32_t, 256>& colours() { return SystemPalette::instance().colours(); }

    HDC screen;
    std::vector<HPALETTE> palettes;
};

TEST_F(PaletteScreen, NoCollapseTakesItsOwnEntryExplicitNamesOne) {
    UINT n;
    HPALETTE p = realize({{RGB(0, 0, 0), PC_NOCOLLAPSE}, {RGB(0, 0, 0), 0}, {RGB(128, 0, 0), PC_NOCOLLAPSE}}, &n);
    // A plain black shares the static black; PC_NOCOLLAPSE black and dark red (a static
    // colour too) get entries of their own.
    EXPECT_EQ(index_of(p, 1), 0u);
    EXPECT_FALSE(is_static(index_of(p, 0)));
    EXPECT_FALSE(is_static(index_of(p, 2)));
    EXPECT_NE(index_of(p, 0), index_of(p, 2));
    EXPECT_EQ(colours()[index_of(p, 0)], RGB(0, 0, 0));
    EXPECT_EQ(colours()[index_of(p, 2)], RGB(128, 0, 0));
    EXPECT_GE(n, 1u);  // the dark red's new entry at least

    // PC_EXPLICIT: the low word is the system index; nothing new is mapped.
    auto before = colours();
    HPALETTE e = realize({{RGB(3, 0, 0), PC_EXPLICIT}, {RGB(250, 0, 0), PC_EXPLICIT}}, &n, TRUE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(colours(), before);
    EXPECT_EQ(index_of(e, 0), 3u);
    EXPECT_EQ(index_of(e, 1), 250u);
    PatBlt(screen, 0, 0, 32, 16, BLACKNESS);
    HBRUSH br = CreateSolidBrush(PALETTEINDEX(1));
    HBRUSH old = SelectObject(screen, br);
    PatBlt(screen, 0, 0, 2, 2, PATCOPY);
    EXPECT_EQ(Screen::instance().surface().get(1, 1), 250u);
    SelectObject(screen, old);
    DeleteObject(br);
}

// A window's pixels drawn with one palette's entries keep their colours after another
// foreground palette took those entries, once UpdateColors remapped them; pixels outside the
// DC's clip stay as they were.
TEST_F(PaletteScreen, UpdateColorsRemapsPixelsToTheChangedSystemPalette) {
    const COLORREF green = RGB(10, 200, 30), magenta = RGB(200, 10, 220);
    HPALETTE a = realize({{green, 0}, {magenta, 0}});
    auto& s = Screen::instance().surface();
    uint8_t g = index_of(a, 0), m = index_of(a, 1);
    for (int32_t x = 0; x < 32; ++x) s.put(x, 0, x < 16 ? g : m), s.put(x, 1, 255);

    // Another palette takes the whole free part in the foreground; its near-green entry is
    // where UpdateColors should send the old green pixels.
    HPALETTE b =
        make_palette({{RGB(250, 5, 5), 0}, {RGB(5, 250, 5), 0}, {RGB(12, 198, 33), 0}, {RGB(190, 20, 210), 0}});
    palettes.push_back(b);
    HDC other = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    SelectPalette(other, b, FALSE);
    ASSERT_GT(RealizePalette(other), 0u);
    ASSERT_NE(colours()[g], green) << "the new palette did not take the old entries";

    IntersectClipRect(screen, 0, 0, 24, 16);
    UpdateColors(screen);
    for (int32_t x = 0; x < 24; ++x) {
        EXPECT_EQ(colours()[s.get(x, 0)], x < 16 ? RGB(12, 198, 33) : RGB(190, 20, 210)) << x;
        EXPECT_EQ(s.get(x, 1), 255u);  // a static colour stays
    }
    for (int32_t x = 24; x < 32; ++x) EXPECT_EQ(s.get(x, 0), m) << "outside the clip";
    SelectPalette(other, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    DeleteDC(other);
}

TEST_F(PaletteScreen, AnimateChangesOnlyReservedSystemEntriesInPlace) {
    HPALETTE p = realize({{RGB(1, 2, 3), PC_RESERVED}, {RGB(4, 5, 6), 0}});
    uint8_t reserved = index_of(p, 0), plain = index_of(p, 1);
    auto& s = Screen::instance().surface();
    s.put(0, 0, reserved);
    s.put(1, 0, plain);
    auto pixels = s.pixels;
    PALETTEENTRY next[2] = {{90, 91, 92, PC_RESERVED}, {93, 94, 95, PC_RESERVED}};
    AnimatePalette(p, 0, 2, next);
    EXPECT_EQ(colours()[reserved], RGB(90, 91, 92));
    EXPECT_EQ(colours()[plain], RGB(4, 5, 6));  // not reserved: neither animated nor changed
    PALETTEENTRY back[2];
    GetPaletteEntries(p, 0, 2, back);
    EXPECT_EQ(back[1].peRed, 4);
    EXPECT_EQ(s.pixels, pixels);  // the surface keeps its indices; the host shows new colours
    std::array<uint32_t, 256> shown = Screen::instance().system_colours();
    EXPECT_EQ(shown[reserved], 0x5A5B5Cu);

    // A palette that was never realized animates its own entries only.
    auto before = colours();
    HPALETTE idle = make_palette({{RGB(7, 7, 7), PC_RESERVED}});
    palettes.push_back(idle);
    PALETTEENTRY e{50, 50, 50, PC_RESERVED};
    AnimatePalette(idle, 0, 1, &e);
    EXPECT_EQ(colours(), before);
}

// ---------------------------------------------------------------------------------------
// DIBs in every format

struct Dib {
    std::vector<uint8_t> header;  // BITMAPINFOHEADER and colour table
    std::vector<uint8_t> bits;
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
    BITMAPINFOHEADER& h() { return info()->bmiHeader; }
};

size_t stride_of(int32_t w, int bits) { return (size_t(w) * size_t(bits) + 31) / 32 * 4; }

// A w x h DIB of random pixels whose colour table is `table`, padding bytes zero.
Dib random_dib(int32_t w, int32_t h, WORD bits, const std::vector<uint32_t>& table, std::mt19937& rng) {
    Dib d;
    d.header.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    d.h() = {40, w, h, 1, bits, BI_RGB, 0, 0, 0, DWORD(table.size()), 0};
    for (size_t i = 0; i < table.size(); ++i)
        d.info()->bmiColors[i] = {GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i]), 0};
    size_t stride = stride_of(w, bits);
    d.bits.assign(stride * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = d.bits.data() + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = table.empty() ? uint32_t(rng()) & 0xFFFFFF : uint32_t(rng() % table.size());
            switch (bits) {
                case 1: row[x >> 3] |= uint8_t(v << (7 - (x & 7))); break;
                case 4: row[x >> 1] |= uint8_t((x & 1) ? v : v << 4); break;
                case 8: row[x] = uint8_t(v); break;
                default: row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    }
    return d;
}

class DibFormats : public ::testing::Test {
protected:
    void SetUp() override {
        screen = win16::test::fresh_screen_dc("32x16x8");
    }
    void TearDown() override { DeleteDC(screen); }
    HDC screen;
};

// SetDIBits onto a 24-bit bitmap and GetDIBits back in the same format give the same bits
// and colour table, for every bit count and both compressions; the RLE forms report their
// encoded size, and the stream they give decodes to the same image.
TEST_F(DibFormats, SetThenGetDIBitsOnA24BitBitmapRoundTrips) {
    std::mt19937 rng(5);
    // GetDIBits at 4 bits describes pixels with the 16 colours of 4-bit surfaces.
    std::vector<uint32_t> standard(kStandardColours.begin(), kStandardColours.end());
    std::vector<uint32_t> eight;
    for (int i = 0; i < 40; ++i) eight.push_back(RGB(i * 6, 255 - i * 5, (i * 37) & 0xFF));
    // GetDIBits at 8 bits describes pixels through the DC's palette: select one with the
    // DIB's colours.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + eight.size() * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(eight.size());
    for (size_t i = 0; i < eight.size(); ++i)
        lp->palPalEntry[i] = {GetRValue(eight[i]), GetGValue(eight[i]), GetBValue(eight[i]), 0};
    HPALETTE pal = CreatePalette(lp);
    HDC mem = CreateCompatibleDC(screen);
    HPALETTE old_pal = SelectPalette(mem, pal, TRUE);

    struct Case {
        WORD bits;
        DWORD compression;
        const std::vector<uint32_t>* table;
    } cases[] = {
        {1, BI_RGB, nullptr}, {4, BI_RGB, &standard}, {4, BI_RLE4, &standard},
        {8, BI_RGB, &eight},  {8, BI_RLE8, &eight},   {24, BI_RGB, nullptr},
    };
    const std::vector<uint32_t> mono = {RGB(0, 0, 0), RGB(255, 255, 255)}, none;
    for (const Case& c : cases) {
        for (int32_t w : {1, 7, 33}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", width " << w);
            const int32_t h = 5;
            const auto& table = c.bits == 1 ? mono : c.table ? *c.table : none;
            Dib src = random_dib(w, h, c.bits, table, rng);
            HBITMAP bm = CreateBitmap(INT(w), INT(h), 1, 24, nullptr);
            ASSERT_EQ(SetDIBits(mem, bm, 0, UINT(h), src.bits.data(), src.info(), DIB_RGB_COLORS), h);

            Dib back;
            back.header.assign(src.header.size(), 0);
            back.h() = {40, 0, 0, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
            ASSERT_EQ(GetDIBits(mem, bm, 0, UINT(h), nullptr, back.info(), DIB_RGB_COLORS), h);
            EXPECT_EQ(back.h().biWidth, w);
            EXPECT_EQ(back.h().biHeight, h);
            std::vector<uint8_t> plain = src.bits;
            if (c.compression == BI_RGB) {
                EXPECT_EQ(back.h().biSizeImage, plain.size());
            } else {
                ASSERT_GT(back.h().biSizeImage, 0u);
            }
            back.bits.assign(back.h().biSizeImage, 0xEE);
            ASSERT_EQ(GetDIBits(mem, bm, 0, UINT(h), back.bits.data(), back.info(), DIB_RGB_COLORS), h);
            for (size_t i = 0; i < table.size(); ++i) {
                const RGBQUAD& q = back.info()->bmiColors[i];
                EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), table[i]) << "entry " << i;
            }
            if (c.compression == BI_RGB) {
                EXPECT_EQ(back.bits, plain);
            } else {
                std::vector<uint8_t> decoded(plain.size(), 0);
                auto status = c.compression == BI_RLE8 ? win16::rle::decode_rle8(back.bits, decoded.data(), uint32_t(w),
                                                                                 uint32_t(h), stride_of(w, c.bits))
                                                       : win16::rle::decode_rle4(back.bits, decoded.data(), uint32_t(w),
                                                                                 uint32_t(h), stride_of(w, c.bits));
                EXPECT_EQ(status, win16::rle::DecodeStatus::Ok);
                EXPECT_EQ(decoded, plain);
                // And the stream drawn into another bitmap gives the same image again.
                HBITMAP again = CreateBitmap(INT(w), INT(h), 1, 24, nullptr);
                ASSERT_EQ(SetDIBits(mem, again, 0, UINT(h), back.bits.data(), back.info(), DIB_RGB_COLORS), h);
                EXPECT_EQ(bitmap(again)->m_surface.pixels, bitmap(bm)->m_surface.pixels);
                DeleteObject(again);
            }
            DeleteObject(bm);
        }
    }
    SelectPalette(mem, old_pal, TRUE);
    DeleteDC(mem);
    DeleteObject(pal);
}

// DIB_PAL_COLORS: the colour table holds WORD indices into the DC's palette.
TEST_F(DibFormats, PaletteIndexTablesGoThroughTheSelectedPalette) {
    HPALETTE pal = make_palette({{RGB(200, 0, 0), 0}, {RGB(0, 200, 0), 0}, {RGB(0, 0, 200), 0}});
    SelectPalette(screen, pal, FALSE);
    RealizePalette(screen);
    struct {
        BITMAPINFOHEADER h;
        WORD table[16];
    } dib{};
    dib.h = {40, 4, 1, 1, 4, BI_RGB, 0, 0, 0, 3, 0};
    dib.table[0] = 2, dib.table[1] = 0, dib.table[2] = 1;
    uint8_t bits[4] = {0x01, 0x20, 0, 0};  // pixels 0 1 2 0
    auto* info = reinterpret_cast<const BITMAPINFO*>(&dib);
    ASSERT_EQ(SetDIBitsToDevice(screen, 0, 0, 4, 1, 0, 0, 0, 1, bits, info, DIB_PAL_COLORS), 1);
    auto& s = Screen::instance().surface();
    auto& sys = SystemPalette::instance();
    EXPECT_EQ(s.get(0, 0), sys.system_index(*palette(pal), 2));
    EXPECT_EQ(s.get(1, 0), sys.system_index(*palette(pal), 0));
    EXPECT_EQ(s.get(2, 0), sys.system_index(*palette(pal), 1));

    // Onto a 24-bit bitmap the indices give the palette's colours.
    HDC mem = CreateCompatibleDC(screen);
    SelectPalette(mem, pal, TRUE);
    HBITMAP bm = CreateBitmap(4, 1, 1, 24, nullptr);
    ASSERT_EQ(SetDIBits(mem, bm, 0, 1, bits, info, DIB_PAL_COLORS), 1);
    const Surface& px = bitmap(bm)->m_surface;
    EXPECT_EQ(px.get(0, 0), RGB(0, 0, 200));
    EXPECT_EQ(px.get(1, 0), RGB(200, 0, 0));
    EXPECT_EQ(px.get(2, 0), RGB(0, 200, 0));
    // GetDIBits with DIB_PAL_COLORS answers with the identity indices.
    struct {
        BITMAPINFOHEADER h;
        WORD table[256];
    } out{};
    out.h = {40, 0, 0, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t got[4];
    ASSERT_EQ(GetDIBits(mem, bm, 0, 1, got, reinterpret_cast<BITMAPINFO*>(&out), DIB_PAL_COLORS), 1);
    EXPECT_EQ(out.table[2], 2);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 0);
    SelectPalette(mem, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), TRUE);
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    DeleteObject(bm);
    DeleteDC(mem);
    DeleteObject(pal);
}

// 4-bit, RLE4 and 24-bit DIBs to the 8-bit screen: a clip that cuts the destination takes
// the general way, an unclipped copy the direct one; the pixels agree, and RLE4 matches
// its plain form.
TEST_F(DibFormats, DirectAndClippedDrawingAgreeOnTheScreen) {
    std::mt19937 rng(9);
    std::vector<uint32_t> table;
    for (int i = 0; i < 16; ++i) table.push_back(RGB(i * 16, 255 - i * 16, (i * 80) & 0xFF));
    for (WORD bits : {4, 8, 24}) {
        SCOPED_TRACE(bits);
        Dib d = random_dib(13, 6, bits, bits == 24 ? std::vector<uint32_t>{} : table, rng);
        auto& s = Screen::instance().surface();
        PatBlt(screen, 0, 0, 32, 16, BLACKNESS);
        SetDIBitsToDevice(screen, 1, 1, 13, 6, 0, 0, 0, 6, d.bits.data(), d.info(), DIB_RGB_COLORS);
        HRGN clip = CreateRectRgn(16, 0, 24, 16);
        SelectClipRgn(screen, clip);
        SetDIBitsToDevice(screen, 16, 1, 13, 6, 0, 0, 0, 6, d.bits.data(), d.info(), DIB_RGB_COLORS);
        SelectClipRgn(screen, HRGN());
        DeleteObject(clip);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 16; x < 32; ++x) {
                uint32_t expected = x < 24 ? s.get(x - 15, y) : 0;
                ASSERT_EQ(s.get(x, y), expected) << x << "," << y;
            }
        if (bits == 4) {
            std::vector<uint8_t> stream;
            win16::rle::encode_rle4(d.bits.data(), 13, 6, stride_of(13, 4), stream);
            Dib rle = d;
            rle.h().biCompression = BI_RLE4;
            rle.h().biSizeImage = DWORD(stream.size());
            PatBlt(screen, 16, 0, 16, 16, BLACKNESS);
            SetDIBitsToDevice(screen, 16, 1, 13, 6, 0, 0, 0, 6, stream.data(), rle.info(), DIB_RGB_COLORS);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 16; x < 29; ++x) ASSERT_EQ(s.get(x, y), s.get(x - 15, y)) << x << "," << y;
        }
    }
}

// A 24-bit DIB drawn through a palette follows the palette's current system indices: after
// another palette took its entries and it was realized again, the same DIB lands on the new
// indices (the colour tables are cached per palette state, never used stale).
TEST_F(DibFormats, TwentyFourBitDrawingFollowsRealization) {
    const COLORREF c0 = RGB(20, 160, 240), c1 = RGB(240, 100, 20);
    HPALETTE p = make_palette({{c0, 0}, {c1, 0}});
    SelectPalette(screen, p, FALSE);
    RealizePalette(screen);
    uint8_t bits[8] = {GetBValue(c0), GetGValue(c0), GetRValue(c0), GetBValue(c1), GetGValue(c1), GetRValue(c1), 0, 0};
    BITMAPINFO info{};
    info.bmiHeader = {40, 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    auto& s = Screen::instance().surface();
    auto& sys = SystemPalette::instance();
    auto draw_and_check = [&] {
        ASSERT_EQ(SetDIBitsToDevice(screen, 0, 0, 2, 1, 0, 0, 0, 1, bits, &info, DIB_RGB_COLORS), 1);
        EXPECT_EQ(s.get(0, 0), sys.system_index(*palette(p), 0));
        EXPECT_EQ(s.get(1, 0), sys.system_index(*palette(p), 1));
    };
    draw_and_check();
    EXPECT_EQ(sys.colours()[s.get(0, 0)], c0);
    EXPECT_EQ(sys.colours()[s.get(1, 0)], c1);
    uint8_t before = sys.system_index(*palette(p), 0);
    // Another palette fills the whole free part in the foreground: p falls back to the
    // nearest entries when it is realized again.
    std::vector<uint8_t> block(sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 236;
    for (int i = 0; i < 236; ++i) lp->palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    HPALETTE q = CreatePalette(lp);
    HDC other = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    SelectPalette(other, q, FALSE);
    RealizePalette(other);
    SelectPalette(screen, p, TRUE);
    RealizePalette(screen);  // in the background now
    ASSERT_NE(sys.system_index(*palette(p), 0), before) << "the palette kept its entries";
    draw_and_check();
    SelectPalette(other, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    DeleteDC(other);
    DeleteObject(p);
    DeleteObject(q);
}

// Each way of mapping 24-bit rows that this processor runs gives, for every width around its
// step sizes, the map's entry of each pixel's cell, from rows that start at each byte offset
// and end where their memory ends (a read past the last pixel is caught by the sanitizers),
// and writes nothing past the row.
TEST(Rgb24Mapping, EveryWayGivesTheMapsEntryForEveryPixelOfEveryWidth) {
    std::mt19937 rng(5);
    std::vector<uint8_t> cells(32 * 32 * 32);
    for (uint8_t& c : cells) c = uint8_t(rng());
    for (auto way : rgb24_to_index8_ways()) {
        for (int32_t n : {1, 2, 3, 4, 5, 7, 8, 9, 10, 15, 16, 17, 18, 31, 32, 33, 47, 48, 49, 1021}) {
            for (size_t offset = 0; offset < 4; ++offset) {
                SCOPED_TRACE(testing::Message() << n << " pixels at offset " << offset);
                std::vector<uint8_t> row(offset + size_t(n) * 3);
                for (uint8_t& b : row) b = uint8_t(rng());
                std::vector<uint8_t> expected(size_t(n) + 1, 0xEE);
                for (int32_t x = 0; x < n; ++x) {
                    const uint8_t* p = row.data() + offset + size_t(x) * 3;
                    expected[size_t(x)] = cells[PixelMapper::cell_of(p[2], p[1], p[0])];
                }
                std::vector<uint8_t> out(size_t(n) + 1, 0xEE);
                way(row.data() + offset, out.data(), n, cells.data());
                ASSERT_EQ(out, expected);
            }
        }
    }
}

}  // namespace
