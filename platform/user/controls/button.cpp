// The BUTTON class: push buttons (and the default one), check boxes, three-state boxes,
// radio buttons (auto ones check themselves and clear the rest of their group), group
// boxes.  A click is a press and a release inside the button, with the mouse or the space
// bar; it ends in click_button, which notifies the parent with BN_CLICKED.
//
// State per button: the check state (0, 1, 2), pressed (highlighted), focus, and whether
// the mouse holds it.  Start reading at button_proc; paint() draws the 3.1 look: a push
// button is a grey face with a raised bevel in a black outline with cut corners (two
// pixels thick on the default button), pressed it shows a shadow line and its text moves
// down and right; a check box is a 13-pixel white square with an X when checked (grey
// inside when indeterminate), a radio button a 12-pixel circle with a dot; a group box
// is a frame with its text in the top line.  The focus shows as a dotted rectangle
// around the text, a disabled button's text is grey.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

struct ButtonState {
    WORD m_check = 0;
    bool m_pressed = false;
    bool m_focus = false;
    bool m_tracking = false;  // the mouse pressed it and holds the capture
};

std::unordered_map<uint16_t, ButtonState>& buttons() {
    static std::unordered_map<uint16_t, ButtonState> b;
    return b;
}

DWORD kind_of(HWND hwnd) { return button_kind(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE))); }

