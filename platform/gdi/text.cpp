// Fonts and text output: CreateFont, the DC's font at its device size, ExtTextOut/TextOut,
// text extents and metrics, GetTextFace, GetCharWidth and the character extra.  DrawText
// lives in drawtext.cpp.  Start reading at draw_text(): every call that paints text ends
// there.  Sizes cross between logical and device units through logical_width/height and
// DeviceContext::to_device_dx/dy; glyph positions are worked out in surface pixels.
#include "gdi/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gdi/rop.h"

namespace win16::gdi {

namespace {

// Works on magnitudes: |v * num / den| rounded to the nearest integer, halves up. With v 5, num 3,
// den 2 it computes (15 + 1) / 2 = 8. The product is taken in 64 bits so that it cannot overflow
// before the division, and a zero extent leaves the size unscaled instead of dividing by zero.
int32_t scale_magnitude(int32_t v, int32_t num, int32_t den) {
    if (den == 0) return std::abs(v);
    int64_t p = std::abs(int64_t(v) * num), q = std::abs(int64_t(den));
    return int32_t((p + q / 2) / q);
}

// A logical size (with its sign) as device pixels on the x axis, its sign kept.
int32_t device_width(const DeviceContext& d, int32_t logical) {
    // The signs of the extents are dropped here, so a mirrored x axis does not turn the direction
    // of the text. Only the sign of the size itself counts: -3 with a viewport extent of 2 and a
    // window extent of 1 gives -6.
    int32_t m = scale_magnitude(logical, d.m_state.viewport_ext.x, d.m_state.window_ext.x);
    return logical < 0 ? -m : m;
}

// Empty rectangles are skipped rather than merged, so that a starting value with nothing in it
// does not stretch the result towards its own corner.
IRect unite(const IRect& a, const IRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

IRect fill(Surface& s, const Region& clip, const IRect& r, uint32_t pixel) {
    Pattern p;
    p.solid = true;
    p.value = pixel;
    return apply_rop(s, clip, r, nullptr, &p, 0xF0);  // PATCOPY
}

// The ink of one glyph with its top-left pixel at surface (gx, gy), inside `clip`.
IRect draw_glyph(Surface& s, const Region& clip, const font::Glyph& g, int32_t gx, int32_t gy, uint32_t pixel) {
    // The box and the clip are both in surface pixels; intersecting them is what keeps the
    // unchecked Surface::put() inside the surface.
    IRect box{gx, gy, gx + int32_t(g.width), gy + int32_t(g.height)};
    IRect changed;
    for (const IRect& c : clip.rects()) {
        IRect r = intersect(c, box);
        if (r.empty()) continue;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            // Clipping may start below the glyph's first row, so the source row is counted from gy
            // and not from r.top.
            const uint8_t* bits = g.bits.data() + size_t(y - gy) * g.pitch;
            for (int32_t x = r.left; x < r.right; ++x) {
                uint32_t k = uint32_t(x - gx);
                // Glyph bits are stored most significant first: column 10 is in byte 1, shifted
                // right by 7 - 2 = 5. Clear bits leave the surface alone, which lets the
                // background show through.
                if ((bits[k >> 3] >> (7 - (k & 7))) & 1) s.put(x, y, pixel);
            }
        }
        // The whole clipped box counts as changed, even where the glyph has no ink.
        changed = unite(changed, r);
    }
    return changed;
}

}  // namespace

// The inverse of device_width() with the two extents swapped, but without the sign: 30 device
// pixels with a window extent of 1 and a viewport extent of 2 are 15 logical units.
int32_t logical_width(const DeviceContext& d, int32_t device_dx) {
    return scale_magnitude(device_dx, d.m_state.window_ext.x, d.m_state.viewport_ext.x);
}

int32_t logical_height(const DeviceContext& d, int32_t device_dy) {
    return scale_magnitude(device_dy, d.m_state.window_ext.y, d.m_state.viewport_ext.y);
}

font::FontRequest font_request(const LOGFONT& lf, int32_t device_height) {
    font::FontRequest r;
    // The length is bounded because a name that fills the array has no terminator.
    r.face_name.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    r.height = device_height;
    // FIXME: lfWidth is not honoured: the font engine renders every face at its own
    // proportions, so a request for condensed or widened characters gets the normal width.
    // FIXME: lfEscapement and lfOrientation are not honoured either: the engine renders
    // upright glyphs only, so text is always drawn along the x axis.
    r.weight = uint16_t(std::clamp<int>(lf.lfWeight, 0, 1000));
    r.slant = lf.lfItalic ? font::Slant::Italic : font::Slant::Upright;
    // The low two bits hold the pitch and the high four the family, so 0x22 asks for variable
    // pitch and family 2. Family numbers above 5 fall back to DontCare.
    switch (lf.lfPitchAndFamily & 3) {
        case FIXED_PITCH: r.pitch = font::PitchRequest::Fixed; break;
        case VARIABLE_PITCH: r.pitch = font::PitchRequest::Variable; break;
        default: r.pitch = font::PitchRequest::Default; break;
    }
    unsigned family = (lf.lfPitchAndFamily >> 4) & 0xF;
    r.family = family <= 5 ? font::FamilyRequest(family) : font::FamilyRequest::DontCare;
    return r;
}

// The result is shared: a caller's font stays alive even if a later call puts another size into
// the object's cache. A null or invalid font in the DC falls back to the system font.
std::shared_ptr<const font::Font> dc_font(DeviceContext& d) {
    FontObject* f = font_object(d.m_state.font);
    if (!f) f = font_object(stock_font(SYSTEM_FONT));
    if (!f) return nullptr;
    const LOGFONT& lf = f->m_log;
    int32_t height;
    // Here the DC's mapping extents play no part, only its resolution. A height of 12 at 300 dots
    // per inch becomes (3600 + 48) / 96 = 38 pixels.
    if (lf.lfHeight == 0 || f->m_stock) {
        // Sized for 96 dots per inch: scaled to the device's resolution.
        int32_t base = lf.lfHeight == 0 ? font::kDefaultCellHeight : lf.lfHeight;
        int32_t dpi = d.caps().logpixels_y;
        int32_t m = scale_magnitude(base, dpi > 0 ? dpi : 96, 96);
        height = base < 0 ? -m : m;
    } else {
        // At least one pixel, so that a small height under a shrinking mapping does not round to
        // zero. The sign is put back afterwards because it tells the font mapper whether cell
        // height or character height is meant.
        int32_t m = std::max(1, scale_magnitude(lf.lfHeight, d.m_state.viewport_ext.y, d.m_state.window_ext.y));
        height = lf.lfHeight < 0 ? -m : m;
    }
    // The cache holds one size. An object used in turn by two DCs with different device heights is
    // opened again at each change.
    if (f->m_font && f->m_font_height == height) return f->m_font;
    font::OpenResult opened = font::FontEngine::shared().open(font_request(lf, height));
    if (!opened.font) return nullptr;
    f->m_font = opened.font;
    f->m_font_height = height;
    return opened.font;
}

BOOL draw_text(DeviceContext& d, INT x, INT y, std::string_view text, const TextOptions& o) {
    Surface* s = d.surface();
    if (!s) return FALSE;
    std::shared_ptr<const font::Font> font = dc_font(d);
    if (!font) return FALSE;
    const font::FontMetrics& m = font->metrics();
    const FontObject* fo = font_object(d.m_state.font);
    const UINT align = d.m_state.text_align;
    const bool update_cp = (align & TA_UPDATECP) != 0;

    // Each character's advance in device pixels.
    std::vector<int32_t> advance(text.size());
    int32_t extra = device_width(d, d.m_state.char_extra), width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A spacing array replaces both the font's advance and the character extra. Its entries
        // keep their sign, so the pen can move left and the total width can be negative.
        advance[i] = o.dx ? device_width(d, o.dx[i]) : font->advance(uint8_t(text[i])) + extra;
        width += advance[i];
    }

