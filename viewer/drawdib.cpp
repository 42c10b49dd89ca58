// The `drawdib` module; drawdib.h says what it holds.
//
// Scroll ranges: each bar runs from 0 to the number of image pixels that do not fit in the
// client area in its direction, so 0 hides the bar.  Showing or hiding one bar changes the
// client area in the other direction, which is why the ranges are worked out twice.
#include "viewer/drawdib.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "viewer/dib.h"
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
        case WM_INITDIALOG: return TRUE;  // the focus goes to the first tab stop, "Ok"
        case WM_COMMAND:
            // Escape and the system menu's Close send IDCANCEL, which leaves the box open.
            if (wParam == IDOK) EndDialog(hDlg, TRUE);
            return FALSE;
        default: return FALSE;
    }
}

// ---------------------------------------------------------------------------------------
// Window size and title for the current image.

// The title buffer's size, terminator included.
constexpr size_t kTitleSize = 60;

// The file-name part of a path: what follows its last `\`, `:` or `/` (the platform's
// paths use `/`), or the whole path when it has none.
static LPCSTR FileNamePart(LPCSTR path) {
    LPCSTR p = path + std::strlen(path);
    while (p > path && p[-1] != '\\' && p[-1] != ':' && p[-1] != '/') --p;
    return p;
}

