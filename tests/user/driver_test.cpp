// A small program built only on the window manager's calls, run under the test driver:
// a frame window with a menu bar and a vertical scroll bar, whose client shows bands of
// colour at its scroll position.  It is uncovered, scrolled by the bar, tracked with the
// mouse, and driven through its menus by mouse and keyboard.
#include "testing/driver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "win16/windows.h"

namespace {

// What the program saw, for the test to look at while the program waits.
struct Seen {
    HWND hwnd;
    int init_menus = 0;
    std::vector<WPARAM> commands;
    std::vector<WPARAM> scroll_codes;
    POINT track_end{0, 0};
    int tracked = 0;
    std::string chars;  // WM_CHAR, as typed
} g_seen;

constexpr INT kBand = 10;  // the picture: bands of 10 rows, red and dark blue in turn

LRESULT ScribeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            g_seen.hwnd = hwnd;
            SetScrollRange(hwnd, SB_VERT, 0, 300, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            INT pos = GetScrollPos(hwnd, SB_VERT);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 128));
            for (INT y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y) {
                RECT row{ps.rcPaint.left, y, ps.rcPaint.right, static_cast<INT>(y + 1)};
                FillRect(hdc, &row, ((y + pos) / kBand) % 2 ? blue : red);
            }
            DeleteObject(red);
            DeleteObject(blue);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_VSCROLL: {
            g_seen.scroll_codes.push_back(wParam);
            INT pos = GetScrollPos(hwnd, SB_VERT), lo, hi;
            GetScrollRange(hwnd, SB_VERT, &lo, &hi);
            INT to = pos;
            if (wParam == SB_LINEDOWN) to = static_cast<INT>(pos + 5);
            if (wParam == SB_LINEUP) to = static_cast<INT>(pos - 5);
            if (wParam == SB_THUMBTRACK || wParam == SB_THUMBPOSITION) to = static_cast<INT>(LOWORD(lParam));
            to = std::clamp(to, lo, hi);
            if (to != pos) {
                ScrollWindow(hwnd, 0, static_cast<INT>(pos - to), nullptr, nullptr);
                SetScrollPos(hwnd, SB_VERT, to, TRUE);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // Track the mouse until the button comes up, as a selection would.
            SetCapture(hwnd);
            MSG m;
            for (;;) {
                GetMessage(&m, HWND(), WM_MOUSEFIRST, WM_MOUSELAST);
                if (m.message == WM_LBUTTONUP) break;
            }
            ReleaseCapture();
            g_seen.track_end = POINT{static_cast<INT>(static_cast<int16_t>(LOWORD(m.lParam))),
                                     static_cast<INT>(static_cast<int16_t>(HIWORD(m.lParam)))};
            ++g_seen.tracked;
            return 0;
        }
        case WM_INITMENU: ++g_seen.init_menus; return 0;
        case WM_CHAR: g_seen.chars += static_cast<char>(wParam); return 0;
        case WM_COMMAND:
            g_seen.commands.push_back(wParam);
            if (wParam == 101) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY: PostQuitMessage(7); return 0;
        default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

const win16::MenuItemTemplate kMenu[] = {
    {MF_POPUP, 0, "&File"},          {0, 100, "&Open..."}, {MF_SEPARATOR, 0, nullptr},           {MF_END, 101, "E&xit"},
    {MF_POPUP | MF_END, 0, "&View"}, {0, 200, "&Red"},     {MF_GRAYED | MF_END, 201, "&Grayed"},
};
const win16::MenuTemplate kMenuTemplate = kMenu;
const win16::ModuleResource kResources[] = {{RT_MENU, "SCRIBE", &kMenuTemplate}};
const win16::ModuleExport kExports[] = {{"SCRIBEPROC", 1, reinterpret_cast<FARPROC>(ScribeProc)}};
const win16::ModuleDefinition kScribe{"SCRIBE", "Driver test program", 1024, 4096, kExports, kResources};

INT ScribeMain(HINSTANCE hInstance, HINSTANCE, LPSTR, INT nCmdShow) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ScribeProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
    wc.lpszMenuName = "SCRIBE";
    wc.lpszClassName = "Scribe";
    if (!RegisterClass(&wc)) return 0;
    HWND hwnd = CreateWindow("Scribe", "Scribe", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 100, 80, 300, 240, HWND(), HMENU(),
                             hInstance, nullptr);
    ShowWindow(hwnd, nCmdShow);
    MSG msg;
    while (GetMessage(&msg, HWND(), 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return static_cast<INT>(msg.wParam);
}

using win16::testing::Driver;

POINT client_point(int x, int y) {
    POINT p{static_cast<INT>(x), static_cast<INT>(y)};
    ClientToScreen(g_seen.hwnd, &p);
    return p;
}

// The band colour the program should show at client row y.
COLORREF band_at(int y) {
    INT pos = GetScrollPos(g_seen.hwnd, SB_VERT);
    return ((y + pos) / kBand) % 2 ? RGB(0, 0, 128) : RGB(255, 0, 0);
}

TEST(Driver, RunsAProgramThroughPaintScrollTrackingAndMenus) {
    g_seen = Seen{};
    Driver d;
    d.start(kScribe, ScribeMain);
    ASSERT_FALSE(d.finished());
    ASSERT_TRUE(IsWindow(g_seen.hwnd));
    EXPECT_TRUE(GetMenu(g_seen.hwnd));
    RECT wr;
    GetWindowRect(g_seen.hwnd, &wr);
    EXPECT_EQ(d.pixel(wr.left + 100, wr.top + 8), RGB(0, 0, 128));  // active caption
    POINT p = client_point(20, 5);
    EXPECT_EQ(d.pixel(p.x, p.y), RGB(255, 0, 0));
    p = client_point(20, 15);
    EXPECT_EQ(d.pixel(p.x, p.y), RGB(0, 0, 128));

    // Covered and uncovered: the program repaints what the cover hid.
    HWND cover = CreateWindow("#32769", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr);
    EXPECT_FALSE(cover);  // the desktop's class cannot be instantiated
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Cover";
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_BTNSHADOW + 1));
    RegisterClass(&wc);
    cover = CreateWindow("Cover", "", WS_POPUP | WS_VISIBLE, wr.left + 20, wr.top + 60, 120, 80, HWND(), HMENU(),
                         HINSTANCE(), nullptr);
    d.run_until_idle();
    EXPECT_EQ(d.pixel(wr.left + 60, wr.top + 100), RGB(128, 128, 128));
    DestroyWindow(cover);
    d.run_until_idle();
    for (int y : {50, 55, 61, 70}) {
        POINT q = client_point(40, y);
        if (q.y >= wr.top + 60 && q.y < wr.top + 140) {
            EXPECT_EQ(d.pixel(q.x, q.y), band_at(y)) << y;
        }
    }

    // The scroll bar's down arrow: one line, then the end of the scroll.
    RECT cr;
    GetClientRect(g_seen.hwnd, &cr);
    POINT arrow = client_point(cr.right + 8, cr.bottom - 8);
    d.click(arrow.x, arrow.y);
    ASSERT_GE(g_seen.scroll_codes.size(), 2u);
    EXPECT_EQ(g_seen.scroll_codes.front(), SB_LINEDOWN);
    EXPECT_EQ(g_seen.scroll_codes.back(), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(g_seen.hwnd, SB_VERT), 5);
    for (int y : {0, 4, 5, 14, 100, cr.bottom - 1}) {
        POINT q = client_point(30, y);
        EXPECT_EQ(d.pixel(q.x, q.y), band_at(y)) << y;
    }

    // Dragging the thumb scrolls live and ends at the thumb's place.
    g_seen.scroll_codes.clear();
    POINT thumb = client_point(cr.right + 8, 17 + 2);
    d.drag(thumb.x, thumb.y, thumb.x, thumb.y + 60);
    ASSERT_GE(g_seen.scroll_codes.size(), 3u);
    EXPECT_EQ(g_seen.scroll_codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(g_seen.scroll_codes[g_seen.scroll_codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(g_seen.scroll_codes.back(), SB_ENDSCROLL);
    EXPECT_GT(GetScrollPos(g_seen.hwnd, SB_VERT), 5);
    for (int y : {0, 9, 10, 60, cr.bottom - 1}) {
        POINT q = client_point(30, y);
        EXPECT_EQ(d.pixel(q.x, q.y), band_at(y)) << y;
    }

    // Mouse tracking with capture: the release outside the window still arrives.
    POINT from = client_point(50, 50);
    d.drag(from.x, from.y, wr.left - 30, wr.top - 20);
    EXPECT_EQ(g_seen.tracked, 1);
    POINT expected{static_cast<INT>(wr.left - 30), static_cast<INT>(wr.top - 20)};
    ScreenToClient(g_seen.hwnd, &expected);
    EXPECT_EQ(g_seen.track_end.x, expected.x);
    EXPECT_EQ(g_seen.track_end.y, expected.y);

    // Menus by mouse: WM_INITMENU first, then the command; a grayed item gives nothing.
    ASSERT_TRUE(d.choose_menu("File", "Open..."));
    EXPECT_EQ(g_seen.init_menus, 1);
    ASSERT_EQ(g_seen.commands.size(), 1u);
    EXPECT_EQ(g_seen.commands[0], 100u);
    EXPECT_TRUE(d.choose_menu("&View", "&Grayed"));
    EXPECT_EQ(g_seen.init_menus, 2);
    EXPECT_EQ(g_seen.commands.size(), 1u);
    EXPECT_FALSE(d.choose_menu("View", "Blue"));

    // By keyboard: Alt selects the first title, Right moves on, Down opens, Enter chooses.
    d.key(VK_MENU);
    d.key(VK_RIGHT);
    d.key(VK_DOWN);
    d.key(VK_RETURN);
    ASSERT_EQ(g_seen.commands.size(), 2u);
    EXPECT_EQ(g_seen.commands[1], 200u);
    // F10 then Esc leaves the menu without a command.
    d.key(VK_F10);
    d.key(VK_ESCAPE);
    EXPECT_EQ(g_seen.commands.size(), 2u);

    std::string shot = ::testing::TempDir() + "driver_shot-" + std::to_string(::getpid()) + ".png";
    ASSERT_TRUE(d.save_screenshot(shot));
    std::ifstream png(shot, std::ios::binary);
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    std::remove(shot.c_str());

    // Typing goes through the keyboard layout: every printable character comes back as itself.
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) printable += c;
    d.type(printable);
    EXPECT_EQ(g_seen.chars, printable);

    // Alt+F opens File by its mnemonic; x chooses Exit, which ends the program.
    d.key_down(VK_MENU);
    d.key('F');
    d.key_up(VK_MENU);
    d.key('X');
    ASSERT_TRUE(d.finished());
    EXPECT_EQ(d.exit_code(), 7);
    EXPECT_EQ(g_seen.commands.back(), 101u);
}

TEST(Driver, TimersRunOnTheVirtualClockAndFaultsReachTheProgram) {
    static int ticks = 0;
    static UINT first = 1, second = 0;
    ticks = 0;
    Driver d;
    d.limit_timers(0);
    d.start([] {
        first = SetTimer(HWND(), 0, 100, nullptr);
        MSG m;
        while (GetMessage(&m, HWND(), 0, 0)) {
            if (m.message == WM_USER) second = SetTimer(HWND(), 0, 100, [](HWND, UINT, UINT, DWORD) { ++ticks; });
            DispatchMessage(&m);
        }
        return static_cast<int>(m.wParam);
    });
    EXPECT_EQ(first, 0u);  // the limit made SetTimer fail
    d.limit_timers(32);
    PostMessage(HWND(), WM_USER, 0, 0);
    d.run_until_idle();
    ASSERT_NE(second, 0u);
    d.advance(99);
    EXPECT_EQ(ticks, 0);
    d.advance(151);  // two and a half periods late: one WM_TIMER
    EXPECT_EQ(ticks, 1);
    d.advance(100);
    EXPECT_EQ(ticks, 2);
    PostQuitMessage(9);
    d.run_until_idle();
    ASSERT_TRUE(d.finished());
    EXPECT_EQ(d.exit_code(), 9);
}

TEST(Driver, ChildScenariosHaveTheirOwnState) {
    static int module_state = 1;
    int code = win16::testing::run_in_child([] {
        module_state = 5;
        return module_state + 1;
    });
    EXPECT_EQ(code, 6);
    EXPECT_EQ(module_state, 1);
}

TEST(Driver, LettingGoOfARunningProgramEndsItAsWithoutAUser) {
    {
        Driver d;
        d.start(kScribe, ScribeMain);
        ASSERT_FALSE(d.finished());
    }
    EXPECT_FALSE(IsWindow(g_seen.hwnd));
}

}  // namespace
