// Painting: BeginPaint/EndPaint and the window device contexts.
#include "user/internal.h"

using namespace win16;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = window_from(hwnd);
    if (!w || !ps) return HDC();
    *ps = PAINTSTRUCT{};
    RECT u{};
    GetUpdateRect(hwnd, &u, FALSE);
    ps->rcPaint = u;
    ps->fErase = w->m_erase ? FALSE : TRUE;
    w->m_erase = false;
    ValidateRect(hwnd, nullptr);
    // FIXME: the window DC (clipped to the update region) and the erase through
    // WM_ERASEBKGND come with GDI's device-context targets.
    return HDC();
}

void EndPaint(HWND, const PAINTSTRUCT*) {}
