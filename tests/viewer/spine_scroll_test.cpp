// Scrolling the viewer's window by keys and scroll messages: the step sizes, the clamp to
// the range, the eight scroll keys and the keys that do nothing.  The scroll range comes
// from an image size set in ptSize (the ranges follow it on WM_SIZE).  Each scenario runs
// in a child process with the test driver and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/check.h"
#include "testing/driver.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

// Starts the viewer and gives it an image far larger than its window, scrolled to (x, y).
HWND start_scrollable(Driver& d, INT x, INT y) {
    d.start(win16_module, WinMain);
    HWND w = FindWindow("Quilmet", nullptr);
    ptSize = {3000, 3000};
    SendMessage(w, WM_SIZE, SIZE_RESTORED, 0);
    SetScrollPos(w, SB_HORZ, x, FALSE);
    SetScrollPos(w, SB_VERT, y, FALSE);
    d.run_until_idle();
    return w;
}

TEST(QuilmetScroll, KeysPostScrollsOfALineOrAPage) {
    int result = run_in_child([] {
        Driver d;
        HWND w = start_scrollable(d, 1000, 1000);
        CHECK(GetFocus() == w);  // activation gives the window the keyboard
        RECT rc;
        GetClientRect(w, &rc);
        const INT line_x = static_cast<INT>(rc.right / 16 + 1), page_x = static_cast<INT>(rc.right / 2 + 1);
        const INT line_y = static_cast<INT>(rc.bottom / 16 + 1), page_y = static_cast<INT>(rc.bottom / 2 + 1);
        struct Case {
            WORD vk;
            INT dx, dy;
        };
        const Case cases[] = {
            {VK_PRIOR, 0, static_cast<INT>(-page_y)},
            {VK_NEXT, 0, page_y},
            {VK_HOME, static_cast<INT>(-page_x), 0},
            {VK_END, page_x, 0},
            {VK_LEFT, static_cast<INT>(-line_x), 0},
            {VK_RIGHT, line_x, 0},
            {VK_UP, 0, static_cast<INT>(-line_y)},
            {VK_DOWN, 0, line_y},
            {'A', 0, 0},
            {VK_SPACE, 0, 0},
            {VK_F5, 0, 0},
        };
        int check = 1;
        for (const Case& c : cases) {
            const INT x = static_cast<INT>(GetScrollPos(w, SB_HORZ)), y = static_cast<INT>(GetScrollPos(w, SB_VERT));
            d.key(c.vk);
            if (GetScrollPos(w, SB_HORZ) != x + c.dx || GetScrollPos(w, SB_VERT) != y + c.dy) {
                std::fprintf(stderr, "key %d: %d,%d -> %d,%d\n", c.vk, x, y, GetScrollPos(w, SB_HORZ),
                             GetScrollPos(w, SB_VERT));
                return check;
            }
            ++check;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The mouse wheel scrolls the window under the pointer three lines a notch, along the bar
// of its direction; over the desktop it scrolls nothing.
TEST(QuilmetScroll, TheWheelScrollsThreeLinesANotch) {
    int result = run_in_child([] {
        Driver d;
        HWND w = start_scrollable(d, 1000, 1000);
        RECT rc;
        GetClientRect(w, &rc);
        const INT line_x = static_cast<INT>(rc.right / 16 + 1), line_y = static_cast<INT>(rc.bottom / 16 + 1);
        POINT mid{static_cast<INT>(rc.right / 2), static_cast<INT>(rc.bottom / 2)};
        ClientToScreen(w, &mid);
        RECT frame;
        GetWindowRect(w, &frame);
        struct Case {
            host::WheelTurn turn;
            int notches;
            bool over_window;
            INT dx, dy;
        };
        const Case cases[] = {
            {host::WheelTurn::Down, 1, true, 0, static_cast<INT>(3 * line_y)},
            {host::WheelTurn::Up, 2, true, 0, static_cast<INT>(-6 * line_y)},
            {host::WheelTurn::Right, 1, true, static_cast<INT>(3 * line_x), 0},
            {host::WheelTurn::Left, 1, true, static_cast<INT>(-3 * line_x), 0},
            {host::WheelTurn::Down, 1, false, 0, 0},
        };
        int check = 1;
        for (const Case& c : cases) {
            const INT x = static_cast<INT>(GetScrollPos(w, SB_HORZ)), y = static_cast<INT>(GetScrollPos(w, SB_VERT));
            if (c.over_window) d.wheel(mid.x, mid.y, c.turn, c.notches);
            else d.wheel(frame.right + 5, frame.bottom + 5, c.turn, c.notches);
            if (GetScrollPos(w, SB_HORZ) != x + c.dx || GetScrollPos(w, SB_VERT) != y + c.dy) {
                std::fprintf(stderr, "case %d: %d,%d -> %d,%d\n", check, x, y, GetScrollPos(w, SB_HORZ),
                             GetScrollPos(w, SB_VERT));
                return check;
            }
            ++check;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetScroll, PositionsStayInTheRange) {
    int result = run_in_child([] {
        Driver d;
        HWND w = start_scrollable(d, 5, 5);
        INT hmin, hmax;
        GetScrollRange(w, SB_HORZ, &hmin, &hmax);

        // A line up near the start stops at 0; a thumb beyond the end stops at the maximum.
        SendMessage(w, WM_HSCROLL, SB_LINEUP, 0);
        SendMessage(w, WM_HSCROLL, SB_LINEUP, 0);
        CHECK(GetScrollPos(w, SB_HORZ) == 0);
        SendMessage(w, WM_HSCROLL, SB_THUMBTRACK, MAKELPARAM(30000, 0));
        CHECK(GetScrollPos(w, SB_HORZ) == hmax);
        SendMessage(w, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(77, 0));
        CHECK(GetScrollPos(w, SB_VERT) == 77);

        // A scroll that does not move leaves the window and the bar alone.
        d.run_until_idle();
        ValidateRect(w, nullptr);
        for (WPARAM code : {SB_TOP, SB_BOTTOM, SB_ENDSCROLL, SB_LINEDOWN}) {
            SendMessage(w, WM_HSCROLL, code, 0);  // at the maximum already
            RECT update;
            CHECK(!GetUpdateRect(w, &update, FALSE));
            CHECK(GetScrollPos(w, SB_HORZ) == hmax);
        }

        // A real move scrolls the window, leaving the uncovered strip to be painted.
        SendMessage(w, WM_VSCROLL, SB_LINEDOWN, 0);
        RECT update, client;
        GetClientRect(w, &client);
        CHECK(GetUpdateRect(w, &update, FALSE));
        CHECK(update.bottom == client.bottom);
        CHECK(update.top > client.top);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
