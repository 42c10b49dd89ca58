// Window geometry: maximize, minimize and restore, moving and sizing with the mouse on the
// frame, hit testing of the frame's parts, and child windows.
#include "user/user_fixture.h"

namespace win16::test {
namespace {

// Checks window geometry by the rectangles, hit codes, pixels and recorded messages that result
// from a change. Each test makes its own windows, changes them by direct calls or by pushed mouse
// input, and compares the outcome with values worked out from an earlier rectangle or from system
// metrics. Pushed input is followed by pump before anything is read back, and clear empties the
// record so that got and recorded show only the step being tested.
class GeometryTest : public UserTest {};

TEST_F(GeometryTest, MaximizeMinimizeAndRestore) {
    HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300});
    pump();
    RECT normal;
    GetWindowRect(w, &normal);
    clear();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    // A maximized window hangs its sizing frame off the screen: the left edge is one frame width
    // below zero and the right edge one frame width past the screen.
    EXPECT_EQ(r.left, -GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN) + GetSystemMetrics(SM_CXFRAME));
    auto sizes = got(w, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);

    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &normal));

    clear();
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    RECT c;
    GetClientRect(w, &c);
    EXPECT_TRUE(IsRectEmpty(&c));
    EXPECT_EQ(got(w, WM_SIZE).back().wParam, SIZE_MINIMIZED);
    // Restores by the system command this time, not by ShowWindow, and must come back to the same
    // rectangle, which has to survive both the maximizing and the minimizing.
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&r, &normal));
}

// A minimized window shows its title under its icon, on the caption colour while active.
TEST_F(GeometryTest, AnIconShowsItsTitle) {
    HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300});
    SetWindowText(w, "Icon title");
    ShowWindow(w, SW_MINIMIZE);
    pump();
    RECT r;
    GetWindowRect(w, &r);
    HDC screen = GetDC(HWND());
    // Counts pixels in the strip below the icon, starting one row past the icon's height, so the
    // icon's own colours don't add to the result. With equal true it counts pixels of the given
    // colour, with false all the others.
    auto count = [&](COLORREF colour, bool equal) {
        int n = 0;
        for (INT y = static_cast<INT>(r.top + GetSystemMetrics(SM_CYICON) + 1); y < r.bottom; ++y)
            for (INT x = r.left; x < r.right; ++x) n += (GetPixel(screen, x, y) == colour) == equal;
        return n;
    };
    for (bool active : {false, true}) {
        SCOPED_TRACE(active);
        // The inactive pass comes first and takes activation away by making a second window
        // active; the active pass then hands it back to w.
        if (active) SetActiveWindow(w);
        else SetActiveWindow(make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{500, 100, 700, 300}));
        pump();
        EXPECT_EQ(GetActiveWindow() == w, active);
        const COLORREF text = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_WINDOWTEXT);
        EXPECT_GT(count(text, true), 20);
        // One comparison covers both passes: more than 100 caption-coloured pixels are required
        // while active, and no more than 100 are allowed while inactive.
        EXPECT_EQ(count(GetSysColor(COLOR_ACTIVECAPTION), true) > 100, active);
    }
    ReleaseDC(HWND(), screen);
}

TEST_F(GeometryTest, HitTestFindsEachPartOfTheFrame) {
    HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, RECT{100, 100, 400, 300});
    RECT r;
    GetWindowRect(w, &r);
    RECT c;
    GetClientRect(w, &c);
    POINT client{10, 10};
    ClientToScreen(w, &client);
    // Starts from the client area's right edge, so the point falls on the vertical bar whatever
    // the frame and caption measure.
    POINT vbar{static_cast<INT>(c.right + 5), 20};
    ClientToScreen(w, &vbar);
    // Points are in screen coordinates, as WM_NCHITTEST takes them. Right and bottom edges are
    // exclusive, so right - 1 is the last column of the window. The HTGROWBOX case needs both
    // scroll bar styles, since that box is the corner where the two bars meet.
    struct Case {
        POINT pt;
        LRESULT hit;
    } cases[] = {
        {{INT(r.left + 150), INT(r.top + 10)}, HTCAPTION},
        {{INT(r.left + 10), INT(r.top + 10)}, HTSYSMENU},
        {{INT(r.right - 10), INT(r.top + 10)}, HTMAXBUTTON},
        {{INT(r.right - 28), INT(r.top + 10)}, HTMINBUTTON},
        {{INT(r.left + 1), INT(r.top + 100)}, HTLEFT},
        {{INT(r.right - 1), INT(r.top + 100)}, HTRIGHT},
        {{INT(r.left + 150), INT(r.bottom - 1)}, HTBOTTOM},
        {{INT(r.left + 1), INT(r.top + 1)}, HTTOPLEFT},
        {{INT(r.right - 1), INT(r.bottom - 1)}, HTBOTTOMRIGHT},
        {{INT(r.right - 10), INT(r.bottom - 10)}, HTGROWBOX},
        {vbar, HTVSCROLL},
        {client, HTCLIENT},
        {{INT(r.left - 5), INT(r.top)}, HTNOWHERE},
    };
    for (const Case& k : cases)
        EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(k.pt.x, k.pt.y)), k.hit) << k.pt.x << "," << k.pt.y;
}

