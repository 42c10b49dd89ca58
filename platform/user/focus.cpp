// Activation, keyboard focus and mouse capture.
//
// State: the active top-level window, the focus window, the capture window.  Activating a
// window raises it, asks it to realize its palette (WM_QUERYNEWPALETTE), redraws both
// captions (WM_NCACTIVATE) and sends WM_ACTIVATE; DefWindowProc then gives it the focus.
#include <algorithm>

#include "user/internal.h"

namespace win16 {
namespace {

// Holds handles rather than Window pointers, because a message sent from here can destroy a
// window; a kept handle can be looked up again with window_from. A null handle means there is no
// such window.
struct FocusState {
    HWND m_active;
    HWND m_focus;
    HWND m_capture;
};

FocusState& state() {
    static FocusState s;
    return s;
}

// Climbs the parent links from `hwnd`, which counts as its own descendant. A handle without a
// window gives false.
bool is_or_descends(HWND hwnd, HWND ancestor) {
    for (Window* w = window_from(hwnd); w; w = window_from(w->m_parent))
        if (w->m_hwnd == ancestor) return true;
    return false;
}

// The window that becomes active when `leaving` stops being so: its owner, else the
// frontmost visible, enabled top-level window.
HWND next_to_activate(HWND leaving) {
    Window* l = window_from(leaving);
    // An owner that is hidden or still disabled is passed over, and the z-order scan below
    // decides.
    if (l && l->m_owner && IsWindowVisible(l->m_owner) && IsWindowEnabled(l->m_owner)) return l->m_owner;
    for (HWND top : top_level_windows()) {
        if (top == leaving) continue;
        Window* t = window_from(top);
        if (t && really_visible(t) && !(t->m_style & WS_DISABLED) && !t->m_destroying) return top;
    }
    return HWND();
}

}  // namespace

// Tells the old window first, then switches m_active, then raises and tells the new one. Each
// message may destroy either window, so the handles are checked again after each step. The early
// return for a window already active also stops recursion when a handler sets the focus inside it.
void activate_window(HWND hwnd, WORD how) {
    FocusState& s = state();
    Window* w = window_from(hwnd);
    if (!w || !is_top_level(w) || w->m_destroying) return;
    if (s.m_active == hwnd) return;
    HWND old = s.m_active;
    if (Window* o = window_from(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        if ((o = window_from(old)))
            SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd.value, (o->m_style & WS_MINIMIZE) ? 1 : 0));
    }
    // Up to here m_active still names the old window, so its handlers see themselves as active.
    if (!(w = window_from(hwnd))) return;
    s.m_active = hwnd;
    // The parent's list runs front to back, so a window already first is spared the SetWindowPos
    // messages.
    if (!w->m_parent || window_from(w->m_parent)->m_children.front() != hwnd)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!IsWindow(hwnd)) return;
    SendMessage(hwnd, WM_QUERYNEWPALETTE, 0, 0);
    if (!old && IsWindow(hwnd)) SendMessage(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    if (IsWindow(hwnd)) SendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
    if ((w = window_from(hwnd)))
        SendMessage(hwnd, WM_ACTIVATE, how, MAKELPARAM(old.value, (w->m_style & WS_MINIMIZE) ? 1 : 0));
}

// Gives up capture, focus and activation, in that order, for a window being hidden, minimized or
// destroyed. Capture and focus are also taken from its descendants.
void focus_forget_window(HWND hwnd, bool destroying) {
    FocusState& s = state();
    if (s.m_capture && is_or_descends(s.m_capture, hwnd)) s.m_capture = HWND();
    if (s.m_focus && is_or_descends(s.m_focus, hwnd)) {
        Window* w = window_from(hwnd);
        HWND parent = w && (w->m_style & WS_CHILD) ? w->m_parent : HWND();
        if (destroying) {
            // Cleared first so that SetFocus finds no old focus and sends no WM_KILLFOCUS into the
            // dying tree.
            s.m_focus = HWND();
            if (parent && IsWindowVisible(parent)) SetFocus(parent);
        } else {
            SetFocus(parent);
        }
    }
    if (s.m_active == hwnd) {
        HWND next = next_to_activate(hwnd);
        if (destroying) {
            s.m_active = HWND();
        } else {
            SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
            SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(next.value, 0));
            s.m_active = HWND();
        }
        // With m_active null, activate_window skips its deactivation messages and sends the new
        // window WM_ACTIVATEAPP.
        if (next) activate_window(next, WA_ACTIVE);
        // The active window went first: keep the old window from being reported
        // as the previous one.
    }
}

void focus_reset() { state() = FocusState{}; }

}  // namespace win16

using namespace win16;

HWND GetActiveWindow(void) { return state().m_active; }

HWND SetActiveWindow(HWND hwnd) {
    HWND old = state().m_active;
    Window* w = window_from(hwnd);
    if (!w || !is_top_level(w)) return HWND();
    activate_window(hwnd, WA_ACTIVE);
    return old;
}

HWND GetFocus(void) { return state().m_focus; }

// Returns the previous focus, or null when the window is unknown, or it or an ancestor is
// disabled.
HWND SetFocus(HWND hwnd) {
    FocusState& s = state();
    HWND old = s.m_focus;
    if (hwnd == old) return old;
    if (hwnd) {
        Window* w = window_from(hwnd);
        if (!w) return HWND();
        for (Window* a = w; a && !is_desktop(a->m_hwnd); a = window_from(a->m_parent))
            if (a->m_style & WS_DISABLED) return HWND();
        HWND top = top_level_of(hwnd);
        if (top && top != s.m_active) {
            activate_window(top, WA_ACTIVE);
            if (!IsWindow(hwnd)) return HWND();
            old = s.m_focus;  // activation may have moved it already
            if (old == hwnd) return old;
        }
    }
    // Stored before the messages, so GetFocus already gives the new window inside the WM_KILLFOCUS
    // handler. That handler may move the focus again, hence the comparison before WM_SETFOCUS.
    s.m_focus = hwnd;
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd.value, 0);
    if (hwnd && IsWindow(hwnd) && s.m_focus == hwnd) SendMessage(hwnd, WM_SETFOCUS, old.value, 0);
    return old;
}

HWND GetCapture(void) { return state().m_capture; }

// An invalid handle clears the capture.
HWND SetCapture(HWND hwnd) {
    FocusState& s = state();
    HWND old = s.m_capture;
    s.m_capture = IsWindow(hwnd) ? hwnd : HWND();
    return old;
}

void ReleaseCapture(void) { state().m_capture = HWND(); }
