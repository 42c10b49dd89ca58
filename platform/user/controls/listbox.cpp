// The LISTBOX class, single selection: strings (sorted without regard to case with
// LBS_SORT), item data, the current selection, keyboard (arrows, pages, Home, End, a
// letter jumps to the next item starting with it) and mouse (a click selects, a drag
// follows, a double click notifies), WM_SETREDRAW, a vertical scroll bar (WS_VSCROLL) and
// LB_DIR listings (dirlist.cpp).  With LBS_NOTIFY the parent hears LBN_SELCHANGE when the
// user changes the selection (not when the program does), LBN_DBLCLK, LBN_SETFOCUS and
// LBN_KILLFOCUS.
//
// State per control: ListState.  Start reading at listbox_proc.  paint() draws the
// visible rows in the parent's WM_CTLCOLOR colours, the selected one in the highlight
// colours, and a focus rectangle on it (on the top row when nothing is selected) while
// the list has the focus.  The scroll bar is the window's own (WS_VSCROLL), shown only
// while there are more items than rows.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

struct Item {
    std::string m_text;
    DWORD m_data = 0;
};

// Handlers keep m_selection at -1 or a valid index, so insertions and deletions must shift it
// along with the items. m_top is less strict: update_scroll() brings it back into range, and
// changed() puts that off while redrawing is off.
struct ListState {
    std::vector<Item> m_items;
    INT m_selection = -1;
    INT m_top = 0;
    bool m_tracking = false;
    bool m_focus = false;
    bool m_scroll_bar = false;  // WS_VSCROLL at creation (hiding the bar clears the style)
};

// Entries are keyed by window handle. References into an unordered_map survive a rehash, so a
// handler's ListState& stays good when a nested message adds another list box to the table.
std::unordered_map<uint16_t, ListState>& lists() {
    static std::unordered_map<uint16_t, ListState> l;
    return l;
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// Compares byte by byte in lower case; when one string is a prefix of the other the shorter sorts
// first, so "Ab" comes before "abc". The unsigned char casts matter because tolower is undefined
// for negative values, which characters above 0x7F can be.
int compare_nocase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// An empty prefix matches every text, so a prefix search for "" finds the first item it looks at.
bool starts_with_nocase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && compare_nocase(text.substr(0, prefix.size()), prefix) == 0;
}

INT item_height(HWND hwnd) { return text_height(hwnd); }

// Counts whole rows only: a client 100 high with items of 16 gives 6, and the 4 left over are
// ignored. The minimum of 1 keeps the paging and scrolling arithmetic meaningful in a very low
// window.
INT visible_rows(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max<INT>(1, static_cast<INT>(r.bottom / item_height(hwnd)));
}

INT count(const ListState& s) { return static_cast<INT>(s.m_items.size()); }

void update_scroll(HWND hwnd, ListState& s) {
    const INT rows = visible_rows(hwnd);
    // The last page stays full: 10 items in 6 rows allow a top of at most 4. With no more items
    // than rows the range is 0 to 0, which hides the bar.
    const INT max_top = std::max<INT>(0, static_cast<INT>(count(s) - rows));
    s.m_top = std::clamp<INT>(s.m_top, 0, max_top);
    if (s.m_scroll_bar) {
        // The range is set without repainting because SetScrollPos then draws the bar once with
        // both values.
        SetScrollRange(hwnd, SB_VERT, 0, max_top, FALSE);
        SetScrollPos(hwnd, SB_VERT, s.m_top, TRUE);
    }
}

