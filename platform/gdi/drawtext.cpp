// DrawText: formatted text in a rectangle, as controls and dialogs draw their labels.
//
// The text is cut into lines at CR, LF and CR LF (not with DT_SINGLELINE; there every
// character is drawn, a line break as the face's box); a break at the very end starts no
// new line.  "&x" underlines x and "&&" gives "&" unless DT_NOPREFIX (the last mnemonic of
// a line counts).  DT_WORDBREAK wraps at spaces to the rectangle's width; a word wider
// than the rectangle stands on a line of its own and is clipped, never split; the spaces at
// a wrap are dropped.  DT_EXPANDTABS moves a tab to the next stop, every 8 average
// character widths (DT_TABSTOP: bits 8-15 of the format give the count of characters,
// and then DT_NOCLIP, DT_EXTERNALLEADING, DT_CALCRECT and DT_NOPREFIX cannot be given).
// Lines are tmHeight apart (plus tmExternalLeading with DT_EXTERNALLEADING).  DT_VCENTER
// and DT_BOTTOM place a DT_SINGLELINE line; several lines always start at the top.
// DT_CALCRECT draws nothing and sets the rectangle's right and bottom to the text's extent.
// The text is clipped to the rectangle unless DT_NOCLIP.  The DC's text alignment is not
// used (lines are laid out from their top-left corner) and the current position stays.
// Layout is in the DC's logical units, measured in device pixels.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/text.h"

namespace win16::gdi {

namespace {

struct Line {
    std::string text;
    int underline = -1;  // index into text, -1 for none
};

class Layout {
public:
    Layout(DeviceContext& d, const font::Font& font, int32_t tab) : m_d(d), m_font(font), m_tab(tab) {
        int32_t e = std::abs(d.to_device_dx(d.m_state.char_extra));
        m_extra = d.m_state.char_extra < 0 ? -e : e;
    }
    // Device pixels from the line's start to the end of `s`.
    int32_t width(std::string_view s) const {
        int32_t x = 0;
        for (char c : s) {
            if (c == '\t' && m_tab > 0) x = (x / m_tab + 1) * m_tab;
            else x += m_font.advance(uint8_t(c)) + m_extra;
        }
        return x;
    }
    int32_t logical(std::string_view s) const { return logical_width(m_d, width(s)); }
    bool tabs() const { return m_tab > 0; }

private:
    DeviceContext& m_d;
    const font::Font& m_font;
    int32_t m_tab, m_extra = 0;
};

Line strip_prefixes(std::string_view s, bool prefixes) {
    Line out;
    out.text.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (prefixes && s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out.text += '&';
                ++i;
            } else if (i + 1 < s.size()) {
                out.underline = int(out.text.size());
            }
            continue;
        }
        out.text += s[i];
    }
    return out;
}

// Cuts `line` at spaces into lines no wider than `limit` logical units.
void wrap(const Line& line, int32_t limit, const Layout& layout, std::vector<Line>& out) {
    const std::string& s = line.text;
    size_t n = s.size(), pos = 0;
    if (n == 0) {
        out.push_back(line);
        return;
    }
    while (pos < n) {
        size_t first_ink = s.find_first_not_of(' ', pos);
        if (first_ink == std::string::npos) first_ink = n;
        size_t best = std::string::npos, k = first_ink;
        for (;;) {
            size_t e = s.find(' ', k);
            if (e == std::string::npos) e = n;
            bool fits = layout.logical(std::string_view(s).substr(pos, e - pos)) <= limit;
            if (!fits && best != std::string::npos) break;
            best = e;  // a first word too wide for the line stands alone
            if (!fits) break;
            if (e >= n) break;
            k = e + 1;
        }
        Line piece;
        piece.text = s.substr(pos, best - pos);
        if (line.underline >= int(pos) && line.underline < int(best)) piece.underline = line.underline - int(pos);
        out.push_back(std::move(piece));
        pos = best;
        if (pos < n && s[pos] == ' ') pos = s.find_first_not_of(' ', pos);
        if (pos == std::string::npos) pos = n;
    }
}

}  // namespace

}  // namespace win16::gdi