TEST_F(GeometryTest, DraggingTheCaptionMovesAndTheCornerSizes) {
    HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300});
    pump();
    RECT r;
    GetWindowRect(w, &r);
    // The release point decides, not the last move: from (150, 10) to (180, 50) is 30 across and
    // 40 down, while the move in between had only reached 20 and 30.
    push_mouse(host::InputKind::ButtonDown, r.left + 150, r.top + 10);
    push_mouse(host::InputKind::MouseMove, r.left + 170, r.top + 40);
    push_mouse(host::InputKind::ButtonUp, r.left + 180, r.top + 50);
    pump();
    RECT moved;
    GetWindowRect(w, &moved);
    EXPECT_EQ(moved.left, r.left + 30);
    EXPECT_EQ(moved.top, r.top + 40);
    EXPECT_EQ(moved.right - moved.left, r.right - r.left);

    // The grab is one pixel inside the corner, so the release at right + 49 and bottom + 19 adds
    // 50 and 20. No move is pushed in between; the release alone must set the size.
    push_mouse(host::InputKind::ButtonDown, moved.right - 1, moved.bottom - 1);
    push_mouse(host::InputKind::ButtonUp, moved.right + 49, moved.bottom + 19);
    pump();
    RECT sized;
    GetWindowRect(w, &sized);
    EXPECT_EQ(sized.left, moved.left);
    EXPECT_EQ(sized.right, moved.right + 50);
    EXPECT_EQ(sized.bottom, moved.bottom + 20);
    // Too small is held at the minimum tracking size.
    push_mouse(host::InputKind::ButtonDown, sized.right - 1, sized.bottom - 1);
    // Without the limit the right edge would follow the pointer to left + 1, leaving a window one
    // pixel wide.
    push_mouse(host::InputKind::ButtonUp, sized.left, sized.top);
    pump();
    GetWindowRect(w, &sized);
    EXPECT_EQ(sized.right - sized.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(sized.bottom - sized.top, GetSystemMetrics(SM_CYMINTRACK));
}

TEST_F(GeometryTest, ChildWindowsMoveWithTheirParentAndAreFoundUnderThePointer) {
    // A plain pop-up has no border or caption, so its client area starts at (100, 100) and the
    // child at (10, 20) covers the screen from (110, 120) to (160, 160). That puts (115, 125)
    // inside the child and (300, 250) outside it.
    HWND parent = make_window(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{100, 100, 400, 300});
    // For a child window the menu argument carries the control's id, which GetDlgCtrlID reads back
    // as 77.
    HWND child = CreateWindow("Rec", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20, 50, 40, parent,
                              HMENU(static_cast<uint16_t>(77)), HINSTANCE(), nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetDlgCtrlID(child), 77);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(IsChild(parent, child));
    EXPECT_EQ(WindowFromPoint(POINT{115, 125}), child);
    EXPECT_EQ(WindowFromPoint(POINT{300, 250}), parent);
    RECT client;
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, 48);  // the border takes a pixel on each side
    // The flags make the call ignore the zero size and the null window to insert after, so only
    // the position changes. The child keeps its offset: 200 + 10 and 150 + 20.
    SetWindowPos(parent, HWND(), 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.top, 170);
    // Disabled windows get no mouse input.
    pump();
    clear();
    EnableWindow(child, FALSE);
    // Five pixels inside the child's new corner at (210, 170), so the click would reach it if it
    // were enabled.
    click(215, 175);
    pump();
    EXPECT_TRUE(got(child, WM_LBUTTONDOWN).empty());
    // Destroying the parent destroys the child first-to-last: WM_DESTROY parent, then child.
    clear();
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    std::vector<HWND> destroyed;
    for (const Recorded& rec : recorded())
        if (rec.msg == WM_DESTROY) destroyed.push_back(rec.hwnd);
    // Stops the test here if the count is wrong, since the two lines below index the vector.
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0], parent);
    EXPECT_EQ(destroyed[1], child);
}

}  // namespace
}  // namespace win16::test
