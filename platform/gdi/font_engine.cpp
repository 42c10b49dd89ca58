// The font engine over FreeType: the face table, the size and metric rules, the ANSI code
// page, and the glyph cache.  The rules themselves are described in font_engine.h; start
// reading at FontEngine::open(), which chooses a file (choose_face), sizes it (size_face),
// measures it (measure) and caches the Font.
#include "gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

namespace win16::font {

namespace {

// ---------------------------------------------------------------------------------------------
// The face table

enum class Style : uint8_t { Regular, Bold, Italic, BoldItalic, ExtraLight };

enum class FaceFamily : uint8_t { Sans, SansCondensed, Mono, Serif };

struct FaceFiles {
    FaceFamily family;
    const char* family_name;  // reported when the request names no known face
    FamilyRequest ff;         // the FF_ family the face reports
    // regular, bold, italic, bold italic, extra light (nullptr: the family has none)
    std::array<const char*, 5> files;
};

// family                      name                      FF_             files by Style
const FaceFiles kFaces[] = {
    {FaceFamily::Sans,
     "DejaVu Sans",
     FamilyRequest::Swiss,
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf",
      "DejaVuSans-ExtraLight.ttf"}},
    {FaceFamily::SansCondensed,
     "DejaVu Sans Condensed",
     FamilyRequest::Swiss,
     {"DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf", "DejaVuSansCondensed-Oblique.ttf",
      "DejaVuSansCondensed-BoldOblique.ttf", nullptr}},
    {FaceFamily::Mono,
     "DejaVu Sans Mono",
     FamilyRequest::Modern,
     {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf",
      nullptr}},
    {FaceFamily::Serif,
     "DejaVu Serif",
     FamilyRequest::Roman,
     {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf", nullptr}},
};

const FaceFiles& faces_of(FaceFamily family) {
    for (const FaceFiles& f : kFaces)
        if (f.family == family) return f;
    assert(false && "every FaceFamily has a row in kFaces");
    return kFaces[0];
}

enum class WeightRule : uint8_t { AsRequested, AlwaysBold };

struct KnownName {
    const char* name;  // compared without regard to case
    FaceFamily family;
    const char* reported;  // the face name GetTextFace gives
    WeightRule weight;
};

// clang-format off
// name                 family                     reported          weight
const KnownName kKnownNames[] = {
    {"System",           FaceFamily::SansCondensed, "System",          WeightRule::AlwaysBold},
    {"MS Sans Serif",    FaceFamily::Sans,          "MS Sans Serif",   WeightRule::AsRequested},
    {"Helv",             FaceFamily::Sans,          "MS Sans Serif",   WeightRule::AsRequested},
    {"Helvetica",        FaceFamily::Sans,          "Helvetica",       WeightRule::AsRequested},
    {"Arial",            FaceFamily::Sans,          "Arial",           WeightRule::AsRequested},
    {"Small Fonts",      FaceFamily::Sans,          "Small Fonts",     WeightRule::AsRequested},
    {"Courier",          FaceFamily::Mono,          "Courier",         WeightRule::AsRequested},
    {"Courier New",      FaceFamily::Mono,          "Courier New",     WeightRule::AsRequested},
    {"Fixedsys",         FaceFamily::Mono,          "Fixedsys",        WeightRule::AlwaysBold},
    {"Terminal",         FaceFamily::Mono,          "Terminal",        WeightRule::AsRequested},
    {"MS Serif",         FaceFamily::Serif,         "MS Serif",        WeightRule::AsRequested},
    {"Tms Rmn",          FaceFamily::Serif,         "MS Serif",        WeightRule::AsRequested},
    {"Times New Roman",  FaceFamily::Serif,         "Times New Roman", WeightRule::AsRequested},
};
// clang-format on

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

struct Choice {
    FaceFamily family;
    Style style;
    std::string reported;  // empty: the family's own name
    uint16_t weight;       // the weight the chosen file has
};

Choice choose_face(const FontRequest& request) {
    const std::string name = lower(request.face_name);
    const KnownName* known = nullptr;
    for (const KnownName& k : kKnownNames)
        if (name == lower(k.name)) known = &k;

    FaceFamily family;
    if (known) {
        family = known->family;
    } else if (contains(name, "mono") || contains(name, "courier") || contains(name, "console") ||
               contains(name, "fixed")) {
        family = FaceFamily::Mono;
    } else if (contains(name, "sans") || contains(name, "helv") || contains(name, "arial")) {
        family = FaceFamily::Sans;
    } else if (contains(name, "serif") || contains(name, "roman") || contains(name, "times")) {
        family = FaceFamily::Serif;
    } else if (request.pitch == PitchRequest::Fixed || request.family == FamilyRequest::Modern) {
        family = FaceFamily::Mono;
    } else if (request.family == FamilyRequest::Roman) {
        family = FaceFamily::Serif;
    } else {
        family = FaceFamily::Sans;
    }

    uint16_t weight = request.weight == 0 ? 400 : request.weight;
    if (known && known->weight == WeightRule::AlwaysBold) weight = 700;
    const bool italic = request.slant == Slant::Italic;
    Style style;
    uint16_t file_weight;
    if (weight >= 600) {
        style = italic ? Style::BoldItalic : Style::Bold;
        file_weight = 700;
    } else if (weight <= 250 && !italic && faces_of(family).files[4] != nullptr) {
        style = Style::ExtraLight;
        file_weight = 200;
    } else {
        style = italic ? Style::Italic : Style::Regular;
        file_weight = 400;
    }
    return {family, style, known ? known->reported : "", file_weight};
}

// ---------------------------------------------------------------------------------------------
// The ANSI code page (Windows-1252) to Unicode; 0 marks a code that draws the box.

// clang-format off
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};
// clang-format on

uint32_t unicode_of(uint8_t ch) {
    if (ch < 0x20 || ch == 0x7F) return 0;
    if (ch >= 0x80 && ch < 0xA0) return kCp1252High[ch - 0x80];
    return ch;
}

// clang-format off
// Letter-frequency weights of the OS/2 xAvgCharWidth rule: 'a'..'z', then the space.
constexpr std::array<int, 27> kAverageWeights = {
    64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20,
    56, 56, 17, 4,  49,  56, 71, 31, 10, 18, 3, 18, 2, 166,
};
// clang-format on

constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT;

int32_t round_div(int64_t num, int64_t den) {
    // Nearest integer of num / den for den > 0, halves away from zero.
    return static_cast<int32_t>(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// The one FreeType library of an engine; fonts keep it alive.  FreeType allows one face to be
// used by one thread at a time and the library's face list to change under one thread, so a
// single lock serializes every FreeType call of the engine and its fonts.
struct Library {
    FT_Library ft = nullptr;
    std::mutex mutex;
    ~Library() {
        if (ft) FT_Done_FreeType(ft);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Font

struct Font::Impl {
    std::shared_ptr<Library> library;
    FT_Face face = nullptr;
    FontMetrics metrics;
    std::array<FT_UInt, 256> glyph_index{};
    mutable std::array<std::unique_ptr<Glyph>, 256> glyphs;  // guarded by library->mutex

    ~Impl() {
        if (face) {
            std::lock_guard lock(library->mutex);
            FT_Done_Face(face);
        }
    }
};

Font::Font(std::unique_ptr<Impl> impl, const std::array<int16_t, 256>& advances)
    : m_impl(std::move(impl)), m_advances(advances) {}

Font::~Font() = default;

const FontMetrics& Font::metrics() const { return m_impl->metrics; }

int32_t Font::text_width(std::string_view text) const {
    int32_t width = 0;
    for (char c : text) width += m_advances[static_cast<uint8_t>(c)];
    return width;
}

const Glyph& Font::glyph(uint8_t ch) const {
    std::lock_guard lock(m_impl->library->mutex);
    std::unique_ptr<Glyph>& cached = m_impl->glyphs[ch];
    if (cached) return *cached;

    auto glyph = std::make_unique<Glyph>();
    glyph->advance = m_advances[ch];
    FT_Face face = m_impl->face;
    if (FT_Load_Glyph(face, m_impl->glyph_index[ch], kLoadFlags) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0 &&
        face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        const bool any_ink = std::any_of(bm.buffer, bm.buffer + size_t(bm.rows) * std::abs(bm.pitch),
                                         [](unsigned char b) { return b != 0; });
        if (bm.width > 0 && bm.rows > 0 && any_ink) {
            glyph->width = static_cast<uint16_t>(bm.width);
            glyph->height = static_cast<uint16_t>(bm.rows);
            glyph->pitch = static_cast<uint16_t>((bm.width + 7) / 8);
            glyph->left = clamp16(face->glyph->bitmap_left);
            glyph->top = clamp16(face->glyph->bitmap_top);
            glyph->bits.resize(size_t{glyph->pitch} * glyph->height);
            for (unsigned y = 0; y < bm.rows; ++y) {
                const ptrdiff_t row = bm.pitch >= 0 ? ptrdiff_t(y) * bm.pitch : ptrdiff_t(bm.rows - 1 - y) * -bm.pitch;
                std::copy_n(bm.buffer + row, glyph->pitch, glyph->bits.data() + y * glyph->pitch);
            }
            // Clear the padding bits of each row so that equal glyphs compare equal.
            if (const unsigned spare = glyph->pitch * 8u - bm.width; spare != 0)
                for (unsigned y = 0; y < bm.rows; ++y)
                    glyph->bits[y * glyph->pitch + glyph->pitch - 1] &= static_cast<uint8_t>(0xFF << spare);
        }
    }
    // A glyph without ink (the space) or one FreeType cannot render stays empty; it still
    // advances the pen.
    cached = std::move(glyph);
    return *cached;
}

// ---------------------------------------------------------------------------------------------
// FontEngine

namespace {

struct FaceUnits {
    int32_t em, win_ascent, win_descent, line_gap_extra;
    int32_t underline_position, underline_thickness, strikeout_position;
};

FaceUnits face_units(FT_Face face) {
    FaceUnits u{};
    u.em = std::max<int32_t>(1, face->units_per_EM);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        u.win_ascent = os2->usWinAscent;
        u.win_descent = os2->usWinDescent;
        u.strikeout_position = os2->yStrikeoutPosition;
    } else {
        u.win_ascent = std::max<int32_t>(1, face->ascender);
        u.win_descent = std::max<int32_t>(0, -face->descender);
        u.strikeout_position = u.win_ascent / 3;
    }
    if (hhea) {
        // The line gap the cell (win ascent + descent) does not already cover.
        const int32_t typo = hhea->Ascender - hhea->Descender;
        u.line_gap_extra = std::max<int32_t>(0, hhea->Line_Gap - ((u.win_ascent + u.win_descent) - typo));
    }
    u.underline_position = -face->underline_position;
    u.underline_thickness = face->underline_thickness;
    return u;
}

}  // namespace

struct FontEngine::State {
    std::string directory;
    std::shared_ptr<Library> library;
    FT_Error init_error = 0;
    // (file, pixels per em, cell height, reported name) -> font
    std::map<std::tuple<std::string, int32_t, int32_t, std::string>, std::shared_ptr<const Font>> cache;
    // file -> the units its sizes come from, read once, so that a font already made is found
    // without opening its file again
    std::map<std::string, FaceUnits> units;
    std::mutex cache_mutex;
};

FontEngine::FontEngine(std::string font_directory) : m_state(std::make_unique<State>()) {
    m_state->directory = std::move(font_directory);
    m_state->library = std::make_shared<Library>();
    m_state->init_error = FT_Init_FreeType(&m_state->library->ft);
    if (m_state->init_error == 0) {
        // The classic interpreter hints for a one-bit raster and is in every FreeType build.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(m_state->library->ft, "truetype", "interpreter-version", &version);
    } else {
        m_state->library->ft = nullptr;
    }
}

FontEngine::~FontEngine() = default;

FontEngine& FontEngine::shared() {
    static FontEngine engine;
    return engine;
}

FontRequest system_font_request() {
    FontRequest request;
    request.face_name = "System";
    request.height = kDefaultCellHeight;
    request.weight = 700;
    request.pitch = PitchRequest::Variable;
    request.family = FamilyRequest::Swiss;
    return request;
}

int32_t height_for_points(int32_t points, int32_t dpi) { return -round_div(int64_t{points} * dpi, 72); }

namespace {

// Turns a request height into pixels per em and the cell's ascent and descent.
struct Sizing {
    int32_t ppem, ascent, descent;
};

Sizing size_face(const FaceUnits& u, int32_t request_height) {
    const int32_t cell_units = u.win_ascent + u.win_descent;
    Sizing s{};
    if (request_height == 0) request_height = kDefaultCellHeight;
    if (request_height > 0) {
        const int32_t max_cell = static_cast<int32_t>(int64_t{kMaxPixelsPerEm} * cell_units / u.em);
        const int32_t cell = std::min(request_height, std::max<int32_t>(1, max_cell));
        s.ppem = std::clamp<int32_t>(round_div(int64_t{cell} * u.em, cell_units), 1, kMaxPixelsPerEm);
        s.ascent = round_div(int64_t{u.win_ascent} * cell, cell_units);
        s.descent = cell - s.ascent;
    } else {
        s.ppem = std::clamp<int32_t>(-int64_t{request_height} > kMaxPixelsPerEm ? kMaxPixelsPerEm : -request_height, 1,
                                     kMaxPixelsPerEm);
        s.ascent = round_div(int64_t{u.win_ascent} * s.ppem, u.em);
        s.descent = round_div(int64_t{u.win_descent} * s.ppem, u.em);
    }
    return s;
}

}  // namespace

OpenResult FontEngine::open(const FontRequest& request) {
    State& st = *m_state;
    if (!st.library->ft) return {nullptr, OpenStatus::FreeTypeError, "The font library could not start"};

    const Choice choice = choose_face(request);
    std::filesystem::path path =
        std::filesystem::path(st.directory) / faces_of(choice.family).files[size_t(choice.style)];
    FaceFamily family = choice.family;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // A family whose files are missing (Serif is optional) falls back to Sans.
        family = FaceFamily::Sans;
        path = std::filesystem::path(st.directory) / faces_of(family).files[size_t(choice.style)];
        if (!std::filesystem::is_regular_file(path, ec))
            return {nullptr, OpenStatus::NoFontFile, "The font file is missing"};
    }
    const FaceFiles& files = faces_of(family);
    const std::string reported = choice.reported.empty() ? files.family_name : choice.reported;

    std::lock_guard cache_lock(st.cache_mutex);
    std::lock_guard lock(st.library->mutex);

    FT_Face face = nullptr;
    auto open_face = [&] {
        if (FT_New_Face(st.library->ft, path.c_str(), 0, &face) == 0 && FT_IS_SCALABLE(face)) return true;
        if (face) FT_Done_Face(face);
        face = nullptr;
        return false;
    };
    auto known = st.units.find(path.string());
    if (known == st.units.end()) {
        if (!open_face()) return {nullptr, OpenStatus::FreeTypeError, "The font file could not be read"};
        known = st.units.emplace(path.string(), face_units(face)).first;
    }
    const FaceUnits units = known->second;
    const Sizing sizing = size_face(units, request.height);
    const auto key = std::make_tuple(path.string(), sizing.ppem, sizing.ascent + sizing.descent, reported);
    if (auto it = st.cache.find(key); it != st.cache.end()) {
        if (face) FT_Done_Face(face);
        return {it->second, OpenStatus::Ok, ""};
    }
    if (!face && !open_face()) return {nullptr, OpenStatus::FreeTypeError, "The font file could not be read"};
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(sizing.ppem)) != 0) {
        FT_Done_Face(face);
        return {nullptr, OpenStatus::FreeTypeError, "The font cannot be set to this size"};
    }

    auto impl = std::make_unique<Font::Impl>();
    impl->library = st.library;
    impl->face = face;
    // Hinted advances of the whole 8-bit set; a code without a glyph takes the box's.
    std::array<int16_t, 256> advances{};
    for (int c = 0; c < 256; ++c) {
        const uint32_t cp = unicode_of(static_cast<uint8_t>(c));
        const FT_UInt index = cp ? FT_Get_Char_Index(face, cp) : 0;
        impl->glyph_index[c] = index;
        if (FT_Load_Glyph(face, index, kLoadFlags) == 0) advances[c] = clamp16((face->glyph->advance.x + 32) >> 6);
    }

    FontMetrics& m = impl->metrics;
    const auto px = [&](int32_t units_value) { return round_div(int64_t{units_value} * sizing.ppem, units.em); };
    m.ascent = clamp16(sizing.ascent);
    m.descent = clamp16(sizing.descent);
    m.height = clamp16(sizing.ascent + sizing.descent);
    m.internal_leading = clamp16(std::max<int32_t>(0, m.height - sizing.ppem));
    m.external_leading = clamp16(px(units.line_gap_extra));
    m.pixels_per_em = clamp16(sizing.ppem);
    int64_t weighted = 0;
    for (int i = 0; i < 26; ++i) weighted += int64_t{kAverageWeights[i]} * advances['a' + i];
    weighted += int64_t{kAverageWeights[26]} * advances[' '];
    m.ave_char_width = clamp16(round_div(weighted, 1000));
    m.max_char_width = *std::max_element(advances.begin() + 0x20, advances.end());
    m.weight = choice.weight;
    m.slant = request.slant;
    m.pitch = FT_IS_FIXED_WIDTH(face) ? Pitch::Fixed : Pitch::Variable;
    m.family = files.ff;
    m.underline_thickness = clamp16(std::max(1, px(units.underline_thickness)));
    m.underline_position =
        clamp16(std::clamp(px(units.underline_position), 0, std::max(0, sizing.descent - m.underline_thickness)));
    m.strikeout_position = clamp16(std::clamp(px(units.strikeout_position), 0, sizing.ascent));
    m.face_name = reported;

    auto font = std::make_shared<const Font>(std::move(impl), advances);
    st.cache.emplace(key, font);
    return {font, OpenStatus::Ok, ""};
}

}  // namespace win16::font
