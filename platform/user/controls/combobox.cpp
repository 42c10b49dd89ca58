// The COMBOBOX class: a selection field with a button that drops a list down.
//
//   CBS_DROPDOWNLIST  the field shows the selected item; it takes the focus itself
//   CBS_DROPDOWN      the field is an edit control (a child) the user may type into;
//                     CBS_SIMPLE runs as this kind too
//
// The list is a pop-up list box of the class ComboLBox, owned by the combo box's top-level
// window and shown below the field (above it when the screen ends first).  It never takes
// the focus or activation: while it is down it holds the mouse capture, and the keys of the
// field move its highlight.  A click on the field (or its button), F4 or Alt+Down drops it;
// a click on an item, Enter or F4 takes the highlighted item; Esc, or a click outside,
// closes it and keeps the selection the combo box had.  With the list up, the arrow keys,
// Home, End and letters change the selection at once, as in a list box.
//
// The parent hears CBN_SELCHANGE when the user changes the selection (not when the program
// does), CBN_DROPDOWN and CBN_CLOSEUP, CBN_SETFOCUS and CBN_KILLFOCUS, and from the edit
// CBN_EDITUPDATE and CBN_EDITCHANGE.  The template's height is the height of the field with
// its list down; the window itself keeps the field's height.
//
// State per combo box: ComboState.  Start reading at combobox_proc.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "user/controls/dialog.h"
#include "user/internal.h"
#include "user/metrics.h"

