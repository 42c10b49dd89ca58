// The drawing path shared by BitBlt, StretchBlt, PatBlt, the DIB calls and text: a source
// surface already in the destination's format is put onto a surface rectangle of a DC,
// stretched or mirrored as asked, through the DC's clip and a raster operation.
#pragma once

#include "gdi/dc.h"
#include "gdi/rop.h"

namespace win16::gdi {

enum class Mirror : uint8_t { None = 0, X = 1, Y = 2, XY = 3 };

// `dest` and `src_rect` are normalized; `src` may be null for operations without a source.
// Columns and rows whose source pixel lies outside `src` are left alone.
BOOL draw_rop(DeviceContext& d, const IRect& dest, const Surface* src, const IRect& src_rect, Mirror mirror, DWORD rop);

// The DC's brush as a pattern in the surface's format; false for a null brush.
bool brush_pattern(DeviceContext& d, HBRUSH hbr, Pattern& out, Surface& tile);

}  // namespace win16::gdi
