// The graphics part of the API: device contexts, pens, brushes, fonts, bitmaps, palettes and
// the system palette, device-independent bitmaps (with their run-length compressions),
// raster operations, regions, text and printer escapes.
//
// Layouts and values are those of the 16-bit platform: the structures that programs read or
// write as bytes (BITMAPINFOHEADER 40 bytes, BITMAPCOREHEADER 12, BITMAPFILEHEADER 14,
// BITMAP 14, RGBQUAD 4, RGBTRIPLE 3, PALETTEENTRY 4) are checked by static_assert below.
// Coordinates are INT (16-bit), counts WORD/UINT, sizes DWORD.
//
// Start reading at the device-context calls; the implementation lives in platform/gdi
// (gdi/dc.h describes the drawing targets a device context paints onto).
#pragma once

#include "win16/types.h"

// ---------------------------------------------------------------------------------------
// Colours

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define PALETTERGB(r, g, b) (0x02000000UL | RGB(r, g, b))
#define PALETTEINDEX(i) ((COLORREF)(0x01000000UL | (DWORD)(WORD)(i)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFFUL

// ---------------------------------------------------------------------------------------
// Structures

#pragma pack(push, 1)

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE, *LPRGBTRIPLE;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

#pragma pack(pop)

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow
} LOGPALETTE, *LPLOGPALETTE;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// The older header form.  Width and height are 16-bit signed values.
typedef struct tagBITMAPCOREHEADER {
    DWORD bcSize;
    INT bcWidth;
    INT bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];  // the colour table: RGBQUADs, or WORD palette indices
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO, *LPBITMAPCOREINFO;

// The file header: its 32-bit fields sit at offsets 2 and 10, so it is packed to 2 bytes.
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;  // 0x4D42, "BM"
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER;

// A device-dependent bitmap as GetObject describes it.  bmBits is the 32-bit far-pointer
// slot of the 16-bit record; GetObject always stores 0 there (the bits are reached through
// GetBitmapBits), and CreateBitmapIndirect ignores it.
typedef struct tagBITMAP {
    INT bmType;  // 0
    INT bmWidth;
    INT bmHeight;
    INT bmWidthBytes;  // bytes per row of one plane, always even
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    DWORD bmBits;
} BITMAP, *LPBITMAP;
#pragma pack(pop)

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;  // x is the width; y is not used
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    INT lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

#define LF_FACESIZE 32

typedef struct tagLOGFONT {
    INT lfHeight;  // > 0: cell height; < 0: character height (em) in logical units
    INT lfWidth;
    INT lfEscapement;
    INT lfOrientation;
    INT lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONT, *LPLOGFONT;

typedef struct tagTEXTMETRIC {
    INT tmHeight;
    INT tmAscent;
    INT tmDescent;
    INT tmInternalLeading;
    INT tmExternalLeading;
    INT tmAveCharWidth;
    INT tmMaxCharWidth;
    INT tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    INT tmOverhang;
    INT tmDigitizedAspectX;
    INT tmDigitizedAspectY;
} TEXTMETRIC, *LPTEXTMETRIC;

static_assert(sizeof(RGBQUAD) == 4 && sizeof(RGBTRIPLE) == 3 && sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(LOGPALETTE) == 8);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAP) == 14);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(LOGFONT) == 50);

// ---------------------------------------------------------------------------------------
// Constants

// DIB compressions and colour-table usages; CreateDIBitmap's initialise flag.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

// Palette entry flags.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// System palette use.
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2

// Ternary raster operations (the high word's low byte is the operation's truth table over
// pattern, source and destination; BitBlt, PatBlt, StretchBlt, StretchDIBits accept all 256).
#define SRCCOPY 0x00CC0020L
#define SRCPAINT 0x00EE0086L
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define SRCERASE 0x00440328L
#define NOTSRCCOPY 0x00330008L
#define NOTSRCERASE 0x001100A6L
#define MERGECOPY 0x00C000CAL
#define MERGEPAINT 0x00BB0226L
#define PATCOPY 0x00F00021L
#define PATPAINT 0x00FB0A09L
#define PATINVERT 0x005A0049L
#define DSTINVERT 0x00550009L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

// Binary raster operations of pens (SetROP2).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Stretching modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define STRETCH_ANDSCANS 1
#define STRETCH_ORSCANS 2
#define STRETCH_DELETESCANS 3

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Mapping modes.
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16

