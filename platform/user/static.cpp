// The STATIC class: text (left, centred, right), icons (SS_ICON: the template text names
// the icon resource of the instance) and the black, grey and white rectangles and frames.
// A static takes no focus and no keys; its text may carry a mnemonic, which passes the
// focus to the next control (dialog_manager.cpp).
#include <unordered_map>

#include "user/dialog.h"
#include "user/internal.h"

namespace win16 {
namespace {

std::unordered_map<uint16_t, HICON>& icons() {
    static std::unordered_map<uint16_t, HICON> i;
    return i;
}

DWORD kind_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F; }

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
            }
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case STM_SETICON: {
            HICON old = icons()[hwnd.value];
            icons()[hwnd.value] = HICON(static_cast<uint16_t>(wParam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return old.value;
        }
        case STM_GETICON:
            return icons()[hwnd.value].value;
        case WM_SETTEXT: {
            if (kind_of(hwnd) == SS_ICON) return TRUE;  // an icon static keeps its icon
            LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_NCDESTROY:
            icons().erase(hwnd.value);
            return DefWindowProc(hwnd, msg, wParam, lParam);
        default:
            return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

}  // namespace win16
