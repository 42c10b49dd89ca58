// The font engine: faces chosen by a request, their text metrics, per-character advances and
// one-bit glyph bitmaps, from the DejaVu TrueType files through FreeType.
//
// Pure text code: plain structs and spans, no handles, no GDI calls.  GDI turns a LOGFONT
// into a FontRequest, asks FontEngine::open() for a Font, fills TEXTMETRIC from
// Font::metrics() and draws each character's Glyph.  Start reading at FontEngine::open().
//
// Choosing a face (the request's face name first, then its pitch and family):
//   "System"                              DejaVu Sans Condensed Bold, 16-pixel cell when the
//                                         request gives no height (the system font)
//   "MS Sans Serif", "Helv", "Arial", any other sans name or FF_SWISS
//                                         DejaVu Sans
//   "Courier", "Courier New", "Fixedsys", "Terminal", fixed pitch or FF_MODERN
//                                         DejaVu Sans Mono
//   "MS Serif", "Tms Rmn", "Times New Roman", other serif names or FF_ROMAN
//                                         DejaVu Serif if its files are there, else Sans
//   anything else (unknown names, empty)  DejaVu Sans
// A weight of 600 and above takes the bold file, 250 and below the extra-light one where the
// family has it; italic takes the oblique/italic file.  Name matching ignores case.
//
// Sizes follow LOGFONT's lfHeight: > 0 is the cell height (ascent + descent) in pixels,
// < 0 the character (em) height in pixels, 0 the default (16-pixel cell).  Glyphs are hinted
// at a whole number of pixels per em and rendered in FreeType's monochrome mode with the
// classic TrueType interpreter, so a given file renders the same pixels on every run.
// Sizes are clamped to 1..kMaxPixelsPerEm.  Widths are the face's own (lfWidth is not a
// request field); escapement, underline and strike-out are drawn by the caller from the
// metrics below.
//
// Characters are the 8-bit ANSI set (Windows-1252) mapped to Unicode.  Codes below 0x20,
// 0x7F and the five codes 1252 leaves undefined draw the face's missing-glyph box, as does
// any character the face lacks.
//
// Average character width: the weighted average of the hinted advances of 'a'..'z' and the
// space, with the letter-frequency weights of the TrueType OS/2 xAvgCharWidth rule (they
// sum to 1000), rounded to the nearest pixel.  Dialog base units derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win16::font {

inline constexpr int32_t kMaxPixelsPerEm = 1024;
inline constexpr int32_t kDefaultCellHeight = 16;
inline constexpr std::string_view kDefaultFontDirectory = "/usr/share/fonts/truetype/dejavu";

enum class Slant : uint8_t { Upright, Italic };

// LOGFONT's lfPitchAndFamily, split: the low two bits and the family bits shifted down by 4.
enum class PitchRequest : uint8_t { Default = 0, Fixed = 1, Variable = 2 };
enum class FamilyRequest : uint8_t {
    DontCare = 0,    // FF_DONTCARE
    Roman = 1,       // FF_ROMAN
    Swiss = 2,       // FF_SWISS
    Modern = 3,      // FF_MODERN
    Script = 4,      // FF_SCRIPT
    Decorative = 5,  // FF_DECORATIVE
};

enum class Pitch : uint8_t { Variable, Fixed };

struct FontRequest {
    std::string face_name;  // as lfFaceName; empty means any
    int32_t height = 0;     // as lfHeight (see the top of this file)
    uint16_t weight = 0;    // 0 (FW_DONTCARE) counts as 400
    Slant slant = Slant::Upright;
    PitchRequest pitch = PitchRequest::Default;
    FamilyRequest family = FamilyRequest::DontCare;
};

// The request of the system font (GetStockObject(SYSTEM_FONT), a fresh DC's font).
FontRequest system_font_request();

// lfHeight for a size in points at `dpi` pixels per inch: -MulDiv(points, dpi, 72).
int32_t height_for_points(int32_t points, int32_t dpi);

// What TEXTMETRIC needs, in pixels.  height = ascent + descent; internal_leading =
// height - pixels per em; external_leading follows the face's line gap.
struct FontMetrics {
    int16_t height = 0;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t internal_leading = 0;
    int16_t external_leading = 0;
    int16_t ave_char_width = 0;
    int16_t max_char_width = 0;  // the widest advance of codes 0x20..0xFF
    uint16_t weight = 400;       // the weight of the file chosen: 200, 400 or 700
    Slant slant = Slant::Upright;
    Pitch pitch = Pitch::Variable;
    FamilyRequest family = FamilyRequest::Swiss;
    uint8_t first_char = 0x20;
    uint8_t last_char = 0xFF;
    uint8_t default_char = 0x1F;  // outside first..last: stands for "the box"
    uint8_t break_char = 0x20;
    int16_t pixels_per_em = 0;
    int16_t underline_position = 0;   // rows below the baseline of the underline's top row
    int16_t underline_thickness = 1;  // rows
    int16_t strikeout_position = 0;   // rows above the baseline of the strike-out's top row
    std::string face_name;            // the name GetTextFace reports (the platform name asked, if known)
};

// One character's bitmap: `height` rows top-down of `pitch` bytes, most significant bit
// leftmost, 1 = ink.  The bitmap's top-left pixel sits `left` columns right of the pen and
// `top` rows above the baseline (negative: below).  An empty glyph (space) has width 0.
struct Glyph {
    int16_t advance = 0;
    int16_t left = 0;
    int16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pitch = 0;
    std::vector<uint8_t> bits;

    bool ink(uint32_t x, uint32_t y) const {
        return x < width && y < height && ((bits[y * size_t{pitch} + x / 8] >> (7 - x % 8)) & 1);
    }
};

// One face at one size.  Immutable after open() except for its glyph cache, which fills on
// first use of each character and is safe to use from several threads.
class Font {
public:
    struct Impl;
    Font(std::unique_ptr<Impl> impl, const std::array<int16_t, 256>& advances);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontMetrics& metrics() const;
    int16_t advance(uint8_t ch) const { return m_advances[ch]; }
    std::span<const int16_t, 256> advances() const { return m_advances; }
    // The sum of the advances of `text` (no kerning, no overhang), as GetTextExtent measures.
    int32_t text_width(std::string_view text) const;
    // The rendered glyph of `ch`, cached; the reference lives as long as the Font.
    const Glyph& glyph(uint8_t ch) const;

private:
    std::unique_ptr<Impl> m_impl;
    std::array<int16_t, 256> m_advances{};
};

enum class OpenStatus {
    Ok,
    NoFontFile,     // the font file the request maps to (and the Sans fallback) is missing
    FreeTypeError,  // FreeType could not start, or refused the file
};

struct OpenResult {
    std::shared_ptr<const Font> font;  // null unless status is Ok
    OpenStatus status = OpenStatus::Ok;
    const char* message = "";  // a fixed message for a status other than Ok
};

// Opens faces from one font directory and caches them by (file, pixels per em): the same
// request always returns the same Font.
class FontEngine {
public:
    explicit FontEngine(std::string font_directory = std::string(kDefaultFontDirectory));
    ~FontEngine();
    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    OpenResult open(const FontRequest& request);

    // The engine of the process, over kDefaultFontDirectory.
    static FontEngine& shared();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace win16::font