bool is_radio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool has_check(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
           is_radio(kind);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

std::string text_of(HWND hwnd) {
    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

constexpr INT kCheckSize = 13;  // the check box square
constexpr INT kRadioSize = 12;  // the radio button circle
constexpr INT kTextGap = 4;     // between the mark and the text

// The radio button: 'X' the black circle, 'o' its white inside, '#' the dot of a checked
// button (white when unchecked).  Row by row, top down.
constexpr const char* kRadio[kRadioSize] = {
    "....XXXX....", "..XXooooXX..", ".XooooooooX.", ".XooooooooX.", "Xoooo##ooooX", "Xooo####oooX",
    "Xooo####oooX", "Xoooo##ooooX", ".XooooooooX.", ".XooooooooX.", "..XXooooXX..", "....XXXX....",
};

void draw_radio(HDC hdc, INT x, INT y, bool checked, bool pressed) {
    for (INT row = 0; row < kRadioSize; ++row) {
        for (INT col = 0; col < kRadioSize; ++col) {
            const char c = kRadio[row][col];
            if (c == '.') continue;
            INT colour = c == 'X' || (c == '#' && checked) ? COLOR_WINDOWFRAME : pressed ? COLOR_BTNFACE : COLOR_WINDOW;
            fill_colour(hdc, RECT{INT(x + col), INT(y + row), INT(x + col + 1), INT(y + row + 1)}, colour);
        }
    }
}

void draw_check(HDC hdc, INT x, INT y, WORD check, bool pressed) {
    RECT box{x, y, INT(x + kCheckSize), INT(y + kCheckSize)};
    FrameRect(hdc, &box, system_colour_brush(COLOR_WINDOWFRAME));
    InflateRect(&box, -1, -1);
    fill_colour(hdc, box, check == 2 || pressed ? COLOR_BTNFACE : COLOR_WINDOW);
    if (check != 1) return;
    // The X: both diagonals of the inside, corner to corner.
    for (INT i = 0; i < kCheckSize - 2; ++i) {
        fill_colour(hdc, RECT{INT(box.left + i), INT(box.top + i), INT(box.left + i + 1), INT(box.top + i + 1)},
                    COLOR_WINDOWFRAME);
        fill_colour(hdc, RECT{INT(box.right - 1 - i), INT(box.top + i), INT(box.right - i), INT(box.top + i + 1)},
                    COLOR_WINDOWFRAME);
    }
}

// The focus rectangle keeps a pixel of space around the text's ink (a bold glyph may reach
// a pixel past its advance), within `limit`.
void draw_focus_around(HDC hdc, RECT text, const RECT& limit) {
    InflateRect(&text, 3, 1);
    IntersectRect(&text, &text, &limit);
    DrawFocusRect(hdc, &text);
}

void paint_push(HWND hwnd, const ButtonState& s, const ControlPaint& p, bool is_default) {
    HDC hdc = p.dc();
    RECT r = p.client();
    p.fill_background(r);
    // The black outline, without its four corner pixels; the default button has a
    // second, whole ring inside it.
    fill_colour(hdc, RECT{INT(r.left + 1), r.top, INT(r.right - 1), INT(r.top + 1)}, COLOR_WINDOWFRAME);
    fill_colour(hdc, RECT{INT(r.left + 1), INT(r.bottom - 1), INT(r.right - 1), r.bottom}, COLOR_WINDOWFRAME);
    fill_colour(hdc, RECT{r.left, INT(r.top + 1), INT(r.left + 1), INT(r.bottom - 1)}, COLOR_WINDOWFRAME);
    fill_colour(hdc, RECT{INT(r.right - 1), INT(r.top + 1), r.right, INT(r.bottom - 1)}, COLOR_WINDOWFRAME);
    const INT edge = is_default ? 2 : 1;
    if (is_default) {
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        FrameRect(hdc, &inner, system_colour_brush(COLOR_WINDOWFRAME));
    }
    RECT face = r;
    InflateRect(&face, static_cast<INT>(-edge), static_cast<INT>(-edge));
    fill_colour(hdc, face, COLOR_BTNFACE);
    draw_bevel(hdc, face, 2, s.m_pressed ? Bevel::Pressed : Bevel::Raised);

    RECT text_box = face;
    if (s.m_pressed) OffsetRect(&text_box, 1, 1);
    const std::string text = text_of(hwnd);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    draw_control_text(hdc, text, text_box, format, p.enabled());
    if (s.m_focus && !text.empty()) {
        RECT inside = face;
        InflateRect(&inside, -2, -2);  // off the bevel
        draw_focus_around(hdc, text_extent_rect(hdc, text, text_box, format), inside);
    }
}

void paint_group(HWND hwnd, const ControlPaint& p) {
    HDC hdc = p.dc();
    const RECT& r = p.client();
    const std::string text = text_of(hwnd);
    const INT th = text_height(hwnd);
    RECT frame{r.left, INT(r.top + th / 2), r.right, r.bottom};
    FrameRect(hdc, &frame, system_colour_brush(COLOR_WINDOWFRAME));
    if (text.empty()) return;
    RECT label{INT(r.left + 8), r.top, INT(r.right - 8), INT(r.top + th)};
    RECT at = text_extent_rect(hdc, text, label, DT_LEFT | DT_SINGLELINE);
    at.left = static_cast<INT>(at.left - 2);
    at.right = static_cast<INT>(std::min<INT>(label.right, static_cast<INT>(at.right + 2)));
    p.fill_background(at);
    SetBkMode(hdc, TRANSPARENT);
    draw_control_text(hdc, text, label, DT_LEFT | DT_SINGLELINE, p.enabled());
}

void paint_check(HWND hwnd, const ButtonState& s, const ControlPaint& p, DWORD kind) {
    HDC hdc = p.dc();
    const RECT& r = p.client();
    p.fill_background(r);
    const bool radio = is_radio(kind);
    const bool left_text = GetWindowLong(hwnd, GWL_STYLE) & BS_LEFTTEXT;
    const INT size = radio ? kRadioSize : kCheckSize;
    const INT mark_x = left_text ? static_cast<INT>(r.right - size) : r.left;
    const INT mark_y = static_cast<INT>((r.top + r.bottom - size) / 2);
    if (radio) draw_radio(hdc, mark_x, mark_y, s.m_check != 0, s.m_pressed);
    else draw_check(hdc, mark_x, mark_y, s.m_check, s.m_pressed);

    const std::string text = text_of(hwnd);
    RECT label = left_text ? RECT{r.left, r.top, INT(mark_x - kTextGap), r.bottom}
                           : RECT{INT(r.left + size + kTextGap), r.top, r.right, r.bottom};
    const UINT format = DT_SINGLELINE | DT_VCENTER | (left_text ? DT_RIGHT : DT_LEFT);
    SetBkMode(hdc, TRANSPARENT);
    draw_control_text(hdc, text, label, format, p.enabled());
    if (s.m_focus && !text.empty()) {
        draw_focus_around(hdc, text_extent_rect(hdc, text, label, format), r);
    }
}

void paint(HWND hwnd, const ButtonState& s, DWORD kind) {
    ControlPaint p(hwnd, CTLCOLOR_BTN);
    if (!p.dc()) return;
    switch (kind) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: paint_push(hwnd, s, p, kind == BS_DEFPUSHBUTTON); break;
        case BS_GROUPBOX: paint_group(hwnd, p); break;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: paint_check(hwnd, s, p, kind); break;
        default:
            // BS_USERBUTTON and BS_OWNERDRAW: the parent draws them.
            // FIXME: WM_DRAWITEM for owner-drawn buttons is not sent yet.
            p.fill_background(p.client());
            break;
    }
}

void set_pressed(HWND hwnd, ButtonState& s, bool pressed) {
    if (s.m_pressed == pressed) return;
    s.m_pressed = pressed;
    redraw(hwnd);
}

bool inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))),
             static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
    return PtInRect(&r, pt);
}

}  // namespace

