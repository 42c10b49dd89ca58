// The predefined window classes and what every control shares: the notification to the
// parent, the font a control measures with, mnemonics.  Start reading at
// register_predefined_classes.
#include <cctype>

#include "user/dialog.h"
#include "user/internal.h"

namespace win16 {

// Only the first call registers anything; later calls return at once.
void register_predefined_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    // Columns: name, procedure, class style, window extra, background (colour + 1).
    static const struct {
        const char* name;
        WNDPROC proc;
        UINT style;
        INT extra;
        INT background;
    } kClasses[] = {
        {kDialogClass, dialog_window_proc, CS_SAVEBITS, DLGWINDOWEXTRA, COLOR_WINDOW + 1},
        {"BUTTON", button_proc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {"STATIC", static_proc, CS_PARENTDC, 0, 0},
        {"EDIT", edit_proc, CS_DBLCLKS, 0, 0},
        {"LISTBOX", listbox_proc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    };
    for (const auto& c : kClasses) {
        WNDCLASS wc{};
        // CS_GLOBALCLASS makes the classes usable by modules other than the one that registers
        // them.
        wc.style = static_cast<UINT>(c.style | CS_GLOBALCLASS);
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = c.extra;
        wc.hCursor = LoadCursor(HINSTANCE(), c.proc == edit_proc ? IDC_IBEAM : IDC_ARROW);
        // A small number in place of a brush means system colour + 1; 0 is no background brush,
        // which leaves erasing to the control's procedure.
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(c.background));
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
}

// The parent handles the message before this returns and may destroy the control meanwhile, so
// callers must not rely on the window afterwards.
void notify_parent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
                MAKELPARAM(control.value, code));
}

// Climbs to the nearest dialog and takes its font. The dialog test comes before the WS_CHILD test
// because a popup dialog is itself no child. The result can be null when the system font did not
// open.
std::shared_ptr<const font::Font> control_font(HWND control) {
    for (HWND h = control; h; h = GetParent(h)) {
        if (DialogState* d = dialog_state(h)) {
            if (d->m_font) return d->m_font;
            break;
        }
        if (!(GetWindowLong(h, GWL_STYLE) & WS_CHILD)) break;
    }
    static std::shared_ptr<const font::Font> system =
        font::FontEngine::shared().open(font::system_font_request()).font;
    return system;
}

INT text_width(HWND control, const std::string& text, size_t n) {
    n = std::min(n, text.size());
    auto f = control_font(control);
    if (!f) return static_cast<INT>(8 * n);  // no font file: the system font's cell width
    return static_cast<INT>(f->text_width(std::string_view(text).substr(0, n)));
}

// Returns the lower-case letter after the first single ampersand, or 0: "Save && E&xit" gives 'x',
// and an ampersand at the very end is ignored.
char mnemonic_of(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

bool is_push_button(HWND hwnd) {
    char name[16];
    if (!GetClassName(hwnd, name, sizeof name)) return false;
    // The class comes first, since the low style bits mean other things in other classes.
    if (std::string_view(name) != "BUTTON") return false;
    DWORD kind = button_kind(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)));
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

}  // namespace win16
