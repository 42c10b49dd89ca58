// The look's numbers (system metrics of a 1024x768 screen) and the non-client layout that
// frames, hit testing and AdjustWindowRect all share, so a window built from
// AdjustWindowRect has exactly the client area asked for.
//
// The layout of a window, from the outside in: the border (thick frame, dialog frame,
// thin border or none), the caption band (bar and its bottom line), the menu bar band
// (bar and its bottom line), then the client area less the shown scroll bars (vertical on
// the right, horizontal at the bottom, a size box where both meet).
#pragma once

#include "win16/user.h"

namespace win16 {

namespace metric {
constexpr INT kBorder = 1;        // SM_CXBORDER
constexpr INT kFrame = 4;         // SM_CXFRAME: thick frame, border included
constexpr INT kDialogFrame = 4;   // SM_CXDLGFRAME
constexpr INT kCaption = 20;      // SM_CYCAPTION
constexpr INT kCaptionBand = 19;  // the caption inside the border: bar 18 + line 1
constexpr INT kMenu = 18;         // SM_CYMENU: one menu bar line
constexpr INT kMenuBand = 19;     // bar + its bottom line
constexpr INT kScroll = 17;       // SM_CXVSCROLL, SM_CYHSCROLL, arrows and thumbs
constexpr INT kSizeButton = 18;   // SM_CXSIZE: caption buttons, system-menu box
constexpr INT kIcon = 32;
constexpr INT kIconSpacing = 76;    // SM_CXICONSPACING: a minimized window's width
constexpr INT kIconTitle = 40;      // room under the icon for three lines of its title
constexpr INT kMinWidth = 100;      // SM_CXMIN
constexpr INT kMinHeight = 27;      // SM_CYMIN
constexpr INT kDoubleClickBox = 4;  // SM_CXDOUBLECLK
}  // namespace metric

struct NonClientLayout {
    INT border = 0;
    INT caption = 0;  // caption band height (0: no caption)
    INT menu = 0;     // menu band height (0: no menu bar)
};

// `menu_rows`: the lines the menu bar takes (it wraps when the window is narrower than its
// items); AdjustWindowRect counts one.
NonClientLayout nonclient_layout(DWORD style, DWORD ex_style, bool has_menu, INT menu_rows = 1);

}  // namespace win16
