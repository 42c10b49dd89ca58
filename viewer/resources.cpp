// QUILMET's module definition and resources: the menu "QUILMET", the About box (dialog
// 100), the file dialogs DLGOPENBOX and XDLGOPENBOX, the icon "QUILICON", and the exports by which the platform calls
// the viewer back.  Start reading at win16_module at the bottom.
#include <win16/windows.h>

#include "viewer/dlgopen.h"
#include "viewer/drawdib.h"
#include "viewer/print.h"
#include "viewer/quilmet.h"

namespace {

// clang-format off
// ---------------------------------------------------------------------------------------
// The menu: three pop-ups.  No item starts checked or grayed; the menu set-up gives them
// their state each time the menu opens.
//   flags                      id                 text
const win16::MenuItemTemplate kMenu[] = {
    {MF_POPUP,                  0,                 "&File"},
    {0,                         IDM_OPEN,          "&Open..."},
    {0,                         IDM_SAVE,          "&Save As..."},
    {0,                         IDM_PRINT,         "&Print"},
    {MF_SEPARATOR,              0,                 nullptr},
    {0,                         IDM_EXIT,          "E&xit"},
    {MF_SEPARATOR,              0,                 nullptr},
    {MF_END,                    IDM_ABOUT,         "&About Quilmet ..."},
    {MF_POPUP,                  0,                 "&Options"},
    {0,                         IDM_UPDATECOL,     "&Update Colors"},
    {0,                         IDM_NOUGLY,        "&Hide Changes"},
    {0,                         IDM_DIBSCREEN,     "&DIB to Screen"},
    {0,                         IDM_MEMORYDIB,     "&Memory DIBs"},
    {0,                         IDM_TRANSPARENT,   "&Transparent"},
    {MF_SEPARATOR,              0,                 nullptr},
    {0,                         IDM_PASTEDIB,      "&Paste DIB"},
    {0,                         IDM_PASTEDDB,      "&Paste DDB"},
    {0,                         IDM_PASTEPAL,      "&Paste Palette"},
    {MF_END,                    IDM_COPY,          "&Copy"},
    {MF_POPUP | MF_END,         0,                 "&Animate"},
    {0,                         IDM_STEALCOL,      "Steal Colors"},
    {0,                         IDM_ANIMATE0,      "Off"},
    {0,                         IDM_ANIMATE5,      "5"},
    {0,                         IDM_ANIMATE50,     "50"},
    {0,                         IDM_ANIMATE100,    "100"},
    {0,                         IDM_ANIMATE200,    "200"},
    {MF_END,                    IDM_ANIMATE32000,  "LongTime"},
};
// clang-format on
const win16::MenuTemplate kMenuTemplate = kMenu;

// clang-format off
// ---------------------------------------------------------------------------------------
// The About box, in dialog units.
//   class     text                   id      style                                                   x   y   cx   cy
const win16::DialogItemTemplate kAboutItems[] = {
    {"STATIC", "Win16 platform version 3.1", 0xFFFF, WS_CHILD | WS_VISIBLE | SS_CENTER,           28, 5,  116, 8},
    {"STATIC", "Quilmet Application",  0xFFFF, WS_CHILD | WS_VISIBLE | SS_CENTER,                 28, 14, 116, 8},
    {"BUTTON", "Ok",                   IDOK,   WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                                                                                   53, 59, 32,  14},
    {"STATIC", "QUILICON",             0xFFFF, WS_CHILD | WS_VISIBLE | SS_ICON,                   2,  5,  18,  20},
};
// clang-format on
const win16::DialogTemplate kAboutBox = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_LOCALEDIT,
    31,
    51,
    146,
    77,
    "Quilmet",
    "Helv",
    8,
    kAboutItems,
};