namespace win16 {
namespace {

constexpr INT kButtonWidth = metric::kScroll;  // the drop-down button, as wide as a scroll bar

struct ComboState {
    HWND m_list;            // the pop-up list box
    HWND m_edit;            // CBS_DROPDOWN: the edit field
    INT m_drop_height = 0;  // the whole height with the list down (the template's)
    bool m_dropped = false;
    bool m_focus = false;
    INT m_selection_before = -1;  // the selection when the list went down (Esc restores it)
};

std::unordered_map<uint16_t, ComboState>& combos() {
    static std::unordered_map<uint16_t, ComboState> c;
    return c;
}

// The combo box a pop-up list belongs to.
std::unordered_map<uint16_t, HWND>& list_owners() {
    static std::unordered_map<uint16_t, HWND> o;
    return o;
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool has_edit(HWND combo) { return (style_of(combo) & 0x03) != CBS_DROPDOWNLIST; }

LRESULT to_list(const ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    return s.m_list ? SendMessage(s.m_list, msg, wParam, lParam) : CB_ERR;
}

INT selection(const ComboState& s) { return static_cast<INT>(to_list(s, LB_GETCURSEL, 0, 0)); }

std::string item_text(const ComboState& s, INT index) {
    LRESULT n = to_list(s, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) return {};
    std::string text(static_cast<size_t>(n) + 1, '\0');
    to_list(s, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return text;
}

// The field's height: a line of text with room for the border.
INT field_height(HWND combo) { return static_cast<INT>(text_height(combo) + 6); }

RECT button_rect(HWND combo) {
    RECT r;
    GetClientRect(combo, &r);
    return RECT{static_cast<INT>(std::max<INT>(0, static_cast<INT>(r.right - kButtonWidth))), 0, r.right, r.bottom};
}

// The selection shows in the field: in the edit (all of it selected), or drawn.
void show_selection(HWND combo, ComboState& s) {
    if (s.m_edit) {
        const INT sel = selection(s);
        SetWindowText(s.m_edit, sel >= 0 ? item_text(s, sel).c_str() : "");
        SendMessage(s.m_edit, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    }
    InvalidateRect(combo, nullptr, FALSE);
}

// The user chose an item: the field shows it and the parent hears of a change.
void user_select(HWND combo, ComboState& s, INT index) {
    const INT count = static_cast<INT>(to_list(s, LB_GETCOUNT, 0, 0));
    if (count <= 0) return;
    index = std::clamp<INT>(index, 0, static_cast<INT>(count - 1));
    if (index == selection(s)) return;
    to_list(s, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    show_selection(combo, s);
    notify_parent(combo, CBN_SELCHANGE);
}

void drop_down(HWND combo, ComboState& s) {
    if (s.m_dropped || !s.m_list) return;
    notify_parent(combo, CBN_DROPDOWN);
    if (!IsWindow(combo)) return;
    RECT field;
    GetWindowRect(combo, &field);
    const INT rows_height =
        static_cast<INT>(std::max<INT>(1, static_cast<INT>(to_list(s, LB_GETCOUNT, 0, 0))) * text_height(combo) + 2);
    const INT room = static_cast<INT>(std::max<INT>(static_cast<INT>(text_height(combo) + 2),
                                                    static_cast<INT>(s.m_drop_height - (field.bottom - field.top))));
    const INT height = std::min(rows_height, room);
    INT y = field.bottom;
    if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = static_cast<INT>(field.top - height);
    s.m_selection_before = selection(s);
    s.m_dropped = true;
    SetWindowPos(s.m_list, HWND_TOP, field.left, y, static_cast<INT>(field.right - field.left), height,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    const INT sel = selection(s);
    if (sel >= 0) to_list(s, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);  // scrolls it into view
    SetCapture(s.m_list);
    InvalidateRect(combo, nullptr, FALSE);
}

enum class Close { Keep, Take, Cancel };

// Closes the list; Take makes its highlighted item the selection (CBN_SELCHANGE when it
// differs from the one before the list went down), Cancel restores that one.
void close_up(HWND combo, ComboState& s, Close how) {
    if (!s.m_dropped) return;
    s.m_dropped = false;
    if (GetCapture() == s.m_list) ReleaseCapture();
    ShowWindow(s.m_list, SW_HIDE);
    const INT now = selection(s);
    if (how == Close::Cancel && now != s.m_selection_before) {
        to_list(s, LB_SETCURSEL, static_cast<WPARAM>(s.m_selection_before), 0);
    }
    show_selection(combo, s);
    notify_parent(combo, CBN_CLOSEUP);
    if (how == Close::Take && IsWindow(combo) && now != s.m_selection_before) notify_parent(combo, CBN_SELCHANGE);
}

// Keys of the field (the combo box itself, or its edit).  True when the key was used.
bool field_key(HWND combo, ComboState& s, WPARAM vk) {
    const bool alt = GetKeyState(VK_MENU) < 0;
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (s.m_dropped) close_up(combo, s, Close::Take);
        else drop_down(combo, s);
        return true;
    }
    if (s.m_dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        close_up(combo, s, vk == VK_RETURN ? Close::Take : Close::Cancel);
        return true;
    }
    const INT count = static_cast<INT>(to_list(s, LB_GETCOUNT, 0, 0)), cur = selection(s);
    INT to;
    switch (vk) {
        case VK_UP:
        case VK_LEFT:
            if (s.m_edit && vk == VK_LEFT) return false;
            to = cur < 0 ? 0 : static_cast<INT>(cur - 1);
            break;
        case VK_DOWN:
        case VK_RIGHT:
            if (s.m_edit && vk == VK_RIGHT) return false;
            to = static_cast<INT>(cur + 1);
            break;
        case VK_HOME:
            if (s.m_edit) return false;
            to = 0;
            break;
        case VK_END:
            if (s.m_edit) return false;
            to = static_cast<INT>(count - 1);
            break;
        default: return false;
    }
    if (s.m_dropped) {
        // The highlight moves; Enter takes it.
        if (count > 0)
            to_list(s, LB_SETCURSEL, static_cast<WPARAM>(std::clamp<INT>(to, 0, static_cast<INT>(count - 1))), 0);
        show_selection(combo, s);
    } else {
        user_select(combo, s, to);
    }
    return true;
}

void paint(HWND combo, const ComboState& s) {
    ControlPaint p(combo, CTLCOLOR_EDIT);
    HDC hdc = p.dc();
    if (!hdc) return;
    const RECT& r = p.client();
    const RECT button = button_rect(combo);
    RECT field{r.left, r.top, INT(button.left + 1), r.bottom};
    p.fill_background(field);
    FrameRect(hdc, &field, system_colour_brush(COLOR_WINDOWFRAME));
    // The button: black outline, grey raised face, a down arrow over a bar.
    FrameRect(hdc, &button, system_colour_brush(COLOR_WINDOWFRAME));
    RECT face = button;
    InflateRect(&face, -1, -1);
    fill_colour(hdc, face, COLOR_BTNFACE);
    draw_bevel(hdc, face, 2, s.m_dropped ? Bevel::Pressed : Bevel::Raised);
    const INT cx = static_cast<INT>((face.left + face.right) / 2 + (s.m_dropped ? 1 : 0));
    const INT cy = static_cast<INT>((face.top + face.bottom) / 2 - 2 + (s.m_dropped ? 1 : 0));
    const INT ink = p.enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    for (INT i = 0; i < 4; ++i)
        fill_colour(hdc, RECT{INT(cx - 3 + i), INT(cy + i), INT(cx + 4 - i), INT(cy + i + 1)}, ink);
    fill_colour(hdc, RECT{INT(cx - 3), INT(cy + 5), INT(cx + 4), INT(cy + 6)}, ink);
    if (s.m_edit) return;  // the edit draws the field's text

    RECT text{INT(field.left + 2), INT(field.top + 2), INT(field.right - 2), INT(field.bottom - 2)};
    const INT sel = selection(s);
    const std::string t = sel >= 0 ? item_text(s, sel) : std::string();
    SetBkMode(hdc, TRANSPARENT);
    if (s.m_focus && !s.m_dropped && p.enabled()) {
        fill_colour(hdc, text, COLOR_HIGHLIGHT);
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT inside = text;
    inside.left = static_cast<INT>(inside.left + 1);
    draw_control_text(hdc, t, inside, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, p.enabled());
    if (s.m_focus && !s.m_dropped) DrawFocusRect(hdc, &text);
}

void create_parts(HWND combo, ComboState& s, const CREATESTRUCT* cs) {
    s.m_drop_height = cs ? cs->cy : 0;
    HINSTANCE instance(GetWindowWord(combo, GWW_HINSTANCE));
    const DWORD style = style_of(combo);
    // WS_VSCROLL in a template is for the list; the field itself has no scroll bar.
    if (style & (WS_VSCROLL | WS_HSCROLL)) {
        ShowScrollBar(combo, SB_BOTH, FALSE);
        SetWindowLong(combo, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    }
    const INT h = field_height(combo);
    const INT w = cs ? cs->cx : 0;
    SetWindowPos(combo, HWND(), 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    DWORD list_style = WS_POPUP | WS_BORDER | WS_VSCROLL | ((style & CBS_SORT) ? LBS_SORT : 0);
    HWND top = top_level_of(combo);
    s.m_list =
        CreateWindowEx(0, kComboListClass, "", list_style, 0, 0, w, h, top ? top : combo, HMENU(), instance, nullptr);
    if (s.m_list) list_owners()[s.m_list.value] = combo;
    if (has_edit(combo)) {
        s.m_edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2,
                                  static_cast<INT>(std::max<INT>(1, static_cast<INT>(w - kButtonWidth - 3))),
                                  static_cast<INT>(h - 4), combo, HMENU(1001), instance, nullptr);
        if (s.m_edit)
            set_window_proc(s.m_edit, [](HWND e, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                // The edit of a CBS_DROPDOWN: the combo box's keys first.
                HWND c = GetParent(e);
                auto it = combos().find(c.value);
                if (it != combos().end()) {
                    ComboState& cs2 = it->second;
                    if (msg == WM_KEYDOWN && field_key(c, cs2, wParam)) return 0;
                    if (msg == WM_GETDLGCODE)
                        return edit_proc(e, msg, wParam, lParam) | (cs2.m_dropped ? DLGC_WANTALLKEYS : 0) |
                               DLGC_WANTARROWS;
                    if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) {
                        LRESULT r = edit_proc(e, msg, wParam, lParam);
                        const bool leaving = msg == WM_KILLFOCUS && HWND(static_cast<uint16_t>(wParam)) != c;
                        if (msg == WM_SETFOCUS && !cs2.m_focus) {
                            cs2.m_focus = true;
                            notify_parent(c, CBN_SETFOCUS);
                        } else if (leaving && cs2.m_focus) {
                            cs2.m_focus = false;
                            close_up(c, cs2, Close::Keep);
                            notify_parent(c, CBN_KILLFOCUS);
                        }
                        return r;
                    }
                }
                return edit_proc(e, msg, wParam, lParam);
            });
    }
}

}  // namespace

// The pop-up list: a list box whose mouse ends in the combo box.
LRESULT combo_list_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto owner = list_owners().find(hwnd.value);
    HWND combo = owner == list_owners().end() ? HWND() : owner->second;
    auto it = combos().find(combo.value);
    if (it == combos().end()) return listbox_proc(hwnd, msg, wParam, lParam);
    ComboState& s = it->second;
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
                   static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
    switch (msg) {
        case WM_MOUSEACTIVATE: return 3;  // MA_NOACTIVATE
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            if (PtInRect(&client, pt)) {
                const INT row = static_cast<INT>(SendMessage(hwnd, LB_GETTOPINDEX, 0, 0) + pt.y / text_height(combo));
                if (row < SendMessage(hwnd, LB_GETCOUNT, 0, 0))
                    SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
                return 0;
            }
            // Outside the list: on its scroll bar the list scrolls, elsewhere it closes.
            POINT screen = pt;
            ClientToScreen(hwnd, &screen);
            RECT window;
            GetWindowRect(hwnd, &window);
            if (PtInRect(&window, screen)) {
                ReleaseCapture();
                LRESULT hit = SendMessage(hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
                SendMessage(hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
                if (IsWindow(hwnd) && s.m_dropped) SetCapture(hwnd);
                return 0;
            }
            close_up(combo, s, Close::Cancel);
            return 0;
        }
        case WM_MOUSEMOVE:
            if ((wParam & MK_LBUTTON) && PtInRect(&client, pt)) {
                const INT row = static_cast<INT>(SendMessage(hwnd, LB_GETTOPINDEX, 0, 0) + pt.y / text_height(combo));
                if (row < SendMessage(hwnd, LB_GETCOUNT, 0, 0))
                    SendMessage(hwnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
            }
            return 0;
        case WM_LBUTTONUP:
            // The release of the click that dropped the list (on the field) keeps it down.
            if (PtInRect(&client, pt)) close_up(combo, s, Close::Take);
            return 0;
        default: return listbox_proc(hwnd, msg, wParam, lParam);
    }
}

namespace {

// The message handlers of combobox_proc, in its order.

// A list message whose change the field shows.
LRESULT to_list_shown(HWND hwnd, ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = to_list(s, msg, wParam, lParam);
    show_selection(hwnd, s);
    return r;
}

LRESULT select_string(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    LRESULT r = to_list(s, LB_SELECTSTRING, wParam, lParam);
    if (r != CB_ERR) show_selection(hwnd, s);
    return r;
}

LRESULT show_dropdown(HWND hwnd, ComboState& s, WPARAM show) {
    if (show) drop_down(hwnd, s);
    else close_up(hwnd, s, Close::Keep);
    return TRUE;
}

LRESULT dropped_rect(HWND hwnd, const ComboState& s, LPARAM lParam) {
    auto* r = reinterpret_cast<LPRECT>(lParam);
    if (!r) return CB_ERR;
    GetWindowRect(hwnd, r);
    r->bottom = static_cast<INT>(r->top + s.m_drop_height);
    return CB_OKAY;
}

// The text of the field: the edit's, or the selected item's.
LRESULT get_text(const ComboState& s, WPARAM size, LPARAM lParam) {
    if (s.m_edit) return SendMessage(s.m_edit, WM_GETTEXT, size, lParam);
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || size == 0) return 0;
    const INT sel = selection(s);
    const std::string t = sel >= 0 ? item_text(s, sel) : std::string();
    const size_t n = std::min<size_t>(t.size(), size - 1u);
    std::memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT get_text_length(const ComboState& s) {
    if (s.m_edit) return SendMessage(s.m_edit, WM_GETTEXTLENGTH, 0, 0);
    const INT sel = selection(s);
    return sel >= 0 ? to_list(s, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0) : 0;
}

// The edit's changes, passed on as the combo box's.
LRESULT edit_command(HWND hwnd, const ComboState& s, LPARAM lParam) {
    if (s.m_edit && HWND(LOWORD(lParam)) == s.m_edit) {
        if (HIWORD(lParam) == EN_CHANGE) notify_parent(hwnd, CBN_EDITCHANGE);
        else if (HIWORD(lParam) == EN_UPDATE) notify_parent(hwnd, CBN_EDITUPDATE);
    }
    return 0;
}

LRESULT button_down(HWND hwnd, ComboState& s) {
    if (s.m_edit) SetFocus(s.m_edit);
    else SetFocus(hwnd);
    if (s.m_dropped) close_up(hwnd, s, Close::Keep);
    else drop_down(hwnd, s);
    return 0;
}

// A letter: the next item starting with it.
LRESULT char_typed(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (s.m_edit) return SendMessage(s.m_edit, WM_CHAR, wParam, lParam);
    if (wParam < 0x20) return 0;
    const INT cur = selection(s);
    const char prefix[2] = {static_cast<char>(wParam), '\0'};
    const INT found =
        static_cast<INT>(to_list(s, LB_FINDSTRING, static_cast<WPARAM>(cur), reinterpret_cast<LPARAM>(prefix)));
    if (found == CB_ERR) return 0;
    if (s.m_dropped) {
        to_list(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        show_selection(hwnd, s);
    } else {
        user_select(hwnd, s, found);
    }
    return 0;
}

// With an edit field the focus is the edit's: the combo box passes it on.
LRESULT set_focus(HWND hwnd, ComboState& s) {
    if (s.m_edit) {
        SetFocus(s.m_edit);
        return 0;
    }
    s.m_focus = true;
    InvalidateRect(hwnd, nullptr, FALSE);
    notify_parent(hwnd, CBN_SETFOCUS);
    return 0;
}

// The focus moving between the combo box and its own edit is no loss.
LRESULT kill_focus(HWND hwnd, ComboState& s, WPARAM gaining) {
    if (s.m_edit) {
        if (HWND(static_cast<uint16_t>(gaining)) == s.m_edit) return 0;
        if (s.m_focus) {
            s.m_focus = false;
            close_up(hwnd, s, Close::Keep);
            notify_parent(hwnd, CBN_KILLFOCUS);
        }
        return 0;
    }
    s.m_focus = false;
    close_up(hwnd, s, Close::Keep);
    InvalidateRect(hwnd, nullptr, FALSE);
    notify_parent(hwnd, CBN_KILLFOCUS);
    return 0;
}

LRESULT enable(HWND hwnd, const ComboState& s, WPARAM on) {
    if (s.m_edit) EnableWindow(s.m_edit, on ? TRUE : FALSE);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

// The list and the edit take the font too, and the field follows the font's height.
LRESULT set_font(HWND hwnd, const ComboState& s, WPARAM wParam, LPARAM lParam) {
    HFONT font(static_cast<uint16_t>(wParam));
    set_control_font(hwnd, font, LOWORD(lParam) ? Redraw::Yes : Redraw::No);
    if (s.m_list) SendMessage(s.m_list, WM_SETFONT, wParam, FALSE);
    if (s.m_edit) SendMessage(s.m_edit, WM_SETFONT, wParam, FALSE);
    RECT r;
    GetClientRect(hwnd, &r);
    SetWindowPos(hwnd, HWND(), 0, 0, r.right, field_height(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (s.m_edit)
        SetWindowPos(s.m_edit, HWND(), 2, 2,
                     static_cast<INT>(std::max<INT>(1, static_cast<INT>(r.right - kButtonWidth - 3))),
                     static_cast<INT>(field_height(hwnd) - 4), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT on_destroy(ComboState& s) {
    if (s.m_list) {
        list_owners().erase(s.m_list.value);
        DestroyWindow(s.m_list);
        s.m_list = HWND();
    }
    return 0;
}

}  // namespace

// Focus, enabling and fonts are the combo box's own (its edit and list take part); the
// rest of the controls' tail is control_default's.
LRESULT combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ComboState& s = combos()[hwnd.value];
    switch (msg) {
        case WM_CREATE: create_parts(hwnd, s, reinterpret_cast<const CREATESTRUCT*>(lParam)); return 0;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.m_dropped ? DLGC_WANTALLKEYS : 0);
        case CB_ADDSTRING: return to_list(s, LB_ADDSTRING, wParam, lParam);
        case CB_INSERTSTRING: return to_list(s, LB_INSERTSTRING, wParam, lParam);
        case CB_DELETESTRING: return to_list_shown(hwnd, s, LB_DELETESTRING, wParam, lParam);
        case CB_RESETCONTENT: to_list_shown(hwnd, s, LB_RESETCONTENT, 0, 0); return CB_OKAY;
        case CB_GETCOUNT: return to_list(s, LB_GETCOUNT, 0, 0);
        case CB_GETCURSEL: return to_list(s, LB_GETCURSEL, 0, 0);
        case CB_SETCURSEL: return to_list_shown(hwnd, s, LB_SETCURSEL, wParam, 0);
        case CB_GETLBTEXT: return to_list(s, LB_GETTEXT, wParam, lParam);
        case CB_GETLBTEXTLEN: return to_list(s, LB_GETTEXTLEN, wParam, 0);
        case CB_FINDSTRING: return to_list(s, LB_FINDSTRING, wParam, lParam);
        case CB_SELECTSTRING: return select_string(hwnd, s, wParam, lParam);
        case CB_GETITEMDATA: return to_list(s, LB_GETITEMDATA, wParam, 0);
        case CB_SETITEMDATA: return to_list(s, LB_SETITEMDATA, wParam, lParam);
        case CB_DIR: return to_list(s, LB_DIR, wParam, lParam);
        case CB_SHOWDROPDOWN: return show_dropdown(hwnd, s, wParam);
        case CB_GETDROPPEDSTATE: return s.m_dropped;
        case CB_GETDROPPEDCONTROLRECT: return dropped_rect(hwnd, s, lParam);
        case CB_GETEDITSEL: return s.m_edit ? SendMessage(s.m_edit, EM_GETSEL, 0, 0) : CB_ERR;
        case CB_SETEDITSEL: return s.m_edit ? SendMessage(s.m_edit, EM_SETSEL, 0, lParam) : CB_ERR;
        case CB_LIMITTEXT: return s.m_edit ? SendMessage(s.m_edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
        case WM_SETTEXT: return s.m_edit ? SendMessage(s.m_edit, WM_SETTEXT, wParam, lParam) : CB_ERR;
        case WM_GETTEXT: return get_text(s, wParam, lParam);
        case WM_GETTEXTLENGTH: return get_text_length(s);
        case WM_COMMAND: return edit_command(hwnd, s, lParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return button_down(hwnd, s);
        case WM_KEYDOWN: field_key(hwnd, s, wParam); return 0;
        case WM_CHAR: return char_typed(hwnd, s, wParam, lParam);
        case WM_SETFOCUS: return set_focus(hwnd, s);
        case WM_KILLFOCUS: return kill_focus(hwnd, s, wParam);
        case WM_CANCELMODE: close_up(hwnd, s, Close::Keep); return 0;
        case WM_ENABLE: return enable(hwnd, s, wParam);
        case WM_PAINT: paint(hwnd, s); return 0;
        case WM_SETFONT: return set_font(hwnd, s, wParam, lParam);
        case WM_DESTROY: return on_destroy(s);
        case WM_NCDESTROY: combos().erase(hwnd.value); return control_default(hwnd, msg, wParam, lParam);
        default: return control_default(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win16
