// Dialog windows: made from a DialogTemplate (dialog units turned into pixels through the
// dialog font's average character width and height), run modally or modelessly, and the
// dialog class's window procedure (DefDlgProc), which gives each message to the dialog
// procedure first.  The item calls (GetDlgItem, SetDlgItemText, CheckRadioButton, ...)
// are at the end.
//
// State: one DialogState per dialog window (dialog.h).  Start reading at create_dialog,
// then run_modal_dialog.
//
// A modal dialog disables its owner, runs its own message loop (which hands every message
// to IsDialogMessage) until EndDialog, enables the owner again and destroys the window.
// WM_QUIT read by that loop ends the dialog with IDCANCEL and is posted again, so the
// program's own loop ends too.  On the headless host with no one to answer, the loop
// waits for input that cannot come, and the queue closes the active window, the dialog,
// with SC_CLOSE: that is IDCANCEL, so a dialog that needs a choice is cancelled.
#include "user/controls/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "kernel/loader.h"
#include "user/internal.h"
#include "win16/kernel.h"

namespace win16 {
namespace {

std::unordered_map<uint16_t, std::unique_ptr<DialogState>>& dialogs() {
    static std::unordered_map<uint16_t, std::unique_ptr<DialogState>> d;
    return d;
}

// The state of the dialog being created: the window takes it with its first message.
std::unique_ptr<DialogState> g_pending;

constexpr int32_t kScreenDpi = 96;

// The dialog font: the template's (DS_SETFONT), made bold as the dialog manager always
// makes it, else the system font.  Its average character width and height are the
// dialog's base units.
void set_font(DialogState& d, const DialogTemplate& t) {
    font::FontRequest request = font::system_font_request();
    if ((t.style & DS_SETFONT) && t.font_name) {
        request = font::FontRequest{};
        request.face_name = t.font_name;
        request.height = font::height_for_points(t.point_size ? t.point_size : 8, kScreenDpi);
        request.weight = FW_BOLD;
        d.m_hfont =
            CreateFont(static_cast<INT>(request.height), 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, t.font_name);
        d.m_own_font = static_cast<bool>(d.m_hfont);
    }
    font::OpenResult r = font::FontEngine::shared().open(request);
    if (!r.font) return;  // no font file at all: keep the system font's 8 x 16 cell
    d.m_font = r.font;
    d.m_char_x = std::max<INT>(1, r.font->metrics().ave_char_width);
    d.m_char_y = std::max<INT>(1, r.font->metrics().height);
}

INT to_x(const DialogState& d, INT units) { return static_cast<INT>(units * d.m_char_x / 4); }
INT to_y(const DialogState& d, INT units) { return static_cast<INT>(units * d.m_char_y / 8); }

// The message handlers of dialog_default, in its order.  A dialog without its state (one
// being destroyed) leaves most messages to DefWindowProc.

// Leaving, the dialog remembers which of its controls had the focus; coming back, it gives
// the focus to that one, or to its first tab stop, unless a control of its own has it.
void activate(HWND hwnd, DialogState& d, WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) d.m_last_focus = focus;
        return;
    }
    HWND target = d.m_last_focus;
    if (!target || !IsChild(hwnd, target) || !IsWindowEnabled(target)) target = GetNextDlgTabItem(hwnd, HWND(), FALSE);
    HWND focus = GetFocus();
    if (target && !(focus && IsChild(hwnd, focus))) SetFocus(target);
}

void set_focus(HWND hwnd, const DialogState& d) {
    HWND target = d.m_last_focus;
    if (!target || !IsChild(hwnd, target)) target = GetNextDlgTabItem(hwnd, HWND(), FALSE);
    if (target) SetFocus(target);
}

// Close means Cancel, unless a Cancel button is there and disabled.
LRESULT close_as_cancel(HWND hwnd) {
    HWND cancel = GetDlgItem(hwnd, IDCANCEL);
    if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
    }
    PostMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel.value, BN_CLICKED));
    return 0;
}

// A greyed Close item in the system menu means the dialog cannot be closed.
LRESULT system_command(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        HMENU sys = GetSystemMenu(hwnd, FALSE);
        if (sys && (GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) return 0;
    }
    return DefWindowProc(hwnd, WM_SYSCOMMAND, wParam, lParam);
}

