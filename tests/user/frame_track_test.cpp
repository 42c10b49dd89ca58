// Moving and sizing a window, read from the screen under the test driver: while the mouse
// drags the caption an inverted outline shows where the window goes and the window stays;
// it moves when the button comes up and the outline goes.  Move and Size from the system
// menu work from the keyboard: arrows move the outline (Size: the first arrow picks the
// edge), Enter places the window, Esc leaves it.
#include <vector>

#include "user/driver_fixture.h"

namespace {

using namespace win16;

class FrameTrack : public test::DriverWindowTest {
protected:
    void SetUp() override { open("FrameTrack", "Track", {100, 100, 400, 300}); }
    // The screen's pixels, a row of them at y from x0 to x1.
    std::vector<COLORREF> row(INT y, INT x0, INT x1) {
        std::vector<COLORREF> px;
        for (INT x = x0; x < x1; ++x) px.push_back(m_driver.pixel(x, y));
        return px;
    }
    void system_command(char key) {
        m_driver.key_down(VK_MENU);
        m_driver.key(VK_SPACE);
        m_driver.key_up(VK_MENU);
        m_driver.key(static_cast<WORD>(key));
    }
};

TEST_F(FrameTrack, DraggingTheCaptionShowsAnOutlineUntilTheButtonComesUp) {
    const RECT before = window_rect();
    const INT gx = static_cast<INT>(before.left + 150), gy = static_cast<INT>(before.top + 10);
    // A row through the top edge of where the outline will be, and one inside it.
    const INT edge_y = static_cast<INT>(before.top + 60 + 1), inside_y = static_cast<INT>(before.top + 60 + 30);
    const INT x0 = static_cast<INT>(before.right + 10), x1 = static_cast<INT>(before.right + 60);
    const std::vector<COLORREF> edge_row = row(edge_y, x0, x1), inside_row = row(inside_y, x0, x1);

    m_driver.press(gx, gy);
    m_driver.move_to(gx + 40, gy + 30);
    m_driver.move_to(gx + 80, gy + 60);
    // Mid-drag: the window has not moved; the outline's top edge is the screen inverted,
    // inside it the screen is as it was.
    const RECT during = window_rect();
    EXPECT_TRUE(EqualRect(&before, &during));
    const std::vector<COLORREF> mid = row(edge_y, x0, x1);
    int inverted = 0;
    for (size_t i = 0; i < mid.size(); ++i) inverted += mid[i] == (~edge_row[i] & 0xFFFFFF);
    EXPECT_EQ(inverted, static_cast<int>(mid.size()));
    EXPECT_EQ(row(inside_y, x0, x1), inside_row);

    m_driver.release(gx + 80, gy + 60);
    const RECT after = window_rect();
    EXPECT_EQ(after.left, before.left + 80);
    EXPECT_EQ(after.top, before.top + 60);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The outline is gone with the button: beyond the window's new right edge the
    // desktop shows again.
    EXPECT_EQ(row(edge_y, static_cast<INT>(after.right + 2), static_cast<INT>(after.right + 20)),
              std::vector<COLORREF>(18, GetSysColor(COLOR_BACKGROUND)));
}

TEST_F(FrameTrack, MoveAndSizeWorkFromTheKeyboard) {
    struct Case {
        char command;
        std::vector<WORD> keys;
        INT dx, dy, dw, dh;  // what the window's rectangle does
    };
    const Case cases[] = {
        {'M', {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}, 24, 16, 0, 0},
        {'M', {VK_LEFT, VK_UP, VK_ESCAPE}, 0, 0, 0, 0},
        // Size: Right picks the right edge, two more widen by 16; Down then takes the
        // bottom-right corner and lowers it by 8.
        {'S', {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, 0, 0, 16, 8},
        {'S', {VK_LEFT, VK_LEFT, VK_ESCAPE}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const RECT before = window_rect();
        system_command(c.command);
        for (WORD k : c.keys) m_driver.key(k);
        const RECT after = window_rect();
        EXPECT_EQ(after.left - before.left, c.dx);
        EXPECT_EQ(after.top - before.top, c.dy);
        EXPECT_EQ((after.right - after.left) - (before.right - before.left), c.dw);
        EXPECT_EQ((after.bottom - after.top) - (before.bottom - before.top), c.dh);
    }
}

}  // namespace
