// The STATIC class: text (left, centred, right), icons (SS_ICON: the template text names
// the icon resource of the instance) and the black, grey and white rectangles and frames.
// A static takes no focus and no keys; its text may carry a mnemonic, which passes the
// focus to the next control (dialog_manager.cpp).
//
// An icon static is as large as an icon, whatever size it is created with.
// Drawing: text through DrawText in the parent's WM_CTLCOLOR colours (SS_LEFT and
// SS_CENTER and SS_RIGHT wrap at words, SS_LEFTNOWORDWRAP and SS_SIMPLE stay on one line;
// "&" underlines unless SS_NOPREFIX; grey when disabled); an icon at the top-left corner;
// the rectangles and frames in the colours of the window frame (black), the desktop
// (grey) and the window background (white).
#include <string>
#include <unordered_map>

#include "user/controls/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

std::unordered_map<uint16_t, HICON>& icons() {
    static std::unordered_map<uint16_t, HICON> i;
    return i;
}

DWORD kind_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F; }

// The system colour of each SS_ rectangle or frame kind.
INT shape_colour(DWORD kind) {
    switch (kind) {
        case SS_BLACKRECT:
        case SS_BLACKFRAME: return COLOR_WINDOWFRAME;
        case SS_GRAYRECT:
        case SS_GRAYFRAME: return COLOR_BACKGROUND;
        default: return COLOR_WINDOW;
    }
}

void paint(HWND hwnd) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD kind = style & 0x0F;
    ControlPaint p(hwnd, CTLCOLOR_STATIC);
    HDC hdc = p.dc();
    if (!hdc) return;
    const RECT& r = p.client();
    switch (kind) {
        case SS_ICON:
            p.fill_background(r);
            if (HICON icon = icons()[hwnd.value]) DrawIcon(hdc, 0, 0, icon);
            return;
        case SS_BLACKRECT:
        case SS_GRAYRECT:
        case SS_WHITERECT: fill_colour(hdc, r, shape_colour(kind)); return;
        case SS_BLACKFRAME:
        case SS_GRAYFRAME:
        case SS_WHITEFRAME: FrameRect(hdc, &r, system_colour_brush(shape_colour(kind))); return;
        default: break;
    }
    char buffer[1024];
    GetWindowText(hwnd, buffer, sizeof buffer);
    UINT format = kind == SS_CENTER  ? DT_CENTER | DT_WORDBREAK
                  : kind == SS_RIGHT ? DT_RIGHT | DT_WORDBREAK
                  : kind == SS_LEFT  ? DT_LEFT | DT_WORDBREAK
                                     : DT_LEFT | DT_SINGLELINE;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    p.fill_background(r);
    SetBkMode(hdc, TRANSPARENT);
    draw_control_text(hdc, buffer, r, format, p.enabled());
}

}  // namespace

LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            if (kind_of(hwnd) == SS_ICON) {
                auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
                HINSTANCE instance(GetWindowWord(hwnd, GWW_HINSTANCE));
                if (cs && cs->lpszName) {
                    HICON icon = LoadIcon(instance, cs->lpszName);
                    if (!icon) icon = LoadIcon(HINSTANCE(), cs->lpszName);
                    icons()[hwnd.value] = icon;
                }
                // An icon static takes the icon's size, whatever the template gave it.
                SetWindowPos(hwnd, HWND(), 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case STM_SETICON: {
            HICON old = icons()[hwnd.value];
            icons()[hwnd.value] = HICON(static_cast<uint16_t>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return old.value;
        }
        case STM_GETICON: return icons()[hwnd.value].value;
        case WM_SETTEXT: {
            if (kind_of(hwnd) == SS_ICON) return TRUE;  // an icon static keeps its icon
            LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_PAINT: paint(hwnd); return 0;
        case WM_ERASEBKGND: return 1;  // WM_PAINT fills the background
        case WM_SETFONT:
            set_control_font(hwnd, HFONT(static_cast<uint16_t>(wParam)), LOWORD(lParam) ? Redraw::Yes : Redraw::No);
            return 0;
        case WM_GETFONT: return control_hfont(hwnd).value;
        case WM_NCDESTROY:
            icons().erase(hwnd.value);
            forget_control(hwnd);
            return DefWindowProc(hwnd, msg, wParam, lParam);
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win16
