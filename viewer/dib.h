// The viewer's DIB engine: the packed DIB in memory and its header queries, bitmap files
// (reading and writing), palettes built from DIBs, and conversion between DIBs and device
// bitmaps with the drawing of either (the last being written).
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