LRESULT set_default_id(DialogState& d, WPARAM id) {
    for (HWND item : d.m_items) {
        if (!IsWindow(item) || !is_push_button(item)) continue;
        DWORD style = GetDlgCtrlID(item) == static_cast<INT>(id) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        SendMessage(item, BM_SETSTYLE, style, TRUE);
    }
    d.m_default_id = static_cast<WORD>(id);
    return TRUE;
}

LRESULT next_control(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    HWND target = LOWORD(lParam) ? HWND(static_cast<uint16_t>(wParam))
                                 : GetNextDlgTabItem(hwnd, GetFocus(), wParam ? TRUE : FALSE);
    if (target && IsChild(hwnd, target)) {
        SetFocus(target);
        if (SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessage(target, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    }
    return 0;
}

void set_font(DialogState& d, WPARAM wParam) {
    if (d.m_own_font && d.m_hfont != HFONT(static_cast<uint16_t>(wParam))) DeleteObject(d.m_hfont);
    d.m_hfont = HFONT(static_cast<uint16_t>(wParam));
    d.m_own_font = false;
}

// The dialog's background brush is the one its procedure gives for CTLCOLOR_DLG.
LRESULT erase_dialog(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    HDC hdc(static_cast<uint16_t>(wParam));
    HBRUSH brush(static_cast<uint16_t>(SendMessage(hwnd, WM_CTLCOLOR, wParam, MAKELPARAM(hwnd.value, CTLCOLOR_DLG))));
    if (!brush) return DefWindowProc(hwnd, WM_ERASEBKGND, wParam, lParam);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, brush);
    return 1;
}

LRESULT nc_destroy(HWND hwnd, const DialogState* d, WPARAM wParam, LPARAM lParam) {
    if (d && d->m_own_font) DeleteObject(d->m_hfont);
    dialogs().erase(hwnd.value);
    return DefWindowProc(hwnd, WM_NCDESTROY, wParam, lParam);
}

// What a dialog does with a message its procedure did not handle.
LRESULT dialog_default(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DialogState* d = dialog_state(hwnd);
    switch (msg) {
        case WM_ACTIVATE:
            if (!d) return DefWindowProc(hwnd, msg, wParam, lParam);
            activate(hwnd, *d, wParam);
            return 0;
        case WM_SETFOCUS:
            if (d) set_focus(hwnd, *d);
            return 0;
        case WM_CLOSE: return close_as_cancel(hwnd);
        case WM_SYSCOMMAND: return system_command(hwnd, wParam, lParam);
        case DM_GETDEFID:
            return d && d->m_default_id ? static_cast<LRESULT>(MAKELONG(d->m_default_id, DC_HASDEFID)) : 0;
        case DM_SETDEFID: return d ? set_default_id(*d, wParam) : 0;
        case WM_NEXTDLGCTL: return next_control(hwnd, wParam, lParam);
        case WM_GETFONT: return d ? d->m_hfont.value : 0;
        case WM_SETFONT:
            if (d) set_font(*d, wParam);
            return 0;
        case WM_ERASEBKGND: return erase_dialog(hwnd, wParam, lParam);
        case WM_NCDESTROY: return nc_destroy(hwnd, d, wParam, lParam);
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Messages whose result is the dialog procedure's own return value, not DWL_MSGRESULT.
bool returns_directly(UINT msg) {
    switch (msg) {
        case WM_CTLCOLOR:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG: return true;
        default: return false;
    }
}

}  // namespace

DialogState* dialog_state(HWND hwnd) {
    auto it = dialogs().find(hwnd.value);
    return it == dialogs().end() ? nullptr : it->second.get();
}

LRESULT dialog_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_pending && !dialog_state(hwnd)) dialogs()[hwnd.value] = std::move(g_pending);
    DialogState* d = dialog_state(hwnd);
    if (d && d->m_proc) {
        SetWindowLong(hwnd, DWL_MSGRESULT, 0);
        BOOL handled = d->m_proc(hwnd, msg, wParam, lParam);
        if (handled) {
            if (returns_directly(msg)) return handled;
            return IsWindow(hwnd) ? GetWindowLong(hwnd, DWL_MSGRESULT) : 0;
        }
        if (!IsWindow(hwnd)) return 0;
    }
    if (msg == WM_INITDIALOG) return TRUE;  // no procedure: the focus goes to the first item
    return dialog_default(hwnd, msg, wParam, lParam);
}