void redraw(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (w && !w->m_redraw) return;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Called after any change to the items or the top row. With redrawing off it returns before
// clamping, so m_top can stay out of range until set_redraw() calls here again.
void changed(HWND hwnd, ListState& s) {
    Window* w = window_from(hwnd);
    if (w && !w->m_redraw) return;  // WM_SETREDRAW TRUE catches up
    update_scroll(hwnd, s);
    redraw(hwnd);
}

// Scrolls as little as possible: with 6 rows and top 0, index 8 gives top 3, so rows 3 to 8 show.
// It ends in changed() even when nothing scrolled, and set_selection() and select_string() rely on
// that to repaint the highlight.
void make_visible(HWND hwnd, ListState& s, INT index) {
    if (index < 0) return;
    const INT rows = visible_rows(hwnd);
    if (index < s.m_top) s.m_top = index;
    else if (index >= s.m_top + rows) s.m_top = static_cast<INT>(index - rows + 1);
    changed(hwnd, s);
}

void notify(HWND hwnd, WORD code) {
    if (style_of(hwnd) & LBS_NOTIFY) notify_parent(hwnd, code);
}

// The user moved the selection.
void user_select(HWND hwnd, ListState& s, INT index) {
    if (count(s) == 0) return;
    // Callers may pass an index off either end, such as -1 from the Up key on the first item; it
    // stops at the nearest item.
    index = std::clamp<INT>(index, 0, static_cast<INT>(count(s) - 1));
    // Done before the test for an unchanged selection, so a key that leaves the selection where it
    // is still scrolls it back into view.
    make_visible(hwnd, s, index);
    if (index == s.m_selection) return;
    s.m_selection = index;
    redraw(hwnd);
    // Sent last, so a parent that asks for LB_GETCURSEL while handling it gets the new index.
    notify(hwnd, LBN_SELCHANGE);
}

// A negative `at` means the sorted place with LBS_SORT and the end without it; any other value is
// taken literally, even in a sorted list. Returns the new index, or a negative error with the list
// unchanged.
INT add_item(HWND hwnd, ListState& s, std::string text, INT at) {
    INT index;
    if (at < 0 && (style_of(hwnd) & LBS_SORT)) {
        // upper_bound puts a text after those equal to it, so items differing only in case keep
        // the order in which they were added.
        auto it = std::upper_bound(s.m_items.begin(), s.m_items.end(), text,
                                   [](const std::string& t, const Item& i) { return compare_nocase(t, i.m_text) < 0; });
        index = static_cast<INT>(it - s.m_items.begin());
    } else {
        index = at < 0 ? count(s) : at;
        if (index > count(s)) return LB_ERR;
    }
    // Indices travel in messages as signed 16-bit values; 0x7FFF items make the highest index
    // 0x7FFE, which still fits. This notification goes through notify_parent() directly, so it
    // does not depend on LBS_NOTIFY.
    if (count(s) >= 0x7FFF) {
        notify_parent(hwnd, static_cast<WORD>(LBN_ERRSPACE));
        return LB_ERRSPACE;
    }
    s.m_items.insert(s.m_items.begin() + index, Item{std::move(text), 0});
    // Keeps the same item selected: with 3 selected, an insertion at 3 makes it 4. A selection of
    // -1 is never touched, as index is at least 0 here.
    if (s.m_selection >= index) ++s.m_selection;
    changed(hwnd, s);
    return index;
}

INT find(const ListState& s, INT start, const std::string& text, bool exact) {
    const INT n = count(s);
    if (n == 0) return LB_ERR;
    // The search starts after `start` (-1: at the first item) and wraps.
    const INT from = start < 0 || start >= n ? 0 : static_cast<INT>(start + 1);
    // All n items are tried, `start` itself last: with 5 items and start 2 the order is 3, 4, 0,
    // 1, 2. A sole match is therefore found again from itself.
    for (INT k = 0; k < n; ++k) {
        const Item& item = s.m_items[static_cast<size_t>((from + k) % n)];
        if (exact ? compare_nocase(item.m_text, text) == 0 : starts_with_nocase(item.m_text, text))
            return static_cast<INT>((from + k) % n);
    }
    return LB_ERR;
}

// The result may lie outside the list, so callers check or clamp it. With top 3 and items of 16, y
// 40 gives 5.
INT index_at(HWND hwnd, const ListState& s, LPARAM lParam) {
    const INT y = static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)));
    // During a captured drag y can be negative. Plain division would turn -5 into row 0, the top
    // row; answering the row above it instead makes the drag scroll upwards.
    if (y < 0) return static_cast<INT>(s.m_top - 1);
    return static_cast<INT>(s.m_top + y / item_height(hwnd));
}

LPCSTR text_param(LPARAM lParam) {
    auto t = reinterpret_cast<LPCSTR>(lParam);
    return t && !IS_INTRESOURCE(t) ? t : "";
}

constexpr INT kTextIndent = 2;

