// Mouse and keyboard input: routing to windows, double-clicks, key state, WM_CHAR, and the
// mouse wheel turned into the scroll messages of the window under the pointer.
//
// State: the key-state table as of the last message read (GetKeyState), the physical one
// (GetAsyncKeyState), the pointer position, and the last button press (double-clicks).
// Start reading at input_to_message.
#include "user/input.h"

#include <cstdlib>

#include "user/internal.h"
#include "user/metrics.h"

namespace win16 {
namespace {

constexpr int kWheelLines = 3;  // line steps a notch of the wheel scrolls

// input_reset assigns a fresh InputState, so the initialisers here are also the state after a
// reset.
struct InputState {
    BYTE m_keys[256] = {};      // bit 0x80 down, bit 0x01 toggled; as of the last message read
    BYTE m_physical[256] = {};  // as the events arrived
    POINT m_cursor{0, 0};
    // The last button press that counts for a double-click.
    host::MouseButton m_last_button = host::MouseButton::None;
    // Event time of that press; is_double_click measures the gap to the next press from it.
    uint32_t m_last_time = 0;
    POINT m_last_point{0, 0};
    // The window the press was addressed to, which is the capturing window when there was capture.
    HWND m_last_hwnd;
    UINT m_double_click_time = 500;
};

InputState& state() {
    static InputState s;
    return s;
}

// None gives 0, which apply_key takes as no key to change and mouse_key_flags matches to no
// button.
BYTE button_vk(host::MouseButton b) {
    switch (b) {
        case host::MouseButton::Left: return VK_LBUTTON;
        case host::MouseButton::Right: return VK_RBUTTON;
        case host::MouseButton::Middle: return VK_MBUTTON;
        default: return 0;
    }
}

// WM_LBUTTONDOWN / UP / DBLCLK of each button; the NC messages are these minus 0x160.
UINT button_message(host::MouseButton b, host::InputKind kind, bool dbl) {
    UINT base = b == host::MouseButton::Left    ? WM_LBUTTONDOWN
                : b == host::MouseButton::Right ? WM_RBUTTONDOWN
                                                : WM_MBUTTONDOWN;
    if (kind == host::InputKind::ButtonUp) return base + 1;
    return dbl ? base + 2 : base;
}

// Builds the MK_ flags of a client mouse message. The table does not hold this event yet, because
// input_commit applies it later, so the event's own button is taken from the event: a left release
// drops MK_LBUTTON although the table still shows 0x80.
WPARAM mouse_key_flags(const BYTE* keys, const host::InputEvent& e) {
    auto down = [&](BYTE vk) {
        bool d = keys[vk] & 0x80;
        if (button_vk(e.button) == vk) d = e.kind == host::InputKind::ButtonDown;
        return d;
    };
    WPARAM f = 0;
    if (down(VK_LBUTTON)) f |= MK_LBUTTON;
    if (down(VK_RBUTTON)) f |= MK_RBUTTON;
    if (down(VK_MBUTTON)) f |= MK_MBUTTON;
    if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

bool is_double_click(const InputState& s, const host::InputEvent& e, HWND hwnd) {
    // After a double-click input_commit sets the remembered button to None, so a third quick press
    // is a plain one again.
    if (e.kind != host::InputKind::ButtonDown || e.button != s.m_last_button) return false;
    if (hwnd != s.m_last_hwnd) return false;
    // The limit itself still counts: at the default setting a gap of 500 passes and 501 does not.
    if (e.time - s.m_last_time > s.m_double_click_time) return false;
    return std::abs(e.x - s.m_last_point.x) <= metric::kDoubleClickBox / 2 &&
           std::abs(e.y - s.m_last_point.y) <= metric::kDoubleClickBox / 2;
}

// Picks the target window, asks it which part was hit, then builds either a client message with
// client coordinates or a nonclient one with screen coordinates. Nothing in the input state
// changes here; input_commit does that once the message is taken.
std::optional<MSG> mouse_message(const host::InputEvent& e) {
    const InputState& s = state();
    POINT pt{e.x, e.y};
    HWND capture = GetCapture();
    HWND target = capture ? capture : WindowFromPoint(pt);
    if (!target) target = desktop_window();
    Window* w = window_from(target);
    // A disabled window gets no mouse messages, unless it holds the capture.
    if (!w || (!capture && (w->m_style & WS_DISABLED))) return std::nullopt;

    LRESULT hit = HTCLIENT;
    // Capture skips the hit test, so the capturing window gets client messages wherever the
    // pointer is.
    if (!capture) hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    // The window procedure has just run and may have destroyed the window, so the pointer is
    // looked up again before w is used below.
    if (!(w = window_from(target))) return std::nullopt;
    // A press or release on such a spot yields no message, but a move still goes out, as
    // WM_NCMOUSEMOVE with HTNOWHERE.
    if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) {
        if (e.kind == host::InputKind::MouseMove) hit = HTNOWHERE;
        else return std::nullopt;
    }

    MSG m{};
    m.hwnd = target;
    m.time = e.time;
    m.pt = pt;
    if (e.kind == host::InputKind::MouseMove) {
        m.message = WM_MOUSEMOVE;
    } else {
        // Outside the client area double-clicks are reported for every class; inside it the class
        // must ask for them with CS_DBLCLKS, otherwise the second press is an ordinary
        // button-down.
        bool dbl = is_double_click(s, e, target) && (hit != HTCLIENT || (w->m_class->m_style & CS_DBLCLKS));
        m.message = button_message(e.button, e.kind, dbl);
    }
    if (hit == HTCLIENT) {
        m.wParam = mouse_key_flags(s.m_keys, e);
        // Under capture the pointer can lie left of or above the client area, which makes these
        // negative: a client left of 100 and a pointer at 90 give -10, kept as a 16-bit value.
        m.lParam = MAKELPARAM(pt.x - w->m_client.left, pt.y - w->m_client.top);
    } else {
        // The difference is 0x200 - 0xA0 = 0x160, so WM_LBUTTONDOWN 0x201 becomes WM_NCLBUTTONDOWN
        // 0xA1.
        m.message -= WM_MOUSEMOVE - WM_NCMOUSEMOVE;
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(pt.x, pt.y);
    }
    return m;
}

// A notch of the wheel scrolls the window under the pointer, or the nearest of its parents,
// that shows a scroll bar in that direction: the first of its line steps (the rest follow
// when the message is taken, input_commit).  A window that is disabled (under a modal
// dialog) is not scrolled.
std::optional<MSG> wheel_message(const host::InputEvent& e) {
    const bool vertical = e.wheel == host::WheelTurn::Up || e.wheel == host::WheelTurn::Down;
    const bool back = e.wheel == host::WheelTurn::Up || e.wheel == host::WheelTurn::Left;
    POINT pt{e.x, e.y};
    // While a window has the capture the loop starts with an empty handle, so the wheel does
    // nothing.
    for (HWND h = GetCapture() ? HWND() : WindowFromPoint(pt); h; h = GetParent(h)) {
        Window* w = window_from(h);
        // The test is made at each step of the climb, so a disabled parent also ends the search,
        // even below a scrollable ancestor.
        if (!w || (w->m_style & WS_DISABLED)) return std::nullopt;
        if (!w->m_scroll[vertical ? SB_VERT : SB_HORZ].m_shown) continue;
        // The horizontal case can share the codes because SB_LINELEFT and SB_LINERIGHT have the
        // same values as SB_LINEUP and SB_LINEDOWN.
        return MSG{h,
                   static_cast<UINT>(vertical ? WM_VSCROLL : WM_HSCROLL),
                   static_cast<WPARAM>(back ? SB_LINEUP : SB_LINEDOWN),
                   0,
                   e.time,
                   pt};
    }
    return std::nullopt;
}

// Addresses a key to the focus window and packs the key data into lParam. The table still shows
// the state before this event, which is what the previous-state bit needs.
std::optional<MSG> key_message(const host::InputEvent& e) {
    const InputState& s = state();
    HWND target = GetFocus();
    bool sys = false;
    if (!target) {
        target = GetActiveWindow();
        sys = true;  // no focus: keys go to the active window as system keys
    }
    if (!target) return std::nullopt;
    // The Alt key's own press is not in the table yet and its release must still count as a system
    // key, hence the test of the event itself.
    const bool alt = (s.m_keys[VK_MENU] & 0x80) || e.vk == VK_MENU;
    if (alt || e.vk == VK_F10) sys = true;
    const bool up = e.kind == host::InputKind::KeyUp;
    const bool was_down = s.m_keys[e.vk & 0xFF] & 0x80;
    MSG m{};
    m.hwnd = target;
    m.message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    m.wParam = e.vk;
    DWORD lp = 1;  // repeat count
    if (alt && e.vk != VK_MENU) lp |= 1u << 29;
    // Bit 30 says the key was down before, bit 31 that it is going up. A first press gives
    // 0x00000001, an auto-repeat 0x40000001 and a release 0xC0000001, each without Alt.
    if (was_down || up) lp |= 1u << 30;
    if (up) lp |= 1u << 31;
    m.lParam = static_cast<LPARAM>(lp);
    m.time = e.time;
    m.pt = s.m_cursor;
    return m;
}

// The host window's close request: SC_CLOSE to the active top-level window (else the
// frontmost visible one), as if its own close box had been chosen.
std::optional<MSG> close_request_message(const host::InputEvent& e) {
    HWND target = GetActiveWindow();
    if (!target) {
        for (HWND top : top_level_windows())
            if (IsWindowVisible(top)) {
                target = top;
                break;
            }
    }
    if (!target) return std::nullopt;
    return MSG{target, WM_SYSCOMMAND, SC_CLOSE, 0, e.time, state().m_cursor};
}

bool is_mouse(const host::InputEvent& e) {
    return e.kind == host::InputKind::MouseMove || e.kind == host::InputKind::ButtonDown ||
           e.kind == host::InputKind::ButtonUp;
}

// Applies one event to a key table; it serves both the message-time table and the physical one.
// Moves, wheel turns and close requests leave the table as it is.
void apply_key(BYTE* keys, const host::InputEvent& e) {
    BYTE vk = 0;
    bool down = false;
    switch (e.kind) {
        case host::InputKind::KeyDown:
            vk = static_cast<BYTE>(e.vk);
            down = true;
            break;
        case host::InputKind::KeyUp: vk = static_cast<BYTE>(e.vk); break;
        case host::InputKind::ButtonDown:
            vk = button_vk(e.button);
            down = true;
            break;
        case host::InputKind::ButtonUp: vk = button_vk(e.button); break;
        default: return;
    }
    if (!vk) return;
    if (down) {
        // The toggle flips only when the key goes from up to down, so auto-repeat does not disturb
        // it. Caps Lock runs 0x00, 0x81 when pressed, 0x81 on repeats, 0x01 when released, then
        // 0x80 and 0x00 for the next press and release.
        if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
        keys[vk] |= 0x80;
    } else {
        keys[vk] &= ~0x80;
    }
}

}  // namespace

// An empty result means that no window is to get a message for this event.
std::optional<MSG> input_to_message(const host::InputEvent& e) {
    if (e.kind == host::InputKind::CloseRequest) return close_request_message(e);
    if (e.kind == host::InputKind::KeyDown || e.kind == host::InputKind::KeyUp) return key_message(e);
    if (e.kind == host::InputKind::Wheel) return wheel_message(e);
    return mouse_message(e);
}

// Expects the message input_to_message made from the same event. The key table and pointer are
// updated before any window procedure is called, so a handler of WM_MOUSEACTIVATE or WM_SETCURSOR
// that calls GetKeyState or GetCursorPos sees this event included.
MSG input_commit(const host::InputEvent& e, const MSG& m) {
    InputState& s = state();
    apply_key(s.m_keys, e);
    if (e.kind == host::InputKind::Wheel) {
        // Three line steps a notch, then the end of the scroll, as an arrow clicked thrice.
        s.m_cursor = POINT{e.x, e.y};
        // The loop starts at 1 because m itself is the first step: with three lines, two are
        // posted here.
        for (int i = 1; i < kWheelLines; ++i) PostMessage(m.hwnd, m.message, m.wParam, 0);
        PostMessage(m.hwnd, m.message, SB_ENDSCROLL, 0);
        return m;
    }
    if (!is_mouse(e)) return m;

    s.m_cursor = POINT{e.x, e.y};
    const bool dbl = m.message == WM_LBUTTONDBLCLK || m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDBLCLK ||
                     m.message == WM_NCLBUTTONDBLCLK || m.message == WM_NCRBUTTONDBLCLK ||
                     m.message == WM_NCMBUTTONDBLCLK;
    if (e.kind == host::InputKind::ButtonDown) {
        if (dbl) {
            s.m_last_button = host::MouseButton::None;
        } else {
            s.m_last_button = e.button;
            s.m_last_time = e.time;
            s.m_last_point = POINT{e.x, e.y};
            s.m_last_hwnd = m.hwnd;
        }
    }
    // With capture, a press neither activates a window nor asks for a cursor.
    if (GetCapture()) return m;

    // A click on an inactive window activates it first.
    const bool client = m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST;
    // Nonclient messages carry the hit code in wParam; in client messages wParam holds the MK_
    // flags, so the code is put back as HTCLIENT.
    const LRESULT hit = client ? HTCLIENT : static_cast<LRESULT>(m.wParam);
    if (e.kind == host::InputKind::ButtonDown) {
        HWND top = top_level_of(m.hwnd);
        if (top && top != GetActiveWindow()) {
            // The clicked window is asked, though it is its top-level window that would be
            // activated. The handler may destroy windows, so top is checked again before
            // activation.
            LRESULT how = SendMessage(m.hwnd, WM_MOUSEACTIVATE, top.value, MAKELPARAM(hit, m.message));
            if (how != 3 /* MA_NOACTIVATE */ && IsWindow(top) && IsWindowEnabled(top))
                activate_window(top, WA_CLICKACTIVE);
        }
    }
    // Activation sends messages too, so the target may be gone by now.
    if (IsWindow(m.hwnd)) SendMessage(m.hwnd, WM_SETCURSOR, m.hwnd.value, MAKELPARAM(hit, m.message));
    return m;
}

// The counterpart of input_commit for an event that leads to no message: keys and pointer stay
// current, while the double-click memory is untouched and no window is called.
void input_discard(const host::InputEvent& e) {
    InputState& s = state();
    apply_key(s.m_keys, e);
    if (is_mouse(e)) s.m_cursor = POINT{e.x, e.y};
}

// Only the physical table changes here; GetKeyState follows when the event is committed or
// discarded.
void input_note_event(const host::InputEvent& e) { apply_key(state().m_physical, e); }

// Looks at the physical table, so a press still waiting in the queue is released as well. The
// releases are queued as ordinary events at the last known pointer position.
bool input_release_buttons() {
    InputState& s = state();
    bool any = false;
    const host::MouseButton buttons[] = {host::MouseButton::Left, host::MouseButton::Right, host::MouseButton::Middle};
    for (host::MouseButton b : buttons) {
        if (!(s.m_physical[button_vk(b)] & 0x80)) continue;
        host::InputEvent up;
        up.kind = host::InputKind::ButtonUp;
        up.button = b;
        up.x = s.m_cursor.x;
        up.y = s.m_cursor.y;
        queue_push_input(up);
        any = true;
    }
    return any;
}

// This also clears the toggles and puts the double-click time back to 500.
void input_reset() { state() = InputState{}; }

// The keyboard layout (US): digits with Shift, and punctuation keys.
//                                   virtual key  plain  shifted
const char kShiftedDigits[] = ")!@#$%^&*(";
// The keypad entries must stay last: key_for_char stops at the first of them, while
// TranslateMessage searches the whole table.
const struct PunctuationKey {
    WORD vk;
    char plain, shifted;
} kPunct[] = {
    {0xBA, ';', ':'},   {0xBB, '=', '+'},        {0xBC, ',', '<'},       {0xBD, '-', '_'},
    {0xBE, '.', '>'},   {0xBF, '/', '?'},        {0xC0, '`', '~'},       {0xDB, '[', '{'},
    {0xDC, '\\', '|'},  {0xDD, ']', '}'},        {0xDE, '\'', '"'},      {VK_MULTIPLY, '*', '*'},
    {VK_ADD, '+', '+'}, {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'}, {VK_DIVIDE, '/', '/'},
};

// On failure vk keeps its old value, but shift is already cleared. Both 'a' and 'A' give the key
// 'A', the latter with Shift.
bool key_for_char(char c, WORD& vk, bool& shift) {
    unsigned char u = static_cast<unsigned char>(c);
    shift = false;
    if (u >= 'a' && u <= 'z') return vk = WORD(u - 'a' + 'A'), true;
    if (u >= 'A' && u <= 'Z') return vk = u, shift = true, true;
    if (u >= '0' && u <= '9') return vk = u, true;
    switch (u) {
        case ' ': return vk = VK_SPACE, true;
        case '\n':
        case '\r': return vk = VK_RETURN, true;
        case '\t': return vk = VK_TAB, true;
        case '\b': return vk = VK_BACK, true;
    }
    // The index is the digit: '*' is at 8, so it is typed as Shift+8. Stopping at 10 keeps the
    // string's terminator out, so a zero character finds no key.
    for (int d = 0; d < 10; ++d)
        if (kShiftedDigits[d] == c) return vk = WORD('0' + d), shift = true, true;
    // The main keyboard's keys only: the keypad's duplicates come after them in the table.
    for (const auto& p : kPunct) {
        if (p.vk >= VK_NUMPAD0 && p.vk <= VK_DIVIDE) break;
        if (p.plain == c) return vk = p.vk, true;
        if (p.shifted == c) return vk = p.vk, shift = true, true;
    }
    return false;
}

}  // namespace win16

using namespace win16;

// A held key gives 0xFF80, or 0xFF81 when also toggled. The mask keeps any argument inside the 256
// entries.
INT GetKeyState(INT vk) {
    BYTE k = state().m_keys[vk & 0xFF];
    return static_cast<INT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

// Reports only whether the key is down; the toggle bit is left out. It can run ahead of
// GetKeyState while events wait in the queue.
INT GetAsyncKeyState(INT vk) {
    BYTE k = state().m_physical[vk & 0xFF];
    return static_cast<INT>((k & 0x80) ? 0x8000 : 0);
}

void GetCursorPos(LPPOINT pt) {
    if (pt) *pt = state().m_cursor;
}

void SetCursorPos(INT x, INT y) {
    host::InputEvent e;
    e.kind = host::InputKind::MouseMove;
    e.x = x;
    e.y = y;
    // Set at once so that GetCursorPos agrees straight away; the queued move lets the window under
    // the new position hear of it.
    state().m_cursor = POINT{x, y};
    queue_push_input(e);
}

UINT GetDoubleClickTime(void) { return state().m_double_click_time; }
// Zero restores the default of 500.
void SetDoubleClickTime(UINT ms) { state().m_double_click_time = ms ? ms : 500; }

// Posts the character a key press types. The return value tells whether this was a key message,
// not whether a character came of it: releases and keys such as F1 also return TRUE.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
        return msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
    }
    // These are the keys as of the last message read, so a message should be translated before the
    // next one is fetched.
    const BYTE* keys = state().m_keys;
    const bool shift = keys[VK_SHIFT] & 0x80;
    const bool ctrl = keys[VK_CONTROL] & 0x80;
    const bool caps = keys[VK_CAPITAL] & 0x01;
    const WPARAM vk = msg->wParam;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives a control character, 1 for A up to 26 for Z, whatever Shift and
        // Caps Lock say. Without Ctrl the two cancel each other out.
        if (ctrl) ch = static_cast<int>(vk - 'A' + 1);
        else ch = (shift != caps) ? static_cast<int>(vk) : static_cast<int>(vk - 'A' + 'a');
    } else if (vk >= '0' && vk <= '9') {
        // Ctrl with a digit types nothing: ch stays -1.
        if (!ctrl) ch = shift ? kShiftedDigits[vk - '0'] : static_cast<int>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        ch = static_cast<int>('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
            case VK_BACK: ch = 8; break;
            case VK_TAB: ch = 9; break;
            case VK_RETURN: ch = ctrl ? 10 : 13; break;
            case VK_ESCAPE: ch = 27; break;
            case VK_SPACE: ch = ' '; break;
            default:
                for (const auto& p : kPunct)
                    if (p.vk == vk && !ctrl) ch = shift ? p.shifted : p.plain;
        }
    }
    if (ch < 0) return TRUE;
    PostMessage(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), msg->lParam);
    return TRUE;
}