HWND create_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    register_predefined_classes();
    auto state = std::make_unique<DialogState>();
    state->m_proc = proc;
    state->m_modal = modal;
    set_font(*state, t);
    DialogState units = *state;

    const DWORD style = (t.style & ~WS_VISIBLE) | ((t.style & WS_CHILD) ? 0 : WS_CLIPSIBLINGS);
    const DWORD ex_style = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
    RECT r{0, 0, to_x(units, t.cx), to_y(units, t.cy)};
    AdjustWindowRectEx(&r, style, FALSE, ex_style);
    POINT origin{0, 0};
    if (owner && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &origin);
    INT x = static_cast<INT>(origin.x + to_x(units, t.x) + r.left);
    INT y = static_cast<INT>(origin.y + to_y(units, t.y) + r.top);
    const INT w = static_cast<INT>(r.right - r.left), h = static_cast<INT>(r.bottom - r.top);
    if (!(style & WS_CHILD)) {
        // Keep a top-level dialog on the screen.
        x = std::max<INT>(0, std::min<INT>(x, static_cast<INT>(GetSystemMetrics(SM_CXSCREEN) - w)));
        y = std::max<INT>(0, std::min<INT>(y, static_cast<INT>(GetSystemMetrics(SM_CYSCREEN) - h)));
    }

    g_pending = std::move(state);
    HWND dlg = CreateWindowEx(ex_style, kDialogClass, t.caption ? t.caption : "", style, x, y, w, h, owner, HMENU(),
                              instance, nullptr);
    g_pending.reset();
    DialogState* d = dialog_state(dlg);
    if (!dlg || !d) {
        if (dlg) DestroyWindow(dlg);
        return HWND();
    }

    // The dialog and then each control hear of the dialog font (WM_SETFONT).
    if (d->m_hfont) {
        HFONT font = d->m_hfont;
        SendMessage(dlg, WM_SETFONT, font.value, FALSE);
        if (!(d = dialog_state(dlg))) return HWND();
        // The procedure may have taken the font over with WM_SETFONT of its own: it stays.
        if (d->m_hfont == font) d->m_own_font = true;
    }
    for (const DialogItemTemplate& item : t.items) {
        HWND c = CreateWindowEx(0, item.class_name, item.text ? item.text : "", item.style | WS_CHILD,
                                to_x(units, item.x), to_y(units, item.y), to_x(units, item.cx), to_y(units, item.cy),
                                dlg, HMENU(static_cast<uint16_t>(item.id)), instance, nullptr);
        if (!c || !(d = dialog_state(dlg))) {
            if (IsWindow(dlg)) DestroyWindow(dlg);
            return HWND();
        }
        d->m_items.push_back(c);
        if (d->m_hfont) SendMessage(c, WM_SETFONT, d->m_hfont.value, FALSE);
        if (!(d = dialog_state(dlg))) return HWND();
        if (!d->m_default_id && button_kind(item.style) == BS_DEFPUSHBUTTON && is_push_button(c))
            d->m_default_id = item.id;
    }

    // WM_INITDIALOG: wParam names the control that gets the focus when the procedure
    // returns TRUE, the first tab stop.
    HWND first = GetNextDlgTabItem(dlg, HWND(), FALSE);
    LRESULT focus_default = SendMessage(dlg, WM_INITDIALOG, first.value, param);
    if (!(d = dialog_state(dlg))) return HWND();
    if (focus_default && first) {
        d->m_last_focus = first;
        if (SendMessage(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessage(first, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
    } else if (HWND f = GetFocus(); f && IsChild(dlg, f)) {
        d->m_last_focus = f;
    }
    return dlg;
}

// Shows a dialog made by create_dialog and gives the focus to its chosen control.
void show_dialog(HWND dlg) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    DialogState* d = dialog_state(dlg);
    if (!d) return;
    HWND target = d->m_last_focus;
    if (target && IsWindow(target) && GetFocus() != target) SetFocus(target);
}

INT run_modal_dialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    HWND owner_top = owner ? (top_level_of(owner) ? top_level_of(owner) : owner) : HWND();
    HWND dlg = create_dialog(instance, t, owner_top, proc, param, true);
    if (!dlg) return -1;
    const bool disabled_owner = owner_top && IsWindowEnabled(owner_top);
    if (disabled_owner) EnableWindow(owner_top, FALSE);

    INT result = -1;
    DialogState* d = dialog_state(dlg);
    if (d && !d->m_ended) show_dialog(dlg);
    MSG msg;
    while ((d = dialog_state(dlg)) && !d->m_ended) {
        if (!GetMessage(&msg, HWND(), 0, 0)) {
            PostQuitMessage(static_cast<INT>(msg.wParam));
            d = dialog_state(dlg);
            if (d) {
                d->m_ended = true;
                d->m_result = IDCANCEL;
            }
            break;
        }
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    if ((d = dialog_state(dlg))) result = d->m_result;
    // The owner is enabled before the dialog goes, so that it becomes active again.
    if (disabled_owner && IsWindow(owner_top)) EnableWindow(owner_top, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

namespace {

const DialogTemplate* find_template(HINSTANCE instance, LPCSTR name) {
    return static_cast<const DialogTemplate*>(find_resource(instance, RT_DIALOG, name));
}

HWND item_or_none(HWND dlg, INT id) { return GetDlgItem(dlg, id); }

}  // namespace
}  // namespace win16

using namespace win16;

INT DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}

INT DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = find_template(instance, name);
    if (!t) return -1;
    return run_modal_dialog(instance, *t, owner, proc, param);
}

