// The `quilmet` module: the viewer's state, then its start-up and message loop (WinMain),
// the main window's procedure (WndProc), the menu commands (MenuCommand) and the release of
// the current image (FreeDib).  quilmet.h describes each variable.
//
// A run: WinMain records the instance, takes the Memory DIBs default from the system mode,
// registers the class, takes the command line as the image's file name and creates the
// window at half the screen size; everything after that happens in messages the loop
// dispatches to WndProc, which hands menu commands to MenuCommand.  The program ends when
// the loop reads a quit message, whose code becomes the exit code.
//
// FIXME: loading the command-line image at creation (InitDIB), painting, the selection,
// the timer, menu set-up and clipboard messages, and the work of the file, print,
// clipboard and animation commands arrive with the image, printing and clipboard modules.
// Until then those messages go to DefWindowProc and those commands are accepted and do
// nothing.
#include "viewer/quilmet.h"

#include "viewer/drawdib.h"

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

LRESULT WndProc(HWND hWnd, UINT iMessage, WPARAM wParam, LPARAM lParam) {
    switch (iMessage) {
    case WM_CREATE: {
        // The animation's work block lives for the whole run.  A fixed block keeps its
        // address, so the pointer stays good from message to message.
        HLOCAL hLogPal = LocalAlloc(LPTR, kLogPalBytes);
        pLogPal = hLogPal ? static_cast<LPLOGPALETTE>(LocalLock(hLogPal)) : nullptr;
        return 0;
    }

    case WM_DESTROY:
        FreeDib();
        PostQuitMessage(0);
        return 0;

    case WM_SIZE:
        SetScrollRanges(hWnd);
        return 0;

    case WM_KEYDOWN:
        if (const ScrollKey* k = FindScrollKey(wParam)) PostMessage(hWnd, k->message, k->code, 0);
        return 0;

    case WM_KEYUP:
        if (const ScrollKey* k = FindScrollKey(wParam)) PostMessage(hWnd, k->message, SB_ENDSCROLL, 0);
        return 0;

    case WM_HSCROLL:
        ScrollImage(hWnd, SB_HORZ, wParam, lParam);
        return 0;

    case WM_VSCROLL:
        ScrollImage(hWnd, SB_VERT, wParam, lParam);
        return 0;

    case WM_LBUTTONDBLCLK:
        return 0;  // the class asks for double-clicks only to swallow them

    case WM_ACTIVATE:
        // The default handling gives the activated window the keyboard focus; without it
        // no key would ever reach the window.
        DefWindowProc(hWnd, iMessage, wParam, lParam);
        if (wParam == WA_INACTIVE) return 0;
        return QueryNewPalette(hWnd);

    case WM_QUERYNEWPALETTE:
        return QueryNewPalette(hWnd);

    case WM_PALETTECHANGED:
        PaletteChanged(hWnd, HWND(static_cast<uint16_t>(wParam)));
        return 0;

    case WM_PALETTEISCHANGING:
        PaletteIsChanging(hWnd, HWND(static_cast<uint16_t>(wParam)));
        return 0;

    case WM_COMMAND:
        return static_cast<LRESULT>(static_cast<LONG>(MenuCommand(hWnd, static_cast<WORD>(wParam))));

    default:
        return DefWindowProc(hWnd, iMessage, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------
// Menu commands.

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

    case IDM_TRANSPARENT:
        wTransparent = wTransparent == TRANSPARENT ? OPAQUE : TRANSPARENT;
        return TRUE;

    case IDM_ABOUT:
        fDialog(kAboutDialog, hWnd, reinterpret_cast<FARPROC>(AppAbout));
        return TRUE;

    case IDM_EXIT:
        // The ordinary close: the window is destroyed and WM_DESTROY ends the loop with 0.
        PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;

    case IDM_COPY:
        // FIXME: offering the three formats comes with clipboard rendering; with no image
        // there is nothing to offer in any case.
        return bLegitDraw ? TRUE : FALSE;

    default:
        // Open, Save As, Print, the pastes and the animation commands wait for their
        // modules (see the top of this file); any other id does nothing.
        return TRUE;
    }
}

// ---------------------------------------------------------------------------------------
// Releasing the current image.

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
