// The `quilmet` module: the viewer's state, then its start-up and message loop (WinMain),
// the main window's procedure (WndProc, with the menu set-up, the animation timer and the
// clipboard's render requests), palette animation (AnimateStart, AnimateStep, AnimateOff),
// the clipboard commands (CopyImage and the pastes), the menu commands (MenuCommand, with
// Open and Save As), and the load and release of the current image (InitDIB, FreeDib).
// quilmet.h describes each variable.
//
// A run: WinMain records the instance, takes the Memory DIBs default from the system mode,
// registers the class, takes the command line as the image's file name and creates the
// window at half the screen size, whose WM_CREATE loads the named image and posts the
// Print command; everything after that happens in messages the loop dispatches to WndProc,
// which hands menu commands to MenuCommand.  A print job that starts ends the program;
// otherwise it ends when the loop reads a quit message, whose code becomes the exit code.

#include "viewer/quilmet.h"

#include <win16/commdlg.h>

#include "viewer/dib.h"
#include "viewer/drawdib.h"
#include "viewer/print.h"

// ---------------------------------------------------------------------------------------
// Module state: every variable starts at the value a viewer starts with.

// The current image.
char achFileName[128] = "";
HGLOBAL hdibCurrent;
HGLOBAL hbiCurrent;
HPALETTE hpalCurrent;
HBITMAP hbmCurrent;
BOOL fPalColors = FALSE;
DWORD dwOffset = 0;
BOOL bLegitDraw = FALSE;
RECT rcClip = {0, 0, 0, 0};

// The options.
BOOL bUpdateColors = TRUE;
BOOL bNoUgly = FALSE;
BOOL bDIBToDevice = FALSE;
BOOL bMemoryDIB = FALSE;  // set by WinMain from the system mode
WORD wTransparent = TRANSPARENT;

// Palette animation and colour updates.
HPALETTE hpalSave;
WORD nAnimating = 0;
LPLOGPALETTE pLogPal = nullptr;
WORD UpdateCount = 0;

// Window, instance and shared sizes.
HINSTANCE hInst;
char szAppName[8] = "Quilmet";
DWORD dwStyle = WS_OVERLAPPEDWINDOW;
char szBitmapExt[29] = "Bitmaps\0*.BMP; *.DIB; *.RLE\0";
POINT ptSize = {0, 0};

// The cursor shown before the file commands switched to the hourglass.
static HCURSOR hcurSave;

static_assert(sizeof(szBitmapExt) == 29 && sizeof("Bitmaps\0*.BMP; *.DIB; *.RLE\0") == 29,
              "the filter is its two texts, each with its NUL, and one more NUL");
static_assert(kLogPalBytes == 1032);

// ---------------------------------------------------------------------------------------
// Start-up and message loop.

