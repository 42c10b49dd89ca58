// The `drawdib` module: what the viewer shows on the screen and to the user.  It holds the
// shared message and dialog helpers (ErrMsg, fDialog) with the About box's procedure, the
// window's size and title for an image (SizeWindow), painting (AppPaint) and the
// rubber-band selection (TrackMouse, DrawSelect), the window's scroll ranges
// (GetRealClientRect, SetScrollRanges), and the drawing of the image on the printer page
// (PrintDIB) and from its file in bands (BandDIB, for the screen and the printer);
// clipboard rendering joins it later.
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

// Titles the main window after the current image ("Quilmet (NAME WxHxB RGB)"), records
// its size in ptSize and fits the window to it (a maximized window keeps its size and
// only its scroll ranges change), then invalidates it.  Only while an image exists.
void SizeWindow(HWND hWnd);
// Paints the window: the current image with its palette realized, from the device bitmap,
// the DIB in memory or the file, at the scroll position x, y; then the selection's frame.
void AppPaint(HWND hWnd, HDC hDC, INT x, INT y);
// Inverts the selection rcClip's frame and its centred "WxH" label in hdc (window origin
// at the scroll position).  Inverting, it both shows and removes them; fDraw says which
// is meant and does not change the pixels.
void DrawSelect(HDC hdc, BOOL fDraw);
// Puts the corners of *prc in order: left <= right, top <= bottom.
void NormalizeRect(LPRECT prc);
// Drags out a new selection from the client point pt with the left button held: the
// mouse is captured, the frame follows the pointer, and on the button's release rcClip
// holds the normalized rectangle in image coordinates.
void TrackMouse(HWND hwnd, POINT pt);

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
