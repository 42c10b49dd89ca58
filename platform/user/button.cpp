// The BUTTON class: push buttons (and the default one), check boxes, three-state boxes,
// radio buttons (auto ones check themselves and clear the rest of their group), group
// boxes.  A click is a press and a release inside the button, with the mouse or the space
// bar; it ends in click_button, which notifies the parent with BN_CLICKED.
//
// State per button: the check state (0, 1, 2), pressed (highlighted), focus, and whether
// the mouse holds it.  Start reading at button_proc.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "user/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

// Handles the messages of button windows and turns mouse and key input into a notification to the
// parent. button_proc finds the window's ButtonState in one map shared by all buttons; a press
// sets m_pressed and, for the mouse, m_tracking and the capture. The release leads to
// click_button, which changes the check of the automatic kinds by sending BM_SETCHECK back through
// the window and then notifies the parent. Losing the focus cancels a press without a click. A map
// entry appears on first lookup and goes at WM_NCDESTROY.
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

// Read from the style on each call, since BM_SETSTYLE can change the kind of a live button.
DWORD kind_of(HWND hwnd) { return button_kind(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE))); }

bool is_radio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }
bool has_check(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
           is_radio(kind);
}

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void set_pressed(HWND hwnd, ButtonState& s, bool pressed) {
    if (s.m_pressed == pressed) return;
    s.m_pressed = pressed;
    redraw(hwnd);
}

bool inside(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    // The capture also delivers points left of or above the window, so both halves are taken as
    // signed: 0xFFFF means -1, not 65535.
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
            // The group runs from the nearest WS_GROUP item at or before the button up to the next
            // one after it. For auto radio buttons A, B, C and D with A and D marked, clicking C
            // clears A and B and leaves D alone.
            auto first = at;
            while (first != items.begin() && !(GetWindowLong(*first, GWL_STYLE) & WS_GROUP)) --first;
            auto end = at + 1;
            while (end != items.end() && !(GetWindowLong(*end, GWL_STYLE) & WS_GROUP)) ++end;
            for (auto it = first; it != end; ++it) {
                char name[16];
                // The class is checked first, because the low style bits mean something else in
                // other classes.
                if (*it == hwnd || !GetClassName(*it, name, sizeof name) || std::string_view(name) != "BUTTON")
                    continue;
                if (kind_of(*it) == BS_AUTORADIOBUTTON) SendMessage(*it, BM_SETCHECK, 0, 0);
            }
            break;
        }
        default: break;
    }
    // The messages sent above may have led to the window's destruction.
    if (IsWindow(hwnd)) notify_parent(hwnd, BN_CLICKED);
}

LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ButtonState& s = buttons()[hwnd.value];
    const DWORD kind = kind_of(hwnd);
    switch (msg) {
        case WM_GETDLGCODE:
            if (kind == BS_GROUPBOX) return DLGC_STATIC;
            if (kind == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (is_radio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            return DLGC_BUTTON;
        case BM_GETCHECK: return has_check(kind) ? s.m_check : 0;
        case BM_SETCHECK: {
            if (!has_check(kind)) return 0;
            WORD check = static_cast<WORD>(wParam);
            // Only the three-state kinds can hold 2; sending 2 to a plain check box stores 1, as
            // does a value above 2 for either sort.
            if (check > 2 || (check == 2 && kind != BS_3STATE && kind != BS_AUTO3STATE)) check = 1;
            if (s.m_check != check) {
                s.m_check = check;
                redraw(hwnd);
            }
            return 0;
        }
        case BM_GETSTATE:
            // The check takes the low two bits, pressed adds 4 and focus adds 8, so a checked
            // button that is pressed and has the focus gives 13.
            return static_cast<LRESULT>((has_check(kind) ? s.m_check : 0) | (s.m_pressed ? 4 : 0) |
                                        (s.m_focus ? 8 : 0));
        case BM_SETSTATE:
            set_pressed(hwnd, s, wParam != 0);
            return 0;
        case BM_SETSTYLE: {
            DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
            // Swaps just the low four bits, which hold the kind, and keeps the rest of the window
            // style.
            SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0FUL) | (wParam & 0x0F)));
            if (LOWORD(lParam)) redraw(hwnd);
            return 0;
        }
        case WM_LBUTTONDOWN:
        // The second press of a double click arrives as its own message and must count as a press,
        // or quick clicks would be lost.
        case WM_LBUTTONDBLCLK:
            if (kind == BS_GROUPBOX) return 0;
            SetCapture(hwnd);
            SetFocus(hwnd);
            s.m_tracking = true;
            set_pressed(hwnd, s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (s.m_tracking) set_pressed(hwnd, s, inside(hwnd, lParam));
            return 0;
        case WM_LBUTTONUP: {
            if (!s.m_tracking) return 0;
            const bool click = inside(hwnd, lParam);
            // All state is settled before click_button runs, because the parent may destroy the
            // button in its handler and s would then refer to an erased entry.
            s.m_tracking = false;
            set_pressed(hwnd, s, false);
            ReleaseCapture();
            if (click) click_button(hwnd);
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && kind != BS_GROUPBOX) set_pressed(hwnd, s, true);
            return 0;
        case WM_KEYUP:
            // A space released while the mouse holds the button doesn't click, nor does one whose
            // press was cancelled by losing the focus.
            if (wParam == VK_SPACE && s.m_pressed && !s.m_tracking) {
                set_pressed(hwnd, s, false);
                click_button(hwnd);
            }
            return 0;
        case WM_CHAR:
            return 0;
        case WM_SETFOCUS:
            s.m_focus = true;
            redraw(hwnd);
            return 0;
        case WM_KILLFOCUS:
            s.m_focus = false;
            if (s.m_tracking) {
                s.m_tracking = false;
                ReleaseCapture();
            }
            set_pressed(hwnd, s, false);
            redraw(hwnd);
            return 0;
        case WM_CANCELMODE:
            if (s.m_tracking) {
                s.m_tracking = false;
                ReleaseCapture();
                set_pressed(hwnd, s, false);
            }
            return 0;
        case WM_ENABLE:
            redraw(hwnd);
            return 0;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
            redraw(hwnd);
            return r;
        }
        case WM_NCDESTROY:
            // Handle values can be used again, and a later button must not inherit this state.
            buttons().erase(hwnd.value);
            return DefWindowProc(hwnd, msg, wParam, lParam);
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win16