    // The reference point, and the cell's top-left corner on the surface.
    POINT ref = update_cp ? d.m_state.position : POINT{x, y};
    POINT dev = d.to_device(ref.x, ref.y);
    // A memory DC draws from the corner of its own bitmap; other targets sit at an offset on their
    // surface. The offset goes into left and top only, because dev is needed without it when the
    // position is updated.
    POINT org = d.kind() == DcKind::Memory ? POINT{0, 0} : d.target().origin();
    int32_t left = dev.x + org.x, top = dev.y + org.y;
    // TA_CENTER contains the TA_RIGHT bit and serves as the mask for the horizontal choice, so the
    // result must be compared as a whole and not tested bit by bit. TA_BASELINE does the same for
    // the vertical choice below.
    switch (align & TA_CENTER) {
        case TA_RIGHT: left -= width; break;
        case TA_CENTER: left -= width / 2; break;
        default: break;
    }
    switch (align & TA_BASELINE) {
        case TA_BASELINE: top -= m.ascent; break;
        case TA_BOTTOM: top -= m.height; break;
        default: break;
    }

    // A copy for this call: ETO_CLIPPED narrows it without touching the DC's own clipping.
    Region clip = d.effective_clip();
    IRect changed;
    const uint32_t bk = d.pixel_of(d.m_state.bk_color), ink = d.pixel_of(d.m_state.text_color);
    if (o.rect && (o.options & (ETO_CLIPPED | ETO_OPAQUE))) {
        IRect r = d.surface_rect(o.rect->left, o.rect->top, o.rect->right, o.rect->bottom);
        // The clip is narrowed before anything is painted, so it also bounds the opaque cell, the
        // glyphs and the rules.
        if (o.options & ETO_CLIPPED) clip = clip.intersected(r);
        if (o.options & ETO_OPAQUE) changed = unite(changed, fill(*s, clip, r, bk));
    }
    if (d.m_state.bk_mode == OPAQUE) {
        // Ordered with min and max because the width may be negative: left 100 and width -20 give
        // a cell from 80 to 100. The cell must be filled before the glyphs, or it would cover
        // them.
        IRect cell{std::min(left, left + width), top, std::max(left, left + width), top + m.height};
        changed = unite(changed, fill(*s, clip, cell, bk));
    }
    int32_t pen = left, baseline = top + m.ascent;
    for (size_t i = 0; i < text.size(); ++i) {
        const font::Glyph& g = font->glyph(uint8_t(text[i]));
        // A glyph without pixels, such as a space, draws nothing but still moves the pen. g.left
        // shifts the bitmap sideways from the pen, and g.top is the height of its top row above
        // the baseline.
        if (g.width && g.height) changed = unite(changed, draw_glyph(*s, clip, g, pen + g.left, baseline - g.top, ink));
        pen += advance[i];
    }
    // At least one pixel thick, so the line does not vanish at small sizes.
    auto rule = [&](int32_t x0, int32_t x1, int32_t row) {
        IRect r{std::min(x0, x1), row, std::max(x0, x1), row + std::max<int32_t>(1, m.underline_thickness)};
        changed = unite(changed, fill(*s, clip, r, ink));
    };
    int32_t underline_row = baseline + m.underline_position;
    // Underline and strike-out come from the LOGFONT of the selected object and are painted here
    // over the full width, spacing included.
    if (fo && fo->m_log.lfUnderline) rule(left, left + width, underline_row);
    if (fo && fo->m_log.lfStrikeOut) rule(left, left + width, baseline - m.strikeout_position);
    if (o.underline_char >= 0 && size_t(o.underline_char) < text.size()) {
        int32_t x0 = left;
        for (int i = 0; i < o.underline_char; ++i) x0 += advance[size_t(i)];
        // The rule is as wide as the font's own advance for the character; spacing added by dx or
        // the character extra is left out.
        rule(x0, x0 + font->advance(uint8_t(text[size_t(o.underline_char)])), underline_row);
    }

