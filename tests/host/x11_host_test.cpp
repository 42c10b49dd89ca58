// The X11 host against a private Xvfb: what it presents is what the server shows, pixel
// for pixel and for the dirty rectangles only; xdotool's pointer and keys come back as the
// platform's input events; the close request; an idle wait that costs no CPU.
#include "host/x11/x11_host.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/clock.h"
#include "kernel/settings.h"
#include "support/xvfb.h"
#include "win16/user.h"

namespace win16::host {
namespace {

class X11HostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_xvfb = new test::Xvfb; }
    static void TearDownTestSuite() {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override {
        if (!s_xvfb->running()) GTEST_SKIP() << s_xvfb->error();
        setenv("DISPLAY", s_xvfb->display().c_str(), 1);
        setenv("WIN16_SCREEN", "640x480x8", 1);
        reload_settings();
        std::string error;
        m_host = open_x11_host(error);
        ASSERT_TRUE(m_host) << error;
        x11_sync(*m_host);
        drain();
    }

    void TearDown() override {
        m_host.reset();
        unsetenv("WIN16_SCREEN");
        reload_settings();
    }

    const std::string& display() const { return s_xvfb->display(); }

    // Takes what the server has sent (exposures, focus) until it has been quiet a while.
    void drain() {
        InputEvent e;
        while (m_host->wait_input(150, e) == WaitResult::Event) {}
    }

    // Every input event that comes within `ms`.
    std::vector<InputEvent> collect_for(int ms) {
        std::vector<InputEvent> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        InputEvent e;
        while (std::chrono::steady_clock::now() < end)
            if (m_host->wait_input(20, e) == WaitResult::Event) got.push_back(e);
        return got;
    }

    // Input events until `count` have come or two seconds passed.
    std::vector<InputEvent> collect(size_t count) {
        std::vector<InputEvent> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            InputEvent e;
            if (m_host->wait_input(100, e) == WaitResult::Event) got.push_back(e);
        }
        return got;
    }

    static test::Xvfb* s_xvfb;
    std::unique_ptr<Host> m_host;
};

test::Xvfb* X11HostTest::s_xvfb = nullptr;

// A 640x480 8-bit screen with a pattern that uses every index, and a palette in which each
// index has its own colour.
struct TestScreen {
    static constexpr int kWidth = 640, kHeight = 480;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint32_t> palette = std::vector<uint32_t>(256);
    TestScreen() {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = static_cast<uint8_t>(x / 3 + y * 7);
        for (uint32_t i = 0; i < 256; ++i) palette[i] = ((i * 37) & 0xFF) << 16 | ((255 - i) << 8) | (i ^ 0x5A);
    }
    ScreenImage image() const { return ScreenImage{pixels.data(), kWidth, kWidth, kHeight, 8, palette.data()}; }
    uint32_t colour(int x, int y) const { return palette[pixels[y * kWidth + x]]; }
};

// The first pixel where `shot` differs from `want(x, y)`, as "x,y: got/want", or "".
template <typename Want>
std::string first_difference(const std::vector<uint32_t>& shot, Want want) {
    if (shot.size() != size_t(TestScreen::kWidth) * TestScreen::kHeight) return "no screenshot";
    for (int y = 0; y < TestScreen::kHeight; ++y)
        for (int x = 0; x < TestScreen::kWidth; ++x) {
            uint32_t got = shot[y * TestScreen::kWidth + x], w = want(x, y);
            if (got != w) {
                char text[80];
                std::snprintf(text, sizeof text, "%d,%d: %06X, want %06X", x, y, got, w);
                return text;
            }
        }
    return "";
}

TEST_F(X11HostTest, ShowsThePresentedScreenThroughThePaletteAndOnlyWhereDirty) {
    TestScreen s;
    m_host->present(DirtyRect{0, 0, TestScreen::kWidth, TestScreen::kHeight}, s.image());
    x11_sync(*m_host);
    auto shot = test::screenshot(display(), 0, 0, TestScreen::kWidth, TestScreen::kHeight);
    EXPECT_EQ(first_difference(shot, [&](int x, int y) { return s.colour(x, y); }), "");

    // New pixels and new colours, but only a rectangle is presented: the rest shows as before.
    TestScreen before = s;
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < TestScreen::kWidth; ++x) s.pixels[y * TestScreen::kWidth + x] ^= 0xFF;
    for (uint32_t& c : s.palette) c ^= 0x00FFFF;
    const DirtyRect dirty{50, 120, 250, 180};
    m_host->present(dirty, s.image());
    x11_sync(*m_host);
    shot = test::screenshot(display(), 0, 0, TestScreen::kWidth, TestScreen::kHeight);
    EXPECT_EQ(first_difference(shot,
                               [&](int x, int y) {
                                   bool in = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
                                   return in ? s.colour(x, y) : before.colour(x, y);
                               }),
              "");

    // The palette animated, the indices unchanged: presenting everything shows it.
    m_host->present(DirtyRect{0, 0, TestScreen::kWidth, TestScreen::kHeight}, s.image());
    x11_sync(*m_host);
    shot = test::screenshot(display(), 0, 0, TestScreen::kWidth, TestScreen::kHeight);
    EXPECT_EQ(first_difference(shot, [&](int x, int y) { return s.colour(x, y); }), "");
}

