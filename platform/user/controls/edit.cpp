// The EDIT class, single-line: text up to a limit, a caret and a selection (anchor and
// caret ends), typing, Backspace and Delete, caret keys with Shift extending the
// selection, the mouse placing the caret and dragging a selection, ES_AUTOHSCROLL (without
// it, text that would not fit the width is refused), ES_UPPERCASE / ES_LOWERCASE,
// ES_READONLY, one level of undo, and the EN_ notifications (EN_UPDATE then EN_CHANGE for
// every change, WM_SETTEXT included; EN_MAXTEXT when text is refused; EN_SETFOCUS,
// EN_KILLFOCUS).  Shift+Del cuts, Ctrl+Ins copies, Shift+Ins pastes, through the
// clipboard as CF_TEXT.
//
// State per control: EditState.  Positions are character indices.  Start reading at
// edit_proc; paint() draws the visible part of the text in the parent's WM_CTLCOLOR
// colours, the selection in the highlight colours while the control has the focus (or
// always with ES_NOHIDESEL), and the caret as an inverted bar one pixel wide.  The caret
// does not blink: the screen stays the same from one moment to the next, as tests need.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "user/controls/dialog.h"
#include "user/internal.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

constexpr size_t kMaxLimit = 0x7FFE;
constexpr INT kMargin = 2;  // pixels between the border and the text

struct EditState {
    std::string m_text;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    size_t m_limit = 30000;
    size_t m_first = 0;  // the first visible character
    bool m_modified = false;
    bool m_focus = false;
    bool m_tracking = false;
    char m_password = 0;
    std::string m_undo_text;
    size_t m_undo_caret = 0;
    bool m_can_undo = false;
};

std::unordered_map<uint16_t, EditState>& edits() {
    static std::unordered_map<uint16_t, EditState> e;
    return e;
}

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
size_t sel_start(const EditState& s) { return std::min(s.m_anchor, s.m_caret); }
size_t sel_end(const EditState& s) { return std::max(s.m_anchor, s.m_caret); }

// What the control shows: the text, or as many password characters.
std::string shown(const EditState& s) { return s.m_password ? std::string(s.m_text.size(), s.m_password) : s.m_text; }

INT text_room(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return static_cast<INT>(std::max<INT>(0, static_cast<INT>(r.right - 2 * kMargin)));
}