// GetDeviceCaps indices.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108

// TECHNOLOGY answers.
#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// CLIPCAPS answer.
#define CP_NONE 0
#define CP_RECTANGLE 1

// RASTERCAPS bits.
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// Region complexity (results of the region and clipping calls) and CombineRgn modes.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5

// Pens and brushes.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Fonts.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50
// tmPitchAndFamily bit: set for a variable-pitch font (the historic meaning of the name).
#define TMPF_FIXED_PITCH 0x01

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut options.
#define ETO_GRAYED 0x0001
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawText formats.
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800

// Printer escapes and their error results.
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define SET_BOUNDS 4109
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// The abort procedure a program hands over with SETABORTPROC: TRUE goes on printing.
typedef BOOL (*ABORTPROC)(HDC, INT);

// ---------------------------------------------------------------------------------------
// Device contexts

// CreateDC("DISPLAY", ...) gives a DC on the whole screen; another driver name is a printer
// driver, opened through the printer layer.  CreateIC gives the same DC for queries.
HDC CreateDC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, LPCVOID lpvInitData);
HDC CreateIC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, LPCVOID lpvInitData);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
INT SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, INT nSavedDC);  // nSavedDC < 0: relative to the latest save
INT GetDeviceCaps(HDC hdc, INT nIndex);
DWORD GetDCOrg(HDC hdc);

COLORREF SetBkColor(HDC hdc, COLORREF clr);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF clr);
COLORREF GetTextColor(HDC hdc);
INT SetBkMode(HDC hdc, INT fnBkMode);
INT GetBkMode(HDC hdc);
INT SetROP2(HDC hdc, INT fnDrawMode);
INT GetROP2(HDC hdc);
INT SetStretchBltMode(HDC hdc, INT fnStretchMode);
INT GetStretchBltMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT fuAlign);
UINT GetTextAlign(HDC hdc);

// Coordinate mapping.  The DWORD results hold x in the low word and y in the high word.
INT SetMapMode(HDC hdc, INT fnMapMode);
INT GetMapMode(HDC hdc);
DWORD SetWindowOrg(HDC hdc, INT x, INT y);
DWORD GetWindowOrg(HDC hdc);
DWORD SetWindowExt(HDC hdc, INT cx, INT cy);
DWORD GetWindowExt(HDC hdc);
DWORD SetViewportOrg(HDC hdc, INT x, INT y);
DWORD GetViewportOrg(HDC hdc);
DWORD SetViewportExt(HDC hdc, INT cx, INT cy);
DWORD GetViewportExt(HDC hdc);
DWORD OffsetWindowOrg(HDC hdc, INT dx, INT dy);
DWORD OffsetViewportOrg(HDC hdc, INT dx, INT dy);
BOOL LPtoDP(HDC hdc, LPPOINT lppt, INT cPoints);
BOOL DPtoLP(HDC hdc, LPPOINT lppt, INT cPoints);

// ---------------------------------------------------------------------------------------
// Objects

HGDIOBJ GetStockObject(INT fnObject);
BOOL DeleteObject(HGDIOBJ hObject);  // stock objects and objects selected into a DC stay
// Fills `lpvObject` with up to `cbBuffer` bytes of the object's record: LOGPEN, LOGBRUSH,
// LOGFONT, BITMAP (14 bytes), or a palette's WORD entry count.  Returns the bytes written.
INT GetObject(HGDIOBJ hObject, INT cbBuffer, LPVOID lpvObject);
BOOL UnrealizeObject(HGDIOBJ hObject);

// Selecting gives back the object of the same kind that the DC held; a bitmap is in one
// memory DC at a time.  Selecting a region makes a copy of it the clip region and gives
// its complexity (the generic form returns it in the handle's value).
HPEN SelectObject(HDC hdc, HPEN hpen);
HBRUSH SelectObject(HDC hdc, HBRUSH hbr);
HFONT SelectObject(HDC hdc, HFONT hfont);
HBITMAP SelectObject(HDC hdc, HBITMAP hbm);
INT SelectObject(HDC hdc, HRGN hrgn);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hobj);

