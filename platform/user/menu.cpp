// Menu handles and items: creation from templates and by calls, the item queries and
// changes, the window's menu bar and system menu.
#include "user/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/loader.h"
#include "user/internal.h"

namespace win16 {

// Every call here resolves a handle to its Menu and works on that object's item vector. Pop-ups
// nest by handle: an item stores the HMENU of its sub-menu, so walking or destroying a tree looks
// up a handle at each level. Calls that name an item go through find_menu_item, whose result
// points into the owner's vector and holds only until that vector grows, shrinks or is destroyed.
// Appending, inserting and modifying build the item with make_item, and structural changes end in
// menu_changed so that visible bars follow.
Menu* menu_from(HMENU h) { return lookup<Menu>(h); }

namespace {

HMENU new_menu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->m_popup = popup;
    return add_handle<Menu, HandleKind::Menu>(std::move(m));
}

// Builds one level from `rows` starting at `i`; returns the index after its MF_END row.
size_t build_level(HMENU menu, MenuTemplate rows, size_t i, int depth) {
    // The rows are a flat, depth-first list: a pop-up's rows directly follow its own row. With
    // File (MF_POPUP), Open, Exit (MF_END), Help (MF_END), the nested call takes rows 1 and 2 and
    // returns 3, so Help becomes the second title and ends the bar.
    while (i < rows.size()) {
        const MenuItemTemplate& row = rows[i++];
        MenuItem item;
        item.m_flags = row.flags & ~MF_END;
        item.m_text = row.text ? row.text : "";
        if (row.flags & MF_POPUP) {
            item.m_popup = new_menu(true);
            item.m_id = item.m_popup.value;
            if (depth < 8) i = build_level(item.m_popup, rows, i, depth + 1);
        } else {
            item.m_id = row.id;
        }
        menu_from(menu)->m_items.push_back(std::move(item));
        if (row.flags & MF_END) break;
    }
    return i;
}

void destroy_menu_tree(HMENU h) {
    // The handle is removed before the items are walked, so a menu reached a second time, even
    // through its own items, is no longer found and the recursion stops.
    auto m = remove_handle<Menu>(h);
    if (!m) return;
    for (MenuItem& item : m->m_items)
        if (item.m_popup) destroy_menu_tree(item.m_popup);
}

MenuItem make_item(UINT flags, UINT id, LPCSTR text) {
    MenuItem item;
    // Only lasting item state passes the mask. Lookup bits such as MF_BYPOSITION are dropped, and
    // so is MF_HILITE, so a rebuilt item starts unhighlighted.
    item.m_flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK | MF_MENUBREAK |
                            MF_SEPARATOR | MF_HELP);
    item.m_id = id;
    // For a pop-up the id argument carries the menu handle. The item keeps that handle, not a copy
    // of the menu, so destroying the containing menu destroys the pop-up too.
    if (flags & MF_POPUP) item.m_popup = HMENU(static_cast<uint16_t>(id));
    // For separators, bitmaps and owner-drawn items the pointer is not a string, and an integer
    // passed as a pointer must not be read as one; the text then stays empty.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text && !IS_INTRESOURCE(text)) item.m_text = text;
    return item;
}

void menu_changed(HMENU) {
    // A change of a menu that a window shows as its bar redraws the bar.
    for (HWND top : top_level_windows())
        if (Window* w = window_from(top); w && w->m_menu) DrawMenuBar(top);
}

}  // namespace

HMENU menu_from_template(MenuTemplate tmpl) {
    HMENU menu = new_menu(false);
    if (menu) build_level(menu, tmpl, 0, 0);
    return menu;
}

MenuItem* find_menu_item(HMENU menu, UINT id_or_pos, UINT flags, HMENU* owner) {
    Menu* m = menu_from(menu);
    if (!m) return nullptr;
    // A position counts only within the given menu; pop-ups are not entered.
    if (flags & MF_BYPOSITION) {
        if (id_or_pos >= m->m_items.size()) return nullptr;
        if (owner) *owner = menu;
        return &m->m_items[id_or_pos];
    }
    for (MenuItem& item : m->m_items) {
        // Pop-ups are excluded because their m_id is a handle value, which could equal a command
        // id.
        if (!item.m_popup && !(item.m_flags & MF_SEPARATOR) && item.m_id == id_or_pos) {
            if (owner) *owner = menu;
            return &item;
        }
        // The search is depth-first, so a match inside an earlier pop-up wins over a later item of
        // this level. The innermost call sets `owner`.
        if (item.m_popup)
            if (MenuItem* found = find_menu_item(item.m_popup, id_or_pos, flags, owner)) return found;
    }
    return nullptr;
}

