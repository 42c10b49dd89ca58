// The built quilmet program's Copy command on the X11 host, under a private Xvfb: with no
// printer it stays open on the sample image; Options > Copy from the keyboard (xdotool)
// offers the image, and xclip, as another X client, pastes it as image/bmp and image/png
// whose pixels are those of the sample file.  Skips when Xvfb, xdotool or xclip is
// missing, or when the program was built without the X11 host.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/png.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

using win16::test::read_bytes;

bool have(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

uint32_t get32(const std::vector<uint8_t>& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

// The colour of pixel (x, y), y from the top, of an uncompressed 8-bit BMP file.
uint32_t bmp8_colour(const std::vector<uint8_t>& f, int x, int y) {
    const int32_t w = int32_t(get32(f, 18)), h = int32_t(get32(f, 22));
    const size_t stride = (size_t(w) + 3) / 4 * 4;
    const uint8_t index = f[get32(f, 10) + stride * size_t(h - 1 - y) + x];
    const uint8_t* q = &f[14 + get32(f, 14) + 4 * size_t(index)];
    return uint32_t(q[2]) << 16 | q[1] << 8 | q[0];
}

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xclip"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        std::string pattern = (std::filesystem::temp_directory_path() / "clipboard-x11-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::filesystem::create_directories(m_folder + "/windows");
        std::ofstream(m_folder + "/windows/WIN.INI") << "[windows]\r\nload=\r\n";  // no printer

        m_xvfb = std::make_unique<win16::test::Xvfb>("800x600x24");
        if (!m_xvfb->running()) GTEST_SKIP() << m_xvfb->error();
        m_display = m_xvfb->display();
    }

    void TearDown() override {
        m_program.stop(SIGTERM);
        m_xvfb.reset();
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }

    int tool(const std::string& command) {
        return std::system(("DISPLAY=" + m_display + " " + command + " 2>/dev/null").c_str());
    }

    bool wait_for(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }

    void start_quilmet(const std::string& image) {
        std::vector<std::string> args{std::string(WIN16_BINARY_DIR) + "/viewer/quilmet", image};
        // The display's shared screen has its socket in a folder of this test's own.
        std::filesystem::create_directories(m_folder + "/run");
        std::filesystem::permissions(m_folder + "/run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::vector<std::string> env{"DISPLAY=" + m_display,
                                     "WIN16_HOST=x11",
                                     "WIN16_SCREEN=640x480x8",
                                     "WINDIR=" + m_folder + "/windows",
                                     "XDG_RUNTIME_DIR=" + m_folder + "/run",
                                     "PATH=/usr/bin:/bin"};
        win16::test::RunOptions options;
        options.env = env;
        options.base = win16::test::BaseEnvironment::only;
        options.err_file = m_folder + "/stderr";
        ASSERT_TRUE(m_program.start(args, options));
    }

    // Waits until the viewer's window is up and active, which the host window's name shows:
    // "Quilmet (NAME ...)" once the window of the loaded image is active.  The host window is
    // mapped, and named after the program, before that window exists: input sent then would
    // find no window, or the desktop.  False when the program ends or time runs out.
    bool wait_for_viewer(const std::string& name) {
        const std::string title = "'^Quilmet \\(" + name + " '";
        return wait_for([&] {
            return tool("xdotool search --onlyvisible --name " + title + " >/dev/null") == 0 || m_program.poll();
        }) && !m_program.poll();
    }

    std::string stderr_text() {
        const std::vector<uint8_t> e = read_bytes(m_folder + "/stderr");
        return {e.begin(), e.end()};
    }

    std::string m_folder, m_display;
    std::unique_ptr<win16::test::Xvfb> m_xvfb;
    win16::test::Process m_program;
};

