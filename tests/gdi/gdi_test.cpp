// Device contexts, palettes, regions and raster operations on the headless screen and on
// memory bitmaps: pixel-exact results on small surfaces.
#include "gdi/screen_fixture.h"
#include "win16/gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gdi/dc.h"
#include "gdi/palette.h"
#include "gdi/screen.h"

namespace {

using namespace win16::gdi;

// Fixture giving each test a 64x48 screen with 8-bit pixels. Tests draw through the `screen` DC
// and then read Screen::instance() and SystemPalette::instance() directly, so expected pixel
// values are palette indices, not colours. A failed ASSERT in SetUp keeps the test body from
// running with a null DC.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override {
        screen = win16::test::fresh_screen_dc("64x48x8");
        ASSERT_TRUE(screen);
    }
    void TearDown() override { DeleteDC(screen); }

    static HPALETTE make(std::initializer_list<uint32_t> colours, BYTE flags = 0) {
        // The entries follow the header in one block, so the size is the header plus one
        // PALETTEENTRY per colour. The same flags go to every entry: PC_RESERVED makes the whole
        // palette reserved.
        std::vector<uint8_t> block(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = WORD(colours.size());
        size_t i = 0;
        for (uint32_t c : colours) lp->palPalEntry[i++] = {GetRValue(c), GetGValue(c), GetBValue(c), flags};
        return CreatePalette(lp);
    }

    HDC screen;
};

TEST_F(Gdi, StaticColoursAreComplementsAndDeviceCapsDescribeThePaletteScreen) {
    PALETTEENTRY e[256];
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, e), 256u);
    // Static colours sit at both ends of the table and pair up as i and 255 - i: 0 with 255, 9
    // with 246. Each channel of a pair must add up to 255.
    for (int i : {0, 1, 5, 9}) {
        EXPECT_EQ(e[i].peRed + e[255 - i].peRed, 255) << i;
        EXPECT_EQ(e[i].peGreen + e[255 - i].peGreen, 255) << i;
        EXPECT_EQ(e[i].peBlue + e[255 - i].peBlue, 255) << i;
    }
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 64);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 48);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_EQ(GetDeviceCaps(screen, NUMRESERVED), 20);
    EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
}

TEST_F(Gdi, RealizationCountsNewEntriesAndFiresHooksOnlyOnChange) {
    int changing = 0, changed = 0;
    SystemPalette::instance().on_changing = [&](HDC) { ++changing; };
    SystemPalette::instance().on_changed = [&](HDC) { ++changed; };
    HPALETTE a = make({RGB(1, 2, 3), RGB(4, 5, 6), RGB(0, 0, 0), RGB(255, 255, 255)});
    SelectPalette(screen, a, FALSE);
    EXPECT_EQ(RealizePalette(screen), 2u);  // black and white are static colours
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // Realizing again with nothing changed maps no entry, so the count is 0 and the changed hook
    // stays at one call.
    EXPECT_EQ(RealizePalette(screen), 0u);
    EXPECT_EQ(changed, 1);

    // A background palette does not take the foreground's entries.
    HPALETTE b = make({RGB(7, 8, 9)});
    SelectPalette(screen, b, TRUE);
    EXPECT_EQ(RealizePalette(screen), 1u);
    PALETTEENTRY e[256];
    GetSystemPaletteEntries(screen, 0, 256, e);
    int found = 0;
    // A system entry can match only one of the two tests, so 2 means that both the foreground
    // colour (1, 2, 3) and the background colour (7, 8, 9) are present once.
    for (auto& p : e) found += (p.peRed == 1 && p.peGreen == 2) + (p.peRed == 7 && p.peGreen == 8);
    EXPECT_EQ(found, 2);
    // The default palette is all statics: nothing to map.
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    EXPECT_EQ(RealizePalette(screen), 0u);
    EXPECT_TRUE(DeleteObject(a));
    EXPECT_TRUE(DeleteObject(b));
}