// Keeps the caret inside the visible part (ES_AUTOHSCROLL scrolls by a third of the width).
void scroll_to_caret(HWND hwnd, EditState& s) {
    const std::string t = shown(s);
    if (s.m_caret < s.m_first) s.m_first = s.m_caret;
    const INT room = text_room(hwnd);
    auto width_from_first = [&](size_t to) { return text_width(hwnd, t, to) - text_width(hwnd, t, s.m_first); };
    if (width_from_first(s.m_caret) > room) {
        while (s.m_first < s.m_caret && width_from_first(s.m_caret) > room * 2 / 3) ++s.m_first;
    }
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void changed(HWND hwnd, EditState& s) {
    s.m_modified = true;
    scroll_to_caret(hwnd, s);
    redraw(hwnd);
    notify_parent(hwnd, EN_UPDATE);
    notify_parent(hwnd, EN_CHANGE);
}

std::string convert_case(HWND hwnd, std::string text) {
    const DWORD style = style_of(hwnd);
    for (char& c : text) {
        if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Replaces the selection with `text`, as much of it as the limit (and, without
// ES_AUTOHSCROLL, the width) allows.  True when anything changed.
bool replace_selection(HWND hwnd, EditState& s, std::string text) {
    text = convert_case(hwnd, std::move(text));
    // One line: a pasted line break ends the text.
    if (size_t nl = text.find_first_of("\r\n"); nl != std::string::npos) text.resize(nl);
    const size_t a = sel_start(s), b = sel_end(s);
    const size_t room = s.m_limit - std::min(s.m_limit, s.m_text.size() - (b - a));
    bool refused = text.size() > room;
    if (refused) text.resize(room);
    std::string next = s.m_text.substr(0, a) + text + s.m_text.substr(b);
    if (!(style_of(hwnd) & ES_AUTOHSCROLL)) {
        EditState probe = s;
        probe.m_text = next;
        while (!text.empty() && text_width(hwnd, shown(probe), probe.m_text.size()) > text_room(hwnd)) {
            text.pop_back();
            next = s.m_text.substr(0, a) + text + s.m_text.substr(b);
            probe.m_text = next;
            refused = true;
        }
    }
    if (refused) notify_parent(hwnd, EN_MAXTEXT);
    if (next == s.m_text && a == b) return false;
    s.m_undo_text = s.m_text;
    s.m_undo_caret = s.m_caret;
    s.m_can_undo = true;
    s.m_text = std::move(next);
    s.m_anchor = s.m_caret = a + text.size();
    changed(hwnd, s);
    return true;
}

size_t char_at(HWND hwnd, const EditState& s, INT x) {
    const std::string t = shown(s);
    const INT base = text_width(hwnd, t, s.m_first) - kMargin;
    for (size_t i = s.m_first; i < t.size(); ++i) {
        const INT left = text_width(hwnd, t, i) - base, right = text_width(hwnd, t, i + 1) - base;
        if (x < (left + right) / 2) return i;
    }
    return t.size();
}

void move_caret(HWND hwnd, EditState& s, size_t to, bool extend) {
    s.m_caret = std::min(to, s.m_text.size());
    if (!extend) s.m_anchor = s.m_caret;
    scroll_to_caret(hwnd, s);
    redraw(hwnd);
}

// The text clipboard: a copy puts the selection on the clipboard as CF_TEXT (a global block,
// NUL-terminated), a paste takes CF_TEXT up to its terminator or the block's end.
void copy_selection(HWND hwnd, const EditState& s) {
    if (s.m_password || sel_start(s) == sel_end(s)) return;
    const std::string text = s.m_text.substr(sel_start(s), sel_end(s) - sel_start(s));
    HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(text.size() + 1));
    if (!block) return;
    if (char* p = static_cast<char*>(GlobalLock(block))) {
        std::memcpy(p, text.data(), text.size());
        GlobalUnlock(block);
    }
    if (!OpenClipboard(hwnd)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
}

std::string clipboard_text(HWND hwnd) {
    std::string text;
    if (!OpenClipboard(hwnd)) return text;
    HGLOBAL block = handle_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    if (const char* p = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
        text.assign(p, strnlen(p, GlobalSize(block)));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

bool read_only(HWND hwnd) { return style_of(hwnd) & ES_READONLY; }

void key_down(HWND hwnd, EditState& s, WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
        case VK_LEFT:
            if (!shift && sel_start(s) != sel_end(s)) move_caret(hwnd, s, sel_start(s), false);
            else move_caret(hwnd, s, s.m_caret ? s.m_caret - 1 : 0, shift);
            break;
        case VK_RIGHT:
            if (!shift && sel_start(s) != sel_end(s)) move_caret(hwnd, s, sel_end(s), false);
            else move_caret(hwnd, s, s.m_caret + 1, shift);
            break;
        case VK_HOME: move_caret(hwnd, s, 0, shift); break;
        case VK_END: move_caret(hwnd, s, s.m_text.size(), shift); break;
        case VK_DELETE:
            if (shift) {
                SendMessage(hwnd, WM_CUT, 0, 0);
            } else if (!read_only(hwnd)) {
                if (sel_start(s) == sel_end(s)) {
                    if (s.m_caret >= s.m_text.size()) break;
                    s.m_anchor = s.m_caret + 1;
                }
                replace_selection(hwnd, s, "");
            }
            break;
        case VK_INSERT:
            if (ctrl) SendMessage(hwnd, WM_COPY, 0, 0);
            else if (shift) SendMessage(hwnd, WM_PASTE, 0, 0);
            break;
        default: break;
    }
}

void char_typed(HWND hwnd, EditState& s, unsigned char ch) {
    if (ch == 8) {
        if (read_only(hwnd)) return;
        if (sel_start(s) == sel_end(s)) {
            if (s.m_caret == 0) return;
            s.m_anchor = s.m_caret - 1;
        }
        replace_selection(hwnd, s, "");
        return;
    }
    if (ch < 0x20 || ch == 0x7F) return;
    if (read_only(hwnd)) {
        MessageBeep(0);
        return;
    }
    if (!replace_selection(hwnd, s, std::string(1, static_cast<char>(ch)))) MessageBeep(0);
}

// The top of the text line: centred in the client area (at the top when it does not fit).
INT text_top(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return static_cast<INT>(std::max<INT>(0, static_cast<INT>((r.bottom - text_height(hwnd)) / 2)));
}

void paint(HWND hwnd, const EditState& s) {
    ControlPaint p(hwnd, CTLCOLOR_EDIT);
    HDC hdc = p.dc();
    if (!hdc) return;
    const RECT& client = p.client();
    p.fill_background(client);
    const std::string t = shown(s);
    const INT base = static_cast<INT>(text_width(hwnd, t, s.m_first) - kMargin);
    auto x_of = [&](size_t i) { return static_cast<INT>(text_width(hwnd, t, i) - base); };
    const INT top = text_top(hwnd), height = text_height(hwnd);
    IntersectClipRect(hdc, kMargin, 0, static_cast<INT>(client.right - kMargin), client.bottom);
    SetBkMode(hdc, TRANSPARENT);
    if (!p.enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    const size_t a = sel_start(s), b = sel_end(s);
    const bool show_selection = a != b && (s.m_focus || (style_of(hwnd) & ES_NOHIDESEL));
    // Unselected text in one run, then the selection over it in the highlight colours.
    TextOut(hdc, x_of(s.m_first), top, t.c_str() + s.m_first, static_cast<INT>(t.size() - s.m_first));
    if (show_selection && b > s.m_first) {
        const size_t from = std::max(a, s.m_first);
        RECT sel{x_of(from), top, x_of(b), static_cast<INT>(top + height)};
        SetBkMode(hdc, OPAQUE);
        SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOut(hdc, sel.left, top, ETO_OPAQUE | ETO_CLIPPED, &sel, t.c_str() + from, static_cast<UINT>(b - from),
                   nullptr);
    }
    if (s.m_focus && p.enabled()) {
        const INT x = x_of(s.m_caret);
        RECT caret{x, top, static_cast<INT>(x + 1), static_cast<INT>(top + height)};
        InvertRect(hdc, &caret);
    }
}

INT mouse_x(LPARAM lParam) { return static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))); }

const char* text_param(LPARAM lParam) {
    const char* text = reinterpret_cast<LPCSTR>(lParam);
    return text && !IS_INTRESOURCE(text) ? text : "";
}

// The message handlers of edit_proc, in its order.

LRESULT on_create(HWND hwnd, EditState& s, LPARAM lParam) {
    auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s.m_text = convert_case(hwnd, cs->lpszName);
    if (s.m_text.size() > s.m_limit) s.m_text.resize(s.m_limit);
    if (style_of(hwnd) & ES_PASSWORD) s.m_password = '*';
    return 0;
}

LRESULT set_text(HWND hwnd, EditState& s, LPARAM lParam) {
    s.m_text = convert_case(hwnd, text_param(lParam));
    if (s.m_text.size() > s.m_limit) {
        s.m_text.resize(s.m_limit);
        notify_parent(hwnd, EN_MAXTEXT);
    }
    s.m_anchor = s.m_caret = s.m_first = 0;
    s.m_can_undo = false;
    changed(hwnd, s);
    s.m_modified = false;
    return TRUE;
}

LRESULT get_text(const EditState& s, WPARAM size, LPARAM lParam) {
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer || size == 0) return 0;
    size_t n = std::min<size_t>(s.m_text.size(), size - 1u);
    std::memcpy(buffer, s.m_text.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Low word: start, high word: end; an end past the text means its end, and a start of
// -1 (0xFFFF) takes the selection away.
LRESULT set_selection(HWND hwnd, EditState& s, LPARAM lParam) {
    WORD start = LOWORD(lParam), end = HIWORD(lParam);
    if (start == 0xFFFF) {
        s.m_anchor = s.m_caret;
    } else {
        s.m_anchor = std::min<size_t>(start, s.m_text.size());
        s.m_caret = std::min<size_t>(end, s.m_text.size());
    }
    scroll_to_caret(hwnd, s);
    redraw(hwnd);
    return TRUE;
}

// The buffer's first word holds its size; the line is not terminated.
LRESULT get_line(const EditState& s, LPARAM lParam) {
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    if (!buffer) return 0;
    WORD size = static_cast<WORD>(static_cast<BYTE>(buffer[0]) | (static_cast<BYTE>(buffer[1]) << 8));
    size_t n = std::min<size_t>(size, s.m_text.size());
    std::memcpy(buffer, s.m_text.data(), n);
    return static_cast<LRESULT>(n);
}

LRESULT set_read_only(HWND hwnd, WPARAM on) {
    DWORD style = style_of(hwnd);
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(on ? style | ES_READONLY : style & ~ES_READONLY));
    return TRUE;
}

LRESULT undo(HWND hwnd, EditState& s) {
    if (!s.m_can_undo) return FALSE;
    std::swap(s.m_text, s.m_undo_text);
    std::swap(s.m_caret, s.m_undo_caret);
    s.m_anchor = s.m_caret = std::min(s.m_caret, s.m_text.size());
    changed(hwnd, s);
    return TRUE;
}

LRESULT cut(HWND hwnd, EditState& s) {
    copy_selection(hwnd, s);
    if (!read_only(hwnd) && !s.m_password) replace_selection(hwnd, s, "");
    return 0;
}

LRESULT button_down(HWND hwnd, EditState& s, WPARAM keys, LPARAM lParam) {
    SetFocus(hwnd);
    SetCapture(hwnd);
    s.m_tracking = true;
    move_caret(hwnd, s, char_at(hwnd, s, mouse_x(lParam)), (keys & MK_SHIFT) != 0);
    return 0;
}

LRESULT button_up(EditState& s) {
    if (s.m_tracking) {
        s.m_tracking = false;
        ReleaseCapture();
    }
    return 0;
}

// A double click selects the word under the pointer.
LRESULT double_click(HWND hwnd, EditState& s, LPARAM lParam) {
    size_t at = char_at(hwnd, s, mouse_x(lParam));
    auto word = [&](size_t i) { return i < s.m_text.size() && s.m_text[i] != ' '; };
    size_t a = at, b = at;
    while (a > 0 && word(a - 1)) --a;
    while (word(b)) ++b;
    s.m_anchor = a;
    move_caret(hwnd, s, b, true);
    return 0;
}

// Focus, enabling, erasing, fonts and destruction, as every control answers them.
const ControlTail<EditState> kTail{
    .m_table = edits,
    .m_redraw = redraw,
    .m_notify = notify_parent,
    .m_setfocus = EN_SETFOCUS,
    .m_killfocus = EN_KILLFOCUS,
    .m_font_set = [](HWND hwnd, EditState& s) { scroll_to_caret(hwnd, s); },
};

}  // namespace

LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    EditState& s = edits()[hwnd.value];
    switch (msg) {
        case WM_CREATE: return on_create(hwnd, s, lParam);
        case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETTEXT: return set_text(hwnd, s, lParam);
        case WM_GETTEXT: return get_text(s, wParam, lParam);
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s.m_text.size());
        case EM_GETSEL: return static_cast<LRESULT>(MAKELONG(sel_start(s), sel_end(s)));
        case EM_SETSEL: return set_selection(hwnd, s, lParam);
        case EM_LIMITTEXT: s.m_limit = wParam == 0 ? kMaxLimit : std::min<size_t>(wParam, kMaxLimit); return 0;
        case EM_REPLACESEL: replace_selection(hwnd, s, text_param(lParam)); return 0;
        case EM_GETMODIFY: return s.m_modified;
        case EM_SETMODIFY: s.m_modified = wParam != 0; return 0;
        case EM_GETLINECOUNT: return 1;
        case EM_LINELENGTH: return static_cast<LRESULT>(s.m_text.size());
        case EM_GETLINE: return get_line(s, lParam);
        case EM_SETREADONLY: return set_read_only(hwnd, wParam);
        case EM_SETPASSWORDCHAR:
            s.m_password = static_cast<char>(wParam);
            redraw(hwnd);
            return 0;
        case EM_CANUNDO: return s.m_can_undo;
        case EM_EMPTYUNDOBUFFER: s.m_can_undo = false; return 0;
        case EM_UNDO:
        case WM_UNDO: return undo(hwnd, s);
        case WM_CHAR: char_typed(hwnd, s, static_cast<unsigned char>(wParam)); return 0;
        case WM_KEYDOWN: key_down(hwnd, s, wParam); return 0;
        case WM_CUT: return cut(hwnd, s);
        case WM_COPY: copy_selection(hwnd, s); return 0;
        case WM_PASTE:
            if (!read_only(hwnd)) replace_selection(hwnd, s, clipboard_text(hwnd));
            return 0;
        case WM_CLEAR:
            if (!read_only(hwnd)) replace_selection(hwnd, s, "");
            return 0;
        case WM_LBUTTONDOWN: return button_down(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE:
            if (s.m_tracking) move_caret(hwnd, s, char_at(hwnd, s, mouse_x(lParam)), true);
            return 0;
        case WM_LBUTTONUP: return button_up(s);
        case WM_LBUTTONDBLCLK: return double_click(hwnd, s, lParam);
        case WM_PAINT: paint(hwnd, s); return 0;
        default: return control_tail(hwnd, s, msg, wParam, lParam, kTail);
    }
}

}  // namespace win16
