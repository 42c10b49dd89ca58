// The platform's resource form: what a program writes, as const tables, in place of a
// compiled resource script.  module.h says how the tables are listed in the module.
//
//   menu          MenuTemplate     items in order; MF_POPUP opens a level, MF_END closes one
//   dialog        DialogTemplate   position and size in dialog units, then its controls
//   string table  StringTable      (id, text) pairs, any order
//   accelerators  AcceleratorTable (flags, key, command) rows
//   icon, cursor  IconImage        one 32x32 image, 16 colours, with its AND mask
//   version       VersionInfo      fixed numbers and the string block of one translation
#pragma once

#include <span>

#include "win16/types.h"

// Menu item flags of the template (the same bits as the MF_ constants of the menu calls).
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_END 0x0080
#define MF_SEPARATOR 0x0800

// Accelerator flags.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

namespace win16 {

// One row of a menu template.  A popup row (MF_POPUP) has no id; the rows after it, up to
// and including the one flagged MF_END, are its items.  The last row of each level carries
// MF_END.  A separator is {MF_SEPARATOR, 0, nullptr}.  "\t" in a text starts the
// right-aligned accelerator text; "&" marks the mnemonic.
struct MenuItemTemplate {
    WORD flags;
    WORD id;
    const char* text;
};
using MenuTemplate = std::span<const MenuItemTemplate>;

// One control of a dialog template.  `class_name` is a predefined class ("BUTTON", "EDIT",
// "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX") or a registered one.  For an SS_ICON static,
// `text` names the icon resource (a name or MAKEINTRESOURCE).
struct DialogItemTemplate {
    const char* class_name;
    LPCSTR text;
    WORD id;
    DWORD style;
    INT x, y, cx, cy;
};

struct DialogTemplate {
    DWORD style;
    INT x, y, cx, cy;
    const char* caption;
    const char* font_name;  // with DS_SETFONT
    WORD point_size;        // with DS_SETFONT
    std::span<const DialogItemTemplate> items;
};

struct StringResource {
    WORD id;
    const char* text;
};
using StringTable = std::span<const StringResource>;

struct AcceleratorEntry {
    BYTE flags;
    WORD key;  // a virtual-key code with FVIRTKEY, else a character
    WORD command;
};
using AcceleratorTable = std::span<const AcceleratorEntry>;

// A 32x32 image of 16 colours: `pixels` holds 4-bit indices into `colors`, top row first,
// 16 bytes a row; `mask` is the AND mask, 1 bit a pixel (1 = transparent), 4 bytes a row.
// A cursor has its hot spot; an icon leaves it at (0, 0).
struct IconImage {
    COLORREF colors[16];
    BYTE pixels[32 * 16];
    BYTE mask[32 * 4];
    INT hotspot_x = 0;
    INT hotspot_y = 0;
};

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionInfo {
    WORD file_version[4];
    WORD product_version[4];
    const char* translation;  // the string block's name, e.g. "040904E4"
    std::span<const VersionString> strings;
};

}  // namespace win16