TEST_F(Gdi, ReservedEntriesAnimateInPlaceAndAreNotShared) {
    HPALETTE a = make({RGB(10, 20, 30), RGB(40, 50, 60)}, PC_RESERVED);
    SelectPalette(screen, a, FALSE);
    EXPECT_EQ(RealizePalette(screen), 2u);
    auto& sys = SystemPalette::instance();
    uint8_t slot = sys.system_index(*palette(a), 0);
    PatBlt(screen, 0, 0, 4, 4, BLACKNESS);
    // PALETTEINDEX(0) names an entry of the selected palette rather than a colour, so the fill
    // must store the system index that entry was mapped to.
    HBRUSH br = CreateSolidBrush(PALETTEINDEX(0));
    HBRUSH old = SelectObject(screen, br);
    PatBlt(screen, 0, 0, 4, 4, PATCOPY);
    EXPECT_EQ(Screen::instance().surface().get(1, 1), slot);

    int colour_changes = 0;
    // Installed after realization, so that only the animation is counted. Two entries change in
    // one AnimatePalette call, yet the hook must fire once.
    sys.on_colours_changed = [&] { ++colour_changes; };
    PALETTEENTRY next[2] = {{200, 100, 50, PC_RESERVED}, {1, 1, 1, PC_RESERVED}};
    AnimatePalette(a, 0, 2, next);
    EXPECT_EQ(colour_changes, 1);
    EXPECT_EQ(sys.colours()[slot], RGB(200, 100, 50));
    EXPECT_EQ(Screen::instance().surface().get(1, 1), slot);  // the pixels stay

    // Another palette with the same colour gets its own entry, not the reserved one.
    HPALETTE b = make({RGB(200, 100, 50)});
    SelectPalette(screen, b, TRUE);
    RealizePalette(screen);
    EXPECT_NE(sys.system_index(*palette(b), 0), slot);
    // The old brush and the default palette go back into the DC first, so that nothing is still
    // selected when it is deleted.
    SelectObject(screen, old);
    SelectPalette(screen, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), FALSE);
    DeleteObject(br);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(Regions, CombineOffsetAndQueries) {
    // r starts empty and serves only as a destination; each CombineRgn replaces what it held.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(r, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(r, 12, 12));
    // (12, 2) lies inside the bounding box of the union but in neither square, so a region kept
    // only as its box would fail here.
    EXPECT_FALSE(PtInRegion(r, 12, 2));
    EXPECT_EQ(CombineRgn(r, a, b, RGN_AND), SIMPLEREGION);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.bottom, 10);
    EXPECT_EQ(CombineRgn(r, a, a, RGN_DIFF), NULLREGION);
    // (a xor b) or (a and b) == a or b: the same representation.
    HRGN x = CreateRectRgn(0, 0, 0, 0), y = CreateRectRgn(0, 0, 0, 0), u = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(x, a, b, RGN_XOR);
    CombineRgn(y, a, b, RGN_AND);
    // The destination is also a source here, so the combination must not overwrite x before it has
    // been read.
    CombineRgn(x, x, y, RGN_OR);
    CombineRgn(u, a, b, RGN_OR);
    EXPECT_TRUE(EqualRgn(x, u));
    OffsetRgn(u, -5, -5);
    EXPECT_TRUE(PtInRegion(u, -5, -5));
    for (HRGN h : {a, b, r, x, y, u}) DeleteObject(h);
}

