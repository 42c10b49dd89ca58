// Two quilmet viewers started one after the other on one X display, under a private Xvfb:
// they share one screen in one X window and one system palette.  Alone, the first viewer
// shows its image in its own colours; once the second has come up in front and realized its
// palette, the second shows its own colours exactly and the first, realized in the
// background, shows its pixels remapped to what the system palette has left (read back from
// screenshots of the root window).  File, Exit ends each starting process with code 0.
// Skips when Xvfb, xdotool or the system python's PIL is missing, or when the program was
// built without the X11 host.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gdi/colour.h"
#include "support/files.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using win16::gdi::blue;
using win16::gdi::distance2;
using win16::gdi::green;
using win16::gdi::kStaticColours;
using win16::gdi::red;

constexpr int kScreenW = 640, kScreenH = 480;  // the shared screen (WIN16_SCREEN)
constexpr int kBands = 180, kWidth = 200;

// Colour k (0xRRGGBB) of image `which`; none is a static colour, and the two images share none.
uint32_t band_colour(int which, int k) {
    const uint32_t r = which == 0 ? 40 + k : 20, g = which == 0 ? 30 : 60 + k, b = which == 0 ? 250 - k : 10 + k / 2;
    return (r << 16) | (g << 8) | b;
}

// An 8-bit bitmap file, 200 pixels wide, row k (from the top) in colour k.
std::vector<uint8_t> band_file(int which) {
    std::vector<uint8_t> f;
    auto put16 = [&](uint32_t v) { f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&](uint32_t v) {
        f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    };
    const uint32_t offset = 14 + 40 + 4 * kBands, size = offset + kWidth * kBands;
    f = {'B', 'M'};
    put32(size), put32(0), put32(offset);
    put32(40), put32(kWidth), put32(kBands), put16(1), put16(8), put32(0), put32(kWidth * kBands), put32(0), put32(0);
    put32(kBands), put32(0);
    for (int k = 0; k < kBands; ++k) {
        const uint32_t c = band_colour(which, k);
        f.insert(f.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    }
    for (int row = kBands - 1; row >= 0; --row) f.insert(f.end(), kWidth, uint8_t(row));
    return f;
}

struct Shot {
    std::vector<uint32_t> pixels;  // kScreenW x kScreenH, 0xRRGGBB
    uint32_t at(int x, int y) const { return pixels[size_t(y) * kScreenW + size_t(x)]; }
    // Where image `which` shows its top row: the first pixel (row by row) in colour 0 with
    // all of the image's colours down the column below it; false when it is not on screen.
    bool find(int which, int& x, int& y) const {
        for (y = 0; y + kBands <= kScreenH; ++y)
            for (x = 0; x < kScreenW; ++x) {
                int k = 0;
                while (k < kBands && at(x, y + k) == band_colour(which, k)) ++k;
                if (k == kBands) return true;
            }
        return false;
    }
};

class SharedScreenX11 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!win16::test::have_program(tool)) GTEST_SKIP() << tool << " is not installed";
        if (std::system("/usr/bin/python3 -c 'import PIL.ImageGrab' >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "the system python has no PIL for screenshots";
        fs::create_directories(m_dir / "windows");
        std::ofstream(m_dir / "windows" / "WIN.INI") << "[windows]\r\nload=\r\n";  // no printer: viewers stay
        fs::create_directories(m_dir / "run");
        fs::permissions(m_dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        for (int which : {0, 1}) m_dir.write(std::string(1, char('a' + which)) + ".bmp", band_file(which));
        m_xvfb = std::make_unique<win16::test::Xvfb>("800x600x24");
        if (!m_xvfb->running()) GTEST_SKIP() << m_xvfb->error();
    }

    void TearDown() override {
        for (win16::test::Process& p : m_viewers) p.stop(SIGKILL);
        m_xvfb.reset();
    }

    // Starts viewer `which` on its image, on the display's shared screen.  Real mode: the
    // image is drawn from its file, so a repaint shows the palette as realized now.
    void start_viewer(int which) {
        const std::string name = std::string(1, char('a' + which));
        win16::test::RunOptions options;
        options.env = {"DISPLAY=" + m_xvfb->display(),
                       "WIN16_HOST=x11",
                       "WIN16_SCREEN=" + std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x8",
                       "WIN16_SHARE=auto",
                       "WIN16_REAL_MODE=1",
                       "WINDIR=" + m_dir.file("windows"),
                       "XDG_RUNTIME_DIR=" + m_dir.file("run"),
                       "PATH=/usr/bin:/bin"};
        options.base = win16::test::BaseEnvironment::only;
        options.err_file = m_dir.file(name + ".err");
        ASSERT_TRUE(m_viewers[which].start({WIN16_BINARY_DIR "/viewer/quilmet", m_dir.file(name + ".bmp")}, options));
    }

    std::string said(int which) const {
        const std::vector<uint8_t> e = win16::test::read_bytes(m_dir / (std::string(1, char('a' + which)) + ".err"));
        return {e.begin(), e.end()};
    }

    Shot shot() const { return Shot{win16::test::screenshot(m_xvfb->display(), 0, 0, kScreenW, kScreenH)}; }

    // A screenshot in which image `which` is shown whole, once two in a row agree.
    bool settled(int which, Shot& s, int& x, int& y) const {
        Shot last;
        for (int i = 0; i < 300; ++i) {
            s = shot();
            if (s.pixels.size() == size_t(kScreenW) * kScreenH && s.pixels == last.pixels && s.find(which, x, y))
                return true;
            last = s;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The X windows of the programs' class (the one screen window of the shared screen).
    int screen_windows() const {
        std::string command = "DISPLAY=" + m_xvfb->display() + " xdotool search --class '^Quilmet$' 2>/dev/null";
        int lines = 0;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            for (int c; (c = std::fgetc(p)) != EOF;) lines += c == '\n';
            ::pclose(p);
        }
        return lines;
    }

    win16::test::TempDir m_dir{"quilmet-share-x11"};
    std::unique_ptr<win16::test::Xvfb> m_xvfb;
    win16::test::Process m_viewers[2];
};

TEST_F(SharedScreenX11, TheBackgroundViewerShowsItsColoursRemappedOnTheOneScreen) {
    start_viewer(0);
    Shot alone;
    int ax = 0, ay = 0;
    const bool shown = settled(0, alone, ax, ay);
    if (said(0).find("X11 host is not available") != std::string::npos) GTEST_SKIP() << "built without the X11 host";
    // Alone, every colour of the first image is on screen exactly (find looks for them all).
    ASSERT_TRUE(shown) << said(0);
    ASSERT_EQ(screen_windows(), 1);

    start_viewer(1);
    Shot both;
    int bx = 0, by = 0;
    ASSERT_TRUE(settled(1, both, bx, by)) << said(1);
    // One screen window still, with both viewers on it; the second, in front, is drawn to
    // the right of the first's left column.
    EXPECT_EQ(screen_windows(), 1);
    ASSERT_GT(bx, ax + 10);
    EXPECT_FALSE(m_viewers[0].poll().has_value());
    EXPECT_FALSE(m_viewers[1].poll().has_value());

    // The first viewer's column, in the background now.  The second palette holds 180 of the
    // 236 entries, so at most 56 of the first's colours are still on screen exactly; every
    // other row shows a colour the system palette has (a static colour, one of the second's
    // or one of its own), and none is further from the row's colour than the nearest static
    // or foreground colour.
    std::vector<uint32_t> others;  // 0xRRGGBB, as the screenshot gives them
    for (uint32_t c : kStaticColours) others.push_back((red(c) << 16) | (green(c) << 8) | blue(c));
    for (int k = 0; k < kBands; ++k) others.push_back(band_colour(1, k));
    int exact = 0;
    for (int k = 0; k < kBands; ++k) {
        const uint32_t shown_now = both.at(ax, ay + k), want = band_colour(0, k);
        if (shown_now == want) {
            ++exact;
            continue;
        }
        uint32_t best = UINT32_MAX;
        for (uint32_t c : others) best = std::min(best, distance2(c, want));
        bool own = false;
        for (int j = 0; j < kBands; ++j) own = own || shown_now == band_colour(0, j);
        const bool known = own || std::find(others.begin(), others.end(), shown_now) != others.end();
        EXPECT_TRUE(known) << "row " << k << ": " << std::hex << shown_now << " is no colour of the system palette";
        EXPECT_LE(distance2(shown_now, want), best) << "row " << k << ": " << std::hex << shown_now;
    }
    EXPECT_GE(exact, 1);  // the background realization had free entries for some
    EXPECT_LE(exact, 236 - kBands);

    // File, Exit in each: the keys go to the active viewer, the second first.
    const std::string keys = "DISPLAY=" + m_xvfb->display() +
                             " sh -c 'xdotool search --onlyvisible --class ^Quilmet$ windowfocus --sync"
                             " && xdotool key --delay 100 alt+f x' >/dev/null 2>&1";
    ASSERT_EQ(std::system(keys.c_str()), 0);
    EXPECT_EQ(m_viewers[1].wait_for(std::chrono::seconds(20)), 0) << said(1);
    EXPECT_FALSE(m_viewers[0].poll().has_value());
    ASSERT_EQ(std::system(keys.c_str()), 0);
    EXPECT_EQ(m_viewers[0].wait_for(std::chrono::seconds(20)), 0) << said(0);
}

}  // namespace