TEST_F(X11HostTest, PointerAndButtonsComeBackWithTheirTimes) {
    if (!test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const uint32_t before = now_ms();
    ASSERT_EQ(test::run_on(display(), "xdotool mousemove 40 30 click 1 click 3 mousemove 300 200"), 0);
    std::vector<InputEvent> got = collect(6);
    ASSERT_EQ(got.size(), 6u);
    struct Want {
        InputKind kind;
        MouseButton button;
        int x, y;
    } want[] = {
        {InputKind::MouseMove, MouseButton::None, 40, 30}, {InputKind::ButtonDown, MouseButton::Left, 40, 30},
        {InputKind::ButtonUp, MouseButton::Left, 40, 30},  {InputKind::ButtonDown, MouseButton::Right, 40, 30},
        {InputKind::ButtonUp, MouseButton::Right, 40, 30}, {InputKind::MouseMove, MouseButton::None, 300, 200},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].button, want[i].button) << i;
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
        EXPECT_GE(int32_t(got[i].time - before), 0) << i;
        if (i) {
            EXPECT_GE(int32_t(got[i].time - got[i - 1].time), 0) << i;
        }
    }
    // Stamped on the platform's clock: not later than now.
    EXPECT_LE(int32_t(got.back().time - now_ms()), 0);
}