HPEN CreatePen(INT fnPenStyle, INT nWidth, COLORREF crColor);
HPEN CreatePenIndirect(const LOGPEN* lplgpn);
HBRUSH CreateSolidBrush(COLORREF crColor);
HBRUSH CreateHatchBrush(INT fnStyle, COLORREF crColor);
HBRUSH CreatePatternBrush(HBITMAP hbmp);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lplb);
COLORREF GetNearestColor(HDC hdc, COLORREF crColor);

// ---------------------------------------------------------------------------------------
// Palettes

HPALETTE CreatePalette(const LOGPALETTE* lplgpl);
UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY lppe);
UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* lppe);
// Replaces entries of a logical palette; those flagged PC_RESERVED that the palette holds
// in the system palette change there at once.
void AnimatePalette(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* lppe);
BOOL ResizePalette(HPALETTE hpal, UINT cEntries);
UINT GetNearestPaletteIndex(HPALETTE hpal, COLORREF crColor);
HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground);
UINT RealizePalette(HDC hdc);  // the number of entries newly mapped into the system palette
INT UpdateColors(HDC hdc);
UINT GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY lppe);
UINT SetSystemPaletteUse(HDC hdc, UINT fuUsage);
UINT GetSystemPaletteUse(HDC hdc);

// ---------------------------------------------------------------------------------------
// Device-dependent bitmaps

// planes x bits per pixel must give 1, 4, 8 or 24.  Initial bits are rows of
// bmWidthBytes (even) bytes, top row first.  A bitmap of 4 planes of 1 bit takes and gives
// (CreateBitmap, GetBitmapBits, SetBitmapBits) each scan line as four plane rows of
// bmWidthBytes bytes, plane 0 first, plane k holding bit k of each pixel's colour index; a
// bitmap of 1 plane of 4 bits packs two pixels to a byte, the high nibble leftmost.
HBITMAP CreateBitmap(INT nWidth, INT nHeight, UINT cPlanes, UINT cBitsPerPel, LPCVOID lpvBits);
HBITMAP CreateBitmapIndirect(const BITMAP* lpbm);
HBITMAP CreateCompatibleBitmap(HDC hdc, INT nWidth, INT nHeight);
HBITMAP CreateDiscardableBitmap(HDC hdc, INT nWidth, INT nHeight);
LONG GetBitmapBits(HBITMAP hbm, LONG cbBuffer, LPVOID lpvBits);
LONG SetBitmapBits(HBITMAP hbm, DWORD cBits, LPCVOID lpvBits);

// ---------------------------------------------------------------------------------------
// Device-independent bitmaps (bottom-up scan lines; a 40-byte or a 12-byte header)

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* lpbmih, DWORD fdwInit, LPCVOID lpbInit, const BITMAPINFO* lpbmi,
                       UINT fuUsage);
// With a null lpvBits: completes the header (biSizeImage for the format asked, the encoded
// size for BI_RLE8/BI_RLE4) and the colour table, and returns the bitmap's height.
INT GetDIBits(HDC hdc, HBITMAP hbm, UINT uStartScan, UINT cScanLines, LPVOID lpvBits, BITMAPINFO* lpbi,
              UINT fuColorUse);
INT SetDIBits(HDC hdc, HBITMAP hbm, UINT uStartScan, UINT cScanLines, LPCVOID lpvBits, const BITMAPINFO* lpbmi,
              UINT fuColorUse);
INT SetDIBitsToDevice(HDC hdc, INT XDest, INT YDest, INT cx, INT cy, INT XSrc, INT YSrc, UINT uStartScan,
                      UINT cScanLines, LPCVOID lpvBits, const BITMAPINFO* lpbmi, UINT fuColorUse);
INT StretchDIBits(HDC hdc, INT XDest, INT YDest, INT cxDest, INT cyDest, INT XSrc, INT YSrc, INT cxSrc, INT cySrc,
                  LPCVOID lpvBits, const BITMAPINFO* lpbmi, UINT fuColorUse, DWORD dwRop);

// ---------------------------------------------------------------------------------------
// Raster operations and simple drawing

BOOL BitBlt(HDC hdcDest, INT nXDest, INT nYDest, INT nWidth, INT nHeight, HDC hdcSrc, INT nXSrc, INT nYSrc,
            DWORD dwRop);
