// Text: fonts of device contexts, ExtTextOut/TextOut placement, alignment, background modes,
// clipping, spacing arrays, the character extra, extents and metrics under mapping modes and
// on a 300-dpi page, and DrawText's layout.  Most checks draw into a 24-bit memory bitmap,
// whose pixels are the COLORREF values drawn; references are drawn with simpler calls.
#include "gdi/screen_fixture.h"
#include "gdi/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "win16/gdi.h"

namespace {

using namespace win16::gdi;

// RGB puts red in the low byte, so kRed is 0x0000FF. White and black read the same in either byte
// order, which makes kRed the one of the three that would show swapped channels.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kRed = RGB(255, 0, 0);

// A 24-bit memory DC, white, with black text on a white background.
class Canvas {
public:
    // The bitmap has to be selected before PatBlt, because a new memory DC holds only a 1x1
    // monochrome bitmap. CreateBitmap gets no initial bits, so the WHITENESS fill is what gives
    // ink() and count() a known background. Text and background colours stay at the DC defaults of
    // black on white.
    Canvas(INT w, INT h, HDC compatible = HDC()) {
        m_dc = CreateCompatibleDC(compatible);
        m_bm = CreateBitmap(w, h, 1, 24, nullptr);
        m_old = SelectObject(m_dc, m_bm);
        PatBlt(m_dc, 0, 0, w, h, WHITENESS);
    }
    // The old bitmap goes back in first, since a bitmap must not be deleted while a DC still has
    // it selected.
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bm);
    }
    HDC dc() const { return m_dc; }
    const Surface& surface() const { return bitmap(m_bm)->m_surface; }
    uint32_t at(int32_t x, int32_t y) const { return surface().get(x, y); }
    // The bounding box of the pixels that are not white.
    IRect ink() const {
        const Surface& s = surface();
        // The box starts inside out, so the first inked pixel sets all four sides. Right and
        // bottom are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}. A canvas with no ink
        // keeps the inverted start value.
        IRect r{s.width, s.height, 0, 0};
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x)
                if (s.get(x, y) != kWhite)
                    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r;
    }
    // Matches the exact pixel value, so a blended edge pixel would be counted neither as text nor
    // as background.
    size_t count(uint32_t colour) const {
        size_t n = 0;
        const Surface& s = surface();
        for (int32_t y = 0; y < s.height; ++y)
            for (int32_t x = 0; x < s.width; ++x) n += s.get(x, y) == colour;
        return n;
    }
    // The whole pixel store, for comparing two canvases in one step. The canvases must have the
    // same size, and a stray pixel anywhere on them makes the comparison fail, not just one inside
    // the text's cell.
    const std::vector<uint8_t>& pixels() const { return surface().pixels; }

private:
    HDC m_dc;
    HBITMAP m_bm, m_old;
};

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        // The depth of 8 makes one byte one screen pixel, which the clip region test relies on
        // when it fills the surface with a byte value.
        win16::test::fresh_screen("64x48x8");
    }
};

// Packs the width in the low word and the height in the high word, in the logical units of the DC
// and for the font selected in it. The string must end in a zero, as its length comes from strlen.
DWORD extent(HDC dc, const char* s) { return GetTextExtent(dc, s, INT(std::strlen(s))); }

