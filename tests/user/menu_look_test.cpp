// How menus look, read from the screen under the test driver: a menu bar narrower than its
// items wraps onto further lines (the client area gives them room) and goes back to one
// when the window is widened; a pop-up underlines each item's mnemonic.
#include <cstring>

#include "user/driver_fixture.h"
#include "user/menu.h"
#include "user/menu_track.h"

namespace {

using namespace win16;

constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

class MenuLook : public test::DriverWindowTest {
protected:
    void SetUp() override {
        open("MenuLook", "Menus", {20, 20, 140, 180}, [] {
            HMENU bar = CreateMenu(), file = CreatePopupMenu();
            AppendMenu(file, MF_STRING, 10, "&Open...");
            AppendMenu(file, MF_STRING, 11, "Save &As...");
            AppendMenu(bar, MF_POPUP, file.value, "&File");
            AppendMenu(bar, MF_POPUP, CreatePopupMenu().value, "&Options");
            AppendMenu(bar, MF_POPUP, CreatePopupMenu().value, "&Animate");
            return bar;
        });
    }
    // How far the client area starts below the window's top.
    INT client_offset() const {
        POINT o{0, 0};
        ClientToScreen(m_window, &o);
        return static_cast<INT>(o.y - window_rect().top);
    }
    int count_in(const RECT& screen, COLORREF colour) {
        int n = 0;
        for (INT y = screen.top; y < screen.bottom; ++y)
            for (INT x = screen.left; x < screen.right; ++x) n += m_driver.pixel(x, y) == colour;
        return n;
    }
};

TEST_F(MenuLook, ANarrowMenuBarWrapsOntoMoreLines) {
    const INT border = static_cast<INT>(GetSystemMetrics(SM_CXFRAME)), caption = 19, line = 18;
    Menu* bar = menu_from(GetMenu(m_window));
    ASSERT_TRUE(bar);
    RECT wr;
    GetWindowRect(m_window, &wr);
    struct Case {
        INT width;
        INT lines;
    };
    for (const Case& c : {Case{120, 3}, Case{170, 2}, Case{400, 1}}) {
        SCOPED_TRACE(c.width);
        SetWindowPos(m_window, HWND(), 0, 0, c.width, 160, SWP_NOMOVE | SWP_NOZORDER);
        m_driver.run_until_idle();
        GetWindowRect(m_window, &wr);
        EXPECT_EQ(client_offset(), border + caption + c.lines * line + 1);
        // Each line of the bar shows the text of its items; the last item is on the last line.
        const MenuItem& last = bar->m_items.back();
        EXPECT_EQ(last.m_rect.top, border + caption + (c.lines - 1) * line);
        for (INT k = 0; k < c.lines; ++k) {
            const RECT strip{static_cast<INT>(wr.left + border), static_cast<INT>(wr.top + border + caption + k * line),
                             static_cast<INT>(wr.right - border),
                             static_cast<INT>(wr.top + border + caption + (k + 1) * line)};
            EXPECT_GT(count_in(strip, kBlack), 20) << "line " << k;
        }
        // The bar ends with its black line, right above the client area.
        EXPECT_EQ(m_driver.pixel(wr.left + 40, wr.top + client_offset() - 1), kBlack);
    }
    // A click on the item of the last line opens its pop-up below it.
    SetWindowPos(m_window, HWND(), 0, 0, 120, 160, SWP_NOMOVE | SWP_NOZORDER);
    m_driver.run_until_idle();
    GetWindowRect(m_window, &wr);
    const MenuItem& animate = bar->m_items.back();
    m_driver.click(wr.left + (animate.m_rect.left + animate.m_rect.right) / 2,
                   wr.top + (animate.m_rect.top + animate.m_rect.bottom) / 2);
    EXPECT_TRUE(in_menu_mode());
    m_driver.key(VK_ESCAPE);
    m_driver.key(VK_ESCAPE);
}

TEST_F(MenuLook, APopUpUnderlinesItsMnemonics) {
    SetWindowPos(m_window, HWND(), 0, 0, 400, 160, SWP_NOMOVE | SWP_NOZORDER);
    m_driver.run_until_idle();
    m_driver.key_down(VK_MENU);
    m_driver.key('F');
    m_driver.key_up(VK_MENU);
    HWND popup = menu_popup_window();
    ASSERT_TRUE(popup);
    RECT pr;
    GetWindowRect(popup, &pr);
    Menu* file = menu_from(GetSubMenu(GetMenu(m_window), 0));
    ASSERT_TRUE(file);
    // The underline is a full row of text colour under the marked letter, on the text's
    // last row: "O" of the selected "Open..." (white on the bar), "A" of "Save As..." (black).
    HDC hdc = GetDC(popup);
    const INT height = static_cast<INT>(HIWORD(GetTextExtent(hdc, "X", 1)));
    struct Case {
        size_t item;
        const char* before;
        const char* letter;
        COLORREF colour;
    };
    for (const Case& c : {Case{0, "", "O", kWhite}, Case{1, "Save ", "A", kBlack}}) {
        SCOPED_TRACE(c.letter);
        const RECT& r = file->m_items[c.item].m_rect;
        const INT before =
            static_cast<INT>(LOWORD(GetTextExtent(hdc, c.before, static_cast<INT>(std::strlen(c.before)))));
        const INT x0 = static_cast<INT>(pr.left + 18 + before);  // the text starts past the check-mark column
        const INT w = static_cast<INT>(LOWORD(GetTextExtent(hdc, c.letter, 1)));
        const INT y = static_cast<INT>(pr.top + r.top + 1 + height - 1);
        int underline = 0;
        for (INT x = x0; x < x0 + w; ++x) underline += m_driver.pixel(x, y) == c.colour;
        EXPECT_EQ(underline, w);
    }
    ReleaseDC(popup, hdc);
    m_driver.key(VK_ESCAPE);
    m_driver.key(VK_ESCAPE);
}

}  // namespace
