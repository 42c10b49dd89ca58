// The predefined window classes and what every control shares: the notification to the
// parent, the font a control keeps (WM_SETFONT) and measures and draws with, mnemonics,
// and the painting frame every control's WM_PAINT uses (ControlPaint: BeginPaint, the
// font, the WM_CTLCOLOR brush and colours from the parent) with the 3D bevel, check mark
// and focus drawing they share.  Start reading at register_predefined_classes.
#include <cctype>
#include <unordered_map>

#include "gdi/text.h"
#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {

// The static flag makes every call after the first return at once, so create_dialog can call this
// each time without registering a class twice.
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
        {"COMBOBOX", combobox_proc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {kComboListClass, combo_list_proc, CS_DBLCLKS | CS_SAVEBITS, 0, 0},
    };
    for (const auto& c : kClasses) {
        WNDCLASS wc{};
        // CS_GLOBALCLASS makes the classes usable from any module: a program creates a "BUTTON"
        // with its own instance handle although the class was registered with none.
        wc.style = static_cast<UINT>(c.style | CS_GLOBALCLASS);
        wc.lpfnWndProc = c.proc;
        wc.cbWndExtra = c.extra;
        // A null instance asks LoadCursor for a predefined system cursor, not a resource of some
        // module.
        wc.hCursor = LoadCursor(HINSTANCE(), c.proc == edit_proc ? IDC_IBEAM : IDC_ARROW);
        // A class background may be a colour index plus one in place of a brush handle; the one
        // keeps colour 0 apart from "no brush". The controls pass 0 because they paint their own
        // background.
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(c.background));
        wc.lpszClassName = c.name;
        RegisterClass(&wc);
    }
}

// The parent's handler runs to its end before this returns and may destroy the control, so a
// caller must not assume that its window or state still exists afterwards.
void notify_parent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)), MAKELPARAM(control.value, code));
}

namespace {

std::unordered_map<uint16_t, HFONT>& control_fonts() {
    static std::unordered_map<uint16_t, HFONT> f;
    return f;
}

}  // namespace

// Looks up with find, since operator[] would add an empty entry for every control asked about.
HFONT control_hfont(HWND control) {
    auto it = control_fonts().find(control.value);
    return it == control_fonts().end() ? HFONT() : it->second;
}

// The table only records the handle: nothing here deletes the font, which stays with whoever set
// it. A null font removes the entry, which puts the control back on the system font.
void set_control_font(HWND control, HFONT font, Redraw redraw) {
    if (font) control_fonts()[control.value] = font;
    else control_fonts().erase(control.value);
    if (redraw == Redraw::Yes) InvalidateRect(control, nullptr, TRUE);
}

void forget_control(HWND control) { control_fonts().erase(control.value); }

LRESULT control_default(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_GETFONT: return control_hfont(hwnd).value;
        // Breaks instead of returning, so that DefWindowProc still gets its WM_NCDESTROY.
        case WM_NCDESTROY: forget_control(hwnd); break;
        default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The fallback is not stored, so WM_GETFONT goes on answering 0 for a control that was given no
// font.
HFONT drawing_font(HWND control) {
    HFONT f = control_hfont(control);
    return f ? f : HFONT(GetStockObject(SYSTEM_FONT).value);
}

std::shared_ptr<const font::Font> control_font(HWND control) {
    // The face a screen DC draws this font with (the screen has 96 dots per inch, so a
    // LOGFONT's height is its device height; 0 is the default cell).
    LOGFONT lf{};
    // A full-size result proves that the handle still names a font; a deleted one falls through to
    // the system font below.
    if (GetObject(HGDIOBJ(drawing_font(control).value), sizeof lf, &lf) == sizeof lf) {
        const int32_t height = lf.lfHeight ? lf.lfHeight : font::kDefaultCellHeight;
        if (auto f = font::FontEngine::shared().open(gdi::font_request(lf, height)).font) return f;
    }
    // Opened on first need only; the result, even a null one, is kept for all later calls.
    static std::shared_ptr<const font::Font> system = font::FontEngine::shared().open(font::system_font_request()).font;
    return system;
}

INT text_width(HWND control, const std::string& text, size_t n) {
    // A count past the end means the whole text.
    n = std::min(n, text.size());
    auto f = control_font(control);
    if (!f) return static_cast<INT>(8 * n);  // no font file: the system font's cell width
    return static_cast<INT>(f->text_width(std::string_view(text).substr(0, n)));
}

INT text_height(HWND control) {
    auto f = control_font(control);
    // At least 1, so that a line height can be used as a divisor. The 16 goes with the 8-pixel
    // width text_width falls back to.
    return f ? std::max<INT>(1, f->metrics().height) : 16;
}

// ---------------------------------------------------------------------------------------
// Painting

ControlPaint::ControlPaint(HWND control, WORD ctlcolor) : m_hwnd(control) {
    m_hdc = BeginPaint(control, &m_ps);
    GetClientRect(control, &m_client);
    if (!m_hdc) return;
    // Selected before WM_CTLCOLOR is sent, so the parent receives a DC already set up with the
    // control's font.
    m_old_font = SelectObject(m_hdc, drawing_font(control));
    m_enabled = IsWindowEnabled(control) != FALSE;
    // The parent chooses the background brush and the text colours (WM_CTLCOLOR);
    // a parent that leaves it to DefWindowProc gets the window colours.
    SetBkMode(m_hdc, OPAQUE);
    HWND parent = GetParent(control);
    LRESULT brush = 0;
    if (parent) brush = SendMessage(parent, WM_CTLCOLOR, m_hdc.value, MAKELPARAM(control.value, ctlcolor));
    if (!brush) brush = DefWindowProc(control, WM_CTLCOLOR, m_hdc.value, MAKELPARAM(control.value, ctlcolor));
    m_background = HBRUSH(static_cast<uint16_t>(brush));
    // Comes after the parent's answer, so grey replaces whatever text colour the parent chose,
    // while its brush stays.
    if (!m_enabled) SetTextColor(m_hdc, GetSysColor(COLOR_GRAYTEXT));
}

ControlPaint::~ControlPaint() {
    // The old font goes back while the DC is still valid; EndPaint gives the DC up.
    if (m_hdc) SelectObject(m_hdc, m_old_font);
    EndPaint(m_hwnd, &m_ps);
}

void ControlPaint::fill_background(const RECT& r) const {
    if (m_hdc && m_background) FillRect(m_hdc, &r, m_background);
}

void fill_colour(HDC hdc, const RECT& r, INT colour) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillRect(hdc, &r, system_colour_brush(colour));
}

