// The window manager's side of the screen: device contexts for windows, the dirty
// rectangles handed to the host, and the palette messages (display.cpp).
#pragma once

#include "gdi/dc.h"
#include "gdi/region.h"
#include "user/internal.h"

namespace win16 {

// Installs the screen listener and the palette hooks (idempotent; after a GDI reset too).
void install_display_hooks();

// A DC on a window's client area or whole window.  `extra_clip` (screen coordinates)
// narrows it further (the update region while painting).
HDC window_dc(HWND hwnd, Area area, const RectList* extra_clip = nullptr);
// The window a DC was made for (none for the screen or a memory DC).
HWND window_of_dc(HDC hdc);

gdi::Region to_region(const RectList& list);
RectList to_rect_list(const gdi::Region& region);

// Tells every top-level window that the system palette has entries to give again (an
// ended task's): WM_PALETTECHANGED from no window.
void broadcast_palette_released();

// Shows the host what changed on the screen since the last time.
void flush_screen();

}  // namespace win16