void click_button(HWND hwnd) {
    ButtonState& s = buttons()[hwnd.value];
    switch (kind_of(hwnd)) {
        case BS_AUTOCHECKBOX: SendMessage(hwnd, BM_SETCHECK, s.m_check ? 0 : 1, 0); break;
        case BS_AUTO3STATE: SendMessage(hwnd, BM_SETCHECK, (s.m_check + 1) % 3, 0); break;
        case BS_AUTORADIOBUTTON: {
            SendMessage(hwnd, BM_SETCHECK, 1, 0);
            // Clear the other auto radio buttons of the group (WS_GROUP to WS_GROUP).
            std::vector<HWND> items = dialog_items(GetParent(hwnd));
            auto at = std::find(items.begin(), items.end(), hwnd);
            if (at == items.end()) break;
            auto first = at;
            while (first != items.begin() && !(GetWindowLong(*first, GWL_STYLE) & WS_GROUP)) --first;
            auto end = at + 1;
            while (end != items.end() && !(GetWindowLong(*end, GWL_STYLE) & WS_GROUP)) ++end;
            for (auto it = first; it != end; ++it) {
                char name[16];
                if (*it == hwnd || !GetClassName(*it, name, sizeof name) || std::string_view(name) != "BUTTON")
                    continue;
                if (kind_of(*it) == BS_AUTORADIOBUTTON) SendMessage(*it, BM_SETCHECK, 0, 0);
            }
            break;
        }
        default: break;
    }
    if (IsWindow(hwnd)) notify_parent(hwnd, BN_CLICKED);
}

namespace {

// The message handlers of button_proc, in its order.

LRESULT dialog_code(DWORD kind) {
    if (kind == BS_GROUPBOX) return DLGC_STATIC;
    if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (is_radio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return DLGC_BUTTON;
}

LRESULT set_check(HWND hwnd, ButtonState& s, DWORD kind, WPARAM wParam) {
    if (!has_check(kind)) return 0;
    WORD check = static_cast<WORD>(wParam);
    if (check > 2 || (check == 2 && kind != BS_3STATE && kind != BS_AUTO3STATE)) check = 1;
    if (s.m_check != check) {
        s.m_check = check;
        redraw(hwnd);
    }
    return 0;
}

LRESULT get_state(const ButtonState& s, DWORD kind) {
    return static_cast<LRESULT>((has_check(kind) ? s.m_check : 0) | (s.m_pressed ? 4 : 0) | (s.m_focus ? 8 : 0));
}

LRESULT set_style(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0FUL) | (wParam & 0x0F)));
    if (LOWORD(lParam)) redraw(hwnd);
    return 0;
}

LRESULT button_down(HWND hwnd, ButtonState& s, DWORD kind) {
    if (kind == BS_GROUPBOX) return 0;
    SetCapture(hwnd);
    SetFocus(hwnd);
    s.m_tracking = true;
    set_pressed(hwnd, s, true);
    return 0;
}

// Released over the button, the press is a click.
LRESULT button_up(HWND hwnd, ButtonState& s, LPARAM lParam) {
    if (!s.m_tracking) return 0;
    const bool click = inside(hwnd, lParam);
    s.m_tracking = false;
    set_pressed(hwnd, s, false);
    ReleaseCapture();
    if (click) click_button(hwnd);
    return 0;
}

LRESULT key_up(HWND hwnd, ButtonState& s, WPARAM key) {
    if (key == VK_SPACE && s.m_pressed && !s.m_tracking) {
        set_pressed(hwnd, s, false);
        click_button(hwnd);
    }
    return 0;
}

LRESULT cancel_mode(HWND hwnd, ButtonState& s) {
    if (s.m_tracking) {
        s.m_tracking = false;
        ReleaseCapture();
        set_pressed(hwnd, s, false);
    }
    return 0;
}

LRESULT set_text(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    LRESULT r = DefWindowProc(hwnd, WM_SETTEXT, wParam, lParam);
    redraw(hwnd);
    return r;
}

// Focus, enabling, erasing, fonts and destruction, as every control answers them; the
// parent hears nothing of the focus, and a button losing it comes up.  WM_PAINT draws
// every pixel (a group box leaves its inside alone).
const ControlTail<ButtonState> kTail{
    .m_table = buttons,
    .m_redraw = redraw,
    .m_focus_lost = [](HWND hwnd, ButtonState& s) { set_pressed(hwnd, s, false); },
};

}  // namespace

LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ButtonState& s = buttons()[hwnd.value];
    const DWORD kind = kind_of(hwnd);
    switch (msg) {
        case WM_GETDLGCODE: return dialog_code(kind);
        case BM_GETCHECK: return has_check(kind) ? s.m_check : 0;
        case BM_SETCHECK: return set_check(hwnd, s, kind, wParam);
        case BM_GETSTATE: return get_state(s, kind);
        case BM_SETSTATE: set_pressed(hwnd, s, wParam != 0); return 0;
        case BM_SETSTYLE: return set_style(hwnd, wParam, lParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return button_down(hwnd, s, kind);
        case WM_MOUSEMOVE:
            if (s.m_tracking) set_pressed(hwnd, s, inside(hwnd, lParam));
            return 0;
        case WM_LBUTTONUP: return button_up(hwnd, s, lParam);
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && kind != BS_GROUPBOX) set_pressed(hwnd, s, true);
            return 0;
        case WM_KEYUP: return key_up(hwnd, s, wParam);
        case WM_CHAR: return 0;
        case WM_CANCELMODE: return cancel_mode(hwnd, s);
        case WM_PAINT: paint(hwnd, s, kind); return 0;
        case WM_SETTEXT: return set_text(hwnd, wParam, lParam);
        default: return control_tail(hwnd, s, msg, wParam, lParam, kTail);
    }
}

}  // namespace win16