TEST_F(Gdi, ClippingAndMappingModes) {
    SetWindowOrg(screen, 10, 20);
    POINT p{10, 20};
    LPtoDP(screen, &p, 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    SetWindowOrg(screen, 0, 0);
    // The mode must be set before the extents, because MM_TEXT has fixed extents and ignores
    // attempts to set them.
    SetMapMode(screen, MM_ANISOTROPIC);
    SetWindowExt(screen, 1, 1);
    SetViewportExt(screen, 3, 2);
    SetViewportOrg(screen, 5, 5);
    p = {2, 3};
    LPtoDP(screen, &p, 1);
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin: x =
    // 2 * 3 + 5 = 11 and y = 3 * 2 + 5 = 11.
    EXPECT_EQ(p.x, 11);
    EXPECT_EQ(p.y, 11);
    DPtoLP(screen, &p, 1);
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 3);
    // Back to one logical unit per pixel with no offset, so that the clip rectangles below are
    // plain pixel coordinates.
    SetMapMode(screen, MM_TEXT);
    SetViewportOrg(screen, 0, 0);

    IntersectClipRect(screen, 2, 2, 6, 6);
    // Right and bottom edges are exclusive: the clip covers pixels 2 to 5, so `in` shares just
    // pixel (5, 5) with it and `out`, starting at 6, shares none.
    RECT in{5, 5, 9, 9}, out{6, 6, 9, 9};
    EXPECT_TRUE(RectVisible(screen, &in));
    EXPECT_FALSE(RectVisible(screen, &out));
    EXPECT_TRUE(PtVisible(screen, 2, 2));
    EXPECT_FALSE(PtVisible(screen, 6, 2));
    // The fill covers the whole screen but may only reach the clip; pixels outside keep index 0.
    PatBlt(screen, 0, 0, 64, 48, WHITENESS);
    auto& s = Screen::instance().surface();
    EXPECT_EQ(s.get(2, 2), 255u);
    EXPECT_EQ(s.get(1, 2), 0u);
    EXPECT_EQ(s.get(6, 5), 0u);
    RECT box;
    EXPECT_EQ(GetClipBox(screen, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 6);
}

// The selection frame of the viewer: four DSTINVERT strokes with negative extents, drawn
// twice, leave the screen as it was.
TEST_F(Gdi, NegativeExtentStrokesInvertAndRestore) {
    auto& s = Screen::instance().surface();
    // Neighbouring pixels get different values, so a stroke that is misplaced or not undone shows
    // up in the comparison.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) s.put(x, y, uint32_t((x * 7 + y * 3) & 0xFF));
    auto before = s.pixels;
    // A negative extent runs back from the start, which is itself excluded: the left stroke from y
    // = 15 with height -11 covers rows 4 to 14, and the bottom one from x = 20 with width -17
    // covers columns 3 to 19. Each corner lies in two strokes, so a single frame leaves it
    // unchanged.
    auto frame = [&] {
        INT l = 3, t = 4, r = 20, b = 15;
        PatBlt(screen, l, t, INT(r - l), 1, DSTINVERT);
        PatBlt(screen, l, b, 1, INT(-(b - t)), DSTINVERT);
        PatBlt(screen, INT(r - 1), t, 1, INT(b - t), DSTINVERT);
        PatBlt(screen, r, INT(b - 1), INT(-(r - l)), 1, DSTINVERT);
    };
    frame();
    EXPECT_EQ(s.get(10, 14), 255u - ((10 * 7 + 14 * 3) & 0xFF));  // bottom edge
    EXPECT_EQ(s.get(3, 10), 255u - ((3 * 7 + 10 * 3) & 0xFF));    // left edge
    EXPECT_EQ(s.get(3, 15), (3u * 7 + 15 * 3) & 0xFF);            // below the frame
    frame();
    EXPECT_EQ(s.pixels, before);
}

struct RopCase {
    const char* name;
    DWORD rop;
    uint8_t expected;  // for P = 0xF0, S = 0xCC, D = 0xAA
};

TEST_F(Gdi, EveryTernaryRopOnIndexedPixels) {
    // On 8-bit pixels P=0xF0, S=0xCC, D=0xAA the result is the truth table itself.
    HDC mem = CreateCompatibleDC(screen), src = CreateCompatibleDC(screen);
    HBITMAP bd = CreateBitmap(4, 1, 1, 8, nullptr), bs = CreateBitmap(4, 1, 1, 8, nullptr);
    SelectObject(mem, bd);
    SelectObject(src, bs);
    auto& sys = SystemPalette::instance();
    (void)sys;
    HPALETTE pal = make({RGB(1, 1, 1)});
    // Written by hand because realizing the palette would pick the index itself, and the truth
    // table needs exactly 0xF0 as the pattern.
    palette(pal)->m_mapping = {0xF0};  // PALETTEINDEX(0) is system entry 0xF0
    SelectPalette(mem, pal, TRUE);
    HBRUSH br = CreateSolidBrush(PALETTEINDEX(0));
    SelectObject(mem, br);
    // Bits 16 to 23 of the raster operation hold its truth table. The bits of P, S and D run
    // through all eight input combinations, so the result equals op: for 0x88, S and D, 0xCC &
    // 0xAA = 0x88. Both bitmaps are refilled each round because the blit overwrites the
    // destination.
    for (int op = 0; op < 256; ++op) {
        uint8_t d[4] = {0xAA, 0xAA, 0xAA, 0xAA}, s4[4] = {0xCC, 0xCC, 0xCC, 0xCC};
        SetBitmapBits(bd, 4, d);
        SetBitmapBits(bs, 4, s4);
        ASSERT_TRUE(BitBlt(mem, 0, 0, 4, 1, src, 0, 0, DWORD(op) << 16));
        uint8_t out[4];
        GetBitmapBits(bd, 4, out);
        ASSERT_EQ(out[2], op) << op;
    }
    SelectObject(mem, HBRUSH(GetStockObject(WHITE_BRUSH).value));
    SelectPalette(mem, HPALETTE(GetStockObject(DEFAULT_PALETTE).value), TRUE);
    // The DCs go first, since a bitmap still selected into one cannot be deleted.
    DeleteDC(mem);
    DeleteDC(src);
    EXPECT_TRUE(DeleteObject(bd));
    EXPECT_TRUE(DeleteObject(bs));
    DeleteObject(br);
    DeleteObject(pal);
}

TEST_F(Gdi, MonoToColourAndBackUseTextAndBackgroundColours) {
    HDC mono = CreateCompatibleDC(screen);
    // The leftmost pixel is the highest bit, and rows are padded to 16 bits, so four pixels still
    // take two bytes.
    uint8_t bits[2] = {0xA0, 0x00};  // 1 0 1 0 ...
    HBITMAP bm = CreateBitmap(4, 1, 1, 1, bits);
    HBITMAP old = SelectObject(mono, bm);
    SetTextColor(screen, RGB(0, 0, 0));
    SetBkColor(screen, RGB(255, 255, 255));
    // With a destination of index 0, SRCINVERT leaves the converted source itself: 255 ^ 0 = 255
    // and 0 ^ 0 = 0.
    PatBlt(screen, 0, 0, 4, 1, BLACKNESS);
    BitBlt(screen, 0, 0, 4, 1, mono, 0, 0, SRCINVERT);
    auto& s = Screen::instance().surface();
    EXPECT_EQ(s.get(0, 0), 255u);  // 1 bits take the background colour: white inverts
    EXPECT_EQ(s.get(1, 0), 0u);    // 0 bits take the text colour: black leaves it

    // Colour to mono: pixels of the source's background colour become 1.
    SetBkColor(screen, RGB(255, 255, 255));
    BitBlt(mono, 0, 0, 4, 1, screen, 0, 0, SRCCOPY);
    uint8_t out[2];
    GetBitmapBits(bm, 2, out);
    // Only the top four bits are pixels; the mask drops the padding.
    EXPECT_EQ(out[0] & 0xF0, 0xA0);  // white, black, white, black
    // A bitmap in one DC cannot be selected into another, nor deleted.
    HDC other = CreateCompatibleDC(screen);
    EXPECT_FALSE(SelectObject(other, bm));
    EXPECT_FALSE(DeleteObject(bm));
    SelectObject(mono, old);
    EXPECT_TRUE(SelectObject(other, bm));
    DeleteDC(other);
    DeleteDC(mono);
    EXPECT_TRUE(DeleteObject(bm));
    BITMAP info;
    // A null buffer asks for the size of the object's record instead of its contents.
    EXPECT_EQ(GetObject(GetStockObject(BLACK_BRUSH), 0, nullptr), INT(sizeof(LOGBRUSH)));
    EXPECT_EQ(GetObject(HBITMAP(), INT(sizeof info), &info), 0);
}

TEST_F(Gdi, StretchBltMirrorsAndScales) {
    HDC mem = CreateCompatibleDC(screen);
    uint8_t px[4] = {1, 2, 3, 4};  // one row, stride 4
    HBITMAP bm = CreateBitmap(4, 1, 1, 8, px);
    SelectObject(mem, bm);
    // Doubling the width repeats each source column: destination x shows column x / 2, so x = 7
    // shows column 3, value 4.
    StretchBlt(screen, 0, 0, 8, 1, mem, 0, 0, 4, 1, SRCCOPY);
    auto& s = Screen::instance().surface();
    EXPECT_EQ(s.get(0, 0), 1u);
    EXPECT_EQ(s.get(1, 0), 1u);
    EXPECT_EQ(s.get(7, 0), 4u);
    // Starting at 4 with width -4 walks the source columns 3, 2, 1, 0, so destination 0 gets value
    // 4 and destination 3 gets value 1.
    StretchBlt(screen, 0, 1, 4, 1, mem, 4, 0, -4, 1, SRCCOPY);  // columns [0, 4), mirrored
    EXPECT_EQ(s.get(0, 1), 4u);
    EXPECT_EQ(s.get(3, 1), 1u);
    DeleteDC(mem);
    DeleteObject(bm);
}

}  // namespace