void paint(HWND hwnd, const ListState& s) {
    ControlPaint p(hwnd, CTLCOLOR_LISTBOX);
    HDC hdc = p.dc();
    if (!hdc) return;
    const RECT& client = p.client();
    p.fill_background(client);
    const INT h = item_height(hwnd);
    // Read before the loop, which overwrites the DC's text colour for each row.
    const COLORREF text = GetTextColor(hdc);
    SetBkMode(hdc, TRANSPARENT);
    for (INT i = s.m_top; i < count(s); ++i) {
        const INT y = static_cast<INT>((i - s.m_top) * h);
        // Stops at the first row that starts below the client area, so a partly visible last row
        // is still drawn.
        if (y >= client.bottom) break;
        RECT row{0, y, client.right, static_cast<INT>(y + h)};
        const bool selected = i == s.m_selection;
        if (selected) fill_colour(hdc, row, COLOR_HIGHLIGHT);
        SetTextColor(hdc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        const std::string& t = s.m_items[static_cast<size_t>(i)].m_text;
        ExtTextOut(hdc, kTextIndent, y, ETO_CLIPPED, &row, t.c_str(), static_cast<UINT>(t.size()), nullptr);
    }
    if (s.m_focus) {
        const INT at = s.m_selection >= 0 ? s.m_selection : s.m_top;
        const INT y = static_cast<INT>((at - s.m_top) * h);
        RECT row{0, y, client.right, static_cast<INT>(y + h)};
        // The selection may be scrolled out of view on either side, and then there is no
        // rectangle. An empty list with the focus still gets one on row 0.
        if (at >= s.m_top && y < client.bottom) DrawFocusRect(hdc, &row);
    }
}

bool valid(const ListState& s, INT index) { return index >= 0 && index < count(s); }

// Does no range check; callers must test valid() first.
const std::string& text_at(const ListState& s, INT index) { return s.m_items[static_cast<size_t>(index)].m_text; }

// The message handlers of listbox_proc, in its order.

LRESULT on_create(HWND hwnd, ListState& s) {
    // Must come before update_scroll(), which may hide the bar and with it the style bit read
    // here.
    s.m_scroll_bar = style_of(hwnd) & WS_VSCROLL;
    update_scroll(hwnd, s);
    return 0;
}

LRESULT delete_string(HWND hwnd, ListState& s, INT index) {
    if (!valid(s, index)) return LB_ERR;
    s.m_items.erase(s.m_items.begin() + index);
    // Deleting the selected item leaves nothing selected; deleting an earlier one shifts the
    // index, so 5 becomes 4 when item 2 goes.
    if (s.m_selection == index) s.m_selection = -1;
    else if (s.m_selection > index) --s.m_selection;
    changed(hwnd, s);
    return count(s);
}

LRESULT reset_content(HWND hwnd, ListState& s) {
    s.m_items.clear();
    s.m_selection = -1;
    // Set here because changed() does not clamp the top row while redrawing is off.
    s.m_top = 0;
    changed(hwnd, s);
    return 0;
}

LRESULT set_selection(HWND hwnd, ListState& s, INT index) {
    // Any invalid index, -1 included, clears the selection, so LB_ERR is also the answer to a
    // deliberate clearing.
    if (!valid(s, index)) {
        s.m_selection = -1;
        redraw(hwnd);
        return LB_ERR;
    }
    s.m_selection = index;
    make_visible(hwnd, s, index);
    return index;
}

LRESULT get_text(const ListState& s, INT index, LPARAM lParam) {
    if (!valid(s, index)) return LB_ERR;
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    const std::string& t = text_at(s, index);
    // Copies the terminating null too, so the buffer needs one byte more than LB_GETTEXTLEN
    // reports. The returned length leaves the null out.
    if (buffer) std::memcpy(buffer, t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
}

LRESULT select_string(HWND hwnd, ListState& s, INT index, LPARAM lParam) {
    INT found = find(s, index, text_param(lParam), false);
    if (found == LB_ERR) return LB_ERR;
    s.m_selection = found;
    make_visible(hwnd, s, found);
    return found;
}

// Returns the index of the entry added last, which in a sorted list need not be the highest, or
// LB_ERR when there were no entries. If an insertion fails, the entries already added stay.
LRESULT add_directory(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    std::vector<std::string> entries;
    if (!list_directory(text_param(lParam), static_cast<UINT>(wParam), entries)) return LB_ERR;
    INT last = LB_ERR;
    for (std::string& e : entries) {
        last = add_item(hwnd, s, std::move(e), -1);
        if (last < 0) return last;
    }
    return last;
}

LRESULT set_top_index(HWND hwnd, ListState& s, INT index) {
    // The minimum of 1 lets index 0 succeed on an empty list. A valid index may still be lowered
    // by changed(): with 10 items and 6 rows, 8 ends up as 4.
    if (index < 0 || index >= std::max<INT>(1, count(s))) return LB_ERR;
    s.m_top = index;
    changed(hwnd, s);
    return 0;
}

LRESULT set_item_data(ListState& s, INT index, LPARAM lParam) {
    if (!valid(s, index)) return LB_ERR;
    s.m_items[static_cast<size_t>(index)].m_data = static_cast<DWORD>(lParam);
    return 0;
}

// Coordinates are relative to the top row, so an item scrolled off above gets negative ones: index
// 1 with top 3 and height 16 spans -32 to -16.
LRESULT item_rect(HWND hwnd, const ListState& s, INT index, LPARAM lParam) {
    auto* r = reinterpret_cast<LPRECT>(lParam);
    if (!r || !valid(s, index)) return LB_ERR;
    RECT client;
    GetClientRect(hwnd, &client);
    const INT h = item_height(hwnd);
    *r = RECT{0, static_cast<INT>((index - s.m_top) * h), client.right, static_cast<INT>((index - s.m_top + 1) * h)};
    return 0;
}

LRESULT set_redraw(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    // Goes first because changed() tests the window's redraw flag.
    DefWindowProc(hwnd, WM_SETREDRAW, wParam, lParam);
    if (wParam) changed(hwnd, s);
    return 0;
}

LRESULT button_down(HWND hwnd, ListState& s, LPARAM lParam) {
    SetFocus(hwnd);
    SetCapture(hwnd);
    s.m_tracking = true;
    // A click below the last item selects nothing, though focus and capture are already taken and
    // a drag can follow.
    if (index_at(hwnd, s, lParam) < count(s)) user_select(hwnd, s, index_at(hwnd, s, lParam));
    return 0;
}

LRESULT button_up(ListState& s) {
    if (s.m_tracking) {
        s.m_tracking = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT double_click(HWND hwnd, ListState& s, LPARAM lParam) {
    if (index_at(hwnd, s, lParam) < count(s) && index_at(hwnd, s, lParam) >= 0) {
        // Selecting first means that any LBN_SELCHANGE reaches the parent before LBN_DBLCLK.
        user_select(hwnd, s, index_at(hwnd, s, lParam));
        notify(hwnd, LBN_DBLCLK);
    }
    return 0;
}

LRESULT key_down(HWND hwnd, ListState& s, WPARAM key) {
    const INT rows = visible_rows(hwnd), cur = s.m_selection;
    switch (key) {
        case VK_UP: user_select(hwnd, s, cur < 0 ? 0 : static_cast<INT>(cur - 1)); break;
        case VK_DOWN: user_select(hwnd, s, static_cast<INT>(cur + 1)); break;
        // A page moves rows - 1 items, keeping one row in common: with 6 rows, 10 goes to 5 here
        // and to 15 with VK_NEXT. user_select() clamps results off either end.
        case VK_PRIOR: user_select(hwnd, s, static_cast<INT>(cur - rows + 1)); break;
        case VK_NEXT: user_select(hwnd, s, static_cast<INT>(std::max<INT>(cur, 0) + rows - 1)); break;
        case VK_HOME: user_select(hwnd, s, 0); break;
        case VK_END: user_select(hwnd, s, static_cast<INT>(count(s) - 1)); break;
        default: break;
    }
    return 0;
}

// A letter: the next item starting with it.
LRESULT char_typed(HWND hwnd, ListState& s, WPARAM ch) {
    // Skips control characters such as Enter, Esc and Tab. The search below starts after the
    // selection, so typing a letter repeatedly cycles through its items.
    if (ch < 0x20) return 0;
    INT found = find(s, s.m_selection, std::string(1, static_cast<char>(ch)), false);
    if (found != LB_ERR) user_select(hwnd, s, found);
    return 0;
}

// The cases move m_top without range checks and changed() clamps it: a page up from 2 with 6 rows
// gives -4, then 0, and SB_BOTTOM's count becomes the last full page.
LRESULT vscroll(HWND hwnd, ListState& s, WPARAM code, LPARAM lParam) {
    const INT rows = visible_rows(hwnd);
    switch (code) {
        case SB_LINEUP: --s.m_top; break;
        case SB_LINEDOWN: ++s.m_top; break;
        case SB_PAGEUP: s.m_top = static_cast<INT>(s.m_top - rows); break;
        case SB_PAGEDOWN: s.m_top = static_cast<INT>(s.m_top + rows); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: s.m_top = static_cast<INT>(LOWORD(lParam)); break;
        case SB_TOP: s.m_top = 0; break;
        case SB_BOTTOM: s.m_top = count(s); break;
        default: return 0;
    }
    changed(hwnd, s);
    return 0;
}

// Focus, enabling, erasing, fonts and destruction, as every control answers them; focus
// changes are told to the parent with LBS_NOTIFY.
const ControlTail<ListState> kTail{
    .m_table = lists,
    .m_redraw = redraw,
    .m_notify = notify,
    .m_setfocus = LBN_SETFOCUS,
    .m_killfocus = LBN_KILLFOCUS,
    .m_font_set = [](HWND hwnd, ListState& s) { update_scroll(hwnd, s); },
};

}  // namespace

LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ListState& s = lists()[hwnd.value];
    // Sign extension turns a wParam of 0xFFFF into -1, which the handlers take as "none" or "from
    // the start".
    const INT index = static_cast<INT>(static_cast<int16_t>(wParam));
    switch (msg) {
        case WM_CREATE: return on_create(hwnd, s);
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING: return add_item(hwnd, s, text_param(lParam), -1);
        // Index -1 is replaced by the count because add_item() would sort on a negative position;
        // LB_INSERTSTRING appends instead.
        case LB_INSERTSTRING: return add_item(hwnd, s, text_param(lParam), index < 0 ? count(s) : index);
        case LB_DELETESTRING: return delete_string(hwnd, s, index);
        case LB_RESETCONTENT: return reset_content(hwnd, s);
        case LB_SETCURSEL: return set_selection(hwnd, s, index);
        case LB_GETCURSEL: return s.m_selection >= 0 ? s.m_selection : LB_ERR;
        case LB_GETSEL: return valid(s, index) ? (index == s.m_selection ? 1 : 0) : LB_ERR;
        case LB_SETSEL: return LB_ERR;  // single selection
        case LB_GETTEXT: return get_text(s, index, lParam);
        case LB_GETTEXTLEN: return valid(s, index) ? static_cast<LRESULT>(text_at(s, index).size()) : LB_ERR;
        case LB_GETCOUNT: return count(s);
        case LB_FINDSTRING: return find(s, index, text_param(lParam), false);
        case LB_FINDSTRINGEXACT: return find(s, index, text_param(lParam), true);
        case LB_SELECTSTRING: return select_string(hwnd, s, index, lParam);
        case LB_DIR: return add_directory(hwnd, s, wParam, lParam);
        case LB_GETTOPINDEX: return s.m_top;
        case LB_SETTOPINDEX: return set_top_index(hwnd, s, index);
        case LB_GETITEMDATA:
            return valid(s, index) ? static_cast<LRESULT>(s.m_items[static_cast<size_t>(index)].m_data) : LB_ERR;
        case LB_SETITEMDATA: return set_item_data(s, index, lParam);
        case LB_GETITEMHEIGHT: return item_height(hwnd);
        case LB_GETITEMRECT: return item_rect(hwnd, s, index, lParam);
        case WM_SETREDRAW: return set_redraw(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return button_down(hwnd, s, lParam);
        case WM_MOUSEMOVE:
            // Unlike button_down(), this has no upper check, so dragging below the last item
            // selects the last one.
            if (s.m_tracking) user_select(hwnd, s, index_at(hwnd, s, lParam));
            return 0;
        case WM_LBUTTONUP: return button_up(s);
        case WM_LBUTTONDBLCLK: return double_click(hwnd, s, lParam);
        case WM_KEYDOWN: return key_down(hwnd, s, wParam);
        case WM_CHAR: return char_typed(hwnd, s, wParam);
        case WM_VSCROLL: return vscroll(hwnd, s, wParam, lParam);
        case WM_SIZE: update_scroll(hwnd, s); return 0;
        case WM_PAINT: paint(hwnd, s); return 0;
        default: return control_tail(hwnd, s, msg, wParam, lParam, kTail);
    }
}

}  // namespace win16
