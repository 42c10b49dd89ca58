// The `quilmet` module: the viewer's shell.  It owns the whole state of a running viewer
// (the current image, the five display options, the palette-animation state, the
// selection, the window values that drawing, sizing and printing share) as module-level
// variables with program lifetime, and the procedures that drive it: WinMain (start-up and
// the one message loop), WndProc (the main window's procedure), MenuCommand (one menu
// command), InitDIB (the load of the current image) and FreeDib (the only release of it).
//
// Every other module of the viewer reads and writes these variables directly; there are no
// access functions.  Widths are those of the 16-bit platform: BOOL and INT are signed 16-bit
// (the viewer stores only 0 and 1 in a BOOL), WORD unsigned 16-bit, DWORD 32-bit.
//
// Start reading at WinMain in quilmet.cpp.
#pragma once

#include <win16/windows.h>

// ---------------------------------------------------------------------------------------
// The current image.  The shell owns the four handles; FreeDib releases them.

// The file the current image came from (at most 127 characters), "<Clipboard>" after a
// paste, the file written after Save As.
extern char achFileName[128];
extern HGLOBAL hdibCurrent;   // the whole packed DIB, or 0 when drawn from the file
extern HGLOBAL hbiCurrent;    // header and colour table; equals hdibCurrent after a paste
extern HPALETTE hpalCurrent;  // the image's logical palette
extern HBITMAP hbmCurrent;    // a device bitmap of hdibCurrent made with hpalCurrent, or 0
extern BOOL fPalColors;       // hbiCurrent's colour table holds WORD palette indices 0, 1, ...
extern DWORD dwOffset;        // where the pixel bits start in achFileName
extern BOOL bLegitDraw;       // an image exists and may be drawn, copied, saved, printed
extern RECT rcClip;           // the selection in image pixels; empty: none

// ---------------------------------------------------------------------------------------
// The display options of the "&Options" menu.

extern BOOL bUpdateColors;  // remap in place with UpdateColors on WM_PALETTECHANGED
extern BOOL bNoUgly;        // black the window out while another palette is realized
extern BOOL bDIBToDevice;   // paint from the DIB even when a device bitmap exists
extern BOOL bMemoryDIB;     // hold uncompressed images whole; default from the system mode
extern WORD wTransparent;   // background mode for painting: TRANSPARENT (1) or OPAQUE (2)

// ---------------------------------------------------------------------------------------
// Palette animation and colour updates.

extern HPALETTE hpalSave;  // copy of hpalCurrent from the start of an animation to Off
extern WORD nAnimating;    // timer steps left; 0 when no animation runs
// The 1032-byte work block allocated when the main window is created: a LOGPALETTE header
// and room for 257 entries.  Null only when that allocation failed; the animation then
// has nowhere to rotate entries and must not run.
extern LPLOGPALETTE pLogPal;
extern WORD UpdateCount;  // UpdateColors remappings since the last full repaint

// ---------------------------------------------------------------------------------------
// Window, instance and shared sizes.

extern HINSTANCE hInst;
extern char szAppName[8];     // "Quilmet": class, menu, first part of every title
extern DWORD dwStyle;         // the main window's style, WS_OVERLAPPEDWINDOW
extern char szBitmapExt[29];  // the file dialogs' filter: "Bitmaps", "*.BMP; *.DIB; *.RLE"
extern POINT ptSize;          // the current image's width and height, set by SizeWindow

// The size of the palette work block: a LOGPALETTE header and 257 entries.
constexpr WORD kLogPalBytes = 4 + 257 * sizeof(PALETTEENTRY);

// Menu command ids (the menu resource is in resources.cpp).
enum : WORD {
    IDM_UPDATECOL = 1000,
    IDM_ANIMATE0 = 1001,  // "Off"
    IDM_OPEN = 1002,
    IDM_EXIT = 1003,
    IDM_ABOUT = 1004,
    IDM_DIBSCREEN = 1005,
    IDM_NOUGLY = 1006,
    IDM_STEALCOL = 1009,
    IDM_PRINT = 1010,
    IDM_COPY = 1012,
    IDM_MEMORYDIB = 1014,
    IDM_SAVE = 1015,
    IDM_TRANSPARENT = 1016,
    IDM_PASTEDIB = 1020,
    IDM_PASTEDDB = 1021,
    IDM_PASTEPAL = 1022,
    // Animation step counts are their own command ids.
    IDM_ANIMATE5 = 5,
    IDM_ANIMATE20 = 20,
    IDM_ANIMATE50 = 50,
    IDM_ANIMATE100 = 100,
    IDM_ANIMATE200 = 200,
    IDM_ANIMATE32000 = 32000,
};

// The About box's dialog resource number.
constexpr WORD kAboutDialog = 100;

LRESULT WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam);
BOOL MenuCommand(HWND hWnd, WORD id);
// Makes the file achFileName names the current image (releasing the old one first), fits
// the window to it and posts the Print command.  FALSE after the failure was reported.
BOOL InitDIB(HWND hWnd);
void FreeDib(void);
