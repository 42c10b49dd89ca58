// System metrics, system colours and the non-client layout; see metrics.h.
#include "user/metrics.h"

#include <algorithm>

#include "kernel/settings.h"
#include "user/window.h"

namespace win16 {

// Works out how thick a window's frame parts are from its style bits, and answers size and colour
// queries from constants, the settings and one colour table. The first border test that matches
// wins, thick frame before dialog frame before thin border; caption and menu are added
// independently. SetSysColors writes the table GetSysColor reads, then drops the cached brushes,
// and only then tells the windows and asks for a repaint.
NonClientLayout nonclient_layout(DWORD style, DWORD ex_style, bool has_menu, INT menu_rows) {
    NonClientLayout l;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the dialog test wants WS_DLGFRAME
    // without WS_BORDER; a plain captioned window drops through to the thin border of 1.
    if (style & WS_THICKFRAME) l.border = metric::kFrame;
    else if ((ex_style & WS_EX_DLGMODALFRAME) || (style & WS_CAPTION) == WS_DLGFRAME) l.border = metric::kDialogFrame;
    else if (style & WS_BORDER) l.border = metric::kBorder;
    if ((style & WS_CAPTION) == WS_CAPTION) l.caption = metric::kCaptionBand;
    // A child window gets no menu band. The first row costs 19 with its bottom line and each
    // further row 18, so three rows take 19 + 2 * 18 = 55; a count of 0 is treated as 1.
    if (has_menu && !(style & WS_CHILD))
        l.menu = static_cast<INT>(metric::kMenuBand + (std::max<INT>(menu_rows, 1) - 1) * metric::kMenu);
    return l;
}

}  // namespace win16

namespace {

// System colours, indexed by COLOR_*: the default colour scheme of the look.
DWORD g_sys_colors[COLOR_ENDCOLORS + 1] = {
    0x00C0C0C0,  // COLOR_SCROLLBAR
    0x00C0C0C0,  // COLOR_BACKGROUND (desktop)
    0x00800000,  // COLOR_ACTIVECAPTION: navy (RGB 0,0,128)
    0x00FFFFFF,  // COLOR_INACTIVECAPTION
    0x00FFFFFF,  // COLOR_MENU
    0x00FFFFFF,  // COLOR_WINDOW
    0x00000000,  // COLOR_WINDOWFRAME
    0x00000000,  // COLOR_MENUTEXT
    0x00000000,  // COLOR_WINDOWTEXT
    0x00FFFFFF,  // COLOR_CAPTIONTEXT
    0x00C0C0C0,  // COLOR_ACTIVEBORDER
    0x00C0C0C0,  // COLOR_INACTIVEBORDER
    0x00FFFFFF,  // COLOR_APPWORKSPACE
    0x00800000,  // COLOR_HIGHLIGHT
    0x00FFFFFF,  // COLOR_HIGHLIGHTTEXT
    0x00C0C0C0,  // COLOR_BTNFACE
    0x00808080,  // COLOR_BTNSHADOW
    0x00808080,  // COLOR_GRAYTEXT
    0x00000000,  // COLOR_BTNTEXT
    0x00000000,  // COLOR_INACTIVECAPTIONTEXT
    0x00FFFFFF,  // COLOR_BTNHIGHLIGHT
};

}  // namespace

INT GetSystemMetrics(INT nIndex) {
    using namespace win16;
    const Settings& s = settings();
    switch (nIndex) {
        case SM_CXSCREEN: return static_cast<INT>(s.screen_width);
        case SM_CYSCREEN: return static_cast<INT>(s.screen_height);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB: return metric::kScroll;
        case SM_CYCAPTION: return metric::kCaption;
        case SM_CXBORDER:
        case SM_CYBORDER: return metric::kBorder;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return metric::kDialogFrame;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return metric::kIcon;
        case SM_CYMENU: return metric::kMenu;
        case SM_CXFULLSCREEN: return static_cast<INT>(s.screen_width);
        // Only the caption height comes off: 768 - 20 = 748 on a screen 768 lines high.
        case SM_CYFULLSCREEN: return static_cast<INT>(s.screen_height - metric::kCaption);
        case SM_MOUSEPRESENT: return 1;
        case SM_CXMIN:
        case SM_CXMINTRACK: return metric::kMinWidth;
        case SM_CYMIN:
        case SM_CYMINTRACK: return metric::kMinHeight;
        case SM_CXSIZE:
        case SM_CYSIZE: return metric::kSizeButton;
        case SM_CXFRAME:
        case SM_CYFRAME: return metric::kFrame;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK: return metric::kDoubleClickBox;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING: return metric::kIconSpacing;
        default: return 0;
    }
}

DWORD GetSysColor(INT nIndex) {
    // The table has COLOR_ENDCOLORS + 1 entries, so the upper bound is itself valid. A bad index
    // gives 0, which is also black.
    if (nIndex < 0 || nIndex > COLOR_ENDCOLORS) return 0;
    return g_sys_colors[nIndex];
}

void SetSysColors(INT cDspElements, const INT* lpnDspElements, const COLORREF* lpdwRgbValues) {
    if (!lpnDspElements || !lpdwRgbValues) return;
    for (INT i = 0; i < cDspElements; ++i) {
        INT index = lpnDspElements[i];
        // Entries out of range are skipped and the rest still applied; the mask keeps just the
        // three colour bytes.
        if (index >= 0 && index <= COLOR_ENDCOLORS) g_sys_colors[index] = lpdwRgbValues[i] & 0xFFFFFF;
    }
    // Brushes of the old colours must go before any window hears of the change, or a repaint would
    // fetch them from the cache again.
    win16::forget_system_colour_brushes();
    for (HWND top : win16::top_level_windows()) SendMessage(top, WM_SYSCOLORCHANGE, 0, 0);
    InvalidateRect(HWND(), nullptr, TRUE);
}
