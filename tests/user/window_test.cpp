// Windows: creation messages, frames that match AdjustWindowRect, scroll bars that change
// the client area, activation, focus, palette messages, capture and double-clicks.
#include "user/user_fixture.h"

namespace win16::test {
namespace {

// Window behavior is checked through two views: the state the API reports and the messages the
// windows recorded. A typical test creates windows, pumps and clears the log, performs one action,
// and then compares both. Actions such as activation or a new scroll range are checked straight
// after the call, while injected mouse input has to be pumped first.
class WindowTest : public UserTest {};

TEST_F(WindowTest, CreateSendsCreateThenSizeAndShowsWithActivation) {
    HWND w = make_window();
    ASSERT_TRUE(IsWindow(w));
    std::vector<UINT> order;
    // Nothing has been pumped yet, so these messages were all sent during CreateWindow itself. The
    // filter keeps only those whose order matters here.
    for (const Recorded& r : got(w, 0xFFFF))
        if (r.msg == WM_NCCREATE || r.msg == WM_CREATE || r.msg == WM_SIZE || r.msg == WM_SHOWWINDOW ||
            r.msg == WM_ACTIVATE || r.msg == WM_SETFOCUS || r.msg == WM_QUERYNEWPALETTE)
            order.push_back(r.msg);
    std::vector<UINT> expected{WM_NCCREATE,        WM_CREATE,   WM_SIZE,    WM_SHOWWINDOW,
                               WM_QUERYNEWPALETTE, WM_ACTIVATE, WM_SETFOCUS};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    char title[16];
    // The length leaves out the terminator: "Test" gives 4.
    EXPECT_EQ(GetWindowText(w, title, sizeof title), 4);
    EXPECT_STREQ(title, "Test");
}

TEST_F(WindowTest, AdjustWindowRectGivesExactlyTheClientAsked) {
    const DWORD styles[] = {WS_OVERLAPPEDWINDOW,      WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                            WS_POPUP | WS_BORDER,     WS_POPUP | WS_DLGFRAME,
                            WS_POPUP | WS_THICKFRAME, WS_POPUP};
    for (DWORD style : styles) {
        for (BOOL menu : {FALSE, TRUE}) {
            // AdjustWindowRect grows this client rectangle to the outer size, CreateWindow takes
            // that size, and GetClientRect must give 321 by 201 back. If the two sides measure a
            // border, caption or menu bar differently, the difference shows here.
            RECT r{0, 0, 321, 201};
            AdjustWindowRect(&r, style, menu);
            HMENU m = menu ? CreateMenu() : HMENU();
            // One short item keeps the bar on a single row, which is all that AdjustWindowRect
            // allows for.
            if (m) AppendMenu(m, MF_STRING, 1, "&File");
            HWND w = CreateWindow("Rec", "", style, 10, 10, static_cast<INT>(r.right - r.left),
                                  static_cast<INT>(r.bottom - r.top), HWND(), m, HINSTANCE(), nullptr);
            RECT c;
            GetClientRect(w, &c);
            EXPECT_EQ(c.right, 321) << std::hex << style << " menu " << menu;
            EXPECT_EQ(c.bottom, 201) << std::hex << style << " menu " << menu;
            DestroyWindow(w);
        }
    }
}

TEST_F(WindowTest, UseDefaultPositionAndSizeLimitedToTheScreen) {
    // With CW_USEDEFAULT as x the system picks the position and y is ignored. The size asked for
    // is larger than the screen, and the check lets the frame stick out by its own width on each
    // side.
    HWND w = CreateWindow("Rec", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 3000, 3000, HWND(), HMENU(), HINSTANCE(),
                          nullptr);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN) + 2 * GetSystemMetrics(SM_CXFRAME));
    // SWP_NOMOVE makes the two zeros meaningless, so the left edge must stay where it was.
    SetWindowPos(w, HWND(), 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.left, r.left);
    EXPECT_EQ(after.right - after.left, 200);
    EXPECT_EQ(after.bottom - after.top, 150);
}