void SizeWindow(HWND hWnd) {
    BITMAPINFOHEADER bi;
    RECT Rect;
    char Name[kTitleSize];

    // A header DibInfo refuses (or none) is no image: no size, no depth.
    if (!DibInfo(hbiCurrent, &bi)) bi = BITMAPINFOHEADER{};

    LPCSTR pstrFile = FileNamePart(achFileName);
    LPCSTR pstrSuffix = bi.biCompression == BI_RGB ? " RGB" : bi.biCompression == BI_RLE8 ? " RLE8" : " RLE4";

    // A title that does not fit keeps the image's facts and the end of the file name, which
    // tells files apart best: the name's start gives way to "...".
    static const char kFormat[] = "%ls (%ls %dx%dx%d%ls)";
    static const char kCut[] = "...";
    char ach[1024];
    const INT cchFull = wsprintf(ach, kFormat, static_cast<LPCSTR>(szAppName), pstrFile, static_cast<INT>(bi.biWidth),
                                 static_cast<INT>(bi.biHeight), static_cast<INT>(bi.biBitCount), pstrSuffix);
    if (static_cast<size_t>(cchFull) < kTitleSize) {
        std::memcpy(Name, ach, static_cast<size_t>(cchFull) + 1);
    } else {
        const size_t cchName = std::strlen(pstrFile);
        const size_t cchFacts = static_cast<size_t>(cchFull) - cchName;
        const size_t cchKeep = kTitleSize - 1 - cchFacts - (sizeof kCut - 1);
        char achName[kTitleSize];
        std::memcpy(achName, kCut, sizeof kCut - 1);
        std::memcpy(achName + sizeof kCut - 1, pstrFile + cchName - cchKeep, cchKeep + 1);
        wsprintf(ach, kFormat, static_cast<LPCSTR>(szAppName), static_cast<LPCSTR>(achName),
                 static_cast<INT>(bi.biWidth), static_cast<INT>(bi.biHeight), static_cast<INT>(bi.biBitCount),
                 pstrSuffix);
        std::memcpy(Name, ach, kTitleSize - 1);
        Name[kTitleSize - 1] = '\0';
    }
    SetWindowText(hWnd, Name);

    ptSize.x = static_cast<INT>(bi.biWidth);
    ptSize.y = static_cast<INT>(bi.biHeight);

    if (IsZoomed(hWnd)) {
        SetScrollRanges(hWnd);
    } else {
        // No room for scroll bars: the style has none.  One more pixel each way than the
        // image; WM_SIZE then brings the scroll ranges up to date.
        Rect.left = 0;
        Rect.top = 0;
        Rect.right = static_cast<INT>(bi.biWidth);
        Rect.bottom = static_cast<INT>(bi.biHeight);
        AdjustWindowRect(&Rect, dwStyle, TRUE);
        SetWindowPos(hWnd, HWND(), 0, 0, static_cast<INT>(Rect.right - Rect.left + 1),
                     static_cast<INT>(Rect.bottom - Rect.top + 1), SWP_NOMOVE | SWP_NOZORDER);
    }

    InvalidateRect(hWnd, nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------
// Painting and the selection.
//
// The image is drawn with its top-left pixel at logical (0, 0) of a context whose window
// origin is the scroll position, so logical coordinates are image pixels.  The selection's
// frame and label are drawn by inverting: drawing them twice leaves the screen as it was,
// which is how they are removed, and why a partial repaint (image, then frame) stays right.

void AppPaint(HWND hWnd, HDC hDC, INT x, INT y) {
    BITMAPINFOHEADER bi;

    SetWindowOrg(hDC, x, y);
    SetBkMode(hDC, static_cast<INT>(wTransparent));

    if (bLegitDraw) {
        HPALETTE hpalT = SelectPalette(hDC, hpalCurrent, FALSE);
        RealizePalette(hDC);

        // One source only: the device bitmap unless DIB to Screen bypasses it, else the DIB
        // in memory, else the file.
        if (hbmCurrent && !bDIBToDevice) {
            DrawBitmap(hDC, 0, 0, hbmCurrent, SRCCOPY);
        } else if (hdibCurrent) {
            // A header DibInfo refuses is no image: nothing to draw.
            if (DibInfo(hdibCurrent, &bi))
                DibBlt(hDC, 0, 0, static_cast<INT>(bi.biWidth), static_cast<INT>(bi.biHeight), hdibCurrent, 0, 0,
                       static_cast<LONG>(SRCCOPY));
        } else if (achFileName[0]) {
            BandDIB(hWnd, hDC, 0, 0);
        }

        SelectPalette(hDC, hpalT, FALSE);
    }
    // Also without an image: a frame over the erased background stays consistent.
    DrawSelect(hDC, TRUE);
}

void DrawSelect(HDC hdc, BOOL /*fDraw*/) {
    char sz[80];
    if (IsRectEmpty(&rcClip)) return;

    const INT l = rcClip.left, t = rcClip.top, r = rcClip.right, b = rcClip.bottom;
    // The four one-pixel strokes; a negative extent runs left or up from its origin.
    //      origin x            origin y            width                         height
    PatBlt(hdc, l, t, static_cast<INT>(r - l), 1, DSTINVERT);
    PatBlt(hdc, l, b, 1, static_cast<INT>(-(b - t)), DSTINVERT);
    PatBlt(hdc, static_cast<INT>(r - 1), t, 1, static_cast<INT>(b - t), DSTINVERT);
    PatBlt(hdc, r, static_cast<INT>(b - 1), static_cast<INT>(-(r - l)), 1, DSTINVERT);

    wsprintf(sz, "%dx%d", static_cast<INT>(r - l), static_cast<INT>(b - t));
    const INT len = static_cast<INT>(lstrlen(sz));
    const DWORD dwExtent = GetTextExtent(hdc, sz, len);
    const INT dx = static_cast<INT>(LOWORD(dwExtent)), dy = static_cast<INT>(HIWORD(dwExtent));
    // Centred on the whole rectangle; C++ division truncates toward zero as the 16-bit
    // platform's did (l = -5, r = 0 and a 20-pixel text give -12).
    const INT x = static_cast<INT>((l + r - dx) / 2), y = static_cast<INT>((t + b - dy) / 2);

    // The label goes through a one-bit mask: glyph pixels 1, the rest of the cell 0, so
    // SRCINVERT inverts only under the glyphs.
    HDC hdcBits = CreateCompatibleDC(hdc);
    if (!hdcBits) return;  // no label then; the frame stays drawn
    SetTextColor(hdcBits, RGB(255, 255, 255));
    SetBkColor(hdcBits, RGB(0, 0, 0));
    HBITMAP hbm = CreateBitmap(dx, dy, 1, 1, nullptr);
    if (hbm) {
        HBITMAP hbmOld = SelectObject(hdcBits, hbm);
        ExtTextOut(hdcBits, 0, 0, 0, nullptr, sz, static_cast<UINT>(len), nullptr);
        BitBlt(hdc, x, y, dx, dy, hdcBits, 0, 0, SRCINVERT);
        SelectObject(hdcBits, hbmOld);
        DeleteObject(hbm);
    }
    DeleteDC(hdcBits);
}

void NormalizeRect(LPRECT prc) {
    if (prc->right < prc->left) {
        const INT t = prc->left;
        prc->left = prc->right;
        prc->right = t;
    }
    if (prc->bottom < prc->top) {
        const INT t = prc->top;
        prc->top = prc->bottom;
        prc->bottom = t;
    }
}

void TrackMouse(HWND hwnd, POINT pt) {
    MSG msg;
    POINT ptOrigin;

    HDC hdc = GetDC(hwnd);
    SetCapture(hwnd);

    // Read once: the window does not scroll during the drag.
    ptOrigin.x = static_cast<INT>(GetScrollPos(hwnd, SB_HORZ));
    ptOrigin.y = static_cast<INT>(GetScrollPos(hwnd, SB_VERT));
    const INT xAnchor = static_cast<INT>(pt.x + ptOrigin.x), yAnchor = static_cast<INT>(pt.y + ptOrigin.y);
    SetWindowOrg(hdc, ptOrigin.x, ptOrigin.y);

    DrawSelect(hdc, FALSE);  // the previous selection's frame goes
    rcClip.left = rcClip.right = xAnchor;
    rcClip.top = rcClip.bottom = yAnchor;

    // Only mouse messages are taken (and neither translated nor dispatched); everything
    // else waits in the queue until the button is released.  No coordinate is clamped.
    for (;;) {
        if (!GetMessage(&msg, HWND(), WM_MOUSEFIRST, WM_MOUSELAST)) continue;
        DrawSelect(hdc, FALSE);
        rcClip.left = xAnchor;
        rcClip.top = yAnchor;
        rcClip.right = static_cast<INT>(ptOrigin.x + static_cast<INT>(LOWORD(msg.lParam)));
        rcClip.bottom = static_cast<INT>(ptOrigin.y + static_cast<INT>(HIWORD(msg.lParam)));
        NormalizeRect(&rcClip);
        DrawSelect(hdc, TRUE);
        if (msg.message == WM_LBUTTONUP) break;
    }

    ReleaseCapture();
    ReleaseDC(hwnd, hdc);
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

// ---------------------------------------------------------------------------------------
// Printing the image and drawing it from its file in bands.
//
// BandDIB streams the bits of an uncompressed image from achFileName, which holds them
// bottom line first from dwOffset on: one band buffer, as many lines as memory allows
// (the whole image first, then 20 lines fewer per failure, never fewer than 50 unless the
// image is lower), bands that hDC would not show skipped by seeking.  The direct path
// (bDIBToDevice) hands each band to SetDIBitsToDevice; the memory path converts it into a
// band bitmap compatible with hDC and copies that.

// The largest image BandDIB draws: its rows and columns are 16-bit signed coordinates.
constexpr LONG kMaxBandImageSide = 0x7FFF;

// Reads up to `cb` bytes in pieces that fit a 16-bit read; the count actually read.
static DWORD ReadBand(HFILE fh, BYTE FAR* pb, DWORD cb) {
    constexpr UINT kPiece = 0x8000;
    DWORD dwDone = 0;
    while (dwDone < cb) {
        const UINT wWant = static_cast<UINT>(cb - dwDone < kPiece ? cb - dwDone : kPiece);
        const UINT wGot = _lread(fh, pb + dwDone, wWant);
        if (wGot == static_cast<UINT>(HFILE_ERROR) || wGot == 0) break;
        dwDone += wGot;
        if (wGot < wWant) break;
    }
    return dwDone;
}

void PrintDIB(HWND hWnd, HDC hDC, INT x, INT y, INT dx, INT dy) {
    BITMAPINFOHEADER bi;
    INT dibX, dibY, dibDX, dibDY;

    // No image, or a header DibInfo refuses, which is none: nothing is drawn.
    if (!bLegitDraw || !DibInfo(hbiCurrent, &bi)) return;

    if (IsRectEmpty(&rcClip)) {
        dibX = 0;
        dibY = 0;
        dibDX = static_cast<INT>(bi.biWidth);
        dibDY = static_cast<INT>(bi.biHeight);
    } else {
        // The DIB counts rows from the bottom: the selection's lowest row, rcClip.bottom - 1
        // from the top, is row biHeight - rcClip.bottom from the bottom.  So the page shows
        // exactly the rows the selection covers on the screen.
        dibX = rcClip.left;
        dibY = static_cast<INT>(bi.biHeight - rcClip.bottom);
        dibDX = static_cast<INT>(rcClip.right - rcClip.left);
        dibDY = static_cast<INT>(rcClip.bottom - rcClip.top);
    }

    if (hdibCurrent) {
        StretchDibBlt(hDC, x, y, dx, dy, hdibCurrent, dibX, dibY, dibDX, dibDY, SRCCOPY);
    } else if (achFileName[0]) {
        // The whole image, selection or not, mapped onto the target rectangle: BandDIB draws
        // biWidth x biHeight logical units from the origin, so the window extent is the
        // image's size (a fresh DC's 1 x 1 would make each image pixel dx x dy dots).  The
        // window extent goes first: MM_ANISOTROPIC takes the two extents as a pair.
        SetMapMode(hDC, MM_ANISOTROPIC);
        SetWindowOrg(hDC, 0, 0);
        SetWindowExt(hDC, static_cast<INT>(bi.biWidth), static_cast<INT>(bi.biHeight));
        SetViewportOrg(hDC, x, y);
        SetViewportExt(hDC, dx, dy);
        BandDIB(hWnd, hDC, 0, 0);
    }
}

// Only a header BandDIB can describe bands with, of an image whose rows and columns fit
// 16-bit coordinates and whose band sizes fit 32 bits, is drawn; anything else is not an
// image loaded from a file and draws nothing.  dwHeader: its size with the colour table.
static BOOL BandableHeader(const BITMAPINFOHEADER* lpbi, DWORD dwHeader) {
    return lpbi->biSize == sizeof(BITMAPINFOHEADER) && dwHeader <= GlobalSize(hbiCurrent) && lpbi->biWidth > 0 &&
           lpbi->biWidth <= kMaxBandImageSide && lpbi->biHeight > 0 && lpbi->biHeight <= kMaxBandImageSide &&
           lpbi->biCompression == BI_RGB &&
           (lpbi->biBitCount == 1 || lpbi->biBitCount == 4 || lpbi->biBitCount == 8 || lpbi->biBitCount == 24);
}

// No band fits in memory: told when the window has the focus, and the failed paint not
// repeated at once; else only a beep.
static void ReportNoBandMemory(HWND hWnd) {
    if (hWnd && GetFocus() == hWnd) {
        ErrMsg("No memory available!");
        ValidateRect(hWnd, nullptr);
    } else {
        MessageBeep(0);
    }
}

// What BandDIB draws with for the length of one call: the target and the image, and the
// band ChooseBand found memory for.
struct BandJob {
    HDC hDC;                      // the target, set up by the caller
    INT x, y;                     // the image's top-left corner on it
    INT nWidth;                   // biWidth
    WORD wBitmapHeight;           // the image height
    DWORD dwScans;                // bytes per scan line
    LPBITMAPINFOHEADER lpbiBand;  // the band's own header (BandDIB's copy of hbiCurrent)
    UINT wUsage;                  // DIB_PAL_COLORS with fPalColors, else DIB_RGB_COLORS
    BOOL bDirect;                 // bDIBToDevice: bands go to SetDIBitsToDevice
    // The copies of the pixels are one to one; on a DC whose mapping scales (the printer
    // page under PrintDIB) the bands are stretched to the logical rows they cover instead.
    BOOL bScaled;
    WORD nBandSize = 0;           // the band height
    HGLOBAL hBuf = HGLOBAL();     // the band buffer, dwScans x nBandSize bytes
    HBITMAP hBitmap = HBITMAP();  // memory path: the band bitmap, compatible with hDC
    HDC hMemDC = HDC();           // memory path: the memory DC it is copied from
    // Memory path: the height of the band of zeros (past the end of a short file) that the
    // band bitmap holds, 0 for none.  Such bands are all alike and are set only once.
    WORD wZeroBand = 0;
};

// The band size: the whole height first, then 20 lines fewer while that leaves 50 or more.
// The count is unsigned and the next size is tested before it is taken, so it never wraps.
// FALSE when no size leaves memory for the buffer (and, on the memory path, the band
// bitmap and the memory DC).
static BOOL ChooseBand(BandJob& job) {
    for (job.nBandSize = job.wBitmapHeight;; job.nBandSize = static_cast<WORD>(job.nBandSize - 20)) {
        job.hBuf = GlobalAlloc(GPTR, job.dwScans * job.nBandSize);
        if (job.hBuf) {
            if (job.bDirect) return TRUE;
            job.hBitmap = CreateCompatibleBitmap(job.hDC, job.nWidth, static_cast<INT>(job.nBandSize));
            if (!job.hBitmap) {
                GlobalFree(job.hBuf);
                job.hBuf = HGLOBAL();
            } else if (!(job.hMemDC = CreateCompatibleDC(job.hDC))) {
                GlobalFree(job.hBuf);
                job.hBuf = HGLOBAL();
                DeleteObject(job.hBitmap);
                job.hBitmap = HBITMAP();
            } else {
                return TRUE;
            }
        }
        if (job.nBandSize < 50 + 20) return FALSE;
    }
}

// Draws the wRead lines in pBuf, DIB scan lines wFirstScan on, whose top is image row
// wTop; bZeros says the file gave none of them.  The failure's message, or nullptr.
static LPCSTR DrawBand(BandJob& job, BYTE FAR* pBuf, WORD wRead, INT wTop, UINT wFirstScan, BOOL bZeros) {
    const INT yDest = static_cast<INT>(job.y + wTop);
    LPBITMAPINFO lpbmi = reinterpret_cast<LPBITMAPINFO>(job.lpbiBand);
    if (job.bDirect) {
        INT nDone;
        if (job.bScaled) {
            // The band alone, stretched onto its rows of the image rectangle.
            job.lpbiBand->biHeight = wRead;
            nDone = StretchDIBits(job.hDC, job.x, yDest, job.nWidth, static_cast<INT>(wRead), 0, 0, job.nWidth,
                                  static_cast<INT>(wRead), pBuf, lpbmi, job.wUsage, SRCCOPY);
            job.lpbiBand->biHeight = job.wBitmapHeight;
        } else {
            // The header keeps the image's height, so the band lands on its own rows.
            nDone = SetDIBitsToDevice(job.hDC, job.x, job.y, job.nWidth, static_cast<INT>(job.wBitmapHeight), 0, 0,
                                      wFirstScan, wRead, pBuf, lpbmi, job.wUsage);
        }
        return nDone == static_cast<INT>(wRead) ? nullptr : "Could not draw DIB scans to device!";
    }
    // The band's header describes the band alone: its lines are set into the top of the
    // band bitmap and copied.
    LPCSTR szFailure = nullptr;
    job.lpbiBand->biHeight = wRead;
    if (!(bZeros && job.wZeroBand == wRead) &&
        SetDIBits(job.hMemDC, job.hBitmap, 0, wRead, pBuf, lpbmi, job.wUsage) != static_cast<INT>(wRead)) {
        szFailure = "Could not draw DIB scans!";
    } else {
        job.wZeroBand = bZeros ? wRead : 0;
        HBITMAP hOld = SelectObject(job.hMemDC, job.hBitmap);
        if (!(job.bScaled
                  ? StretchBlt(job.hDC, job.x, yDest, job.nWidth, static_cast<INT>(wRead), job.hMemDC, 0, 0, job.nWidth,
                               static_cast<INT>(wRead), SRCCOPY)
                  : BitBlt(job.hDC, job.x, yDest, job.nWidth, static_cast<INT>(wRead), job.hMemDC, 0, 0, SRCCOPY)))
            szFailure = "Could not draw map to screen!";
        SelectObject(job.hMemDC, hOld);
    }
    job.lpbiBand->biHeight = job.wBitmapHeight;
    return szFailure;
}

void BandDIB(HWND hWnd, HDC hDC, INT x, INT y) {
    OFSTRUCT of;
    HFILE fh;
    LPBITMAPINFOHEADER lpbi;
    // The band's own header: a copy of hbiCurrent with its whole colour table (which may
    // hold more entries than the bit count indexes), so that a band can be described by its
    // height without the shared header ever showing anything but the image (a paint run
    // from the abort procedure in the middle of a band reads hbiCurrent).
    std::vector<BYTE> abHeader;
    DWORD dwMapSize, dwHeader;
    WORD wScansLeft, wRead;
    INT wActualPosition;
    BYTE FAR* pBuf;
    HPALETTE hOldPal = HPALETTE(), hOldMemPal = HPALETTE();
    RECT Rect;

    fh = OpenFile(achFileName, &of, OF_READ);
    if (fh == HFILE_ERROR) return;

    lpbi = static_cast<LPBITMAPINFOHEADER>(GlobalLock(hbiCurrent));
    if (!lpbi) {
        _lclose(fh);
        return;
    }

    dwHeader = lpbi->biSize + PaletteSize(lpbi);
    if (!BandableHeader(lpbi, dwHeader)) {
        GlobalUnlock(hbiCurrent);
        _lclose(fh);
        return;
    }
    abHeader.assign(reinterpret_cast<const BYTE*>(lpbi), reinterpret_cast<const BYTE*>(lpbi) + dwHeader);
    GlobalUnlock(hbiCurrent);

    auto* lpbiBand = reinterpret_cast<LPBITMAPINFOHEADER>(abHeader.data());
    BandJob job{.hDC = hDC,
                .x = x,
                .y = y,
                .nWidth = static_cast<INT>(lpbiBand->biWidth),
                .wBitmapHeight = static_cast<WORD>(lpbiBand->biHeight),
                // At most 32767 x 24 bits: 98304 bytes a line, 3.2 GB for the whole image,
                // within 32 bits.
                .dwScans = ((static_cast<DWORD>(lpbiBand->biWidth) * lpbiBand->biBitCount + 31) / 32) * 4,
                .lpbiBand = lpbiBand,
                .wUsage = static_cast<UINT>(fPalColors ? DIB_PAL_COLORS : DIB_RGB_COLORS),
                .bDirect = bDIBToDevice,
                .bScaled = GetMapMode(hDC) != MM_TEXT};
    wScansLeft = job.wBitmapHeight;

    if (!ChooseBand(job)) {
        ReportNoBandMemory(hWnd);
        _lclose(fh);
        return;
    }

    pBuf = static_cast<BYTE FAR*>(GlobalLock(job.hBuf));
    if (!job.bDirect && hpalCurrent) hOldMemPal = SelectPalette(job.hMemDC, hpalCurrent, FALSE);
    _llseek(fh, static_cast<LONG>(dwOffset), 0);
    wActualPosition = static_cast<INT>(job.wBitmapHeight);
    Rect.left = x;
    Rect.right = static_cast<INT>(x + job.nWidth);
    if (hpalCurrent) {
        hOldPal = SelectPalette(hDC, hpalCurrent, FALSE);
        RealizePalette(hDC);
    }

    // From the bottom of the image up: the file holds the bottom line first.
    LPCSTR szFailure = nullptr;
    do {
        wRead = job.nBandSize < wScansLeft ? job.nBandSize : wScansLeft;
        Rect.bottom = static_cast<INT>(y + wActualPosition);
        wActualPosition = static_cast<INT>(wActualPosition - wRead);
        Rect.top = static_cast<INT>(y + wActualPosition);
        dwMapSize = job.dwScans * wRead;

        if (!RectVisible(hDC, &Rect)) {
            _llseek(fh, static_cast<LONG>(dwMapSize), 1);
        } else {
            // A file that ends inside its bits (cut short, or shorter than its header says)
            // gives zeros for what it lacks, as the whole DIB read into memory has them: the
            // band is drawn whole.
            const DWORD dwGot = ReadBand(fh, pBuf, dwMapSize);
            if (dwGot < dwMapSize) std::memset(pBuf + dwGot, 0, dwMapSize - dwGot);
            szFailure = DrawBand(job, pBuf, wRead, wActualPosition, static_cast<UINT>(job.wBitmapHeight - wScansLeft),
                                 dwGot == 0);
        }
        wScansLeft = static_cast<WORD>(wScansLeft - wRead);
    } while (!szFailure && wScansLeft > 0);

    if (szFailure) ErrMsg(szFailure);

    GlobalUnlock(job.hBuf);
    GlobalFree(job.hBuf);
    if (hpalCurrent) SelectPalette(hDC, hOldPal, FALSE);
    if (!job.bDirect) {
        if (hpalCurrent) SelectPalette(job.hMemDC, hOldMemPal, FALSE);
        DeleteDC(job.hMemDC);
        DeleteObject(job.hBitmap);
    }
    _lclose(fh);
}

// ---------------------------------------------------------------------------------------
// Copies of graphic objects and clipboard rendering.
//
// The copies are new objects that belong to the caller; what they copy is left untouched.
// RenderFormat makes the data of one clipboard format from the image and the selection of
// the moment it is asked, for the clipboard to take over; RealizeDibFormat puts the current
// image into hdibCurrent in a given format, for Save As.

HGLOBAL CopyHandle(HGLOBAL h) {
    // The allocated size, which may exceed what was first asked for: every byte is copied.
    const DWORD dwLen = GlobalSize(h);
    HGLOBAL hCopy = GlobalAlloc(GHND, dwLen);
    if (!hCopy) return nullptr;
    const void FAR* lpSrc = GlobalLock(h);
    void FAR* lpDst = GlobalLock(hCopy);
    if (lpSrc && lpDst) std::memcpy(lpDst, lpSrc, static_cast<size_t>(dwLen));
    GlobalUnlock(hCopy);
    GlobalUnlock(h);
    if (!lpSrc || !lpDst) {
        GlobalFree(hCopy);
        return nullptr;
    }
    return hCopy;
}

HPALETTE CopyPalette(HPALETTE hpal) {
    WORD nNumEntries = 0;

    if (!hpal) return nullptr;
    if (GetObject(hpal, sizeof(WORD), &nNumEntries) == 0 || nNumEntries == 0) return nullptr;

    // The header and n entries.  The local heap counts sizes in 16 bits; a palette whose
    // record would not fit there (more than 16382 entries) cannot be copied.
    const DWORD dwSize = 4 + static_cast<DWORD>(nNumEntries) * sizeof(PALETTEENTRY);
    if (dwSize > 0xFFFF) return nullptr;
    HLOCAL hLogPal = LocalAlloc(LPTR, static_cast<UINT>(dwSize));
    if (!hLogPal) return nullptr;
    LPLOGPALETTE pPal = static_cast<LPLOGPALETTE>(LocalLock(hLogPal));
    HPALETTE hpalNew;
    if (pPal) {
        pPal->palVersion = 0x300;
        pPal->palNumEntries = nNumEntries;
        // The entries as they are, peFlags included (PC_RESERVED from an animation).
        GetPaletteEntries(hpal, 0, nNumEntries, pPal->palPalEntry);
        hpalNew = CreatePalette(pPal);
        LocalUnlock(hLogPal);
    } else {
        hpalNew = nullptr;
    }
    LocalFree(hLogPal);
    return hpalNew;
}

HBITMAP CopyBitmap(HBITMAP hbm) {
    BITMAP bm;
    RECT rc;

    if (!hbm) return nullptr;
    if (GetObject(hbm, sizeof(bm), &bm) != sizeof(bm)) return nullptr;
    rc.left = 0;
    rc.top = 0;
    rc.right = bm.bmWidth;
    rc.bottom = bm.bmHeight;
    return CropBitmap(hbm, &rc);
}

// Pixels of the rectangle that lie outside the source (a selection reaching past the image
// or starting left of or above it) keep the value a new bitmap starts with, 0: the copy
// takes only what the source holds.
HBITMAP CropBitmap(HBITMAP hbm, const RECT FAR* prc) {
    BITMAP bm;

    if (!hbm || !prc) return nullptr;
    if (GetObject(hbm, sizeof(bm), &bm) != sizeof(bm)) return nullptr;

    const LONG dx = static_cast<LONG>(prc->right) - prc->left;
    const LONG dy = static_cast<LONG>(prc->bottom) - prc->top;
    if (dx <= 0 || dy <= 0 || dx > 0x7FFF || dy > 0x7FFF) return nullptr;

    HDC hdc = GetDC(HWND());
    HDC hdcSrc = CreateCompatibleDC(hdc);
    HDC hdcDst = CreateCompatibleDC(hdc);
    HBITMAP hbmNew = CreateBitmap(static_cast<INT>(dx), static_cast<INT>(dy), bm.bmPlanes, bm.bmBitsPixel, nullptr);

    if (hbmNew && hdcSrc && hdcDst) {
        HBITMAP hbmOldSrc = SelectObject(hdcSrc, hbm);
        HBITMAP hbmOldDst = SelectObject(hdcDst, hbmNew);
        // Only the part of the rectangle that lies on the source is copied.
        const INT xFrom = prc->left > 0 ? prc->left : 0;
        const INT yFrom = prc->top > 0 ? prc->top : 0;
        const INT xTo = prc->right < bm.bmWidth ? prc->right : bm.bmWidth;
        const INT yTo = prc->bottom < bm.bmHeight ? prc->bottom : bm.bmHeight;
        if (xTo > xFrom && yTo > yFrom)
            BitBlt(hdcDst, static_cast<INT>(xFrom - prc->left), static_cast<INT>(yFrom - prc->top),
                   static_cast<INT>(xTo - xFrom), static_cast<INT>(yTo - yFrom), hdcSrc, xFrom, yFrom, SRCCOPY);
        SelectObject(hdcSrc, hbmOldSrc);
        SelectObject(hdcDst, hbmOldDst);
    } else if (hbmNew) {
        DeleteObject(hbmNew);
        hbmNew = nullptr;
    }

    ReleaseDC(HWND(), hdc);
    if (hdcSrc) DeleteDC(hdcSrc);
    if (hdcDst) DeleteDC(hdcDst);
    return hbmNew;
}

HANDLE RenderFormat(INT cf) {
    HANDLE h = nullptr;
    HBITMAP hbm;

    if (!bLegitDraw) return nullptr;
    const BOOL bSelection = IsRectEmpty(&rcClip) ? FALSE : TRUE;

    switch (cf) {
        case CF_BITMAP:
            if (hbmCurrent && bSelection) return CropBitmap(hbmCurrent, &rcClip);

            // The whole image from the first source there is.
            if (hbmCurrent) {
                hbm = CopyBitmap(hbmCurrent);
            } else if (hdibCurrent) {
                hbm = BitmapFromDib(hdibCurrent, hpalCurrent);
            } else if (achFileName[0]) {
                // Kept: from now on the image is drawn from memory.
                hdibCurrent = OpenDIB(achFileName);
                hbm = hdibCurrent ? BitmapFromDib(hdibCurrent, hpalCurrent) : HBITMAP();
            } else {
                hbm = nullptr;
            }

            if (hbm && bSelection) {
                HBITMAP hbmCrop = CropBitmap(hbm, &rcClip);
                DeleteObject(hbm);
                hbm = hbmCrop;
            }
            return hbm;

        case CF_DIB:
            if (bSelection) {
                // The selection as an uncompressed DIB at the device bitmap's depth.
                hbm = handle_cast<HBITMAP>(RenderFormat(CF_BITMAP));
                if (hbm) {
                    h = DibFromBitmap(hbm, BI_RGB, 0, hpalCurrent);
                    DeleteObject(hbm);
                }
            } else if (hdibCurrent) {
                h = CopyHandle(hdibCurrent);
            } else if (hbmCurrent) {
                h = DibFromBitmap(hbmCurrent, BI_RGB, 0, hpalCurrent);
            } else if (achFileName[0]) {
                h = OpenDIB(achFileName);
            }
            return h;

        case CF_PALETTE: return hpalCurrent ? HANDLE(CopyPalette(hpalCurrent)) : HANDLE();

        default: return nullptr;
    }
}

HGLOBAL RealizeDibFormat(DWORD biStyle, WORD biBits) {
    BITMAPINFOHEADER bi;

    if (!bLegitDraw) return nullptr;
    if (!DibInfo(hbiCurrent, &bi)) return nullptr;

    if (biStyle == bi.biCompression && biBits == bi.biBitCount) {
        // The image's own format: the DIB in memory as it is, whatever the selection.  One
        // held only as its header is rendered whole too, as if there were no selection: a
        // crop of it (at the display's depth) would be neither the image nor its format,
        // and as hdibCurrent it would be painted as the image under the image's title.
        if (!hdibCurrent) {
            const RECT rcSelection = rcClip;
            SetRectEmpty(&rcClip);
            hdibCurrent = handle_cast<HGLOBAL>(RenderFormat(CF_DIB));
            rcClip = rcSelection;
        }
    } else {
        // Another format: through a device bitmap, which stays the current one.
        if (!hbmCurrent) hbmCurrent = handle_cast<HBITMAP>(RenderFormat(CF_BITMAP));
        if (hbmCurrent) {
            // After a paste the DIB is also the header block, which must stay.
            if (hdibCurrent && hdibCurrent != hbiCurrent) GlobalFree(hdibCurrent);
            hdibCurrent = DibFromBitmap(hbmCurrent, biStyle, biBits, hpalCurrent);
        }
    }
    return hdibCurrent;
}
