// The dialog manager's keyboard interface: IsDialogMessage and the walks through a
// dialog's controls that it uses (GetNextDlgTabItem, GetNextDlgGroupItem).
//
//   Tab, Shift+Tab   the next / previous visible, enabled WS_TABSTOP control, wrapping
//   arrow keys       the next / previous control of the focus's group (a group starts at
//                    a WS_GROUP control and runs to the next one); a radio button reached
//                    this way is clicked
//   Enter            the push button with the focus, else the default button (IDOK when
//                    there is none); a disabled one only beeps
//   Esc              IDCANCEL, unless a Cancel button is there and disabled
//   mnemonics        Alt+letter anywhere, a plain letter where the focus takes no
//                    characters: the control whose text has "&letter"; a static text or
//                    group box passes the focus to the next tab stop after it
// A control keeps a key for itself through WM_GETDLGCODE.  Start reading at
// IsDialogMessage.
#include <algorithm>
#include <cctype>

#include "user/controls/dialog.h"
#include "user/internal.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
// The control's own visibility: the walk also runs while the dialog is still hidden.
bool usable(HWND h) { return (style_of(h) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

bool is_class(HWND h, const char* name) {
    char buffer[16];
    return GetClassName(h, buffer, sizeof buffer) && std::string_view(buffer) == name;
}

void press_default(HWND dlg) {
    HWND focus = GetFocus();
    if (focus && IsChild(dlg, focus) && is_push_button(focus)) {
        SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(focus)), MAKELPARAM(focus.value, BN_CLICKED));
        return;
    }
    LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
    WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    HWND button = GetDlgItem(dlg, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dlg, WM_COMMAND, id, MAKELPARAM(button.value, BN_CLICKED));
}

void press_cancel(HWND dlg) {
    HWND cancel = GetDlgItem(dlg, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dlg, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel.value, BN_CLICKED));
}

bool try_mnemonic(HWND dlg, HWND from, char ch) {
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!ch || ch == ' ') return false;
    std::vector<HWND> items = dialog_items(dlg);
    if (items.empty()) return false;
    auto at = std::find(items.begin(), items.end(), from);
    size_t start = at == items.end() ? items.size() - 1 : static_cast<size_t>(at - items.begin());
    for (size_t k = 1; k <= items.size(); ++k) {
        HWND item = items[(start + k) % items.size()];
        if (!usable(item)) continue;
        const bool is_static = is_class(item, "STATIC");
        if (is_static && (style_of(item) & SS_NOPREFIX)) continue;
        char text[256];
        GetWindowText(item, text, sizeof text);
        if (mnemonic_of(text) != ch) continue;
        const bool is_button = is_class(item, "BUTTON");
        if (is_static || (is_button && button_kind(style_of(item)) == BS_GROUPBOX)) {
            HWND next = GetNextDlgTabItem(dlg, item, FALSE);
            if (next && next != item) focus_dialog_item(dlg, next);
        } else if (is_button) {
            if (!is_push_button(item)) focus_dialog_item(dlg, item);
            click_button(item);
        } else {
            focus_dialog_item(dlg, item);
        }
        return true;
    }
    return false;
}

}  // namespace

std::vector<HWND> dialog_items(HWND dlg) {
    std::vector<HWND> out;
    if (DialogState* d = dialog_state(dlg))
        for (HWND item : d->m_items)
            if (IsWindow(item) && GetParent(item) == dlg) out.push_back(item);
    // Children the template did not make, in the order they were created.
    std::vector<HWND> others;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (std::find(out.begin(), out.end(), c) == out.end()) others.push_back(c);
    out.insert(out.end(), others.rbegin(), others.rend());
    return out;
}

void focus_dialog_item(HWND dlg, HWND item) {
    SetFocus(item);
    if (GetFocus() != item) return;
    if (SendMessage(item, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(item, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    // A push button with the focus is the one Enter presses, and shows so; elsewhere the
    // dialog's default button does.
    DialogState* d = dialog_state(dlg);
    if (!d) return;
    const bool on_push = is_push_button(item);
    for (HWND b : dialog_items(dlg)) {
        if (!is_push_button(b)) continue;
        const bool def = on_push ? b == item : GetDlgCtrlID(b) == d->m_default_id;
        const DWORD want = def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if (button_kind(style_of(b)) != want) SendMessage(b, BM_SETSTYLE, want, TRUE);
    }
}

}  // namespace win16

using namespace win16;

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> items = dialog_items(dlg);
    if (items.empty()) return HWND();
    const size_t n = items.size();
    auto at = std::find(items.begin(), items.end(), ctl);
    // With no control to start from, the walk starts before the first (or after the last).
    size_t i = at != items.end() ? static_cast<size_t>(at - items.begin()) : previous ? 0 : n - 1;
    for (size_t k = 1; k <= n; ++k) {
        HWND c = items[previous ? (i + n - k) % n : (i + k) % n];
        if (usable(c) && (style_of(c) & WS_TABSTOP)) return c;
    }
    return ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
    std::vector<HWND> items = dialog_items(dlg);
    auto at = std::find(items.begin(), items.end(), ctl);
    if (at == items.end()) return HWND();
    size_t i = static_cast<size_t>(at - items.begin());
    size_t first = i;
    while (first > 0 && !(style_of(items[first]) & WS_GROUP)) --first;
    size_t end = i + 1;
    while (end < items.size() && !(style_of(items[end]) & WS_GROUP)) ++end;
    const size_t n = end - first;
    for (size_t k = 1; k < n; ++k) {
        size_t off = i - first;
        HWND c = items[first + (previous ? (off + n - k) % n : (off + k) % n)];
        if (usable(c)) return c;
    }
    return ctl;
}

BOOL IsDialogMessage(HWND dlg, LPMSG msg) {
    if (!msg || !dlg || !IsWindow(dlg)) return FALSE;
    HWND target = msg->hwnd;
    if (!target || (target != dlg && !IsChild(dlg, target))) return FALSE;
    switch (msg->message) {
        case WM_KEYDOWN: {
            LRESULT code = SendMessage(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
            if (code & DLGC_WANTALLKEYS) break;
            switch (msg->wParam) {
                case VK_TAB: {
                    if (code & DLGC_WANTTAB) break;
                    HWND next = GetNextDlgTabItem(dlg, target == dlg ? HWND() : target, GetKeyState(VK_SHIFT) < 0);
                    if (next) focus_dialog_item(dlg, next);
                    return TRUE;
                }
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    if (target == dlg) return TRUE;
                    HWND next = GetNextDlgGroupItem(dlg, target, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                    if (next && next != target) {
                        focus_dialog_item(dlg, next);
                        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) click_button(next);
                    }
                    return TRUE;
                }
                case VK_RETURN: press_default(dlg); return TRUE;
                case VK_ESCAPE:
                case VK_CANCEL: press_cancel(dlg); return TRUE;
                default: break;
            }
            break;
        }
        case WM_CHAR: {
            LRESULT code = SendMessage(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
            if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
            if (try_mnemonic(dlg, target, static_cast<char>(msg->wParam))) return TRUE;
            break;
        }
        case WM_SYSCHAR:
            if (try_mnemonic(dlg, target, static_cast<char>(msg->wParam))) return TRUE;
            break;
        default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}