    if (update_cp) {
        // The position moves to where the next text with the same alignment continues. From x 100
        // with width 40, right-aligned text goes to 60, left-aligned to 140, and centred text
        // stays at 100.
        int32_t next = (align & TA_CENTER) == TA_RIGHT    ? dev.x - width
                       : (align & TA_CENTER) == TA_CENTER ? dev.x
                                                          : dev.x + width;
        // Limited to the 16-bit range before it is narrowed to INT, so a very long line stops at
        // the edge instead of wrapping to the other side.
        next = std::clamp<int32_t>(next, -32768, 32767);
        // Only x changes; y keeps the exact logical value, free of rounding through device units.
        d.m_state.position = {d.to_logical(INT(next), dev.y).x, ref.y};
    }
    // The changed area is cut to the bounds of the clip, since the rectangles gathered above may
    // have been computed wider than what was painted.
    d.end_draw(intersect(changed, clip.bounds()));
    return TRUE;
}

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

// ---------------------------------------------------------------------------------------
// Font objects

HFONT CreateFontIndirect(const LOGFONT* lf) {
    // No face is looked up here: the engine is first asked when dc_font() knows the DC, so an
    // unknown face name does not make creation fail. The handle table takes ownership of the
    // object.
    if (!lf) return HFONT();
    auto f = std::make_unique<FontObject>();
    f->m_log = *lf;
    f->m_log.lfFaceName[LF_FACESIZE - 1] = '\0';
    return add_handle<FontObject, HandleKind::Font>(std::move(f));
}

