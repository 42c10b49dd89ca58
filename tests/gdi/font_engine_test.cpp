// Tests of the font engine: face choice and fallback, the metric rules, advances, glyph
// structure, and pixel determinism against a checksum table made once under one FreeType.
#include "gdi/font_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace win16::font {
namespace {

// Drives the font engine through its public calls: a request goes into FontEngine::open, and the
// metrics, advances and glyph bitmaps of the font that comes back are checked. Tests that name no
// engine use the shared one, so they can receive font objects that earlier tests opened;
// independence from that state and other font directories need an engine of their own. Where whole
// renderings are compared, both sides are reduced to one checksum, matched between fonts, between
// engines or against a stored table. The checksum's input order is therefore part of the stored
// values.
FontRequest request(std::string face, int32_t height, uint16_t weight = 400, Slant slant = Slant::Upright) {
    FontRequest r;
    r.face_name = std::move(face);
    r.height = height;
    r.weight = weight;
    r.slant = slant;
    return r;
}

// Uses EXPECT because an ASSERT macro cannot stand in a function that returns a value. A failed
// open is recorded, but the call still returns whatever font the result holds, which can be null,
// so a caller should assert on it before dereferencing.
std::shared_ptr<const Font> open_ok(FontEngine& engine, const FontRequest& r) {
    OpenResult result = engine.open(r);
    EXPECT_EQ(result.status, OpenStatus::Ok) << r.face_name << ": " << result.message;
    return result.font;
}

std::shared_ptr<const Font> open_ok(const FontRequest& r) { return open_ok(FontEngine::shared(), r); }

// FNV-1a over the metrics, advances and glyph bitmaps of `text`.
uint32_t checksum(const Font& font, std::string_view text) {
    uint32_t h = 2166136261u;
    // Feeds a value as four bytes, lowest first, so the sum does not depend on the host's byte
    // order. Bitmap bytes pass through here too and each counts as four bytes, three of them zero;
    // hashing them singly would change every sum in the table.
    auto mix = [&h](int32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= static_cast<uint8_t>(v >> (8 * i));
            h *= 16777619u;
        }
    };
    const FontMetrics& m = font.metrics();
    for (int v : {int(m.height), int(m.ascent), int(m.descent), int(m.internal_leading), int(m.ave_char_width),
                  int(m.max_char_width)})
        mix(v);
    for (char c : text) {
        // The cast matters where char is signed: '\xC4' is then -60, and the cast turns it back
        // into code 196.
        const Glyph& g = font.glyph(static_cast<uint8_t>(c));
        // Position and size go in as well as the bits, so a glyph that is merely shifted, or has
        // the same bytes arranged in another shape, changes the sum.
        for (int v : {int(g.advance), int(g.left), int(g.top), int(g.width), int(g.height)}) mix(v);
        for (uint8_t b : g.bits) mix(b);
    }
    return h;
}

TEST(FontEngine, SystemFontHasTheClassicCell) {
    auto font = open_ok(system_font_request());
    ASSERT_TRUE(font);
    const FontMetrics& m = font->metrics();
    EXPECT_EQ(m.height, 16);
    EXPECT_EQ(m.ascent, 13);
    EXPECT_EQ(m.descent, 3);
    EXPECT_EQ(m.weight, 700);
    EXPECT_EQ(m.pitch, Pitch::Variable);
    EXPECT_EQ(m.face_name, "System");
    EXPECT_GE(m.ave_char_width, 6);
    EXPECT_LE(m.ave_char_width, 8);
    // The system font is bold even when a normal weight is asked for.
    auto normal = open_ok(request("system", 0, 400));
    // Compares pointers: the lower-case name, zero height and normal weight must resolve to the
    // very object opened above, not just to an equal font.
    EXPECT_EQ(normal.get(), font.get());
}