// The viewer's selection label: white text on black in a fresh monochrome memory DC gives a
// mask with 1 for the glyph pixels (the system font's own glyphs, placed by its ascent) and
// 0 for the rest of the cell.
TEST_F(Text, MonochromeMaskHoldsExactlyTheSystemFontGlyphs) {
    const char* label = "120x45";
    HDC mem = CreateCompatibleDC(HDC());
    DWORD e = extent(mem, label);
    INT w = INT(LOWORD(e)), h = INT(HIWORD(e));
    // Opens the font from the engine directly, past the DC, so that the expected mask is built
    // without the text drawing code it is compared with.
    auto font = win16::font::FontEngine::shared().open(win16::font::system_font_request()).font;
    ASSERT_TRUE(font);
    EXPECT_EQ(w, font->text_width(label));
    EXPECT_EQ(h, font->metrics().height);

    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP old = SelectObject(mem, mask);
    // On a monochrome bitmap white becomes 1 and black 0, so white text on black yields the mask
    // itself and not its inverse.
    SetTextColor(mem, kWhite);
    SetBkColor(mem, kBlack);
    PatBlt(mem, 0, 0, w, h, WHITENESS);  // the opaque cell must clear this
    ASSERT_TRUE(ExtTextOut(mem, 0, 0, 0, nullptr, label, UINT(std::strlen(label)), nullptr));

    std::vector<uint8_t> expected(size_t(w) * size_t(h), 0);
    int32_t pen = 0;
    for (const char* c = label; *c; ++c) {
        // The cast keeps a character above 127 from turning into a negative code where char is
        // signed.
        const auto& g = font->glyph(uint8_t(*c));
        for (uint32_t gy = 0; gy < g.height; ++gy)
            for (uint32_t gx = 0; gx < g.width; ++gx) {
                // The glyph's top is counted upwards from the baseline and the ascent downwards
                // from the cell's top edge. With an ascent of 13 and a top of 10, the first glyph
                // row lands on row 3.
                int32_t x = pen + g.left + int32_t(gx), y = font->metrics().ascent - g.top + int32_t(gy);
                // A glyph may reach outside the cell. The bitmap is exactly as large as the cell
                // and cuts such pixels off, so the expected mask must drop them too, and writing
                // them would run outside the vector.
                if (g.ink(gx, gy) && x >= 0 && x < w && y >= 0 && y < h)
                    expected[size_t(y) * size_t(w) + size_t(x)] = 1;
            }
        pen += g.advance;
    }
    const Surface& s = bitmap(mask)->m_surface;
    size_t ones = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            ASSERT_EQ(s.get(x, y), expected[size_t(y) * size_t(w) + size_t(x)]) << x << "," << y;
            ones += s.get(x, y);
        }
    // Without this, a font whose glyphs came out blank would match an all-zero mask and pass.
    EXPECT_GT(ones, 20u);
    SelectObject(mem, old);
    DeleteObject(mask);
    DeleteDC(mem);
}

// Each alignment, drawn at the point it names, gives the pixels of TA_LEFT|TA_TOP.
TEST_F(Text, AlignmentsPlaceTheCellAroundTheReferencePoint) {
    const char* s = "Align";
    Canvas ref(120, 60);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(ref.dc(), &tm));
    INT w = INT(LOWORD(extent(ref.dc(), s)));
    TextOut(ref.dc(), 20, 10, s, 5);
    // Ensures the reference holds some text, because blank canvases would compare equal for every
    // alignment.
    ASSERT_FALSE(ref.ink().empty());
    // Each point is chosen so that the cell's top left corner falls on (20, 10) again. For
    // TA_CENTER the halving must round as the drawing code does: with a width of 31 the point is
    // 20 + 15 = 35, and the cell starts at 35 - 15 = 20.
    struct Case {
        UINT align;
        INT x, y;
    } cases[] = {
        {TA_RIGHT | TA_TOP, INT(20 + w), 10},
        {TA_CENTER | TA_TOP, INT(20 + w / 2), 10},
        {TA_LEFT | TA_BASELINE, 20, INT(10 + tm.tmAscent)},
        {TA_LEFT | TA_BOTTOM, 20, INT(10 + tm.tmHeight)},
        {TA_RIGHT | TA_BOTTOM, INT(20 + w), INT(10 + tm.tmHeight)},
    };
    for (const Case& c : cases) {
        Canvas canvas(120, 60);
        SetTextAlign(canvas.dc(), c.align);
        TextOut(canvas.dc(), c.x, c.y, s, 5);
        EXPECT_EQ(canvas.pixels(), ref.pixels()) << "align " << c.align;
    }
}

TEST_F(Text, UpdateCpMovesThePositionByTheTextWidth) {
    // Drawing "ab" and then "cd" can equal "abcd" only if the position advances by exactly the
    // width of "ab" and no pair of letters is kerned.
    Canvas whole(120, 30), parts(120, 30);
    TextOut(whole.dc(), 5, 5, "abcd", 4);
    SetTextAlign(parts.dc(), TA_UPDATECP);
    MoveTo(parts.dc(), 5, 5);
    TextOut(parts.dc(), 99, 99, "ab", 2);  // the given point is ignored
    TextOut(parts.dc(), 99, 99, "cd", 2);
    EXPECT_EQ(parts.pixels(), whole.pixels());
    EXPECT_EQ(LOWORD(GetCurrentPosition(parts.dc())), 5 + LOWORD(extent(parts.dc(), "abcd")));

    // SetTextAlign replaces all the flags, so TA_UPDATECP has to be given again. With TA_RIGHT the
    // text ends at the current position, which then moves left by the text's width.
    SetTextAlign(parts.dc(), TA_UPDATECP | TA_RIGHT);
    DWORD before = GetCurrentPosition(parts.dc());
    TextOut(parts.dc(), 0, 0, "x", 1);
    EXPECT_EQ(LOWORD(GetCurrentPosition(parts.dc())), LOWORD(before) - LOWORD(extent(parts.dc(), "x")));
}

