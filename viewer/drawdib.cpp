// The `drawdib` module; drawdib.h says what it holds.
//
// Scroll ranges: each bar runs from 0 to the number of image pixels that do not fit in the
// client area in its direction, so 0 hides the bar.  Showing or hiding one bar changes the
// client area in the other direction, which is why the ranges are worked out twice.
#include "viewer/drawdib.h"

#include "viewer/quilmet.h"

// ---------------------------------------------------------------------------------------
// Module state.

// Non-zero exactly while SetScrollRanges runs: the WM_SIZE that showing or hiding a bar
// sends re-enters it through WndProc, and that inner call must do nothing.
static INT iSem = 0;

// ---------------------------------------------------------------------------------------
// Scroll ranges.

void GetRealClientRect(HWND hwnd, LPRECT lprc) {
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    GetClientRect(hwnd, lprc);
    if (style & WS_HSCROLL) lprc->bottom = static_cast<INT>(lprc->bottom + GetSystemMetrics(SM_CYHSCROLL));
    if (style & WS_VSCROLL) lprc->right = static_cast<INT>(lprc->right + GetSystemMetrics(SM_CXVSCROLL));
}

void SetScrollRanges(HWND hwnd) {
    if (iSem) return;
    ++iSem;

    RECT rc;
    GetRealClientRect(hwnd, &rc);
    for (INT i = 0; i < 2; ++i) {
        INT iRangeV = static_cast<INT>(ptSize.y - rc.bottom);
        INT iRangeH = static_cast<INT>(ptSize.x - rc.right);
        if (iRangeV < 0) iRangeV = 0;
        if (iRangeH < 0) iRangeH = 0;

        // The position is about to move: the image must be drawn again from the new origin.
        if (GetScrollPos(hwnd, SB_VERT) > iRangeV || GetScrollPos(hwnd, SB_HORZ) > iRangeH)
            InvalidateRect(hwnd, nullptr, TRUE);

        SetScrollRange(hwnd, SB_VERT, 0, iRangeV, TRUE);
        SetScrollRange(hwnd, SB_HORZ, 0, iRangeH, TRUE);
        GetClientRect(hwnd, &rc);
    }

    --iSem;
}