INT PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, INT nCmdShow) {
    WNDCLASS wndclass;
    MSG msg;
    DWORD dwWinFlags;
    INT xScreen, yScreen;
    HWND hWnd;

    hInst = hInstance;

    dwWinFlags = GetWinFlags();
    bMemoryDIB = (dwWinFlags & WF_PMODE) ? TRUE : FALSE;

    SetRectEmpty(&rcClip);

    if (!hPrevInstance) {
        wndclass.style = CS_DBLCLKS;
        wndclass.lpfnWndProc = WndProc;
        wndclass.cbClsExtra = 0;
        wndclass.cbWndExtra = 0;
        wndclass.hInstance = hInstance;
        wndclass.hIcon = LoadIcon(hInstance, "QUILICON");
        wndclass.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
        wndclass.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wndclass.lpszMenuName = szAppName;
        wndclass.lpszClassName = szAppName;
        if (!RegisterClass(&wndclass)) return 0;
    }

    // The whole command line is one file name.  A name that does not fit achFileName is
    // refused as a file that cannot be opened: cut short, it could name another file.
    LPCSTR lpszName = lpszCmdLine ? lpszCmdLine : "";
    if (lstrlen(lpszName) >= static_cast<INT>(sizeof(achFileName))) {
        ErrMsg("Can't open file '%ls'", lpszName);
        return 3;
    }
    lstrcpy(achFileName, lpszName);

    xScreen = static_cast<INT>(GetSystemMetrics(SM_CXSCREEN));
    yScreen = static_cast<INT>(GetSystemMetrics(SM_CYSCREEN));

    hWnd = CreateWindow(szAppName, szAppName, dwStyle, CW_USEDEFAULT, 0, static_cast<INT>(xScreen / 2),
                        static_cast<INT>(yScreen / 2), HWND(), HMENU(), hInstance, nullptr);

    ShowWindow(hWnd, nCmdShow);

    while (GetMessage(&msg, HWND(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<INT>(msg.wParam);
}

// ---------------------------------------------------------------------------------------
// The main window's procedure.

// The scroll keys: each key-down posts one scroll message to the window itself, and its
// key-up posts SB_ENDSCROLL to the same bar.  Home and End move a page, not to the ends.
struct ScrollKey {
    WORD vk;
    UINT message;
    WORD code;
};
// clang-format off
//   key        message      code on key-down
static const ScrollKey kScrollKeys[] = {
    {VK_PRIOR,  WM_VSCROLL,  SB_PAGEUP},
    {VK_NEXT,   WM_VSCROLL,  SB_PAGEDOWN},
    {VK_END,    WM_HSCROLL,  SB_PAGEDOWN},
    {VK_HOME,   WM_HSCROLL,  SB_PAGEUP},
    {VK_LEFT,   WM_HSCROLL,  SB_LINEUP},
    {VK_UP,     WM_VSCROLL,  SB_LINEUP},
    {VK_RIGHT,  WM_HSCROLL,  SB_LINEDOWN},
    {VK_DOWN,   WM_VSCROLL,  SB_LINEDOWN},
};
// clang-format on

static const ScrollKey* FindScrollKey(WPARAM vk) {
    for (const ScrollKey& k : kScrollKeys)
        if (k.vk == vk) return &k;
    return nullptr;
}

// Scrolls the image along one bar (SB_HORZ or SB_VERT) for a scroll code.  A line is a
// sixteenth of the client area, a page a half, each plus one pixel so that no step is 0;
// the new position stays within the bar's range.  Signed 16-bit arithmetic throughout.
static void ScrollImage(HWND hWnd, INT bar, WPARAM code, LPARAM lParam) {
    INT iMin, iMax, iPos, dn;
    RECT rc;
    GetScrollRange(hWnd, bar, &iMin, &iMax);
    iPos = static_cast<INT>(GetScrollPos(hWnd, bar));
    GetClientRect(hWnd, &rc);
    const INT h = bar == SB_HORZ ? rc.right : rc.bottom;

    switch (code) {
        case SB_LINEUP: dn = static_cast<INT>(-(h / 16 + 1)); break;
        case SB_LINEDOWN: dn = static_cast<INT>(h / 16 + 1); break;
        case SB_PAGEUP: dn = static_cast<INT>(-(h / 2 + 1)); break;
        case SB_PAGEDOWN: dn = static_cast<INT>(h / 2 + 1); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: dn = static_cast<INT>(static_cast<INT>(LOWORD(lParam)) - iPos); break;
        default: dn = 0; break;  // SB_TOP, SB_BOTTOM, SB_ENDSCROLL
    }

    INT iNew = static_cast<INT>(iPos + dn);
    if (iNew < iMin) iNew = iMin;
    else if (iNew > iMax) iNew = iMax;
    dn = static_cast<INT>(iNew - iPos);

    if (dn != 0) {
        if (bar == SB_HORZ) ScrollWindow(hWnd, static_cast<INT>(-dn), 0, nullptr, nullptr);
        else ScrollWindow(hWnd, 0, static_cast<INT>(-dn), nullptr, nullptr);
        SetScrollPos(hWnd, bar, static_cast<INT>(iPos + dn), TRUE);
    }
}

// Selects the image's palette into a device context of the window (not forced into the
// background), realizes it and selects the previous palette back.  The number of entries
// that the realization mapped anew.
static UINT RealizeImagePalette(HDC hDC) {
    HPALETTE hOldPal = SelectPalette(hDC, hpalCurrent, FALSE);
    UINT i = RealizePalette(hDC);
    SelectPalette(hDC, hOldPal, FALSE);
    return i;
}

// WM_QUERYNEWPALETTE, and WM_ACTIVATE when the window becomes active: realize the image's
// palette in the foreground; when that changed the colours, repaint the whole window.
static LRESULT QueryNewPalette(HWND hWnd) {
    if (!bLegitDraw) return 0;
    HDC hDC = GetDC(hWnd);
    UINT i = RealizeImagePalette(hDC);
    ReleaseDC(hWnd, hDC);
    if (i == 0) return 0;
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateCount = 0;
    return 1;
}

// WM_PALETTECHANGED from another window: realize in the background, then remap the pixels
// in place (Update Colors, counted for the next paint) or repaint.
static void PaletteChanged(HWND hWnd, HWND hWndChanger) {
    if (hWndChanger == hWnd || !bLegitDraw) return;
    HDC hDC = GetDC(hWnd);
    HPALETTE hOldPal = SelectPalette(hDC, hpalCurrent, FALSE);
    UINT i = RealizePalette(hDC);
    if (i != 0) {
        if (bUpdateColors) {
            UpdateColors(hDC);
            ++UpdateCount;
        } else {
            InvalidateRect(hWnd, nullptr, TRUE);
        }
    }
    SelectPalette(hDC, hOldPal, FALSE);
    ReleaseDC(hWnd, hDC);
}

// WM_PALETTEISCHANGING: with Hide Changes on, black the window out before another window's
// palette changes the system palette; image or no image.
static void PaletteIsChanging(HWND hWnd, HWND hWndChanger) {
    if (hWndChanger == hWnd || !bNoUgly) return;
    RECT Rect;
    GetClientRect(hWnd, &Rect);
    HDC hDC = GetDC(hWnd);
    FillRect(hDC, &Rect, handle_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hWnd, hDC);
}

// One step of the palette animation, with the animation commands further down.
static void AnimateStep(HWND hWnd);

// The items WM_INITMENU grays while there is no image, in the order they are set.
static const WORD kImageCommands[] = {
    IDM_PRINT,     IDM_SAVE,       IDM_COPY,       IDM_ANIMATE0,     IDM_ANIMATE5,
    IDM_ANIMATE50, IDM_ANIMATE100, IDM_ANIMATE200, IDM_ANIMATE32000, IDM_STEALCOL,
};

// WM_INITMENU: each time the menu opens, the options show their state, the pastes what
// the clipboard holds and the image commands whether there is an image.  Open, Exit and
// About are never changed.
static void InitMenu(HMENU hMenu) {
    auto check = [hMenu](WORD id, BOOL f) { CheckMenuItem(hMenu, id, f ? MF_CHECKED : MF_UNCHECKED); };
    auto enable = [hMenu](WORD id, BOOL f) { EnableMenuItem(hMenu, id, f ? MF_ENABLED : MF_GRAYED); };

    check(IDM_UPDATECOL, bUpdateColors);
    check(IDM_TRANSPARENT, wTransparent == TRANSPARENT);
    check(IDM_DIBSCREEN, bDIBToDevice);
    check(IDM_NOUGLY, bNoUgly);
    check(IDM_MEMORYDIB, bMemoryDIB);
    enable(IDM_PASTEDIB, IsClipboardFormatAvailable(CF_DIB));
    enable(IDM_PASTEDDB, IsClipboardFormatAvailable(CF_BITMAP));
    enable(IDM_PASTEPAL, IsClipboardFormatAvailable(CF_PALETTE));
    for (WORD id : kImageCommands) enable(id, bLegitDraw);
}

LRESULT WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
        case WM_CREATE: {
            // The animation's work block lives for the whole run.  A fixed block keeps its
            // address, so the pointer stays good from message to message.
            HLOCAL hLogPal = LocalAlloc(LPTR, kLogPalBytes);
            pLogPal = hLogPal ? static_cast<LPLOGPALETTE>(LocalLock(hLogPal)) : nullptr;
            // The command line's image; the load has reported any failure already.
            if (achFileName[0] && !InitDIB(hWnd)) PostQuitMessage(3);
            return 0;
        }

        case WM_DESTROY:
            FreeDib();
            PostQuitMessage(0);
            return 0;

        case WM_SIZE: SetScrollRanges(hWnd); return 0;

        case WM_KEYDOWN:
            if (const ScrollKey* k = FindScrollKey(wParam)) PostMessage(hWnd, k->message, k->code, 0);
            return 0;

        case WM_KEYUP:
            if (const ScrollKey* k = FindScrollKey(wParam)) PostMessage(hWnd, k->message, SB_ENDSCROLL, 0);
            return 0;

        case WM_HSCROLL: ScrollImage(hWnd, SB_HORZ, wParam, lParam); return 0;

        case WM_VSCROLL: ScrollImage(hWnd, SB_VERT, wParam, lParam); return 0;

        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (UpdateCount > 1) {
                // Two or more in-place remappings since the last full paint: this one becomes
                // a full repaint, whatever asked for it.
                BeginPaint(hWnd, &ps);
                EndPaint(hWnd, &ps);
                UpdateCount = 0;
                InvalidateRect(hWnd, nullptr, TRUE);
            } else {
                HDC hDC = BeginPaint(hWnd, &ps);
                AppPaint(hWnd, hDC, static_cast<INT>(GetScrollPos(hWnd, SB_HORZ)),
                         static_cast<INT>(GetScrollPos(hWnd, SB_VERT)));
                EndPaint(hWnd, &ps);
            }
            return 0;
        }

        case WM_LBUTTONDOWN: {
            POINT pt = {static_cast<INT>(LOWORD(lParam)), static_cast<INT>(HIWORD(lParam))};
            TrackMouse(hWnd, pt);
            return 0;
        }

        case WM_LBUTTONDBLCLK: return 0;  // the class asks for double-clicks only to swallow them

        case WM_ACTIVATE:
            // The default handling gives the activated window the keyboard focus; without it
            // no key would ever reach the window.
            DefWindowProc(hWnd, iMessage, wParam, lParam);
            if (wParam == WA_INACTIVE) return 0;
            return QueryNewPalette(hWnd);

        case WM_QUERYNEWPALETTE: return QueryNewPalette(hWnd);

        case WM_PALETTECHANGED: PaletteChanged(hWnd, HWND(static_cast<uint16_t>(wParam))); return 0;

        case WM_PALETTEISCHANGING: PaletteIsChanging(hWnd, HWND(static_cast<uint16_t>(wParam))); return 0;

        case WM_TIMER:
            AnimateStep(hWnd);  // the one timer; its id is not looked at
            return 0;

        case WM_INITMENU: InitMenu(HMENU(static_cast<uint16_t>(wParam))); return 0;

        case WM_RENDERFORMAT: {
            // Another program asks for a format the Copy command offered: made now, from the
            // image and selection of this moment, and handed to the clipboard.
            HANDLE h = RenderFormat(static_cast<INT>(wParam));
            if (h) SetClipboardData(static_cast<UINT>(wParam), h);
            return 0;
        }

        case WM_RENDERALLFORMATS:
            // The window is going: the clipboard keeps all three formats.
            SendMessage(hWnd, WM_RENDERFORMAT, CF_DIB, 0L);
            SendMessage(hWnd, WM_RENDERFORMAT, CF_BITMAP, 0L);
            SendMessage(hWnd, WM_RENDERFORMAT, CF_PALETTE, 0L);
            return 0;

        case WM_COMMAND: return static_cast<LRESULT>(static_cast<LONG>(MenuCommand(hWnd, static_cast<WORD>(wParam))));

        default: return DefWindowProc(hWnd, iMessage, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------
// Palette animation.
//
// A start marks every entry of the image's palette PC_RESERVED, after saving a copy of it
// in hpalSave; with a count, a 250 ms timer then rotates the colours one place per step
// through AnimatePalette, which changes the reserved system-palette entries and so the
// screen without a repaint.  The step that brings the count to 0 posts Off, which puts the
// saved palette back.  Steal Colors reserves and sets no timer.
//
// Choices of this viewer where a palette does not suit the work block:
//   - no current palette, or one without entries: a start does nothing;
//   - a start whose copy of the palette cannot be made does nothing: with no saved palette
//     Off could neither stop the timer nor restore the colours;
//   - a palette of more than the block's 257 entries: the first 257 are reserved and
//     rotated, the rest are left as they are;
//   - a new image during a run goes on being animated with its own palette, which Off
//     then restores (AnimationTakesNewPalette).

// The animation timer's id and period.
constexpr UINT kAnimTimer = 1;
constexpr UINT kAnimPeriod = 250;
// Entries the work block holds.
constexpr WORD kLogPalEntries = 257;

// The device bitmap follows a changed palette: remade from the DIB with hpalCurrent.  No
// device bitmap is made where there was none.
static void RebuildDeviceBitmap(void) {
    if (!hbmCurrent) return;
    DeleteObject(hbmCurrent);
    hbmCurrent = HBITMAP();
    if (hdibCurrent) hbmCurrent = BitmapFromDib(hdibCurrent, hpalCurrent);
}

// Start (a step count, or Steal Colors).  A start while another runs starts over from the
// palette of this moment, which the next Off restores.
static void AnimateStart(HWND hWnd, WORD id) {
    WORD nEntries = 0;

    if (!pLogPal || !hpalCurrent) return;
    if (GetObject(hpalCurrent, sizeof(WORD), &nEntries) == 0 || nEntries == 0) return;
    HPALETTE hpalCopy = CopyPalette(hpalCurrent);
    if (!hpalCopy) return;

    nAnimating = id == IDM_STEALCOL ? 0 : id;
    // The palette saved by an earlier start is not restored any more: it goes.
    if (hpalSave) DeleteObject(hpalSave);
    hpalSave = hpalCopy;

    if (nEntries > kLogPalEntries) nEntries = kLogPalEntries;
    pLogPal->palNumEntries = nEntries;
    GetPaletteEntries(hpalCurrent, 0, nEntries, pLogPal->palPalEntry);
    for (WORD i = 0; i < nEntries; i++) pLogPal->palPalEntry[i].peFlags = PC_RESERVED;
    SetPaletteEntries(hpalCurrent, 0, nEntries, pLogPal->palPalEntry);

    RebuildDeviceBitmap();
    InvalidateRect(hWnd, nullptr, TRUE);

    // The same id again restarts a running timer.  Without one the entries stay reserved,
    // unrotated, until Off.
    if (nAnimating && !SetTimer(hWnd, kAnimTimer, kAnimPeriod, nullptr)) nAnimating = 0;
}

// A new image while a run goes on or the entries are held (a load, a paste): the palette
// saved at the start was the image's that went, and Off must not put it on this one.  The
// run goes on, count and timer as they are, from the new palette as a start takes one: a
// copy of it saved for Off, its entries reserved and loaded into the work block.  A new
// image without a palette to animate ends the run.
static void AnimationTakesNewPalette(HWND hWnd) {
    if (!hpalSave) return;
    DeleteObject(hpalSave);
    hpalSave = HPALETTE();

    WORD nEntries = 0;
    if (pLogPal && hpalCurrent && GetObject(hpalCurrent, sizeof(WORD), &nEntries) != 0 && nEntries > 0)
        hpalSave = CopyPalette(hpalCurrent);
    if (!hpalSave) {
        KillTimer(hWnd, kAnimTimer);
        nAnimating = 0;
        if (pLogPal) pLogPal->palNumEntries = 0;
        return;
    }
    if (nEntries > kLogPalEntries) nEntries = kLogPalEntries;
    pLogPal->palNumEntries = nEntries;
    GetPaletteEntries(hpalCurrent, 0, nEntries, pLogPal->palPalEntry);
    for (WORD i = 0; i < nEntries; i++) pLogPal->palPalEntry[i].peFlags = PC_RESERVED;
    SetPaletteEntries(hpalCurrent, 0, nEntries, pLogPal->palPalEntry);
}

// One timer step: the colours move one index toward 0, the first going to the end.  The
// rotation adds up in the work block from step to step.
static void AnimateStep(HWND hWnd) {
    const WORD nEntries = pLogPal ? pLogPal->palNumEntries : 0;

    if (nEntries > 0 && hpalCurrent) {
        HDC hDC = GetDC(hWnd);
        HPALETTE hOldPal = SelectPalette(hDC, hpalCurrent, FALSE);

        PALETTEENTRY FAR* pe = pLogPal->palPalEntry;
        const PALETTEENTRY peTemp = pe[0];
        for (WORD i = 0; i < static_cast<WORD>(nEntries - 1); i++) pe[i] = pe[i + 1];
        pe[nEntries - 1] = peTemp;
        AnimatePalette(hpalCurrent, 0, nEntries, pe);

        SelectPalette(hDC, hOldPal, FALSE);
        ReleaseDC(hWnd, hDC);
    }

    // Steal Colors during a run leaves the count at 0: it wraps and the steps go on.
    nAnimating = static_cast<WORD>(nAnimating - 1);
    if (nAnimating == 0) PostMessage(hWnd, WM_COMMAND, IDM_ANIMATE0, 0L);
}

// Off: the timer stops and the palette saved at the start is the image's again.  Nothing
// when nothing was started.
static void AnimateOff(HWND hWnd) {
    if (!hpalSave) return;

    KillTimer(hWnd, kAnimTimer);
    nAnimating = 0;

    if (hpalCurrent) DeleteObject(hpalCurrent);
    hpalCurrent = hpalSave;

    HDC hDC = GetDC(hWnd);
    HPALETTE hOldPal = SelectPalette(hDC, hpalCurrent, FALSE);
    RealizePalette(hDC);
    SelectPalette(hDC, hOldPal, FALSE);
    ReleaseDC(hWnd, hDC);

    RebuildDeviceBitmap();
    hpalSave = HPALETTE();
    InvalidateRect(hWnd, nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------
// The clipboard commands.  Copy only offers the formats; WM_RENDERFORMAT makes them when
// they are asked for.  The pastes take private copies of what the clipboard holds.

// Copy: CF_DIB, CF_BITMAP and CF_PALETTE offered for delayed rendering; the window is the
// clipboard's owner from now on.
static BOOL CopyImage(HWND hWnd) {
    if (!bLegitDraw) return FALSE;
    if (OpenClipboard(hWnd)) {
        EmptyClipboard();
        SetClipboardData(CF_DIB, HANDLE());
        SetClipboardData(CF_BITMAP, HANDLE());
        SetClipboardData(CF_PALETTE, HANDLE());
        CloseClipboard();
    }
    return TRUE;
}

// Paste DIB: a copy of the clipboard's DIB is the image, with a copy of its palette or,
// without one, a palette made from the DIB.  No device bitmap is made.
static void PasteDib(HWND hWnd) {
    if (!OpenClipboard(hWnd)) return;
    HGLOBAL h = handle_cast<HGLOBAL>(GetClipboardData(CF_DIB));
    if (h) {
        HPALETTE hpal = handle_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
        FreeDib();
        hdibCurrent = CopyHandle(h);
        if (hdibCurrent) {
            bLegitDraw = TRUE;
            lstrcpy(achFileName, "<Clipboard>");
            hbiCurrent = hdibCurrent;
            // A palette that cannot be made leaves none; the image is shown all the same.
            hpalCurrent = hpal ? CopyPalette(hpal) : CreateDibPalette(hdibCurrent);
            AnimationTakesNewPalette(hWnd);
            SizeWindow(hWnd);
        } else {
            bLegitDraw = FALSE;
            ErrMsg("No Memory Available!");
        }
    }
    CloseClipboard();
}

// Paste DDB: the clipboard's bitmap turned into an uncompressed DIB at its own depth with
// a copy of the clipboard's palette (the stock default palette without one); a device
// bitmap of it too when Memory DIBs is on.
static void PasteDdb(HWND hWnd) {
    if (!OpenClipboard(hWnd)) return;
    HBITMAP hbm = handle_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    if (hbm) {
        HPALETTE hpal = handle_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
        FreeDib();
        // A copy of the stock palette, not the stock object itself: FreeDib deletes
        // hpalCurrent, and the animation changes its entries.
        hpalCurrent = CopyPalette(hpal ? hpal : handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)));
        hdibCurrent = DibFromBitmap(hbm, BI_RGB, 0, hpalCurrent);
        if (hdibCurrent) {
            bLegitDraw = TRUE;
            lstrcpy(achFileName, "<Clipboard>");
            hbiCurrent = hdibCurrent;
            AnimationTakesNewPalette(hWnd);
            if (bMemoryDIB) hbmCurrent = BitmapFromDib(hdibCurrent, hpalCurrent);
            SizeWindow(hWnd);
        } else {
            bLegitDraw = FALSE;
            ErrMsg("No Memory Available!");
        }
    }
    CloseClipboard();
}

// Paste Palette: a copy of the clipboard's palette replaces the image's, and the device
// bitmap is made again with it.  With or without an image; shown at the next paint.
static void PastePalette(HWND hWnd) {
    if (!OpenClipboard(hWnd)) return;
    HPALETTE hpal = handle_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
    if (hpal) {
        if (hpalCurrent) DeleteObject(hpalCurrent);
        hpalCurrent = CopyPalette(hpal);
        RebuildDeviceBitmap();
    }
    CloseClipboard();
}

// ---------------------------------------------------------------------------------------
// Menu commands.

// The Print command: the image (or the selection) half an inch from the left and an inch
// from the top of the printable area, one inch narrower than it, in the image's aspect
// ratio, on one page of the default printer.  A job that starts ends the program
// (TermPrinting posts the quit message).  No printer: nothing happens and nothing is said.
static void PrintImage(HWND hWnd) {
    char Name[40];
    BITMAPINFOHEADER bi{};  // stays zero without an image: an empty picture, no garbage
    RECT Rect;

    GetWindowText(hWnd, Name, static_cast<INT>(sizeof(Name)));
    DibInfo(hbiCurrent, &bi);
    if (!IsRectEmpty(&rcClip)) {
        bi.biWidth = static_cast<LONG>(rcClip.right - rcClip.left);
        bi.biHeight = static_cast<LONG>(rcClip.bottom - rcClip.top);
    }

    HDC hDC = GetPrinterDC();
    if (!hDC) return;

    const INT xSize = static_cast<INT>(GetDeviceCaps(hDC, HORZRES));
    const INT xRes = static_cast<INT>(GetDeviceCaps(hDC, LOGPIXELSX));
    const INT yRes = static_cast<INT>(GetDeviceCaps(hDC, LOGPIXELSY));
    const INT dx = static_cast<INT>(xSize - xRes);
    // The height in the image's proportion.  An image (or selection) of width
    // 0 has no proportion: it gets no height, and the job prints an empty picture.  A
    // height whose bottom edge would leave the 16-bit range is held at that range's end
    // rather than wrapped to a negative or small value.
    // The product is taken in 64 bits: a printable width times a tall image's height passes
    // 32 bits.
    int64_t lHeight = bi.biWidth != 0 ? int64_t(dx) * bi.biHeight / bi.biWidth : 0;
    if (lHeight > 0x7FFF - yRes) lHeight = 0x7FFF - yRes;
    if (lHeight < -0x8000 - yRes) lHeight = -0x8000 - yRes;
    const INT dy = static_cast<INT>(lHeight);

    Rect.left = static_cast<INT>(xRes / 2);
    Rect.top = yRes;
    Rect.right = static_cast<INT>(xRes / 2 + dx);
    Rect.bottom = static_cast<INT>(yRes + dy);
    Escape(hDC, SET_BOUNDS, sizeof(RECT), reinterpret_cast<LPCSTR>(&Rect), nullptr);

    if (InitPrinting(hDC, hWnd, hInst, Name)) {
        PrintDIB(hWnd, hDC, static_cast<INT>(xRes / 2), yRes, dx, dy);
        Escape(hDC, NEWFRAME, 0, nullptr, nullptr);
        TermPrinting(hDC);
    }
    DeleteDC(hDC);
}

// The Open and Save As dialogs' common settings: owner, instance, the bitmap filter, and
// achFileName as the file buffer, so that the current name is the initial text and the
// chosen path comes back in it.
static void FillOpenFileName(OPENFILENAME* pofn, HWND hWnd) {
    *pofn = OPENFILENAME{};
    pofn->lStructSize = kOpenFileNameSize16;
    pofn->hwndOwner = hWnd;
    pofn->hInstance = hInst;
    pofn->lpstrFilter = szBitmapExt;
    pofn->lpstrCustomFilter = nullptr;
    pofn->nMaxCustFilter = 0;
    pofn->nFilterIndex = 1;
    pofn->lpstrFile = achFileName;
    pofn->nMaxFile = sizeof(achFileName);
    pofn->lpstrFileTitle = nullptr;
    pofn->nMaxFileTitle = 0;
    pofn->lpstrInitialDir = nullptr;
    pofn->lpstrTitle = nullptr;
    pofn->Flags = 0;
    pofn->lpstrDefExt = nullptr;
}

// Open: the chosen file becomes the current image (which posts the Print command).  A
// cancelled dialog changes nothing.
static void OpenImage(HWND hWnd) {
    OPENFILENAME ofn;
    FillOpenFileName(&ofn, hWnd);
    if (GetOpenFileName(&ofn) <= 0) return;

    hcurSave = SetCursor(LoadCursor(HINSTANCE(), IDC_WAIT));
    if (InitDIB(hWnd)) InvalidateRect(hWnd, nullptr, FALSE);
    else bLegitDraw = FALSE;
    SetCursor(hcurSave);
}

// The Save As format word: one bit for the compression, one for the bit depth.
enum : WORD {
    FMT_1BIT = 0x0001,
    FMT_4BIT = 0x0002,
    FMT_8BIT = 0x0004,
    FMT_24BIT = 0x0008,
    FMT_RLE4 = 0x0010,
    FMT_RLE8 = 0x0020,
    FMT_RGB = 0x0040,
};

// The format word of a header; a compression or bit count of another value adds nothing.
static WORD FileOptionsOf(const BITMAPINFOHEADER& bi) {
    WORD fFileOptions = 0;
    if (bi.biCompression == BI_RGB) fFileOptions |= FMT_RGB;
    else if (bi.biCompression == BI_RLE4) fFileOptions |= FMT_RLE4;
    else if (bi.biCompression == BI_RLE8) fFileOptions |= FMT_RLE8;
    switch (bi.biBitCount) {
        case 1: fFileOptions |= FMT_1BIT; break;
        case 4: fFileOptions |= FMT_4BIT; break;
        case 8: fFileOptions |= FMT_8BIT; break;
        case 24: fFileOptions |= FMT_24BIT; break;
        default: break;
    }
    return fFileOptions;
}

// The word put back into a header: each bit that is set sets its field, in this order; a
// clear bit leaves the field.
static void ApplyFileOptions(WORD fFileOptions, BITMAPINFOHEADER* pbi) {
    if (fFileOptions & FMT_RGB) pbi->biCompression = BI_RGB;
    if (fFileOptions & FMT_RLE4) pbi->biCompression = BI_RLE4;
    if (fFileOptions & FMT_RLE8) pbi->biCompression = BI_RLE8;
    if (fFileOptions & FMT_1BIT) pbi->biBitCount = 1;
    if (fFileOptions & FMT_4BIT) pbi->biBitCount = 4;
    if (fFileOptions & FMT_8BIT) pbi->biBitCount = 8;
    if (fFileOptions & FMT_24BIT) pbi->biBitCount = 24;
}

// Save As: the current image, in its own format, written to the chosen file, which
// achFileName then names.
//
// An image held only as its header is read from the file it came from, not from the one
// just chosen (which the dialog has already written into achFileName, and which may not
// exist yet).  When the image cannot be had or the file cannot be written, achFileName
// names the image's own file again: a name for a file that does not hold the image would
// make painting draw from the wrong file.
static BOOL SaveImageAs(HWND hWnd) {
    OPENFILENAME ofn;
    BITMAPINFOHEADER bi{};
    char achSource[sizeof(achFileName)];
    char achTarget[sizeof(achFileName)];

    DibInfo(hbiCurrent, &bi);
    const WORD fFileOptions = FileOptionsOf(bi);

    lstrcpy(achSource, achFileName);
    FillOpenFileName(&ofn, hWnd);
    ofn.nMaxFileTitle = 0;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    ofn.nFileOffset = 0;
    ofn.nFileExtension = 0;
    ofn.lpstrDefExt = "";
    ofn.lCustData = 0;
    ofn.lpfnHook = nullptr;
    ofn.lpTemplateName = nullptr;
    if (GetSaveFileName(&ofn) == 0) return TRUE;

    ApplyFileOptions(fFileOptions, &bi);

    lstrcpy(achTarget, achFileName);
    lstrcpy(achFileName, achSource);
    hdibCurrent = RealizeDibFormat(bi.biCompression, bi.biBitCount);
    if (!hdibCurrent) {
        ErrMsg("Unable to save the specified file");
        return FALSE;
    }

    hcurSave = SetCursor(LoadCursor(HINSTANCE(), IDC_WAIT));
    if (WriteDIB(achTarget, hdibCurrent)) {
        lstrcpy(achFileName, achTarget);
    } else {
        ErrMsg("Unable to save the specified file");
    }
    SetCursor(hcurSave);
    return TRUE;
}

BOOL MenuCommand(HWND hWnd, WORD id) {
    switch (id) {
        case IDM_UPDATECOL:
            bUpdateColors = bUpdateColors ? FALSE : TRUE;
            if (bUpdateColors) bNoUgly = FALSE;
            return TRUE;

        case IDM_NOUGLY:
            bNoUgly = bNoUgly ? FALSE : TRUE;
            if (bNoUgly) bUpdateColors = FALSE;
            return TRUE;

        case IDM_DIBSCREEN:
            bDIBToDevice = bDIBToDevice ? FALSE : TRUE;
            InvalidateRect(hWnd, nullptr, TRUE);
            return TRUE;

        case IDM_MEMORYDIB:
            // Takes effect at the next load or Paste DDB.
            bMemoryDIB = bMemoryDIB ? FALSE : TRUE;
            return TRUE;

        case IDM_TRANSPARENT: wTransparent = wTransparent == TRANSPARENT ? OPAQUE : TRANSPARENT; return TRUE;

        case IDM_ABOUT: fDialog(kAboutDialog, hWnd, reinterpret_cast<FARPROC>(AppAbout)); return TRUE;

        case IDM_EXIT:
            // The ordinary close: the window is destroyed and WM_DESTROY ends the loop with 0.
            PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return TRUE;

        case IDM_PRINT: PrintImage(hWnd); return TRUE;

        case IDM_OPEN: OpenImage(hWnd); return TRUE;

        case IDM_SAVE: return SaveImageAs(hWnd);

        case IDM_ANIMATE5:
        case IDM_ANIMATE20:
        case IDM_ANIMATE50:
        case IDM_ANIMATE100:
        case IDM_ANIMATE200:
        case IDM_ANIMATE32000:
        case IDM_STEALCOL: AnimateStart(hWnd, id); return TRUE;

        case IDM_ANIMATE0: AnimateOff(hWnd); return TRUE;

        case IDM_COPY: return CopyImage(hWnd);

        case IDM_PASTEDIB: PasteDib(hWnd); return TRUE;

        case IDM_PASTEDDB: PasteDdb(hWnd); return TRUE;

        case IDM_PASTEPAL: PastePalette(hWnd); return TRUE;

        default:
            // Any other id does nothing.
            return TRUE;
    }
}

// ---------------------------------------------------------------------------------------
// Loading and releasing the current image.
//
// How a load keeps the image: the header block and the palette always; the whole DIB when
// Memory DIBs is on or the file is compressed (RLE is never streamed from the file); a
// device bitmap of it when Memory DIBs is on and DIB to Screen off.  An uncompressed file
// that cannot be read whole is no error: it is drawn from the file.

// Replaces the colour table of the header block by the WORD indices 0, 1, 2, ... of the
// palette made from it, so that bits drawn from the file address hpalCurrent directly.
// The indices never run past the block, whatever its biClrUsed says.
static void UsePaletteIndices(HGLOBAL hbi) {
    LPBITMAPINFOHEADER lpbi = static_cast<LPBITMAPINFOHEADER>(GlobalLock(hbi));
    if (!lpbi) return;
    if (lpbi->biBitCount != 24) {
        fPalColors = TRUE;
        const DWORD dwBlock = GlobalSize(hbi);
        const DWORD dwRoom = dwBlock > lpbi->biSize ? (dwBlock - lpbi->biSize) / sizeof(WORD) : 0;
        WORD FAR* pw = reinterpret_cast<WORD FAR*>(reinterpret_cast<BYTE FAR*>(lpbi) + lpbi->biSize);
        const INT nColors = static_cast<INT>(LOWORD(lpbi->biClrUsed));
        for (INT i = 0; i < nColors && static_cast<DWORD>(i) < dwRoom; i++) *pw++ = static_cast<WORD>(i);
    }
    GlobalUnlock(hbi);
}

BOOL InitDIB(HWND hWnd) {
    OFSTRUCT of;
    BITMAPINFOHEADER bi;
    HFILE fh;

    FreeDib();

    fh = OpenFile(achFileName, &of, OF_READ);
    if (fh == HFILE_ERROR) {
        ErrMsg("Can't open file '%ls'", static_cast<LPSTR>(achFileName));
        return FALSE;
    }
    hbiCurrent = ReadDibBitmapInfo(fh);
    // Where the bits begin, recorded whether or not the header could be read.
    dwOffset = static_cast<DWORD>(_llseek(fh, 0L, 1));
    _lclose(fh);

    if (!hbiCurrent) {
        ErrMsg("%ls is not a Legitimate DIB File!", static_cast<LPSTR>(achFileName));
        return FALSE;
    }
    if (!DibInfo(hbiCurrent, &bi)) {
        ErrMsg("%ls is not a Legitimate DIB File!", static_cast<LPSTR>(achFileName));
        return FALSE;
    }

    hpalCurrent = CreateDibPalette(hbiCurrent);
    if (!hpalCurrent) {
        // The header block stays until the next FreeDib; nothing may be drawn.
        ErrMsg("CreatePalette() Failed");
        return FALSE;
    }
    AnimationTakesNewPalette(hWnd);
    UsePaletteIndices(hbiCurrent);
    bLegitDraw = TRUE;

    if (bMemoryDIB || bi.biCompression != BI_RGB) hdibCurrent = OpenDIB(achFileName);

    if (bi.biCompression != BI_RGB && !hdibCurrent) {
        ErrMsg("Could not load RLE!");
        FreeDib();
        return FALSE;
    }
    if (hdibCurrent && !bDIBToDevice && bMemoryDIB) {
        hbmCurrent = BitmapFromDib(hdibCurrent, hpalCurrent);
        if (!hbmCurrent) {
            ErrMsg("Could not create bitmap!");
            FreeDib();
            return FALSE;
        }
    }

    SizeWindow(hWnd);

    // Every image that is loaded is printed once, as soon as the loop reaches this.
    PostMessage(hWnd, WM_COMMAND, IDM_PRINT, 0L);
    return TRUE;
}

void FreeDib(void) {
    if (hpalCurrent) DeleteObject(hpalCurrent);
    if (hbmCurrent) DeleteObject(hbmCurrent);
    if (hdibCurrent) GlobalFree(hdibCurrent);
    if (hbiCurrent && hbiCurrent != hdibCurrent) GlobalFree(hbiCurrent);

    fPalColors = FALSE;
    bLegitDraw = FALSE;
    hpalCurrent = HPALETTE();
    hdibCurrent = HGLOBAL();
    hbmCurrent = HBITMAP();
    hbiCurrent = HGLOBAL();

    SetRectEmpty(&rcClip);
}
