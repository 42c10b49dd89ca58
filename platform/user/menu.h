// Menus as data: the Menu object behind an HMENU, its items, and building one from a
// resources.h MenuTemplate.  Drawing and tracking are in menu_bar.cpp and menu_track.cpp.
#pragma once

#include <string>
#include <vector>

#include "kernel/handle_table.h"
#include "win16/user.h"

namespace win16 {

struct Window;

struct MenuItem {
    UINT m_flags = 0;    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, ...
    UINT m_id = 0;       // the command id; for a pop-up, its HMENU value
    std::string m_text;  // with "&" mnemonics and "\t" accelerator text
    HMENU m_popup;
    RECT m_rect{};  // where it was last laid out (menu bar: window coordinates)
};

struct Menu final : HandleObject {
    std::vector<MenuItem> m_items;
    bool m_popup = false;
    bool m_system = false;
};

Menu* menu_from(HMENU h);
HMENU menu_from_template(MenuTemplate tmpl);
// An item by command id (searched through pop-ups too) or by position; the menu that holds
// it is returned in `owner`.
MenuItem* find_menu_item(HMENU menu, UINT id_or_pos, UINT flags, HMENU* owner = nullptr);
// The mnemonic of an item text ("&File" -> 'F', upper-cased), 0 for none.
char menu_mnemonic(const std::string& text);

// Lays a menu bar's items out in `bar` (window coordinates, one line high) in the DC's font,
// left to right, starting a new line below where an item would not fit (or is marked
// MF_MENUBREAK / MF_MENUBARBREAK); sets each item's m_rect and gives the lines used.
INT layout_menu_bar(HDC hdc, Menu* m, const RECT& bar);
// The lines the menu bar of a window takes at its width (1 without a menu).
INT menu_bar_rows(const Window* w);

}  // namespace win16