TEST_F(Text, OpaqueFillsTheCellTransparentKeepsTheBackground) {
    Canvas opaque(100, 30), clear(100, 30);
    for (Canvas* c : {&opaque, &clear}) {
        SetBkColor(c->dc(), kRed);
        SetTextColor(c->dc(), kBlack);
    }
    SetBkMode(clear.dc(), TRANSPARENT);
    TextOut(opaque.dc(), 3, 4, "Hi", 2);
    TextOut(clear.dc(), 3, 4, "Hi", 2);
    DWORD e = extent(opaque.dc(), "Hi");
    // The area of the text cell in pixels. Red and black together must add up to it, which holds
    // only if glyph edges are not blended and nothing is painted outside the cell.
    size_t cell = size_t(LOWORD(e)) * HIWORD(e);
    size_t black = opaque.count(kBlack);
    EXPECT_GT(black, 0u);
    EXPECT_EQ(opaque.count(kRed) + black, cell);  // every cell pixel is text or background
    EXPECT_EQ(clear.count(kRed), 0u);
    EXPECT_EQ(clear.count(kBlack), black);  // the same glyphs
    // Red differs from white, so the ink box here is the whole background cell and not just the
    // glyphs.
    EXPECT_EQ(opaque.ink(), (IRect{3, 4, 3 + LOWORD(e), 4 + HIWORD(e)}));
}

