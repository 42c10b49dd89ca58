// The `drawdib` module: what the viewer shows on the screen and to the user.  It holds the
// shared message and dialog helpers (ErrMsg, fDialog) with the About box's procedure, the
// window's size and title for an image (SizeWindow), painting (AppPaint) and the
// rubber-band selection (TrackMouse, DrawSelect), the window's scroll ranges
// (GetRealClientRect, SetScrollRanges), and the drawing of the image on the printer page
// (PrintDIB) and from its file in bands (BandDIB, for the screen and the printer), and
// the copies of graphic objects with the rendering of clipboard formats (CopyHandle,
// CopyPalette, CopyBitmap, CropBitmap, RenderFormat, RealizeDibFormat).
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

// Copies: each a new object of the caller's; the object copied is left as it is.
// A new moveable, zero-initialized block of h's allocated size with all its bytes; 0 when
// there is no memory.
HGLOBAL CopyHandle(HGLOBAL h);
// A new palette with hpal's entries, flags included; 0 for none, an empty palette or a
// failure.
HPALETTE CopyPalette(HPALETTE hpal);
// A new bitmap of hbm's size, planes, bits per pixel and pixels; 0 for none or a failure.
HBITMAP CopyBitmap(HBITMAP hbm);
// A new bitmap of *prc's size with hbm's planes and bits per pixel, holding the pixels
// under *prc (hbm's coordinates; parts outside hbm stay 0); 0 for none, an empty
// rectangle or a failure.
HBITMAP CropBitmap(HBITMAP hbm, const RECT FAR* prc);

// The current image (the selection, where one is set) made into clipboard format cf:
// CF_BITMAP a device bitmap, CF_DIB a packed DIB, CF_PALETTE a palette.  New data for the
// clipboard to take over; 0 without an image, for another format or on a failure.
// CF_BITMAP of an image held only in its file reads the DIB into hdibCurrent, where it
// stays.
HANDLE RenderFormat(INT cf);
// Puts the current image into hdibCurrent in compression biStyle and biBits bits per
// pixel and returns it (it stays the viewer's).  The image's own format keeps a DIB in
// memory as it is; another format goes through a device bitmap, which becomes
// hbmCurrent.  0 without an image or when no DIB can be had.
HGLOBAL RealizeDibFormat(DWORD biStyle, WORD biBits);