char menu_mnemonic(const std::string& text) {
    // Stopping one short means a trailing "&" marks nothing. A doubled "&&" is skipped as a pair:
    // "A&&B &Cut" gives 'C'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

HMENU load_class_menu(const WindowClass* cls) {
    if (!cls) return HMENU();
    if (cls->m_menu_is_number) return LoadMenu(cls->m_instance, MAKEINTRESOURCE(cls->m_menu_number));
    if (cls->m_menu_name.empty()) return HMENU();
    return LoadMenu(cls->m_instance, cls->m_menu_name.c_str());
}

void destroy_window_menus(Window* w) {
    // A child window's m_menu is not treated as a menu, as in GetMenu and SetMenu, so it must not
    // be destroyed as one.
    if (w->m_menu && !(w->m_style & WS_CHILD)) destroy_menu_tree(w->m_menu);
    if (w->m_system_menu) destroy_menu_tree(w->m_system_menu);
    w->m_menu = HMENU();
    w->m_system_menu = HMENU();
}

}  // namespace win16

using namespace win16;

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
    const void* data = find_resource(instance, RT_MENU, name);
    if (!data) return HMENU();
    // Each load builds a new menu, so changing one loaded copy leaves others from the same
    // resource alone.
    return menu_from_template(*static_cast<const MenuTemplate*>(data));
}

HMENU CreateMenu(void) { return new_menu(false); }
HMENU CreatePopupMenu(void) { return new_menu(true); }

BOOL DestroyMenu(HMENU menu) {
    if (!menu_from(menu)) return FALSE;
    // Pop-ups go with the menu. A caller that only borrowed one must detach it first, as menu mode
    // does by clearing its wrapper's items.
    destroy_menu_tree(menu);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text) {
    Menu* m = menu_from(menu);
    if (!m) return FALSE;
    m->m_items.push_back(make_item(flags, id, text));
    menu_changed(menu);
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT where, UINT flags, UINT id, LPCSTR text) {
    Menu* m = menu_from(menu);
    if (!m) return FALSE;
    // The end is the default: an id that is not found, or a position past the last item, appends.
    // With three items, position 7 inserts at 3.
    size_t pos = m->m_items.size();
    HMENU owner = menu;
    if (flags & MF_BYPOSITION) {
        if (where < m->m_items.size()) pos = where;
    } else if (MenuItem* at = find_menu_item(menu, where, MF_BYCOMMAND, &owner)) {
        // The id may have matched inside a pop-up, so the insertion moves to the menu that holds
        // it.
        m = menu_from(owner);
        pos = static_cast<size_t>(at - m->m_items.data());
    }
    m->m_items.insert(m->m_items.begin() + static_cast<std::ptrdiff_t>(pos),
                      make_item(flags & ~MF_BYPOSITION, id, text));
    menu_changed(menu);
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT where, UINT flags, UINT id, LPCSTR text) {
    // The whole item is replaced in place: a check mark or gray state not repeated in `flags` is
    // lost, and m_rect is empty until the next layout.
    MenuItem* item = find_menu_item(menu, where, flags);
    if (!item) return FALSE;
    *item = make_item(flags & ~MF_BYPOSITION, id, text);
    menu_changed(menu);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT where, UINT flags) {
    HMENU owner;
    MenuItem* item = find_menu_item(menu, where, flags, &owner);
    if (!item) return FALSE;
    Menu* m = menu_from(owner);
    // Only the item goes; a pop-up it held stays alive under its handle, unlike in DeleteMenu.
    m->m_items.erase(m->m_items.begin() + (item - m->m_items.data()));
    menu_changed(menu);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT where, UINT flags) {
    HMENU owner;
    MenuItem* item = find_menu_item(menu, where, flags, &owner);
    if (!item) return FALSE;
    // This must precede the erase, which invalidates `item`.
    if (item->m_popup) destroy_menu_tree(item->m_popup);
    Menu* m = menu_from(owner);
    m->m_items.erase(m->m_items.begin() + (item - m->m_items.data()));
    menu_changed(menu);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = window_from(hwnd);
    return w && !(w->m_style & WS_CHILD) ? w->m_menu : HMENU();
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = window_from(hwnd);
    if (!w || (w->m_style & WS_CHILD)) return FALSE;
    if (menu && !menu_from(menu)) return FALSE;
    // The previous menu is not destroyed, so its handle remains valid for the caller. A null menu
    // removes the bar.
    w->m_menu = menu;
    // The size and position stay; SWP_FRAMECHANGED has the frame recalculated, since the bar takes
    // its height from the client area.
    SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, INT pos) {
    Menu* m = menu_from(menu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->m_items.size()) return HMENU();
    return m->m_items[pos].m_popup;
}