TEST_F(Text, ExtTextOutRectangleOpaqueClippedAndSpacing) {
    // ETO_OPAQUE fills the rectangle even in transparent mode; ETO_CLIPPED keeps the text in it.
    Canvas c(100, 40);
    SetBkMode(c.dc(), TRANSPARENT);
    SetBkColor(c.dc(), kRed);
    RECT r{10, 5, 30, 25};
    // The text starts inside the rectangle at (12, 8), and six W's run well past its right edge at
    // 30. An ink box equal to the rectangle therefore shows both that the fill covers all of it
    // and that the text is cut at its edge.
    ExtTextOut(c.dc(), 12, 8, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWW", 6, nullptr);
    EXPECT_EQ(c.ink(), (IRect{10, 5, 30, 25}));
    EXPECT_GT(c.count(kBlack), 0u);
    EXPECT_EQ(c.at(10, 5), kRed);

    // A spacing array places each character at its own advance.
    INT dx[3] = {20, 20, 20};
    Canvas spaced(100, 30), single(100, 30);
    ExtTextOut(spaced.dc(), 2, 2, 0, nullptr, "abc", 3, dx);
    SetBkMode(single.dc(), TRANSPARENT);
    // Passes the address of one character with a length of 1, at x 2, 22 and 42, the places the
    // spacing array should give.
    for (int i = 0; i < 3; ++i) TextOut(single.dc(), INT(2 + 20 * i), 2, &"abc"[i], 1);
    // Only the black pixels are compared here, as one canvas was drawn opaque and the other
    // transparent. The full comparison follows with both transparent.
    EXPECT_EQ(spaced.count(kBlack), single.count(kBlack));
    Canvas spaced_clear(100, 30);
    SetBkMode(spaced_clear.dc(), TRANSPARENT);
    ExtTextOut(spaced_clear.dc(), 2, 2, 0, nullptr, "abc", 3, dx);
    EXPECT_EQ(spaced_clear.pixels(), single.pixels());

    // The character extra spaces characters the same way and widens the extent.
    Canvas extra(100, 30);
    SetBkMode(extra.dc(), TRANSPARENT);
    INT a = INT(LOWORD(extent(extra.dc(), "a"))), b = INT(LOWORD(extent(extra.dc(), "b")));
    // Chosen so that "a" plus the extra advances by exactly 20, which puts "b" at 2 + 20 = 22.
    SetTextCharacterExtra(extra.dc(), INT(20 - a));
    EXPECT_EQ(GetTextCharacterExtra(extra.dc()), 20 - a);
    // The extra is added after each character, the last one included. With a = 7 and b = 8 the
    // extra is 13, and the extent is 7 + 13 + 8 + 13 = 41, the same as 20 + 8 + 13.
    EXPECT_EQ(LOWORD(extent(extra.dc(), "ab")), 20 + b + (20 - a));
    TextOut(extra.dc(), 2, 2, "ab", 2);
    Canvas two(100, 30);
    SetBkMode(two.dc(), TRANSPARENT);
    TextOut(two.dc(), 2, 2, "a", 1);
    TextOut(two.dc(), 22, 2, "b", 1);
    EXPECT_EQ(extra.pixels(), two.pixels());
}

// A target on the screen that records what it is told was changed.
class RecordingTarget : public ScreenTarget {
public:
    // The log is borrowed. The DC takes the target over, so the test can read the reports only
    // through its own vector, which must outlive the DC.
    explicit RecordingTarget(std::vector<IRect>* log) : m_log(log) {}
    // Puts the DC's (0, 0) at screen pixel (8, 6). Being non-zero, it shows whether damage is
    // reported in screen or in DC coordinates.
    POINT origin() const override { return {8, 6}; }
    void damaged(const IRect& r) override { m_log->push_back(r); }

private:
    std::vector<IRect>* m_log;
};

TEST_F(Text, ClipRegionLimitsTheTextAndDamageIsReported) {
    std::vector<IRect> damage;
    HDC hdc = create_dc(DcKind::Display, std::make_unique<RecordingTarget>(&damage));
    auto& screen = Screen::instance().surface();
    // A marker value that neither the text colour nor the white background may map to, so that
    // every pixel touched by the drawing can be told from an untouched one.
    std::fill(screen.pixels.begin(), screen.pixels.end(), uint8_t(0x55));
    // The clip is given in DC coordinates: columns 0 to 9 become screen columns 8 to 17. Its
    // height of 40 is meant to exceed the text cell, so only the width cuts.
    IntersectClipRect(hdc, 0, 0, 10, 40);
    SetBkColor(hdc, kWhite);
    TextOut(hdc, 0, 0, "MMMM", 4);
    // Stops the test here if the count is wrong, since damage[0] is read next.
    ASSERT_EQ(damage.size(), 1u);
    DWORD e = extent(hdc, "MMMM");
    EXPECT_EQ(damage[0], (IRect{8, 6, 18, 6 + HIWORD(e)}));  // the clip cuts the cell at x 10
    for (int32_t y = 0; y < screen.height; ++y)
        for (int32_t x = 0; x < screen.width; ++x) {
            bool inside = x >= 8 && x < 18 && y >= 6 && y < 6 + HIWORD(e);
            if (!inside) ASSERT_EQ(screen.get(x, y), 0x55u) << x << "," << y;
            else ASSERT_NE(screen.get(x, y), 0x55u) << x << "," << y;  // ink or white cell
        }
    DeleteDC(hdc);
}

TEST_F(Text, MappingModesScalePositionsAndFontHeights) {
    Canvas c(200, 100);
    // A negative height asks for the em size, without the internal leading; a positive one would
    // ask for the height of the whole cell.
    HFONT f = CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HFONT old = SelectObject(c.dc(), f);
    TEXTMETRIC text_tm;
    GetTextMetrics(c.dc(), &text_tm);
    EXPECT_EQ(text_tm.tmHeight - text_tm.tmInternalLeading, 10);  // an em of 10 pixels
    // The mode must be set before the extents, which are ignored in the fixed-scale modes. The
    // font was selected before this change, so the DC has to size it anew for the doubled scale.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetWindowExt(c.dc(), 1, 1);
    SetViewportExt(c.dc(), 2, 2);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    // The em is 10 logical units, 20 pixels; the metrics come back in logical units.
    EXPECT_NEAR(tm.tmHeight - tm.tmInternalLeading, 10, 1);
    EXPECT_GT(tm.tmHeight, text_tm.tmHeight - 2);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOut(c.dc(), 5, 5, "H", 1);
    IRect ink = c.ink();
    // The logical point (5, 5) is pixel (10, 10) at this scale, and the glyph may not begin above
    // or to the left of it.
    EXPECT_GE(ink.top, 10);
    EXPECT_GE(ink.left, 10);
    auto font = dc_font(*dc(c.dc()));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->metrics().pixels_per_em, 20);
    SelectObject(c.dc(), old);
    DeleteObject(f);
}