TEST(FontEngine, MetricRulesHoldAcrossFacesAndSizes) {
    for (const char* face : {"System", "MS Sans Serif", "Helv", "Courier", "MS Serif", ""}) {
        for (int32_t height : {1, 8, 13, 16, 24, 40, -1, -11, -13, -24}) {
            for (uint16_t weight : {400, 700}) {
                SCOPED_TRACE(std::string(face) + " " + std::to_string(height) + " " + std::to_string(weight));
                auto font = open_ok(request(face, height, weight));
                ASSERT_TRUE(font);
                const FontMetrics& m = font->metrics();
                EXPECT_EQ(m.height, m.ascent + m.descent);
                // A positive height asks for the whole cell, ascent plus descent, and must be met
                // exactly.
                if (height > 0) {
                    EXPECT_EQ(m.height, height);
                }
                // A negative height asks for the em size instead: -11 must give 11 pixels per em,
                // whatever cell height follows from that.
                if (height < 0) {
                    EXPECT_EQ(m.pixels_per_em, -height);
                }
                // Internal leading is the part of the cell beyond the em: a 16-pixel cell with a
                // 13-pixel em has 3. An em larger than the cell gives 0, not a negative value.
                EXPECT_EQ(m.internal_leading, std::max(0, m.height - m.pixels_per_em));
                EXPECT_GE(m.external_leading, 0);
                EXPECT_GT(m.ave_char_width, 0);
                EXPECT_LE(m.ave_char_width, m.max_char_width);
                EXPECT_GE(m.underline_position, 0);
                // The underline must end within the descent. Only one thicker than the descent may
                // pass it, and then it must start at 0: with descent 0 and thickness 1 the limit
                // is 1.
                EXPECT_LE(m.underline_position + m.underline_thickness,
                          std::max<int>(m.descent, m.underline_thickness));
                EXPECT_EQ(font->advance(' '), font->glyph(' ').advance);
            }
        }
    }
}

TEST(FontEngine, FixedPitchFacesHaveOneAdvance) {
    for (const FontRequest& r : {request("Courier", 16), request("Courier New", -13), request("Fixedsys", 0)}) {
        auto font = open_ok(r);
        ASSERT_TRUE(font);
        const FontMetrics& m = font->metrics();
        EXPECT_EQ(m.pitch, Pitch::Fixed) << r.face_name;
        EXPECT_EQ(m.ave_char_width, m.max_char_width) << r.face_name;
        for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(font->advance(uint8_t(c)), m.max_char_width);
    }
    // With a name that matches nothing, the pitch asked for decides the fallback. A request for
    // the same kind of unknown name without it ends in a variable-pitch face, as
    // UnknownFamilyFallsBackToSans checks.
    FontRequest by_pitch = request("No Such Face", 16);
    by_pitch.pitch = PitchRequest::Fixed;
    EXPECT_EQ(open_ok(by_pitch)->metrics().pitch, Pitch::Fixed);
    // Here neither name nor pitch is given, so the family alone has to lead to a fixed-pitch face.
    FontRequest by_family = request("", 16);
    by_family.family = FamilyRequest::Modern;
    EXPECT_EQ(open_ok(by_family)->metrics().pitch, Pitch::Fixed);
}

TEST(FontEngine, SameRequestGivesSameFontAndEqualPixelsInAnotherEngine) {
    const FontRequest r = request("MS Sans Serif", -11);
    auto a = open_ok(r);
    auto b = open_ok(r);
    // Opening the same request twice in one engine must give the same object, while the separate
    // engine below must make its own with identical pixels.
    EXPECT_EQ(a.get(), b.get());
    FontEngine other;
    auto c = open_ok(other, r);
    ASSERT_TRUE(c);
    EXPECT_NE(a.get(), c.get());
    const std::string text = "Quilmet 0123 \xC4\xE9\x80";
    EXPECT_EQ(checksum(*a, text), checksum(*c, text));
}

TEST(FontEngine, UnknownFamilyFallsBackToSans) {
    auto unknown = open_ok(request("Wingdings Extra", 16));
    auto sans = open_ok(request("DejaVu Sans", 16));
    ASSERT_TRUE(unknown && sans);
    // The face name is not part of the checksum, so it needs its own check: the font reports the
    // face really used, not the name asked for.
    EXPECT_EQ(unknown->metrics().face_name, "DejaVu Sans");
    EXPECT_EQ(unknown->metrics().pitch, Pitch::Variable);
    const std::string text = "fallback";
    EXPECT_EQ(checksum(*unknown, text), checksum(*sans, text));
    // "Helv" is the older name of the dialog font and reports as it.
    EXPECT_EQ(open_ok(request("HELV", -11))->metrics().face_name, "MS Sans Serif");
}