TEST_F(ClipboardX11, CopiedImageIsPastedByAnotherClientAsBmpAndPng) {
    const std::string sample = std::string(WIN16_SOURCE_DIR) + "/samples/sample.bmp";
    const std::vector<uint8_t> file = read_bytes(sample);
    ASSERT_EQ(file.size(), 20278u);  // 160 x 120, 8 bits, uncompressed
    start_quilmet(sample);
    const bool mapped = wait_for_viewer("sample\\.bmp");
    if (stderr_text().find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(mapped) << stderr_text();
    tool("xdotool search --onlyvisible --name Quilmet windowfocus --sync");
    tool("xdotool key alt+o c");

    const std::string bmp_path = m_folder + "/paste.bmp", png_path = m_folder + "/paste.png";
    // The offer comes when the command has run: poll until xclip finds the image.
    ASSERT_TRUE(wait_for([&] {
        return tool("xclip -selection clipboard -t image/bmp -o > " + bmp_path) == 0 &&
               read_bytes(bmp_path).size() > 54;
    })) << stderr_text();
    const std::vector<uint8_t> bmp = read_bytes(bmp_path);
    ASSERT_EQ(bmp.size(), file.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(get32(bmp, 10), get32(file, 10));
    EXPECT_TRUE(std::equal(file.begin() + 54, file.end(), bmp.begin() + 54));  // colour table and bits

    ASSERT_EQ(tool("xclip -selection clipboard -t image/png -o > " + png_path), 0);
    win16::test::Picture image;
    ASSERT_TRUE(win16::test::read_png(png_path, image));
    ASSERT_EQ(image.width, 160u);
    ASSERT_EQ(image.height, 120u);
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) wrong += image.rgb(x, y) != bmp8_colour(file, x, y);
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(m_program.poll()) << "the viewer is still running";
}

// An 8-bit BMP file of 240 x 40 pixels (wide enough for the menu bar to take one line) and
// 238 colours whose palette has more colours than
// the 8-bit screen has free slots: the near-white (255, 213, 255) finds none and takes the
// screen's white, which the white entry after it shares.  Mostly white, with a colour on
// every seventh diagonal.
std::vector<uint8_t> shared_white_bmp() {
    constexpr int w = 240, h = 40, colours = 238;
    std::vector<uint8_t> f(14 + 40 + 4 * colours + size_t(w) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B', f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 14 + 40 + 4 * colours);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    f[26] = 1, f[28] = 8;
    put32(46, colours);
    uint8_t* table = &f[54];
    for (int i = 0; i < 236; ++i) {
        table[4 * i] = 60, table[4 * i + 1] = uint8_t(16 * (i / 16) + 5), table[4 * i + 2] = uint8_t(16 * (i % 16) + 3);
    }
    const uint8_t near_white[4] = {255, 213, 255, 0}, white[4] = {255, 255, 255, 0};
    std::memcpy(table + 4 * 236, near_white, 4);
    std::memcpy(table + 4 * 237, white, 4);
    uint8_t* bits = table + 4 * colours;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) bits[row * w + x] = uint8_t((x + row) % 7 == 0 ? (3 * x + row) % 236 : 237);
    return f;
}

// A selection dragged with the mouse and copied: another client pastes it as image/png
// with the image's own colours, white included.
TEST_F(ClipboardX11, CopiedSelectionKeepsTheImageColours) {
    const std::vector<uint8_t> file = shared_white_bmp();
    const std::string image = m_folder + "/white.bmp";
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    start_quilmet(image);
    const bool mapped = wait_for_viewer("white\\.bmp");
    if (stderr_text().find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(mapped) << stderr_text();
    tool("xdotool search --onlyvisible --name Quilmet windowfocus --sync");
    // The window sits at the screen's top left, its picture a few pixels in and below the
    // caption and menu bar: a drag from (10, 50) lies inside it.
    tool("xdotool mousemove 10 50 mousedown 1 mousemove 30 60 mousemove 60 80 mouseup 1");
    tool("xdotool key alt+o c");

    const std::string png_path = m_folder + "/selection.png";
    std::vector<uint8_t> png;
    ASSERT_TRUE(wait_for([&] {
        if (tool("xclip -selection clipboard -t image/png -o > " + png_path) != 0) return false;
        png = read_bytes(png_path);
        return png.size() > 8;
    })) << stderr_text();
    win16::test::Picture shot;
    ASSERT_TRUE(win16::test::read_png(png, shot));
    ASSERT_EQ(shot.width, 50u);
    ASSERT_EQ(shot.height, 30u);
    auto pasted = [&](int x, int y) { return shot.rgb(x, y); };
    // Where in the image the selection lies: the placement that matches best.
    int best = 1 << 30;
    for (int oy = 0; oy + 30 <= 40; ++oy)
        for (int ox = 0; ox + 50 <= 240; ++ox) {
            int wrong = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 50; ++x) wrong += pasted(x, y) != bmp8_colour(file, ox + x, oy + y);
            best = std::min(best, wrong);
        }
    EXPECT_EQ(best, 0) << "pixels of 1500 with another colour than the image's";
}

}  // namespace
