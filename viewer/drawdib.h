// The `drawdib` module: what the viewer shows on the screen and to the user.  So far it
// holds the window's scroll ranges (GetRealClientRect, SetScrollRanges) and the shared
// message and dialog helpers (ErrMsg, fDialog) with the About box's procedure; sizing the
// window to an image, painting, the selection and clipboard rendering join it with the
// image work; so do the drawing of the image on the printer page (PrintDIB) and from its
// file in bands (BandDIB, for the screen and the printer).
//
// Its state (iSem) is private to drawdib.cpp and comes first there.
#pragma once

#include <win16/windows.h>

// Shows a failure to the user: the message formatted with wvsprintf (at most 127
// characters; a longer one is shortened in its middle, so that its start and its end, with
// the end of a file name, still show) in a message box with the exclamation icon and no
// owner.  Always FALSE.
INT ErrMsg(LPCSTR sz, ...);
// Runs dialog resource `id` modally with procedure fpfn, from the instance of the owner
// window hwnd.  The dialog's EndDialog value, or -1 when it cannot be made.
INT fDialog(INT id, HWND hwnd, FARPROC fpfn);
// The About box's procedure (exported as APPABOUT): only "Ok" (or Enter) closes it.
BOOL AppAbout(HWND hDlg, UINT uiMessage, WPARAM wParam, LPARAM lParam);

// The client area of hwnd as it would be with neither scroll bar shown.
void GetRealClientRect(HWND hwnd, LPRECT lprc);
// Matches both scroll bars of the main window to ptSize and the client area.  Runs on
// every WM_SIZE; a call from inside itself (showing a bar sends WM_SIZE) returns at once.
void SetScrollRanges(HWND hwnd);

// Puts the current image (with a selection and the DIB in memory, only the selected part)
// into the rectangle x, y, dx, dy of the printer page hDC; without the DIB in memory the
// whole image is drawn from its file by BandDIB, scaled to the rectangle.  Nothing without
// an image.
void PrintDIB(HWND hWnd, HDC hDC, INT x, INT y, INT dx, INT dy);
// Draws the current image from its file, in bands of scan lines, with its top-left corner
// at the logical point x, y of hDC (set up by the caller: the window origin for the screen,
// the mapping for the printer).  Bands outside hDC's visible area are skipped, not read.
// Out of memory at every band size: "No memory available!" when hWnd has the focus (and
// its client area validated), else a beep.
void BandDIB(HWND hWnd, HDC hDC, INT x, INT y);