TEST_F(WindowTest, ScrollRangeShowsAndHidesBarsAndSendsSize) {
    HWND w = make_window();
    pump();
    RECT before;
    GetClientRect(w, &before);
    clear();
    // A range with room to move shows the bar. That takes its width from the client area, sets the
    // style bit and sends one WM_SIZE with the new width.
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    RECT with_bar;
    GetClientRect(w, &with_bar);
    EXPECT_EQ(with_bar.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_TRUE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    auto sizes = got(w, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(LOWORD(sizes[0].lParam), with_bar.right);

    // Positions are clamped into the range, and a new range moves them into it.
    SetScrollPos(w, SB_VERT, 80, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
    SetScrollPos(w, SB_VERT, -3, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    SetScrollPos(w, SB_VERT, 40, TRUE);
    // The position is 40 when the range shrinks to 0-30, so it is pulled down to 30.
    SetScrollRange(w, SB_VERT, 0, 30, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 30);

    clear();
    // Equal ends leave nothing to scroll, so the bar goes away, the client gets its width back and
    // a WM_SIZE tells the window.
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    RECT hidden;
    GetClientRect(w, &hidden);
    EXPECT_EQ(hidden.right, before.right);
    EXPECT_FALSE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(got(w, WM_SIZE).size(), 1u);
    // Starting from -1 shows that GetScrollRange really writes the zeros.
    INT lo = -1, hi = -1;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
}

TEST_F(WindowTest, ActivationMovesFocusAndTellsBothWindows) {
    HWND a = make_window();
    HWND b = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{300, 300, 600, 500});
    pump();
    // The window created last is the active one, so activating the first is a real change.
    ASSERT_EQ(GetActiveWindow(), b);
    clear();
    SetActiveWindow(a);
    auto deact = got(b, WM_ACTIVATE);
    ASSERT_EQ(deact.size(), 1u);
    EXPECT_EQ(deact[0].wParam, WA_INACTIVE);
    EXPECT_EQ(got(b, WM_KILLFOCUS).size(), 1u);
    auto act = got(a, WM_ACTIVATE);
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(act[0].wParam, WA_ACTIVE);
    // The low word of lParam names the other window in the change, here the one losing activation.
    EXPECT_EQ(LOWORD(act[0].lParam), b.value);
    EXPECT_EQ(got(a, WM_QUERYNEWPALETTE).size(), 1u);
    EXPECT_EQ(GetFocus(), a);
    // A destroyed active window hands activation on.
    DestroyWindow(a);
    EXPECT_EQ(GetActiveWindow(), b);
}

TEST_F(WindowTest, RealizingAPaletteTellsEveryTopLevelWindow) {
    HWND a = make_window();
    HWND b = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{300, 300, 600, 500});
    SetActiveWindow(a);
    pump();
    clear();
    // LOGPALETTE declares room for one entry only, so this struct repeats its layout, version and
    // count first, with space for four.
    struct {
        WORD ver = 0x300, n = 4;
        PALETTEENTRY e[4] = {{11, 22, 33, 0}, {44, 55, 66, 0}, {77, 88, 99, 0}, {12, 34, 56, 0}};
    } lp;
    HPALETTE pal = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
    HDC hdc = GetDC(a);
    HPALETTE old = SelectPalette(hdc, pal, FALSE);
    EXPECT_GT(RealizePalette(hdc), 0);
    // The old palette goes back before the DC is released, since a palette still selected should
    // not be deleted.
    SelectPalette(hdc, old, FALSE);
    ReleaseDC(a, hdc);
    for (HWND w : {a, b}) {
        auto changing = got(w, WM_PALETTEISCHANGING);
        auto changed = got(w, WM_PALETTECHANGED);
        ASSERT_EQ(changing.size(), 1u);
        ASSERT_EQ(changed.size(), 1u);
        // The wParam names the window that realized the palette. That window gets the message too,
        // so a handler can compare it with its own handle and avoid answering itself.
        EXPECT_EQ(changed[0].wParam, a.value);
    }
    DeleteObject(pal);
}

TEST_F(WindowTest, CaptureGetsTheMouseOutsideTheWindow) {
    HWND a = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 200});
    HWND b = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{400, 400, 600, 600});
    pump();
    clear();
    EXPECT_FALSE(GetCapture());
    SetCapture(a);
    // The point lies inside the second window, so only the capture can send the move to the first.
    push_mouse(host::InputKind::MouseMove, 500, 500);
    pump();
    ASSERT_EQ(got(a, WM_MOUSEMOVE).size(), 1u);
    POINT client{500, 500};
    ScreenToClient(a, &client);
    // Client coordinates are signed 16-bit values, since with capture the mouse may be left of or
    // above the window.
    EXPECT_EQ(static_cast<int16_t>(LOWORD(got(a, WM_MOUSEMOVE)[0].lParam)), client.x);
    EXPECT_TRUE(got(b, WM_MOUSEMOVE).empty());
    ReleaseCapture();
    push_mouse(host::InputKind::MouseMove, 500, 500);
    pump();
    // The same point goes to the window under it once the capture is released.
    EXPECT_EQ(got(b, WM_MOUSEMOVE).size(), 1u);
}

TEST_F(WindowTest, DoubleClicksOnlyForClassesThatAskForThem) {
    HWND plain = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 200});
    HWND dbl = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{300, 0, 500, 200}, HWND(), CS_DBLCLKS);
    pump();
    clear();
    click(100, 100);
    click(100, 100);
    click(400, 100);
    // One pixel away and with no time passed, this still pairs with the click before it. The
    // CS_DBLCLKS window thus gets a press, a double-click and, a second later, a press: two
    // WM_LBUTTONDOWN and one WM_LBUTTONDBLCLK. The plain window gets two presses.
    click(401, 101);
    host::advance_clock(1000);
    click(400, 100);  // too late: a plain press
    pump();
    EXPECT_EQ(got(plain, WM_LBUTTONDOWN).size(), 2u);
    EXPECT_TRUE(got(plain, WM_LBUTTONDBLCLK).empty());
    EXPECT_EQ(got(dbl, WM_LBUTTONDOWN).size(), 2u);
    EXPECT_EQ(got(dbl, WM_LBUTTONDBLCLK).size(), 1u);
}

TEST_F(WindowTest, CloseGoesThroughSysCommandToDestroy) {
    HWND w = make_window();
    pump();
    // SendMessage returns only when the whole chain has run, so the window is gone without a pump.
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(w));
    bool close = false, destroy = false;
    for (const Recorded& r : recorded()) {
        if (r.msg == WM_CLOSE) close = true;
        // Copying the flag makes the result true only if WM_CLOSE was seen before WM_DESTROY.
        if (r.msg == WM_DESTROY) destroy = close;
    }
    EXPECT_TRUE(destroy);
}

}  // namespace
}  // namespace win16::test
