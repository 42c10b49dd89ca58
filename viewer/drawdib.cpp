// The `drawdib` module; drawdib.h says what it holds.
//
// Scroll ranges: each bar runs from 0 to the number of image pixels that do not fit in the
// client area in its direction, so 0 hides the bar.  Showing or hiding one bar changes the
// client area in the other direction, which is why the ranges are worked out twice.
#include "viewer/drawdib.h"

#include <cstdarg>
#include <cstring>

#include "viewer/quilmet.h"

// ---------------------------------------------------------------------------------------
// Module state.

// Non-zero exactly while SetScrollRanges runs: the WM_SIZE that showing or hiding a bar
// sends re-enters it through WndProc, and that inner call must do nothing.
static INT iSem = 0;

// ---------------------------------------------------------------------------------------
// Message and dialog helpers.

// Copies `text` into `out` (size bytes, terminator included).  A text that does not fit
// keeps its start and its end, joined by "...": a file name in a message is most often
// told apart by its end.
static void ShortenInto(LPSTR out, size_t size, LPCSTR text) {
    static const char kJoin[] = "...";
    const size_t len = std::strlen(text);
    if (len < size) {
        std::memcpy(out, text, len + 1);
        return;
    }
    const size_t room = size - 1 - (sizeof kJoin - 1);
    const size_t head = room / 2, tail = room - head;
    std::memcpy(out, text, head);
    std::memcpy(out + head, kJoin, sizeof kJoin - 1);
    std::memcpy(out + head + sizeof kJoin - 1, text + len - tail, tail);
    out[size - 1] = '\0';
}

INT ErrMsg(LPCSTR sz, ...) {
    char ach[128];
    // wvsprintf writes up to its own limit of 1024 bytes; the message box gets what fits.
    char full[1024];
    va_list args;
    va_start(args, sz);
    wvsprintf(full, sz, args);
    va_end(args);
    ShortenInto(ach, sizeof ach, full);
    MessageBox(HWND(), ach, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

INT fDialog(INT id, HWND hwnd, FARPROC fpfn) {
    HINSTANCE hinst = HINSTANCE(GetWindowWord(hwnd, GWW_HINSTANCE));
    FARPROC lpfn = MakeProcInstance(fpfn, hinst);
    INT result = DialogBox(hinst, MAKEINTRESOURCE(id), hwnd, reinterpret_cast<DLGPROC>(lpfn));
    FreeProcInstance(lpfn);
    return result;
}

BOOL AppAbout(HWND hDlg, UINT uiMessage, WPARAM wParam, LPARAM) {
    switch (uiMessage) {
    case WM_INITDIALOG:
        return TRUE;  // the focus goes to the first tab stop, "Ok"
    case WM_COMMAND:
        // Escape and the system menu's Close send IDCANCEL, which leaves the box open.
        if (wParam == IDOK) EndDialog(hDlg, TRUE);
        return FALSE;
    default:
        return FALSE;
    }
}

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