INT GetMenuItemCount(HMENU menu) {
    Menu* m = menu_from(menu);
    return m ? static_cast<INT>(m->m_items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, INT pos) {
    Menu* m = menu_from(menu);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->m_items.size()) return 0xFFFF;
    const MenuItem& item = m->m_items[pos];
    return item.m_popup ? 0xFFFF : item.m_id;
}

UINT GetMenuState(HMENU menu, UINT where, UINT flags) {
    MenuItem* item = find_menu_item(menu, where, flags);
    if (!item) return 0xFFFF;
    if (item->m_popup) {
        Menu* sub = menu_from(item->m_popup);
        UINT count = sub ? static_cast<UINT>(sub->m_items.size()) : 0;
        // A pop-up reports its item count in the high byte, so its own flags are cut to the low
        // byte: five items with only MF_POPUP (0x10) give 0x0510.
        return static_cast<UINT>((count << 8) | (item->m_flags & 0xFF));
    }
    return item->m_flags;
}

INT GetMenuString(HMENU menu, UINT where, LPSTR buffer, INT size, UINT flags) {
    MenuItem* item = find_menu_item(menu, where, flags);
    if (!item || !buffer || size <= 0) return 0;
    // One byte is kept for the terminator: "&Open" with size 5 copies "&Ope" and returns 4.
    size_t n = std::min<size_t>(item->m_text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, item->m_text.data(), n);
    buffer[n] = '\0';
    return static_cast<INT>(n);
}

BOOL CheckMenuItem(HMENU menu, UINT where, UINT check) {
    // `check` serves twice: MF_BYPOSITION in it steers the lookup, MF_CHECKED is the new state.
    MenuItem* item = find_menu_item(menu, where, check);
    if (!item) return static_cast<BOOL>(-1);
    BOOL old = static_cast<BOOL>(item->m_flags & MF_CHECKED);
    item->m_flags = (item->m_flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT where, UINT enable) {
    HMENU owner;
    MenuItem* item = find_menu_item(menu, where, enable, &owner);
    if (!item) return static_cast<BOOL>(-1);
    BOOL old = static_cast<BOOL>(item->m_flags & (MF_GRAYED | MF_DISABLED));
    item->m_flags = (item->m_flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    // Only a bar's own titles are visible outside menu mode, so a change inside a pop-up needs no
    // redraw.
    if (owner == menu && !menu_from(menu)->m_popup) menu_changed(menu);
    return old;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Window* w = window_from(hwnd);
    if (!w) return HMENU();
    if (revert) {
        // Reverting discards the program's changes; the next call without `revert` builds a fresh
        // default menu.
        if (w->m_system_menu) destroy_menu_tree(w->m_system_menu);
        w->m_system_menu = HMENU();
        return HMENU();
    }
    if (!w->m_system_menu) {
        HMENU m = new_menu(true);
        menu_from(m)->m_system = true;
        const bool sizable = w->m_style & WS_THICKFRAME;
        AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
        AppendMenu(m, sizable ? MF_STRING : MF_GRAYED, SC_SIZE, "&Size");
        AppendMenu(m, (w->m_style & WS_MINIMIZEBOX) ? MF_STRING : MF_GRAYED, SC_MINIMIZE, "Mi&nimize");
        AppendMenu(m, (w->m_style & WS_MAXIMIZEBOX) ? MF_STRING : MF_GRAYED, SC_MAXIMIZE, "Ma&ximize");
        AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        // The appends can redraw menu bars, so the window is looked up again before it is used; if
        // it is gone, the result is null.
        if ((w = window_from(hwnd))) w->m_system_menu = m;
    }
    return w ? w->m_system_menu : HMENU();
}

BOOL HiliteMenuItem(HWND, HMENU menu, UINT where, UINT flags) {
    MenuItem* item = find_menu_item(menu, where, flags);
    if (!item) return FALSE;
    // Only the flag changes; nothing is redrawn here.
    item->m_flags = (item->m_flags & ~MF_HILITE) | (flags & MF_HILITE);
    return TRUE;
}
