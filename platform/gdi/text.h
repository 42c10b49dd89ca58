// Fonts of device contexts and the one routine that draws a line of text.
//
// A font object holds a LOGFONT; the font it stands for depends on the DC it is selected
// into, because lfHeight is in the DC's logical units.  dc_font() turns the DC's font into a
// request to the font engine at the DC's device size and caches the result in the object.
// Stock fonts (and a LOGFONT with lfHeight 0) are sized for 96 dots per inch and scaled to
// the device's LOGPIXELSY, so the system font on a 300-dpi page is as tall as on the screen.
//
// draw_text() is ExtTextOut below the API: alignment, opaque cells and rectangles, clipping,
// glyphs, underline and strike-out; DrawText (text.cpp) lays lines out and calls it.
#pragma once

#include <memory>
#include <string_view>

#include "gdi/dc.h"
#include "gdi/font_engine.h"

namespace win16::gdi {

// The font the DC draws with now; null when the font engine could not open any face.
std::shared_ptr<const font::Font> dc_font(DeviceContext& d);

// The engine's request for a LOGFONT at `device_height` (lfHeight in device pixels).
font::FontRequest font_request(const LOGFONT& lf, int32_t device_height);

// Logical <-> device sizes (magnitudes) on each axis under the DC's mapping.
int32_t logical_width(const DeviceContext& d, int32_t device_dx);
int32_t logical_height(const DeviceContext& d, int32_t device_dy);

struct TextOptions {
    UINT options = 0;            // ETO_OPAQUE, ETO_CLIPPED
    const RECT* rect = nullptr;  // the rectangle of those options, logical units
    const INT* dx = nullptr;     // character spacing array, logical units
    int underline_char = -1;     // the index of one character to underline (mnemonics)
};

// Draws `text` at logical (x, y) by the DC's text alignment, colours and mode.  Returns
// FALSE when the DC has no surface or no font.
BOOL draw_text(DeviceContext& d, INT x, INT y, std::string_view text, const TextOptions& opts);

}  // namespace win16::gdi
