// What the dialog manager and the predefined controls share below the API surface.
//
//   dialog.cpp          dialog windows from templates, the modal loop, DefDlgProc, items
//   dialog_manager.cpp  IsDialogMessage: Tab, arrows in groups, Enter, Esc, mnemonics
//   controls.cpp        registering the predefined classes, notifications, fonts
//   button.cpp, static.cpp, edit.cpp, listbox.cpp, combobox.cpp  the controls
//   dirlist.cpp         directory listings (LB_DIR, DlgDirList, DlgDirSelect)
//   msgbox.cpp          MessageBox
//
// A dialog keeps its state in a DialogState beside the window (the dialog class's window
// words keep DWL_MSGRESULT and DWL_USER; its procedure pointer does not fit a 32-bit word
// here, so DWL_DLGPROC is not readable through GetWindowLong).  Controls keep theirs in
// per-class tables keyed by the window handle, dropped at WM_NCDESTROY.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gdi/font_engine.h"
#include "win16/user.h"

namespace win16 {

inline constexpr const char* kDialogClass = "#32770";

struct DialogState {
    DLGPROC m_proc = nullptr;
    std::vector<HWND> m_items;        // the controls in template order (tab order)
    std::shared_ptr<const font::Font> m_font;  // the dialog font, for units and text
    INT m_char_x = 8;                 // average character width of the dialog font
    INT m_char_y = 16;                // its height
    bool m_modal = false;
    bool m_ended = false;
    INT m_result = 0;
    WORD m_default_id = 0;            // the template's default push button, or DM_SETDEFID's
    HWND m_last_focus;                // the control that had the focus when deactivated
};

// The dialog's state, or null when `hwnd` is not a dialog.
DialogState* dialog_state(HWND hwnd);

// Creates a dialog window from a template (hidden; the caller shows it).  `owner` may be
// null.  Null when the window or a control cannot be made, or WM_INITDIALOG's caller
// destroyed it.
HWND create_dialog(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc,
                   LPARAM param, bool modal);
// Runs a modal dialog: owner disabled, own message loop, returns EndDialog's value.
INT run_modal_dialog(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc,
                     LPARAM param);

// The window procedures of the predefined classes.
LRESULT dialog_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX and the dialog class, once.
void register_predefined_classes();

// Sends WM_COMMAND with a notification to a control's parent (16-bit form: the id in
// wParam, the control and the code in lParam).
void notify_parent(HWND control, WORD code);

// The font a control measures and draws its text with: its dialog's font, else the
// system font.  Null only when no font file can be opened.
std::shared_ptr<const font::Font> control_font(HWND control);
// Text widths in the control's font (the number of pixels the first `n` chars take).
INT text_width(HWND control, const std::string& text, size_t n);

// The character after '&' in a control text ("&&" is a literal '&'), lower-cased; 0 none.
char mnemonic_of(const std::string& text);

// The button kinds, by the low bits of the style.
inline DWORD button_kind(DWORD style) { return style & 0x0F; }
bool is_push_button(HWND hwnd);
// What a click on a button does (button.cpp): an auto check box toggles, an auto radio
// button checks itself and unchecks the others of its group, then BN_CLICKED.
void click_button(HWND button);
// The dialog manager's move of the focus to a control (dialog_manager.cpp): an edit
// control gets all its text selected, and a push button with the focus shows as the
// default one.
void focus_dialog_item(HWND dlg, HWND item);
// The dialog's items in tab order: its template controls, then any other children.
std::vector<HWND> dialog_items(HWND dlg);

// dirlist.cpp: adds the entries of a LB_DIR-style listing of `spec` to a list of strings.
// Returns false when the folder cannot be read.
bool list_directory(const std::string& spec, UINT attributes, std::vector<std::string>& out);

}  // namespace win16