void draw_bevel(HDC hdc, RECT r, INT depth, Bevel how) {
    // Anything under 2 by 2 has no room for two opposite edges.
    if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
    if (how == Bevel::Pressed) {
        fill_colour(hdc, RECT{r.left, r.top, r.right, static_cast<INT>(r.top + 1)}, COLOR_BTNSHADOW);
        fill_colour(hdc, RECT{r.left, r.top, static_cast<INT>(r.left + 1), r.bottom}, COLOR_BTNSHADOW);
        return;
    }
    // Both highlight lines stop one pixel short, leaving the top-right and bottom-left corners to
    // the shadow.
    fill_colour(hdc, RECT{r.left, r.top, static_cast<INT>(r.right - 1), static_cast<INT>(r.top + 1)},
                COLOR_BTNHIGHLIGHT);
    fill_colour(hdc, RECT{r.left, r.top, static_cast<INT>(r.left + 1), static_cast<INT>(r.bottom - 1)},
                COLOR_BTNHIGHLIGHT);
    // Each pass moves one pixel inward and starts one pixel later, which cuts the corners
    // diagonally. In a 10 by 10 square at 0,0 with depth 2, row 9 is shadowed from x = 0 and row 8
    // from x = 1, so the highlight in column 0 survives at row 8.
    for (INT i = 0; i < depth; ++i) {
        fill_colour(hdc,
                    RECT{static_cast<INT>(r.left + i), static_cast<INT>(r.bottom - 1 - i), r.right,
                         static_cast<INT>(r.bottom - i)},
                    COLOR_BTNSHADOW);
        fill_colour(hdc,
                    RECT{static_cast<INT>(r.right - 1 - i), static_cast<INT>(r.top + i), static_cast<INT>(r.right - i),
                         r.bottom},
                    COLOR_BTNSHADOW);
    }
}

INT draw_control_text(HDC hdc, const std::string& text, RECT r, UINT format, bool enabled) {
    // The grey stays set in the DC after the call.
    if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    return DrawText(hdc, text.c_str(), static_cast<INT>(text.size()), &r, format);
}

RECT text_extent_rect(HDC hdc, const std::string& text, RECT within, UINT format) {
    RECT r = within;
    DrawText(hdc, text.c_str(), static_cast<INT>(text.size()), &r, format | DT_CALCRECT);
    // DT_CALCRECT keeps the left and top: move the extent where the format puts it.
    const INT w = static_cast<INT>(r.right - r.left), h = static_cast<INT>(r.bottom - r.top);
    INT x = within.left, y = within.top;
    // A text 40 wide within 0 to 100 starts at (0 + 100 - 40) / 2 = 30 and ends at 70. One wider
    // than the rectangle sticks out on both sides.
    if (format & DT_CENTER) x = static_cast<INT>((within.left + within.right - w) / 2);
    else if (format & DT_RIGHT) x = static_cast<INT>(within.right - w);
    // Vertical placement counts only together with DT_SINGLELINE, as in DrawText itself; other
    // text stays at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) y = static_cast<INT>((within.top + within.bottom - h) / 2);
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) y = static_cast<INT>(within.bottom - h);
    return RECT{x, y, static_cast<INT>(x + w), static_cast<INT>(y + h)};
}

char mnemonic_of(const std::string& text) {
    // Stopping one short of the end keeps text[i + 1] valid and means a lone '&' at the end is no
    // mnemonic. "A && &B" skips the pair as a literal and gives 'b'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast matters for accented characters: tolower is undefined for a negative char.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

bool is_push_button(HWND hwnd) {
    char name[16];
    if (!GetClassName(hwnd, name, sizeof name)) return false;
    // A longer class name is cut to fit the buffer but still cannot equal "BUTTON".
    if (std::string_view(name) != "BUTTON") return false;
    DWORD kind = button_kind(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)));
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

}  // namespace win16
