// The viewer's DIB engine: the packed DIB in memory and its header queries, bitmap files
// (reading and writing), palettes built from DIBs, and conversion between DIBs and device
// bitmaps with the drawing of either.
//
// A packed DIB is one movable global block: a 40-byte BITMAPINFOHEADER (or a 12-byte
// BITMAPCOREHEADER), its colour table and the pixel bits, back to back.  A header-only DIB
// is the same block without the bits.  Every handle these procedures return belongs to the
// caller.  Start reading at OpenDIB in dib.cpp.
#pragma once

#include <win16/windows.h>

// Header queries.
WORD DibNumColors(const void FAR* pv);
WORD PaletteSize(const void FAR* pv);
BOOL DibInfo(HANDLE hbi, LPBITMAPINFOHEADER lpbi);

// Bitmap files.
HGLOBAL ReadDibBitmapInfo(HFILE fh);
HGLOBAL OpenDIB(LPCSTR szFile);
BOOL WriteDIB(LPCSTR szFile, HANDLE hdib);
DWORD PASCAL lread(HFILE fh, void FAR* pv, DWORD ul);
DWORD PASCAL lwrite(HFILE fh, const void FAR* pv, DWORD ul);

// Palettes.
HPALETTE CreateBIPalette(const BITMAPINFOHEADER FAR* lpbi);
HPALETTE CreateDibPalette(HANDLE hbi);

// Conversion and drawing.
HGLOBAL DibFromBitmap(HBITMAP hbm, DWORD biStyle, WORD biBits, HPALETTE hpal);
HBITMAP BitmapFromDib(HANDLE hdib, HPALETTE hpal);
BOOL DrawBitmap(HDC hdc, INT x, INT y, HBITMAP hbm, DWORD rop);
BOOL DibBlt(HDC hdc, INT x0, INT y0, INT dx, INT dy, HANDLE hdib, INT x1, INT y1, LONG rop);
INT StretchDibBlt(HDC hdc, INT x, INT y, INT dx, INT dy, HANDLE hdib, INT x0, INT y0, INT dx0, INT dy0, LONG rop);