HWND CreateDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, name, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = find_template(instance, name);
    if (!t) return HWND();
    HWND dlg = create_dialog(instance, *t, owner, proc, param, false);
    if (dlg && (t->style & WS_VISIBLE)) show_dialog(dlg);
    return dlg;
}

void EndDialog(HWND hwnd, INT result) {
    DialogState* d = dialog_state(hwnd);
    if (!d) return;
    d->m_ended = true;
    d->m_result = result;
    // A modeless dialog is only hidden; its owner destroys it.
    if (!d->m_modal) ShowWindow(hwnd, SW_HIDE);
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return dialog_window_proc(hwnd, msg, wParam, lParam);
}

HWND GetDlgItem(HWND dlg, INT id) {
    for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetDlgCtrlID(child) == id) return child;
    return HWND();
}

void SetDlgItemText(HWND dlg, INT id, LPCSTR text) {
    if (HWND item = item_or_none(dlg, id)) SetWindowText(item, text);
}

INT GetDlgItemText(HWND dlg, INT id, LPSTR buffer, INT size) {
    if (buffer && size > 0) buffer[0] = '\0';
    HWND item = item_or_none(dlg, id);
    return item ? GetWindowText(item, buffer, size) : 0;
}

void SetDlgItemInt(HWND dlg, INT id, UINT value, BOOL is_signed) {
    char text[8];
    if (is_signed) std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<INT>(value)));
    else std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    SetDlgItemText(dlg, id, text);
}

UINT GetDlgItemInt(HWND dlg, INT id, BOOL* translated, BOOL is_signed) {
    if (translated) *translated = FALSE;
    char text[32];
    GetDlgItemText(dlg, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (is_signed && *p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return 0;
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > 65535) return 0;
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (negative) value = -value;
    if (is_signed ? (value < -32768 || value > 32767) : value > 65535) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(value);
}

void CheckDlgButton(HWND dlg, INT id, UINT check) { SendDlgItemMessage(dlg, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dlg, INT id) {
    HWND item = item_or_none(dlg, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

void CheckRadioButton(HWND dlg, INT first, INT last, INT check) {
    for (INT id = first; id <= last; ++id) {
        if (HWND item = item_or_none(dlg, id)) SendMessage(item, BM_SETCHECK, id == check ? 1 : 0, 0);
        if (id == last) break;  // last may be 32767
    }
}

LRESULT SendDlgItemMessage(HWND dlg, INT id, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND item = item_or_none(dlg, id);
    return item ? SendMessage(item, msg, wParam, lParam) : 0;
}

void MapDialogRect(HWND dlg, LPRECT rc) {
    DialogState* d = dialog_state(dlg);
    if (!d || !rc) return;
    rc->left = to_x(*d, rc->left);
    rc->right = to_x(*d, rc->right);
    rc->top = to_y(*d, rc->top);
    rc->bottom = to_y(*d, rc->bottom);
}

DWORD GetDialogBaseUnits(void) {
    static DWORD units = [] {
        font::OpenResult r = font::FontEngine::shared().open(font::system_font_request());
        if (!r.font) return static_cast<DWORD>(MAKELONG(8, 16));
        return static_cast<DWORD>(MAKELONG(r.font->metrics().ave_char_width, r.font->metrics().height));
    }();
    return units;
}
