// The headless host: message-box answers (the default button, or a queued one), presenting through the
// system palette, and waits without a user.
#include "host/headless/headless_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/event_log.h"
#include "kernel/settings.h"
#include "win16/user.h"

namespace win16::host {
namespace {

TEST(HeadlessHost, MessageBoxIsLoggedWithItsAnswer) {
    clear_event_log();
    auto host = make_headless_host();
    headless_state().m_box_answers.push_back(IDYES);
    const MessageBoxButtons yes_no{{IDYES, IDNO}, 2, 1}, ok{{IDOK}, 1, 0};
    EXPECT_EQ(host->message_box("Save?", "Quilt", yes_no), IDYES);  // the queued answer
    EXPECT_EQ(host->message_box("Done", nullptr, ok), IDOK);
    EXPECT_EQ(host->message_box("Save?", "Quilt", yes_no), IDNO);  // the default button
    ASSERT_EQ(event_log().size(), 3u);
    EXPECT_EQ(event_log()[0].kind, "messagebox");
    EXPECT_EQ(event_log()[0].text, "Quilt: Save? -> 6");
    EXPECT_EQ(event_log()[1].text, ": Done -> 1");
    EXPECT_EQ(event_log()[2].text, "Quilt: Save? -> 7");
}

TEST(HeadlessHost, PresentConvertsIndicesThroughThePaletteAndClipsTheRectangle) {
    auto host = make_headless_host();
    uint8_t pixels[2 * 4] = {0, 1, 2, 3, 3, 2, 1, 0};
    uint32_t palette[256] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    ScreenImage img{pixels, 4, 4, 2, 8, palette};
    HeadlessState& s = headless_state();
    // Nobody watches (a run from a script): no frame is kept.
    s.m_watched = false;
    s.m_frame.clear();
    s.m_width = s.m_height = 0;
    host->present(DirtyRect{0, 0, 4, 2}, img);
    EXPECT_TRUE(s.m_frame.empty());
    s.m_watched = true;
    host->present(DirtyRect{-5, 1, 3, 9}, img);
    ASSERT_EQ(s.m_width, 4);
    EXPECT_EQ(s.m_frame[0], 0u);  // row 0 was not in the rectangle
    EXPECT_EQ(s.m_frame[4 + 0], 0x0000FFu);
    EXPECT_EQ(s.m_frame[4 + 2], 0xFF0000u);
    EXPECT_EQ(s.m_frame[4 + 3], 0u);  // column 3 was outside

    uint8_t rgb[3] = {0x10, 0x20, 0x30};  // blue, green, red
    ScreenImage deep{rgb, 3, 1, 1, 24, nullptr};
    host->present(DirtyRect{0, 0, 1, 1}, deep);
    EXPECT_EQ(headless_state().m_frame[0], 0x302010u);
}

TEST(HeadlessHost, WaitWithoutUserOrDriverSaysNever) {
    auto host = make_headless_host();
    HeadlessState& s = headless_state();
    s.m_input.clear();
    s.m_idle_handler = nullptr;
    InputEvent e;
    EXPECT_EQ(host->wait_input(0, e), WaitResult::Timeout);
    EXPECT_EQ(host->wait_input(-1, e), WaitResult::Never);
    s.m_input.push_back(InputEvent{InputKind::KeyDown, 0, 0, MouseButton::None, VK_F1, 0});
    ASSERT_EQ(host->wait_input(-1, e), WaitResult::Event);
    EXPECT_EQ(e.vk, VK_F1);
}

}  // namespace
}  // namespace win16::host

namespace win16::host {
namespace {

// The choice of host: nothing is chosen before a window is shown, WIN16_HOST=headless never
// asks the X11 factory, auto falls back to headless when the display cannot be opened.
TEST(HostChoice, FollowsTheSettingAndFallsBackToHeadless) {
    int asked = 0;
    bool opens = false;
    register_x11_factory([&](std::string& error) -> std::unique_ptr<Host> {
        ++asked;
        if (!opens) error = "refused";
        return opens ? make_headless_host() : nullptr;
    });
    struct Case {
        const char* setting;
        bool opens;
        int asked;
        bool display_host;
    } cases[] = {
        {"headless", true, 0, false},
        {"auto", false, 1, false},
        {"auto", true, 1, true},
        {"x11", true, 1, true},
    };
    for (const Case& c : cases) {
        setenv("WIN16_HOST", c.setting, 1);
        reload_settings();
        reset_host_choice();
        asked = 0;
        opens = c.opens;
        Host& before = current_host();
        EXPECT_FALSE(display_chosen());
        Host& chosen = display_host();
        EXPECT_TRUE(display_chosen());
        EXPECT_EQ(asked, c.asked) << c.setting;
        EXPECT_EQ(&chosen != &before, c.display_host) << c.setting << " " << c.opens;
        EXPECT_EQ(&current_host(), &chosen);
    }
    unsetenv("WIN16_HOST");
    reload_settings();
    register_x11_factory(nullptr);
    reset_host_choice();
}

// Asked for X11 by name and no display opens, or the program does not link the X11 host
// (as this test does not): the program ends with the reason rather than running on unseen.
TEST(HostChoiceDeathTest, X11WithoutADisplayEndsTheProgramWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("WIN16_HOST", "x11", 1);
            reload_settings();
            register_x11_factory([](std::string& error) -> std::unique_ptr<Host> {
                error = "no display here";
                return nullptr;
            });
            reset_host_choice();
            display_host();
        },
        ::testing::ExitedWithCode(1), "WIN16_HOST=x11, but the X11 host cannot start: no display here");
    EXPECT_EXIT(
        {
            setenv("WIN16_HOST", "x11", 1);
            reload_settings();
            reset_host_choice();
            display_host();
        },
        ::testing::ExitedWithCode(1), "WIN16_HOST=x11, but the X11 host cannot start: this program has no X11 host");
}

}  // namespace
}  // namespace win16::host