TEST_F(X11HostTest, KeysAreVirtualKeysWithTheirModifiers) {
    if (!test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_EQ(test::run_on(display(), "xdotool mousemove 10 10 key a shift+1 ctrl+Left F5 KP_Add"), 0);
    std::vector<InputEvent> got = collect(15);
    std::vector<std::pair<InputKind, uint16_t>> keys;
    for (const InputEvent& e : got)
        if (e.kind == InputKind::KeyDown || e.kind == InputKind::KeyUp) keys.emplace_back(e.kind, e.vk);
    // xdotool lets go of the modifier first.
    const auto D = InputKind::KeyDown, U = InputKind::KeyUp;
    std::vector<std::pair<InputKind, uint16_t>> want = {
        {D, 'A'},     {U, 'A'},        {D, VK_SHIFT}, {D, '1'},   {U, VK_SHIFT}, {U, '1'},    {D, VK_CONTROL},
        {D, VK_LEFT}, {U, VK_CONTROL}, {U, VK_LEFT},  {D, VK_F5}, {U, VK_F5},    {D, VK_ADD}, {U, VK_ADD}};
    EXPECT_EQ(keys, want);
}

TEST_F(X11HostTest, AHeldKeyRepeatsAsKeyDownsWithoutReleases) {
    if (!test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_EQ(test::run_on(display(), "xdotool mousemove 10 10 keydown b sleep 1 keyup b"), 0);
    std::vector<InputEvent> got = collect(100);
    int downs = 0, ups = 0;
    for (const InputEvent& e : got) {
        if (e.vk != 'B') continue;
        if (e.kind == InputKind::KeyDown) {
            EXPECT_EQ(ups, 0) << "a release came between the repeats";
            ++downs;
        }
        if (e.kind == InputKind::KeyUp) ++ups;
    }
    EXPECT_GT(downs, 2);
    EXPECT_EQ(ups, 1);
}

TEST_F(X11HostTest, LosingTheFocusLetsGoOfHeldKeys) {
    if (!test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::string error;
    std::unique_ptr<Host> other = open_x11_host(error);  // a second window to give the focus to
    ASSERT_TRUE(other) << error;
    const std::string mine = std::to_string(x11_window_id(*m_host));
    const std::string theirs = std::to_string(x11_window_id(*other));
    // The Ctrl events of a stretch of time (a held key may repeat), as "D" and "U".
    auto ctrl_events = [&](int ms) {
        std::string out;
        for (const InputEvent& e : collect_for(ms))
            if (e.vk == VK_CONTROL) out += e.kind == InputKind::KeyDown ? "D" : "U";
        return out;
    };
    ASSERT_EQ(test::run_on(display(), "xdotool windowfocus --sync " + mine + " keydown ctrl"), 0);
    std::string got = ctrl_events(300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.find('U'), std::string::npos) << got;

    ASSERT_EQ(test::run_on(display(), "xdotool windowfocus --sync " + theirs), 0);
    got = ctrl_events(300);
    EXPECT_EQ(got.substr(got.size() - 1), "U") << got;
    EXPECT_EQ(ctrl_events(300), "");  // nothing more once the focus is elsewhere

    // Back with Ctrl still held (it was let go of nowhere): the state is reported again.
    ASSERT_EQ(test::run_on(display(), "xdotool windowfocus --sync " + mine), 0);
    got = ctrl_events(300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], 'D') << got;
    test::run_on(display(), "xdotool keyup ctrl");
}

// The modifiers held when the focus comes are those of that moment, in order with the other
// events: a key pressed after the focus came, and read later, is no tap of Alt before them.
TEST_F(X11HostTest, TheFocusReportsTheModifiersOfItsOwnMoment) {
    if (!test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    std::string error;
    std::unique_ptr<Host> other = open_x11_host(error);
    ASSERT_TRUE(other) << error;
    ASSERT_EQ(test::run_on(display(), "xdotool windowfocus --sync " + std::to_string(x11_window_id(*other))), 0);
    drain();
    // All of it reaches the server before this host reads any of it.
    ASSERT_EQ(test::run_on(display(), "xdotool windowfocus --sync " + std::to_string(x11_window_id(*m_host)) +
                                          " key a keydown alt"),
              0);
    std::string got;  // the keys in order: "D" or "U" and the key ('M' for Alt)
    for (const InputEvent& e : collect_for(300)) {
        if (e.kind != InputKind::KeyDown && e.kind != InputKind::KeyUp) continue;
        got += e.kind == InputKind::KeyDown ? 'D' : 'U';
        got += e.vk == VK_MENU ? 'M' : char(e.vk);
    }
    test::run_on(display(), "xdotool keyup alt");
    ASSERT_GE(got.size(), 6u) << got;
    EXPECT_EQ(got.substr(0, 6), "DAUADM") << got;
    EXPECT_EQ(got.find("UM"), std::string::npos) << got;
}

// The display going away ends the process with 1 at once, even while another thread waits
// on a condition variable of static storage (as the shared screen's scheduler does): the
// process must not run the static destructors, which would wait for that thread for good.
TEST_F(X11HostTest, ALostDisplayEndsTheProcessWhateverItsThreadsWaitFor) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto server = std::make_unique<test::Xvfb>("320x200x24");
        if (!server->running()) ::_exit(3);
        ::setenv("DISPLAY", server->display().c_str(), 1);
        std::string error;
        std::unique_ptr<Host> host = open_x11_host(error);
        if (!host) ::_exit(4);
        static std::mutex mutex;
        static std::condition_variable never;
        std::thread([] {
            std::unique_lock<std::mutex> lock(mutex);
            never.wait(lock, [] { return false; });
        }).detach();
        server.reset();  // the X server ends
        InputEvent e;
        for (int i = 0; i < 100; ++i) host->wait_input(100, e);
        ::_exit(5);  // the loss went unnoticed
    }
    int status = 0;
    bool ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the process hung on its way out";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(X11HostTest, TheWindowManagersCloseRequestComesAsCloseRequest) {
    ASSERT_TRUE(test::send_close_request(display(), x11_window_id(*m_host)));
    std::vector<InputEvent> got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, InputKind::CloseRequest);
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(X11HostTest, WaitingSleepsUntilTheDeadlineWithoutSpinning) {
    InputEvent e;
    const double cpu = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    WaitResult r = m_host->wait_input(1500, e);
    EXPECT_EQ(r, WaitResult::Timeout) << "an event of kind " << int(e.kind) << " came";
    // A loaded machine may wake the program late; it must not wake it early or keep it busy.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1490));
    EXPECT_LT(cpu_seconds() - cpu, 0.2);
    EXPECT_EQ(m_host->wait_input(0, e), WaitResult::Timeout);  // polling never blocks
}

}  // namespace
}  // namespace win16::host
