// What the dialog manager and the predefined controls share below the API surface.
//
//   dialog.cpp          dialog windows from templates, the modal loop, DefDlgProc, items
//   dialog_manager.cpp  IsDialogMessage: Tab, arrows in groups, Enter, Esc, mnemonics
//   controls.cpp        registering the predefined classes, notifications, fonts
//   button.cpp, static.cpp, edit.cpp, listbox.cpp, combobox.cpp  the controls, each
//                       drawing itself in WM_PAINT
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
#include <unordered_map>
#include <vector>

#include "gdi/font_engine.h"
#include "host/host.h"
#include "win16/gdi.h"
#include "win16/user.h"

namespace win16 {

inline constexpr const char* kDialogClass = "#32770";

// A message box of `style` as a host answers it: its buttons' answers and the default one
// (msgbox.cpp).
host::MessageBoxButtons message_box_buttons(UINT style);
// The pop-up list of a drop-down combo box (combobox.cpp).
inline constexpr const char* kComboListClass = "ComboLBox";

struct DialogState {
    DLGPROC m_proc = nullptr;
    std::vector<HWND> m_items;                 // the controls in template order (tab order)
    std::shared_ptr<const font::Font> m_font;  // the dialog font, for units and text
    HFONT m_hfont;                             // the same as a GDI font (WM_GETFONT); 0: the system font
    bool m_own_font = false;                   // m_hfont was made for this dialog and goes with it
    INT m_char_x = 8;                          // average character width of the dialog font
    INT m_char_y = 16;                         // its height
    bool m_modal = false;
    bool m_ended = false;
    INT m_result = 0;
    WORD m_default_id = 0;  // the template's default push button, or DM_SETDEFID's
    HWND m_last_focus;      // the control that had the focus when deactivated
};

// The dialog's state, or null when `hwnd` is not a dialog.
DialogState* dialog_state(HWND hwnd);

// Creates a dialog window from a template (hidden; the caller shows it).  `owner` may be
// null.  Null when the window or a control cannot be made, or WM_INITDIALOG's caller
// destroyed it.
HWND create_dialog(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param, bool modal);
// Runs a modal dialog: owner disabled, own message loop, returns EndDialog's value.
INT run_modal_dialog(HINSTANCE instance, const DialogTemplate& tmpl, HWND owner, DLGPROC proc, LPARAM param);

// The window procedures of the predefined classes.
LRESULT dialog_window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT listbox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT combobox_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT combo_list_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers BUTTON, STATIC, EDIT, LISTBOX, COMBOBOX and the dialog class, once.
void register_predefined_classes();

// Sends WM_COMMAND with a notification to a control's parent (16-bit form: the id in
// wParam, the control and the code in lParam).
void notify_parent(HWND control, WORD code);

// The font a control was given with WM_SETFONT (0: none, it draws with the system font),
// and the one it draws with.  Controls forget theirs at WM_NCDESTROY (forget_control).
enum class Redraw { No, Yes };
HFONT control_hfont(HWND control);
void set_control_font(HWND control, HFONT font, Redraw redraw);
HFONT drawing_font(HWND control);
void forget_control(HWND control);

// What is left for a control's procedure after its own messages: WM_ERASEBKGND erases
// nothing (WM_PAINT draws every pixel), WM_GETFONT, WM_NCDESTROY forgets the font (the
// control has dropped its own state), the rest goes to DefWindowProc.
LRESULT control_default(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// How a control takes part in the messages every control answers alike (control_tail).
// State keeps the control's m_focus flag and m_tracking (a mouse drag holding the capture)
// in the table the control looks itself up in.
template <class State>
struct ControlTail {
    std::unordered_map<uint16_t, State>& (*m_table)();
    void (*m_redraw)(HWND);                        // how the control asks to be drawn again
    void (*m_notify)(HWND, WORD) = nullptr;        // tells the parent of focus changes
    WORD m_setfocus = 0, m_killfocus = 0;          // with these codes
    void (*m_focus_lost)(HWND, State&) = nullptr;  // after the drag ends, before the redraw
    void (*m_font_set)(HWND, State&) = nullptr;    // after the new font is taken
};

// WM_SETFOCUS and WM_KILLFOCUS (which ends a drag and its capture), WM_ENABLE (drawn again),
// WM_SETFONT and WM_NCDESTROY (the state dropped) for a control, then control_default.
template <class State>
LRESULT control_tail(HWND hwnd, State& s, UINT msg, WPARAM wParam, LPARAM lParam, const ControlTail<State>& t) {
    switch (msg) {
        case WM_SETFOCUS:
            s.m_focus = true;
            t.m_redraw(hwnd);
            if (t.m_notify && t.m_setfocus) t.m_notify(hwnd, t.m_setfocus);
            return 0;
        case WM_KILLFOCUS:
            s.m_focus = false;
            if (s.m_tracking) {
                s.m_tracking = false;
                ReleaseCapture();
            }
            if (t.m_focus_lost) t.m_focus_lost(hwnd, s);
            t.m_redraw(hwnd);
            if (t.m_notify && t.m_killfocus) t.m_notify(hwnd, t.m_killfocus);
            return 0;
        case WM_ENABLE: t.m_redraw(hwnd); return 0;
        case WM_SETFONT:
            set_control_font(hwnd, HFONT(static_cast<uint16_t>(wParam)), LOWORD(lParam) ? Redraw::Yes : Redraw::No);
            if (t.m_font_set) t.m_font_set(hwnd, s);
            return 0;
        case WM_NCDESTROY: t.m_table().erase(hwnd.value); return control_default(hwnd, msg, wParam, lParam);
        default: return control_default(hwnd, msg, wParam, lParam);
    }
}

// The face a control measures its text with: the one a screen DC draws its font with.
// Null only when no font file can be opened.
std::shared_ptr<const font::Font> control_font(HWND control);
// Text widths in the control's font (the number of pixels the first `n` chars take).
INT text_width(HWND control, const std::string& text, size_t n);
// The height of a line of text in the control's font.
INT text_height(HWND control);

// A control's WM_PAINT: BeginPaint, its font selected, the parent's WM_CTLCOLOR brush and
// colours (grey text when the control is disabled); EndPaint when it goes.
class ControlPaint {
public:
    ControlPaint(HWND control, WORD ctlcolor);
    ~ControlPaint();
    ControlPaint(const ControlPaint&) = delete;
    ControlPaint& operator=(const ControlPaint&) = delete;

    HDC dc() const { return m_hdc; }
    const RECT& client() const { return m_client; }
    bool enabled() const { return m_enabled; }
    HBRUSH background() const { return m_background; }
    void fill_background(const RECT& r) const;

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_hdc;
    RECT m_client{};
    HBRUSH m_background;
    HFONT m_old_font;
    bool m_enabled = true;
};

// Drawing pieces the controls share.
void fill_colour(HDC hdc, const RECT& r, INT colour);
// A 3D edge inside `r`: raised (a one-pixel highlight top-left, a shadow `depth` pixels
// deep bottom-right) or pressed (one shadow line top-left).
enum class Bevel { Raised, Pressed };
void draw_bevel(HDC hdc, RECT r, INT depth, Bevel how);
// DrawText of a control's label ("&" underlines the mnemonic unless DT_NOPREFIX), grey
// when the control is disabled.  Returns the height drawn.
INT draw_control_text(HDC hdc, const std::string& text, RECT r, UINT format, bool enabled);
// Where DrawText puts `text` inside `within` with `format` (for the focus rectangle).
RECT text_extent_rect(HDC hdc, const std::string& text, RECT within, UINT format);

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

// dirlist.cpp: adds the entries of a LB_DIR-style listing of `filespec` to a list of strings.
// Returns false when the folder cannot be read.
bool list_directory(const std::string& filespec, UINT attributes, std::vector<std::string>& out);

}  // namespace win16