TEST(FontEngine, SerifFallsBackToSansWhenItsFilesAreMissing) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "fonts-sans-only";
    // Clears what an interrupted run may have left, since create_symlink throws if the link
    // already exists.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
        std::filesystem::create_symlink(std::filesystem::path(kDefaultFontDirectory) / file, dir / file);
    FontEngine sans_only(dir.string());
    auto serif = open_ok(sans_only, request("MS Serif", 16));
    auto sans = open_ok(request("MS Sans Serif", 16));
    ASSERT_TRUE(serif && sans);
    // The substitute reports the family of the face it really uses, so a serif request comes back
    // as Swiss.
    EXPECT_EQ(serif->metrics().family, FamilyRequest::Swiss);
    EXPECT_EQ(checksum(*serif, "Serif"), checksum(*sans, "Serif"));
    // Italic has no file there at all.
    OpenResult italic = sans_only.open(request("MS Serif", 16, 400, Slant::Italic));
    EXPECT_EQ(italic.status, OpenStatus::NoFontFile);
    EXPECT_EQ(italic.font, nullptr);
    // Removes the links only; remove_all does not follow them to the installed font files.
    std::filesystem::remove_all(dir);

    // A missing directory shows up as a status from open, not as a failure to construct the
    // engine.
    FontEngine nowhere("/nonexistent/font/directory");
    EXPECT_EQ(nowhere.open(system_font_request()).status, OpenStatus::NoFontFile);
}

TEST(FontEngine, BoldIsWiderAndItalicLeans) {
    const std::string text = "Hello, World";
    for (const char* face : {"MS Sans Serif", "MS Serif"}) {
        auto regular = open_ok(request(face, 16, 400));
        auto bold = open_ok(request(face, 16, 700));
        ASSERT_TRUE(regular && bold);
        EXPECT_GT(bold->text_width(text), regular->text_width(text)) << face;
        EXPECT_EQ(bold->metrics().weight, 700);
        EXPECT_EQ(regular->metrics().weight, 400);
    }
    auto italic = open_ok(request("MS Sans Serif", 24, 400, Slant::Italic));
    auto upright = open_ok(request("MS Sans Serif", 24));
    EXPECT_EQ(italic->metrics().slant, Slant::Italic);
    // The stem of an oblique 'l' starts further right at the top than at the bottom.
    auto first_ink = [](const Glyph& g, uint32_t y) {
        for (uint32_t x = 0; x < g.width; ++x)
            if (g.ink(x, y)) return int(x);
        // A row without ink gives -1, which is less than any real column.
        return -1;
    };
    const Glyph& l = italic->glyph('l');
    ASSERT_GT(l.height, 4);
    EXPECT_GT(first_ink(l, 0), first_ink(l, l.height - 1));
    const Glyph& u = upright->glyph('l');
    // The upright 'l' is the control: its first inked column must be the same in the top and
    // bottom rows.
    EXPECT_EQ(first_ink(u, 0), first_ink(u, u.height - 1));
}

TEST(FontEngine, GlyphShapes) {
    auto font = open_ok(system_font_request());
    ASSERT_TRUE(font);
    const FontMetrics& m = font->metrics();

    // 'l' is one vertical stroke: every row inked, the same columns in each.
    const Glyph& l = font->glyph('l');
    // Without a minimum height, an empty glyph would pass the loops below without testing a pixel.
    ASSERT_GT(l.height, 8);
    EXPECT_LE(l.width, 3);
    EXPECT_EQ(l.top, l.height);  // it stands on the baseline
    for (uint32_t y = 0; y < l.height; ++y)
        for (uint32_t x = 0; x < l.width; ++x) EXPECT_TRUE(l.ink(x, y)) << x << "," << y;

    // The space has no pixels but advances.
    const Glyph& space = font->glyph(' ');
    EXPECT_EQ(space.width, 0);
    EXPECT_TRUE(space.bits.empty());
    EXPECT_GT(space.advance, 0);

    // 'g' descends below the baseline, within the cell; '-' floats above it.
    const Glyph& g = font->glyph('g');
    // The top is measured upwards from the baseline, so top minus height is the bottom edge. A top
    // of 7 and a height of 10 give -3, three rows below the baseline, which a descent of 3 just
    // allows.
    EXPECT_LT(g.top - g.height, 0);
    EXPECT_GE(g.top - g.height, -m.descent);
    const Glyph& dash = font->glyph('-');
    EXPECT_GT(dash.top - dash.height, 0);
    EXPECT_LE(font->glyph('H').top, m.ascent);

    // Padding bits past the width are clear, so equal glyphs compare equal.
    for (uint8_t c : {'H', 'g', 'W', 'i'}) {
        const Glyph& glyph = font->glyph(c);
        // Spare bits are the low bits of a row's last byte. A width of 11 with a pitch of 2 bytes
        // leaves 16 - 11 = 5, so the mask is 0x1F.
        const unsigned spare = glyph.pitch * 8u - glyph.width;
        for (uint32_t y = 0; y < glyph.height; ++y)
            EXPECT_EQ(glyph.bits[y * glyph.pitch + glyph.pitch - 1] & ((1u << spare) - 1), 0u);
    }
}