// A 300-dpi page: what a printer driver hands to create_dc.
class PageTarget : public DcTarget {
public:
    // The page is only 40 pixels high, less than one line of the 50-pixel text. That is enough
    // because the test measures and never draws.
    PageTarget() : m_page(PixelFormat::Rgb24, 40, 40, 4) {}
    Surface* surface() override { return &m_page; }
    DeviceCaps caps() const override {
        DeviceCaps c;
        c.technology = DT_RASPRINTER;
        c.horz_res = c.vert_res = 40;
        c.bits_pixel = 24;
        c.logpixels_x = c.logpixels_y = 300;
        return c;
    }

private:
    Surface m_page;
};

TEST_F(Text, PointSizesComeOutRightOnA300DpiPage) {
    HDC page = create_dc(DcKind::Printer, std::make_unique<PageTarget>());
    INT dpi = GetDeviceCaps(page, LOGPIXELSY);
    ASSERT_EQ(dpi, 300);
    // Adding 36, half of 72, rounds to the nearest pixel: (3600 + 36) / 72 gives 50 after
    // truncation. The minus sign makes it an em height, which is what the metrics are checked for
    // below.
    HFONT f = CreateFont(INT(-(12 * dpi + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
    HFONT old = SelectObject(page, f);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(page, &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 50);  // 12 points at 300 dpi
    SelectObject(page, old);
    // The system font keeps its screen size in inches: a 16-pixel cell at 96 dpi is 50 here.
    ASSERT_TRUE(GetTextMetrics(page, &tm));
    EXPECT_EQ(tm.tmHeight, 50);
    EXPECT_EQ(tm.tmDigitizedAspectY, 300);
    DeleteDC(page);
    DeleteObject(f);
}

TEST_F(Text, StockFontsFacesAndCharWidths) {
    HDC mem = CreateCompatibleDC(HDC());
    struct Case {
        INT stock;
        bool fixed;
    } cases[] = {
        {SYSTEM_FONT, false},    {SYSTEM_FIXED_FONT, true},    {ANSI_VAR_FONT, false},
        {ANSI_FIXED_FONT, true}, {DEVICE_DEFAULT_FONT, false}, {OEM_FIXED_FONT, true},
    };
    for (const Case& c : cases) {
        HFONT f = HFONT(GetStockObject(c.stock).value);
        ASSERT_TRUE(f) << c.stock;
        SelectObject(mem, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(mem, &tm)) << c.stock;
        // The flag's sense is the reverse of its name: the TMPF_FIXED_PITCH bit is set for
        // variable-pitch fonts, so a clear bit means fixed pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed) << c.stock;
        INT widths[3];
        // Both ends of the range count, so 'i' to 'k' fills three widths. Their sum equals the
        // extent of "ijk" because no character extra is set on this DC.
        ASSERT_TRUE(GetCharWidth(mem, 'i', 'k', widths));
        EXPECT_EQ(widths[0] + widths[1] + widths[2], INT(LOWORD(extent(mem, "ijk")))) << c.stock;
        if (c.fixed) {
            EXPECT_EQ(widths[0], widths[2]) << c.stock;
        }
        EXPECT_FALSE(DeleteObject(f) == FALSE) << "stock objects ignore DeleteObject";
    }
    EXPECT_EQ(GetStockObject(OEM_FIXED_FONT).value != 0, true);
    SelectObject(mem, HFONT(GetStockObject(SYSTEM_FONT).value));
    char face[LF_FACESIZE];
    // The result counts the characters copied without the terminating zero, hence 6 for "System".
    EXPECT_EQ(GetTextFace(mem, sizeof face, face), 6);
    EXPECT_STREQ(face, "System");
    EXPECT_EQ(GetTextFace(mem, 4, face), 3);  // truncated, always terminated
    EXPECT_STREQ(face, "Sys");
    // The positive height asks for a cell of 13 pixels with the internal leading included, so
    // tmHeight itself must be 13.
    HFONT helv = CreateFont(13, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Helv");
    SelectObject(mem, helv);
    TEXTMETRIC tm;
    GetTextMetrics(mem, &tm);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    SIZE sz;
    ASSERT_TRUE(GetTextExtentPoint(mem, "Helv", 4, &sz));
    EXPECT_EQ(DWORD(sz.cx) | (DWORD(sz.cy) << 16), extent(mem, "Helv"));
    EXPECT_EQ(sz.cy, 13);
    SelectObject(mem, HFONT(GetStockObject(SYSTEM_FONT).value));
    DeleteObject(helv);
    DeleteDC(mem);
}

TEST_F(Text, UnderlineAndStrikeOutFollowTheLogFont) {
    Canvas plain(80, 30), marked(80, 30);
    LOGFONT lf{};
    lf.lfHeight = 16;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT a = CreateFontIndirect(&lf);
    // The same LOGFONT is used again, so the second font differs from the first only in the two
    // line flags.
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    HFONT b = CreateFontIndirect(&lf);
    HFONT oa = SelectObject(plain.dc(), a), ob = SelectObject(marked.dc(), b);
    TextOut(plain.dc(), 2, 2, "ab", 2);
    TextOut(marked.dc(), 2, 2, "ab", 2);
    TEXTMETRIC tm;
    GetTextMetrics(marked.dc(), &tm);
    EXPECT_EQ(tm.tmUnderlined, 1);
    INT w = INT(LOWORD(extent(marked.dc(), "ab")));
    // Two rows run the whole width of the text in black; the plain text has none.
    auto full_rows = [w](const Canvas& c) {
        // Counts the rows in which every column from 2 up to 2 + w is black. The gaps between and
        // inside the letters keep a row of plain text from qualifying.
        int rows = 0;
        for (int32_t y = 0; y < 30; ++y) {
            bool all = true;
            for (int32_t x = 2; x < 2 + w; ++x) all = all && c.at(x, y) == kBlack;
            rows += all;
        }
        return rows;
    };
    EXPECT_EQ(full_rows(plain), 0);
    // At least two, and not exactly two, since either line may be more than one pixel thick.
    EXPECT_GE(full_rows(marked), 2);
    SelectObject(plain.dc(), oa);
    SelectObject(marked.dc(), ob);
    DeleteObject(a);
    DeleteObject(b);
}

// ---------------------------------------------------------------------------------------
// DrawText

TEST_F(Text, DrawTextCalcRectMeasuresLinesAndWraps) {
    Canvas c(200, 100);
    TEXTMETRIC tm;
    GetTextMetrics(c.dc(), &tm);
    INT one = INT(LOWORD(extent(c.dc(), "one"))), three = INT(LOWORD(extent(c.dc(), "three")));
    // `width` is the width of the rectangle handed in, while `right` is the text width expected
    // back. The word break case of three + 2 has room for "three" but not for "one three", so it
    // gives two lines.
    struct Case {
        const char* text;
        UINT format;
        INT width;
        INT right, lines;
    } cases[] = {
        {"one", DT_SINGLELINE, 100, one, 1},
        {"one\nthree", 0, 100, three, 2},
        {"one\r\nthree\r\n", 0, 100, three, 2},  // a final break starts no line
        {"one three", DT_WORDBREAK, INT(three + 2), three, 2},
        {"one three", DT_WORDBREAK, 200, INT(LOWORD(extent(c.dc(), "one three"))), 1},
        {"threethree one", DT_WORDBREAK, 10, INT(2 * three), 2},  // a long word is not split
        {"&one", DT_SINGLELINE, 100, one, 1},
        {"&one", DT_SINGLELINE | DT_NOPREFIX, 100, INT(LOWORD(extent(c.dc(), "&one"))), 1},
        {"", 0, 100, 0, 1},
    };
    for (const Case& k : cases) {
        RECT r{10, 5, INT(10 + k.width), 90};
        // The length of -1 means the string ends in a zero. DT_CALCRECT rewrites the right and
        // bottom edges, which can also widen the rectangle: "threethree one" goes in 10 wide and
        // comes out 2 * three wide.
        INT h = DrawText(c.dc(), k.text, -1, &r, k.format | DT_CALCRECT);
        EXPECT_EQ(h, tm.tmHeight * k.lines) << k.text;
        EXPECT_EQ(r.right - r.left, k.right) << k.text;
        EXPECT_EQ(r.bottom - r.top, tm.tmHeight * k.lines) << k.text;
        EXPECT_EQ(r.left, 10);
    }
    EXPECT_EQ(c.count(kBlack), 0u);  // DT_CALCRECT draws nothing
}

TEST_F(Text, DrawTextAlignsAndClips) {
    TEXTMETRIC tm;
    Canvas probe(10, 10);
    GetTextMetrics(probe.dc(), &tm);
    INT w = INT(LOWORD(extent(probe.dc(), "Ok")));
    // The rectangle is 100 by 60 with its corner at (10, 10). If "Ok" is 18 wide, the centred text
    // starts at 10 + 41 = 51 and the right-aligned text at 110 - 18 = 92.
    struct Case {
        UINT format;
        INT x, y;
    } cases[] = {
        {DT_SINGLELINE, 10, 10},
        {DT_SINGLELINE | DT_CENTER, INT(10 + (100 - w) / 2), 10},
        {DT_SINGLELINE | DT_RIGHT, INT(110 - w), 10},
        {DT_SINGLELINE | DT_VCENTER, 10, INT(10 + (60 - tm.tmHeight) / 2)},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, INT(110 - w), INT(70 - tm.tmHeight)},
    };
    for (const Case& k : cases) {
        Canvas drawn(140, 90), ref(140, 90);
        RECT r{10, 10, 110, 70};
        // A red background makes the whole cell visible, so a cell that is misplaced or cut shows
        // up even where no glyph has ink.
        SetBkColor(drawn.dc(), kRed);
        SetBkColor(ref.dc(), kRed);
        DrawText(drawn.dc(), "Ok", 2, &r, k.format);
        TextOut(ref.dc(), k.x, k.y, "Ok", 2);
        EXPECT_EQ(drawn.pixels(), ref.pixels()) << k.format;
    }
    // Clipped to the rectangle unless DT_NOCLIP.
    Canvas clipped(140, 40), unclipped(140, 40);
    RECT r{10, 5, 20, 30};
    DrawText(clipped.dc(), "WWWW", 4, &r, DT_SINGLELINE);
    DrawText(unclipped.dc(), "WWWW", 4, &r, DT_SINGLELINE | DT_NOCLIP);
    // The ink box's right side is exclusive, so 20 means that column 19 is the last one touched.
    EXPECT_LE(clipped.ink().right, 20);
    EXPECT_GT(unclipped.ink().right, 20);
}

TEST_F(Text, DrawTextMnemonicsAndTabs) {
    // "&File" draws "File" with a line under the F only; "&&" draws one ampersand.
    Canvas mnemonic(100, 30), plain(100, 30);
    RECT r{2, 2, 98, 28};
    DrawText(mnemonic.dc(), "&File", -1, &r, DT_SINGLELINE);
    TextOut(plain.dc(), 2, 2, "File", 4);
    INT f = INT(LOWORD(extent(plain.dc(), "F")));
    size_t differ = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 100; ++x)
            if (mnemonic.at(x, y) != plain.at(x, y)) {
                ++differ;
                // The underline may differ from the plain text only in the columns of the F's own
                // cell, and only by adding black pixels.
                EXPECT_TRUE(x >= 2 && x < 2 + f) << x << "," << y;
                EXPECT_EQ(mnemonic.at(x, y), kBlack);
            }
    // Needed because a missing underline would leave no differing pixel, and the checks in the
    // loop would never run.
    EXPECT_GE(differ, 1u);
    Canvas amp(100, 30), amp_ref(100, 30);
    DrawText(amp.dc(), "a&&b", -1, &r, DT_SINGLELINE);
    TextOut(amp_ref.dc(), 2, 2, "a&b", 3);
    EXPECT_EQ(amp.pixels(), amp_ref.pixels());

    // A tab moves to the next stop of 8 average character widths.
    Canvas tabbed(200, 30), tab_ref(200, 30);
    TEXTMETRIC tm;
    GetTextMetrics(tabbed.dc(), &tm);
    SetBkMode(tabbed.dc(), TRANSPARENT);
    SetBkMode(tab_ref.dc(), TRANSPARENT);
    RECT wide{0, 0, 200, 30};
    DrawText(tabbed.dc(), "a\tb", -1, &wide, DT_SINGLELINE | DT_EXPANDTABS);
    TextOut(tab_ref.dc(), 0, 0, "a", 1);
    // The stop is counted from the rectangle's left edge, which is 0 here. With an average width
    // of 7, "b" starts at 56, provided that "a" ends before the first stop.
    TextOut(tab_ref.dc(), INT(8 * tm.tmAveCharWidth), 0, "b", 1);
    EXPECT_EQ(tabbed.pixels(), tab_ref.pixels());
}

}  // namespace