BOOL PatBlt(HDC hdc, INT nXLeft, INT nYLeft, INT nWidth, INT nHeight, DWORD dwRop);
BOOL StretchBlt(HDC hdcDest, INT nXOriginDest, INT nYOriginDest, INT nWidthDest, INT nHeightDest, HDC hdcSrc,
                INT nXOriginSrc, INT nYOriginSrc, INT nWidthSrc, INT nHeightSrc, DWORD dwRop);
COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF crColor);
COLORREF GetPixel(HDC hdc, INT x, INT y);
DWORD MoveTo(HDC hdc, INT x, INT y);  // the previous position, x low word
DWORD GetCurrentPosition(HDC hdc);
BOOL LineTo(HDC hdc, INT x, INT y);
BOOL Rectangle(HDC hdc, INT nLeft, INT nTop, INT nRight, INT nBottom);

// ---------------------------------------------------------------------------------------
// Regions and clipping

HRGN CreateRectRgn(INT nLeftRect, INT nTopRect, INT nRightRect, INT nBottomRect);
HRGN CreateRectRgnIndirect(LPCRECT lprc);
void SetRectRgn(HRGN hrgn, INT nLeftRect, INT nTopRect, INT nRightRect, INT nBottomRect);
INT CombineRgn(HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, INT fnCombineMode);
BOOL EqualRgn(HRGN hrgnSrc1, HRGN hrgnSrc2);
INT OffsetRgn(HRGN hrgn, INT nXOffset, INT nYOffset);
INT GetRgnBox(HRGN hrgn, LPRECT lprc);
BOOL PtInRegion(HRGN hrgn, INT nXPos, INT nYPos);
BOOL RectInRegion(HRGN hrgn, LPCRECT lprc);
BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
BOOL PaintRgn(HDC hdc, HRGN hrgn);
BOOL InvertRgn(HDC hdc, HRGN hrgn);

INT SelectClipRgn(HDC hdc, HRGN hrgn);  // a copy becomes the clip region; null removes it
INT IntersectClipRect(HDC hdc, INT nLeftRect, INT nTopRect, INT nRightRect, INT nBottomRect);
INT ExcludeClipRect(HDC hdc, INT nLeftRect, INT nTopRect, INT nRightRect, INT nBottomRect);
INT OffsetClipRgn(HDC hdc, INT nXOffset, INT nYOffset);
INT GetClipBox(HDC hdc, LPRECT lprc);  // logical coordinates
BOOL RectVisible(HDC hdc, LPCRECT lprc);
BOOL PtVisible(HDC hdc, INT x, INT y);

// ---------------------------------------------------------------------------------------
// Fonts and text

HFONT CreateFont(INT nHeight, INT nWidth, INT nEscapement, INT nOrientation, INT fnWeight, BYTE fbItalic,
                 BYTE fbUnderline, BYTE fbStrikeOut, BYTE fbCharSet, BYTE fbOutputPrecision, BYTE fbClipPrecision,
                 BYTE fbQuality, BYTE fbPitchAndFamily, LPCSTR lpszFace);
HFONT CreateFontIndirect(const LOGFONT* lplf);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm);
INT GetTextFace(HDC hdc, INT cbBuffer, LPSTR lpszFace);
BOOL TextOut(HDC hdc, INT nXStart, INT nYStart, LPCSTR lpszString, INT cbString);
BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT fuOptions, LPCRECT lprc, LPCSTR lpszString, UINT cbCount, const INT* lpDx);
DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, INT cbString);  // width low, height high
BOOL GetTextExtentPoint(HDC hdc, LPCSTR lpszString, INT cbString, LPSIZE lpSize);
BOOL GetCharWidth(HDC hdc, UINT uFirstChar, UINT uLastChar, LPINT lpBuffer);
// cbString -1: a NUL-terminated string.  Returns the height of the text drawn.
INT DrawText(HDC hdc, LPCSTR lpsz, INT cb, LPRECT lprc, UINT fuFormat);
// Extra space added after each character by TextOut, ExtTextOut (without lpDx), DrawText and
// GetTextExtent, in logical units.  Returns the previous value.
INT SetTextCharacterExtra(HDC hdc, INT nCharExtra);
INT GetTextCharacterExtra(HDC hdc);

// ---------------------------------------------------------------------------------------
// Printing

// Sends an escape to the device.  On a DC without a printer all escapes but QUERYESCSUPPORT
// give 0 (not supported).
INT Escape(HDC hdc, INT nEscape, INT cbInput, LPCSTR lpszInData, LPVOID lpvOutData);