HFONT CreateFont(INT height, INT width, INT escapement, INT orientation, INT weight, BYTE italic, BYTE underline,
                 BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_and_family, LPCSTR face) {
    // Starts zeroed: strncpy() copies at most LF_FACESIZE - 1 characters, and the last byte
    // remains the terminator. A null face leaves the name as zeros.
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strike_out;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = out_precision;
    lf.lfClipPrecision = clip_precision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitch_and_family;
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

// ---------------------------------------------------------------------------------------
// Output

BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const INT* dx) {
    DeviceContext* d = dc(hdc);
    // Null text is accepted with a count of 0, a common way to fill a rectangle with ETO_OPAQUE
    // and draw no characters.
    if (!d || (count > 0 && !text)) return FALSE;
    d->begin_draw();
    TextOptions o;
    o.options = options;
    o.rect = rect;
    o.dx = dx;
    return draw_text(*d, x, y, std::string_view(text ? text : "", count), o);
}

BOOL TextOut(HDC hdc, INT x, INT y, LPCSTR text, INT count) {
    // Tested before the conversion to UINT, which would turn -1 into a huge count.
    if (count < 0) return FALSE;
    return ExtTextOut(hdc, x, y, 0, nullptr, text, UINT(count), nullptr);
}

// The extra is kept in logical units and converted at each use, so a later change of mapping
// applies to it. Returns the previous value, or 0x8000 for a bad DC.
INT SetTextCharacterExtra(HDC hdc, INT extra) {
    DeviceContext* d = dc(hdc);
    if (!d) return INT(0x8000);
    return std::exchange(d->m_state.char_extra, extra);
}

INT GetTextCharacterExtra(HDC hdc) {
    DeviceContext* d = dc(hdc);
    return d ? d->m_state.char_extra : INT(0x8000);
}

// ---------------------------------------------------------------------------------------
// Measuring

static bool text_size(HDC hdc, LPCSTR text, INT count, int32_t& w, int32_t& h) {
    DeviceContext* d = dc(hdc);
    if (!d || count < 0 || (count > 0 && !text)) return false;
    std::shared_ptr<const font::Font> font = dc_font(*d);
    if (!font) return false;
    std::string_view s(text ? text : "", size_t(count));
    // The extra is added once per character, the last included, as in draw_text(). The sum is made
    // in device pixels and converted once: 50 pixels plus 4 characters at 4 pixels is 66, or 33
    // logical units at two pixels per unit.
    int32_t device = font->text_width(s) + int32_t(s.size()) * device_width(*d, d->m_state.char_extra);
    w = logical_width(*d, device);
    h = logical_height(*d, font->metrics().height);
    return true;
}

