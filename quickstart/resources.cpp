// The resources and the module definition of TORMELIX: menu, accelerators and strings of
// the document template (id 2), its icon (id 2), the About box (dialog 100) and the
// version record, as the platform's const tables.
#include <win16/framework.h>
#include <win16/windows.h>

#include "resource.h"

namespace {

using win16::AcceleratorEntry;
using win16::DialogItemTemplate;
using win16::DialogTemplate;
using win16::IconImage;
using win16::MenuItemTemplate;
using win16::StringResource;
using win16::VersionInfo;
using win16::VersionString;

// flags, command id, text
const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {0, ID_FILE_NEW, "&New\tCtrl+N"},
    {0, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {0, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_END, ID_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Edit"},
    {0, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {MF_SEPARATOR, 0, nullptr},
    {0, ID_EDIT_CUT, "Cu&t\tCtrl+X"},
    {0, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {MF_END, ID_EDIT_PASTE, "&Paste\tCtrl+V"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_END, ID_APP_ABOUT, "&About Tormelix..."},
};
// The list is flat, so the flags alone carry the nesting: MF_POPUP opens a submenu and MF_END
// marks the last entry of its level. Exit closes File and Paste closes Edit; Help carries both
// flags because it is the last popup of the bar, and About then ends Help. An item added after
// Exit must take over its MF_END, or the levels no longer match.
const win16::MenuTemplate kMenu = kMenuItems;

// flags, key, command id
const AcceleratorEntry kAccelEntries[] = {
    {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},       {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},      {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
    {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},       {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},     {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
    {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},   {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE}, {FVIRTKEY, VK_F6, ID_NEXT_PANE},
    {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
};
// The "\tCtrl+N" parts of the menu text are only labels; these entries make the keys work, so the
// two must be changed together. With FVIRTKEY the key is a virtual key code, which for letters is
// the capital: 'N' is the N key, while 'n' (0x6E) would be the numeric keypad's decimal key. Undo,
// Cut, Copy and Paste each have a second, older shortcut.
const win16::AcceleratorTable kAccel = kAccelEntries;

// id, text
const StringResource kStrings[] = {
    {IDR_MAINFRAME, "Tormelix Windows Application\nTormel\nTormel Document\n\n\nTormel.Document\nTormel Document"},
    {AFX_IDS_APP_TITLE, "Tormelix Windows Application"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_FILE_NEW, "Create a new document"},
    {ID_FILE_OPEN, "Open an existing document"},
    {ID_FILE_CLOSE, "Close the active document"},
    {ID_FILE_SAVE, "Save the active document"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name"},
    {ID_FILE_MRU_FILE1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE1 + 3, "Open this document"},
    {ID_EDIT_CLEAR, "Erase the selection"},
    {ID_EDIT_CLEAR_ALL, "Erase everything"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard"},
    {ID_EDIT_FIND, "Find the specified text"},
    {ID_EDIT_PASTE, "Insert Clipboard contents"},
    {ID_EDIT_REPEAT, "Repeat the last action"},
    {ID_EDIT_REPLACE, "Replace specific text with different text"},
    {ID_EDIT_SELECT_ALL, "Select the entire document"},
    {ID_EDIT_UNDO, "Undo the last action"},
    {ID_EDIT_REDO, "Redo the previously undone action"},
    {ID_APP_ABOUT, "Display program information, version number and copyright"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents"},
    {ID_NEXT_PANE, "Switch to the next window pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane"},
};
// The IDR_MAINFRAME string is split at newlines into seven fields found by position, so the two
// empty ones must keep their newlines: "Tormel.Document" has to stay the sixth. The strings that
// share a command's id are the prompts a framework frame shows for that command.
const win16::StringTable kStringTable = kStrings;

// class, text, id, style, x, y, cx, cy (dialog units)
const DialogItemTemplate kAboutItems[] = {
    {"STATIC", MAKEINTRESOURCE(IDR_MAINFRAME), 0xFFFF, WS_VISIBLE | SS_ICON, 11, 17, 18, 20},
    {"STATIC", "Tormelix Application Version 1.0", 0xFFFF, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 40, 10, 119, 8},
    {"STATIC", "Turns the quick-start screen off", 0xFFFF, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 40, 25, 119, 8},
    {"BUTTON", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 176, 6, 32, 14},
};
// Position and size are in dialog units, which scale with the font named here, so another font or
// point size resizes the whole box. DS_SETFONT is what announces the font fields. Items must fit
// in 217 by 55; the OK button, for example, ends at 176 + 32 = 208.
const DialogTemplate kAboutBox = {
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    34,
    22,
    217,
    55,
    "About Tormelix",
    "MS Sans Serif",
    8,
    kAboutItems,
};

// The application icon, one character a pixel: a hex digit is a colour of kVgaColors,
// '.' is transparent.  A screen with a window on it, under a "no" sign.
constexpr const char* kIconArt[32] = {
    "................................", "................................", ".0000000000000000000000000000...",
    ".0888888888888888888888888880...", ".0844444444444444444444444480...", ".0844444444444444444444444480...",
    ".0844ccccccccccccc44444444480...", ".0844fffffffffffff44444444480...", ".0844fffffffffffff44444444480...",
    ".0844fffffffffffff44444444480...", ".0844fffffffffffff44444444480...", ".0844fffffffffffff44444444480...",
    ".0844fffffffffffff44444444480...", ".0844fffffffffffff44444444480...", ".0844444444444444444444444480...",
    ".0844444444444444444499999480...", ".0844444444444444449999999990...", ".084444444444444449999fff9999...",
    ".08444444444444449999ffffff999..", ".084444444444444499999ffffff99..", ".088888888888888999f999fffff999.",
    ".08888888888888899fff999fffff99.", ".00000000000000099ffff999ffff99.", "............888899fffff999fff99.",
    "............8888999fffff999f999.", "............8888899ffffff99999..", "........000000000999ffffff9999..",
    "........77777777779999fff9999...", "...................999999999....", ".....................99999......",
    "................................", "................................",
};

// Takes '0' to '9' and lower-case 'a' to 'f' only, without a check: 'c' gives 12, but 'C' would
// wrap to 236. The caller must handle '.' first.
constexpr BYTE hex_value(char c) { return c >= '0' && c <= '9' ? (BYTE)(c - '0') : (BYTE)(c - 'a' + 10); }

// Packs the drawing into a 4-bit colour image and a 1-bit transparency mask. Each row needs 32
// characters, as the loops read exactly that many.
constexpr IconImage make_icon(const char* const (&art)[32]) {
    // A digit in the drawing is an index here: '9' picks 0x0000FF, red, and 'c' picks 0xFF0000,
    // blue. The pixels and the mask must start at zero, since the loop only adds mask bits and
    // never clears one.
    IconImage icon{// The 16 colours of the standard VGA palette, as 0x00BBGGRR.
                   {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x0000FF,
                    0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
                   {},
                   {},
                   0,
                   0};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            char c = art[y][x];
            // Transparent pixels get colour 0, so that drawing by AND with the mask and then XOR
            // with the colours leaves the background unchanged there.
            BYTE index = c == '.' ? 0 : hex_value(c);
            // Two pixels share a byte, 16 bytes to a row: x = 5, y = 6 lands in byte 6 * 16 + 2 =
            // 98, together with x = 4.
            BYTE& pair = icon.pixels[y * 16 + x / 2];
            // The even pixel takes the high half and the odd one the low half, each keeping its
            // neighbour's. In byte 98, '4' gives 0x40 and then 'c' makes it 0x4C.
            pair = (BYTE)(x % 2 == 0 ? (pair & 0x0F) | (index << 4) : (pair & 0xF0) | index);
            // A set bit means transparent, leftmost pixel in the highest bit, 4 bytes to a row: x
            // = 10, y = 1 sets 0x20 in byte 5.
            if (c == '.') icon.mask[y * 4 + x / 8] |= (BYTE)(0x80 >> (x % 8));
        }
    }
    return icon;
}

// Being constexpr, the icon is built by the compiler, so a drawing that makes it read outside a
// row stops the build.
constexpr IconImage kIcon = make_icon(kIconArt);

// The names are the keys by which a program asks for a value, so they must stay as spelled. The
// version texts are not derived from the numbers in kVersion; change both together.
const VersionString kVersionStrings[] = {
    {"CompanyName", ""},
    {"FileDescription", "TORMELIX MFC Application"},
    {"FileVersion", "1.0.001"},
    {"InternalName", "TORMELIX"},
    {"LegalCopyright", ""},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "TORMELIX.EXE"},
    {"ProductName", "TORMELIX"},
    {"ProductVersion", "1.0.001"},
};
// The numeric file and product versions come first, then the language and code page key under
// which the strings are filed.
const VersionInfo kVersion = {{1, 0, 0, 1}, {1, 0, 0, 1}, "040904E4", kVersionStrings};

// type, id, data
const win16::ModuleResource kResources[] = {
    {RT_MENU, MAKEINTRESOURCE(IDR_MAINFRAME), &kMenu},      {RT_ACCELERATOR, MAKEINTRESOURCE(IDR_MAINFRAME), &kAccel},
    {RT_STRING, MAKEINTRESOURCE(1), &kStringTable},         {RT_ICON, MAKEINTRESOURCE(IDR_MAINFRAME), &kIcon},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ABOUTBOX), &kAboutBox}, {RT_VERSION, MAKEINTRESOURCE(1), &kVersion},
};

}  // namespace

// A const object at namespace scope is local to its source file by default; extern, and the place
// outside the unnamed namespace, let other code link to this one. All the tables above are reached
// through kResources, by type and id, which is why the menu, accelerators and icon can share
// IDR_MAINFRAME.
extern const win16::ModuleDefinition win16_module = {
    "TORMELIX", "TORMELIX quick-start switch",
    1024,  // local heap
    5120,  // stack
    {},         kResources,
};
