// Painting on the headless screen: erase with the class brush, frames, repainting what a
// moved window uncovers, and ScrollWindow's pixels and uncovered strip.
#include "gdi/screen.h"
#include "user/display.h"
#include "user/user_fixture.h"

namespace win16::test {
namespace {

class PaintTest : public UserTest {
protected:
    void SetUp() override {
        host::headless_state().m_watched = true;  // the host keeps the frame these tests read
        UserTest::SetUp();
    }
    static uint32_t rgb_at(int x, int y) {
        flush_screen();
        const host::HeadlessState& h = host::headless_state();
        return h.m_frame[static_cast<size_t>(y) * h.m_width + x];
    }
};

TEST_F(PaintTest, ClientIsErasedWithTheClassBrushAndTheFrameIsDrawn) {
    HWND w = make_window(WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{100, 100, 400, 300});
    pump();
    RECT wr;
    GetWindowRect(w, &wr);
    POINT c{10, 10};
    ClientToScreen(w, &c);
    EXPECT_EQ(rgb_at(c.x, c.y), 0xFFFFFFu);                   // COLOR_WINDOW
    EXPECT_EQ(rgb_at(wr.left, wr.top), 0x000000u);            // the outer line
    EXPECT_EQ(rgb_at(wr.left + 2, wr.top + 10), 0xC0C0C0u);   // the sizing border
    EXPECT_EQ(rgb_at(wr.left + 150, wr.top + 8), 0x000080u);  // the active caption
    EXPECT_EQ(rgb_at(wr.left - 5, wr.top - 5), 0xC0C0C0u);    // the desktop
}

TEST_F(PaintTest, MovingAWindowAwayRepaintsOnlyWhatItUncovered) {
    HWND below = make_window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
    HWND above = make_window(WS_POPUP | WS_VISIBLE, RECT{50, 60, 150, 160});
    pump();
    clear();
    std::vector<RECT> painted;
    set_handler([&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT& r) {
        if (msg != WM_PAINT || h != below) return false;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        painted.push_back(ps.rcPaint);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all{0, 0, 400, 400};
        FillRect(hdc, &all, red);  // clipped to the update region
        DeleteObject(red);
        EndPaint(h, &ps);
        r = 0;
        return true;
    });
    SetWindowPos(above, HWND(), 200, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].left, 50);
    EXPECT_EQ(painted[0].top, 60);
    EXPECT_EQ(painted[0].right, 150);
    EXPECT_EQ(painted[0].bottom, 160);
    EXPECT_EQ(rgb_at(60, 70), 0xFF0000u);    // uncovered: repainted
    EXPECT_EQ(rgb_at(10, 10), 0xFFFFFFu);    // never covered: not painted again
    EXPECT_EQ(rgb_at(210, 270), 0xFFFFFFu);  // now under the moved window
}

TEST_F(PaintTest, ScrollWindowMovesPixelsAndInvalidatesTheStrip) {
    HWND w = make_window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    pump();
    HDC hdc = GetDC(w);
    for (INT y = 0; y < 100; y = static_cast<INT>(y + 10)) {
        HBRUSH b = CreateSolidBrush(y % 20 ? RGB(0, 0, 0) : RGB(255, 0, 0));
        RECT band{0, y, 100, static_cast<INT>(y + 10)};
        FillRect(hdc, &band, b);
        DeleteObject(b);
    }
    ReleaseDC(w, hdc);
    // Rows 0-9 red, 10-19 black, ...; scroll up by 21: row y shows what row y + 21 held.
    ScrollWindow(w, 0, -21, nullptr, nullptr);
    EXPECT_EQ(rgb_at(50, 0), 0xFF0000u);   // was row 21: red band 20-29
    EXPECT_EQ(rgb_at(50, 9), 0x000000u);   // was row 30: black
    EXPECT_EQ(rgb_at(50, 78), 0x000000u);  // was row 99: black (band 90-99)
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.top, 79);
    EXPECT_EQ(u.bottom, 100);
    EXPECT_EQ(u.left, 0);
    EXPECT_EQ(u.right, 100);
}

TEST_F(PaintTest, BeginPaintErasesOnceAndValidates) {
    HWND w = make_window(WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    pump();
    clear();
    InvalidateRect(w, nullptr, TRUE);
    RECT part{10, 10, 20, 20};
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(got(w, WM_PAINT).size(), 1u);
    EXPECT_EQ(got(w, WM_ERASEBKGND).size(), 1u);
    RECT u;
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    clear();
    InvalidateRect(w, &part, FALSE);
    UpdateWindow(w);
    EXPECT_TRUE(got(w, WM_ERASEBKGND).empty());
}

}  // namespace
}  // namespace win16::test