TEST(FontEngine, AnsiCodePageAndTheBox) {
    auto font = open_ok(request("MS Sans Serif", 16));
    ASSERT_TRUE(font);
    // Codes outside the set and the undefined 1252 codes all draw the box.
    const Glyph& box = font->glyph(0x01);
    // An empty box would let the comparisons below succeed on glyphs that draw nothing.
    EXPECT_GT(box.width, 0);
    for (uint8_t c : {0x00, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(font->glyph(c).bits, box.bits) << int(c);
        EXPECT_EQ(font->advance(c), box.advance) << int(c);
    }
    // 1252 codes above 0x7F are real characters, distinct from the box.
    for (uint8_t c : {0x80, 0x93, 0x99, 0xC4, 0xE9, 0xFF}) {
        EXPECT_GT(font->glyph(c).width, 0) << int(c);
        EXPECT_NE(font->glyph(c).bits, box.bits) << int(c);
    }
    // 0xC4 is 'A' with a diaeresis: as wide as 'A' and taller.
    EXPECT_EQ(font->advance(0xC4), font->advance('A'));
    EXPECT_GT(font->glyph(0xC4).top, font->glyph('A').top);
    // Widths add up advances, high bytes included.
    const std::string text = "a\xE9\x80 b";
    EXPECT_EQ(font->text_width(text),
              font->advance('a') + font->advance(0xE9) + font->advance(0x80) + font->advance(' ') + font->advance('b'));
    EXPECT_EQ(font->text_width(""), 0);
}

TEST(FontEngine, ExtremeSizesAreClamped) {
    auto tiny = open_ok(request("MS Sans Serif", -1));
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->metrics().pixels_per_em, 1);
    tiny->glyph('W');  // renders without fault
    auto huge = open_ok(request("MS Sans Serif", -30000));
    ASSERT_TRUE(huge);
    // An oversized em is not an error: open still reports Ok and the size stops at the limit.
    EXPECT_EQ(huge->metrics().pixels_per_em, kMaxPixelsPerEm);
    auto huge_cell = open_ok(request("MS Sans Serif", 32767));
    ASSERT_TRUE(huge_cell);
    // This request fixes the cell, and the em follows from it, so only the upper bound can be
    // stated.
    EXPECT_LE(huge_cell->metrics().pixels_per_em, kMaxPixelsPerEm);
    EXPECT_LE(huge_cell->glyph('.').height, kMaxPixelsPerEm);
}

TEST(FontEngine, PointsToHeight) {
    EXPECT_EQ(height_for_points(8, 96), -11);  // 10.67 rounds to 11
    // Height is points times dots per inch over 72, rounded and negated to mean an em size: 10 *
    // 96 / 72 = 13.33 gives -13, and 8 * 300 / 72 = 33.33 gives -33.
    EXPECT_EQ(height_for_points(10, 96), -13);
    EXPECT_EQ(height_for_points(12, 72), -12);
    EXPECT_EQ(height_for_points(8, 300), -33);
}

// Pixels are deterministic: checksums made once under the FreeType named below.
TEST(FontEngine, RenderedPixelsMatchTheTable) {
    constexpr const char* kTableFreeType = "24.3.18";
    // Another FreeType version may rasterize differently, so the sums are compared only under the
    // version that made them.
    if (std::string(WIN16_FREETYPE_VERSION) != kTableFreeType)
        GTEST_SKIP() << "table made under FreeType " << kTableFreeType << ", this is " << WIN16_FREETYPE_VERSION;
    const std::string text = "The quick brown fox, 0123456789 \xC4\xD6\xDC\xE9\x80";
    struct Row {
        FontRequest request;
        uint32_t sum;
    };
    // These sums depend on the sample text and on the order in which checksum() mixes its values;
    // changing either means making all of them again.
    const Row rows[] = {
        {system_font_request(), 0x8e83a4d0},
        {request("MS Sans Serif", -11), 0x0901db69},
        {request("MS Sans Serif", -11, 700), 0x32ed9bd4},
        {request("Courier", 16), 0x9ce4b4a5},
        {request("MS Serif", -13, 400, Slant::Italic), 0x76fedef1},
    };
    for (const Row& row : rows) {
        auto font = open_ok(row.request);
        ASSERT_TRUE(font);
        const uint32_t sum = checksum(*font, text);
        // The height is streamed before std::hex and so prints in decimal, while the sum prints in
        // hexadecimal like the table's entries.
        EXPECT_EQ(sum, row.sum) << row.request.face_name << " " << row.request.height << std::hex << " got 0x" << sum;
    }
}

}  // namespace
}  // namespace win16::font