using namespace win16;
using namespace win16::gdi;

INT DrawText(HDC hdc, LPCSTR text, INT cb, LPRECT rc, UINT format) {
    DeviceContext* d = dc(hdc);
    if (!d || !rc || !text) return 0;
    std::string_view all(text, cb < 0 ? std::strlen(text) : size_t(cb));
    std::shared_ptr<const font::Font> font = dc_font(*d);
    if (!font) return 0;
    const font::FontMetrics& m = font->metrics();

    int32_t tab_chars = 8;
    if (format & DT_TABSTOP) {
        tab_chars = (format >> 8) & 0xFF;
        format &= 0xFF;
        if (tab_chars == 0) tab_chars = 8;
    }
    const Layout layout(*d, *font, (format & DT_EXPANDTABS) ? tab_chars * m.ave_char_width : 0);
    const bool single = (format & DT_SINGLELINE) != 0;
    const int32_t line_height = logical_height(*d, m.height + ((format & DT_EXTERNALLEADING) ? m.external_leading : 0));
    const int32_t limit = rc->right - rc->left;

    std::vector<Line> lines;
    auto add = [&](std::string_view hard) {
        Line l = strip_prefixes(hard, !(format & DT_NOPREFIX));
        if ((format & DT_WORDBREAK) && !single) wrap(l, limit, layout, lines);
        else lines.push_back(std::move(l));
    };
    if (single) {
        add(all);
    } else {
        size_t start = 0;
        for (size_t i = 0; i < all.size();) {
            if (all[i] != '\r' && all[i] != '\n') {
                ++i;
                continue;
            }
            add(all.substr(start, i - start));
            i += (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ? 2 : 1;
            start = i;
        }
        if (start < all.size() || all.empty()) add(all.substr(start));
    }

    const int32_t total = line_height * int32_t(lines.size());
    if (format & DT_CALCRECT) {
        int32_t widest = 0;
        for (const Line& l : lines) widest = std::max(widest, layout.logical(l.text));
        rc->right = INT(std::min<int32_t>(rc->left + widest, 32767));
        rc->bottom = INT(std::min<int32_t>(rc->top + total, 32767));
        return INT(std::min<int32_t>(total, 32767));
    }

    d->begin_draw();
    int32_t y = rc->top;
    if (single && (format & DT_VCENTER)) y = rc->top + (rc->bottom - rc->top - line_height) / 2;
    else if (single && (format & DT_BOTTOM)) y = rc->bottom - line_height;

    UINT saved_align = d->m_state.text_align;
    d->m_state.text_align = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    TextOptions o;
    o.options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    o.rect = rc;
    for (const Line& l : lines) {
        int32_t w = layout.logical(l.text), x = rc->left;
        if (format & DT_CENTER) x = rc->left + (limit - w) / 2;
        else if (format & DT_RIGHT) x = rc->right - w;
        // Tabs split a line into pieces, each drawn at its stop.
        size_t start = 0;
        for (;;) {
            size_t end = layout.tabs() ? l.text.find('\t', start) : std::string::npos;
            if (end == std::string::npos) end = l.text.size();
            std::string_view piece = std::string_view(l.text).substr(start, end - start);
            o.underline_char = l.underline >= int(start) && l.underline < int(end) ? l.underline - int(start) : -1;
            int32_t px = x + layout.logical(std::string_view(l.text).substr(0, start));
            if (!piece.empty() || o.underline_char >= 0)
                draw_text(*d, INT(std::clamp<int32_t>(px, -32768, 32767)), INT(std::clamp<int32_t>(y, -32768, 32767)),
                          piece, o);
            if (end >= l.text.size()) break;
            start = end + 1;
        }
        y += line_height;
    }
    d->m_state.text_align = saved_align;
    return INT(std::min<int32_t>(total, 32767));
}