DWORD GetTextExtent(HDC hdc, LPCSTR text, INT count) {
    int32_t w, h;
    if (!text_size(hdc, text, count, w, h)) return 0;
    // Width in the low word, height in the high word: 100 by 16 gives 0x00100064. The cap keeps
    // each half positive when read as a signed 16-bit value.
    return DWORD(WORD(std::min(w, 32767))) | (DWORD(WORD(std::min(h, 32767))) << 16);
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, INT count, LPSIZE size) {
    int32_t w, h;
    // On failure the caller's SIZE is left untouched.
    if (!size || !text_size(hdc, text, count, w, h)) return FALSE;
    size->cx = INT(std::min(w, 32767));
    size->cy = INT(std::min(h, 32767));
    return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
    DeviceContext* d = dc(hdc);
    if (!d || !tm) return FALSE;
    std::shared_ptr<const font::Font> font = dc_font(*d);
    if (!font) return FALSE;
    const font::FontMetrics& m = font->metrics();
    const FontObject* fo = font_object(d->m_state.font);
    // Each metric is converted and rounded separately, so under a scaling mapping ascent plus
    // descent can differ from the height by a unit.
    auto H = [&](int32_t v) { return INT(std::min(logical_height(*d, v), 32767)); };
    auto W = [&](int32_t v) { return INT(std::min(logical_width(*d, v), 32767)); };
    *tm = TEXTMETRIC{};
    tm->tmHeight = H(m.height);
    tm->tmAscent = H(m.ascent);
    tm->tmDescent = H(m.descent);
    tm->tmInternalLeading = H(m.internal_leading);
    tm->tmExternalLeading = H(m.external_leading);
    tm->tmAveCharWidth = W(m.ave_char_width);
    tm->tmMaxCharWidth = W(m.max_char_width);
    tm->tmWeight = INT(m.weight);
    tm->tmItalic = m.slant == font::Slant::Italic ? 1 : 0;
    tm->tmUnderlined = fo && fo->m_log.lfUnderline ? 1 : 0;
    tm->tmStruckOut = fo && fo->m_log.lfStrikeOut ? 1 : 0;
    tm->tmFirstChar = m.first_char;
    tm->tmLastChar = m.last_char;
    tm->tmDefaultChar = m.default_char;
    tm->tmBreakChar = m.break_char;
    // The low bit is set for a variable-pitch font, as the platform defines it.
    tm->tmPitchAndFamily = BYTE((m.pitch == font::Pitch::Variable ? TMPF_FIXED_PITCH : 0) | (uint8_t(m.family) << 4));
    // The character set is the one asked for in the LOGFONT, not a property of the opened face.
    tm->tmCharSet = fo ? fo->m_log.lfCharSet : ANSI_CHARSET;
    tm->tmOverhang = 0;
    DeviceCaps caps = d->caps();
    tm->tmDigitizedAspectX = caps.logpixels_x;
    tm->tmDigitizedAspectY = caps.logpixels_y;
    return TRUE;
}

INT GetTextFace(HDC hdc, INT cb, LPSTR out) {
    DeviceContext* d = dc(hdc);
    if (!d) return 0;
    std::shared_ptr<const font::Font> font = dc_font(*d);
    if (!font) return 0;
    const std::string& name = font->metrics().face_name;
    // The size query counts the terminator, the copy below does not: "System" gives 7 here and 6
    // when copied. A buffer of 4 receives "Sys" and returns 3.
    if (!out) return INT(name.size() + 1);
    if (cb <= 0) return 0;
    size_t n = std::min(name.size(), size_t(cb - 1));
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
    return INT(n);
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT out) {
    DeviceContext* d = dc(hdc);
    if (!d || !out || first > last || last > 0xFF) return FALSE;
    std::shared_ptr<const font::Font> font = dc_font(*d);
    if (!font) return FALSE;
    // The caller's array needs last - first + 1 entries. The character extra is not included, and
    // each width is rounded on its own, so a sum can differ from GetTextExtent().
    for (UINT c = first; c <= last; ++c) out[c - first] = INT(logical_width(*d, font->advance(uint8_t(c))));
    return TRUE;
}