// ---------------------------------------------------------------------------------------
// The icon: a framed landscape over a strip of the sixteen colours.  One character a pixel:
// a hex digit is an index into kIconColors, '.' is transparent.
constexpr const char* kIconRows[32] = {
    "................................", ".000000000000000000000000000000.", ".077777777777777777777777777770.",
    ".07EEEEEEEEEEEEEEEEEEEEEEEEEE70.", ".07EEEEEEEEEEEEEEEEEEEEEEEEEE70.", ".07EEEEEEEEEEEEEEEEEEBBBEEEEE70.",
    ".07EEEEEEEEEEEEEEEEEBBBBBEEEE70.", ".07EEEEEEEEEEEEEEEEEBBBBBEEEE70.", ".07EEEEEEEEEEEEEEEEEBBBBBEEEE70.",
    ".07EEEEEEEEEEEEEEEEEEBBBEEEEE70.", ".07EEEEEEEEEEEEEEEEEEEEEEEEEE70.", ".07EEEAAAAEEEEEEEEEEEEEEEEEEE70.",
    ".07EAAAAAAAAEEEEEEEEEEEEEEEEE70.", ".07AAAAAAAAAAAEEEEEEEEEEEEEAA70.", ".07AAAAAAAAAAAAEEEEEEEEEEEAAA70.",
    ".07AAAAAAAAAAAAAE22222EEEAAAA70.", ".07AAAAAAAAAAAA222222222AAAAA70.", ".072AAAAAAAAA2222222222222AAA70.",
    ".07222AAAAA22222222222222222A70.", ".072222222222222222222222222270.", ".072222222222222222222222222270.",
    ".078888888888888888888888888870.", ".078000111222333444555666777870.", ".078000111222333444555666777870.",
    ".078000111222333444555666777870.", ".078888999AAABBBCCCDDDEEEFFF870.", ".078888999AAABBBCCCDDDEEEFFF870.",
    ".078888999AAABBBCCCDDDEEEFFF870.", ".078888888888888888888888888870.", ".077777777777777777777777777770.",
    ".000000000000000000000000000000.", "................................",
};

// clang-format off
// The sixteen colours of the standard 16-colour display, in its order.
constexpr COLORREF kIconColors[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};
// clang-format on

constexpr int hex_value(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

// Packs the rows into the resource form: two pixels a byte (high nibble first) and the AND
// mask (1 = transparent, most significant bit first).  Transparent pixels are black, so
// the screen shows through unchanged.
constexpr win16::IconImage make_icon(const char* const (&rows)[32]) {
    win16::IconImage icon{};
    for (int i = 0; i < 16; ++i) icon.colors[i] = kIconColors[i];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const char c = rows[y][x];
            const int v = hex_value(c);
            if (v < 0 && c != '.') throw "icon rows hold hex digits and '.' only";
            if (v < 0) icon.mask[y * 4 + x / 8] = static_cast<BYTE>(icon.mask[y * 4 + x / 8] | (0x80 >> (x % 8)));
            const int shift = (x % 2) ? 0 : 4;
            icon.pixels[y * 16 + x / 2] = static_cast<BYTE>(icon.pixels[y * 16 + x / 2] | ((v < 0 ? 0 : v) << shift));
        }
        if (rows[y][32] != '\0') throw "icon rows are 32 pixels wide";
    }
    return icon;
}

constexpr win16::IconImage kIcon = make_icon(kIconRows);

// ---------------------------------------------------------------------------------------
// Exports and resources.

const win16::ModuleExport kExports[] = {
    {"WNDPROC", 1, reinterpret_cast<FARPROC>(WndProc)},
    {"ABORTPROC", 2, reinterpret_cast<FARPROC>(AbortProc)},
    {"PRINTDLGPROC", 3, reinterpret_cast<FARPROC>(PrintDlgProc)},
    {"APPABOUT", 4, reinterpret_cast<FARPROC>(AppAbout)},
    {"DLGFNOPEN", 98, reinterpret_cast<FARPROC>(DlgfnOpen)},
};

const win16::ModuleResource kResources[] = {
    {RT_MENU, "QUILMET", &kMenuTemplate},    {RT_DIALOG, MAKEINTRESOURCE(kAboutDialog), &kAboutBox},
    {RT_ICON, "QUILICON", &kIcon},           {RT_DIALOG, "PRTDLG", &kPrintDialog},
    {RT_DIALOG, "DLGOPENBOX", &kDlgOpenBox}, {RT_DIALOG, "XDLGOPENBOX", &kXDlgOpenBox},
};

}  // namespace

// clang-format off
extern const win16::ModuleDefinition win16_module = {
    "QUILMET",                 // name
    "DIB and Palette tester",  // description
    1024,                      // local heap, bytes
    6096,                      // stack, bytes
    kExports,
    kResources,
};
// clang-format on
