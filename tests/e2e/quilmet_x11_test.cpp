// The built quilmet program on the X11 host, under a private Xvfb started by the test: the
// window at half the screen, the About box from the File menu that Escape leaves open and
// Enter closes, and Exit from the keyboard ending the program with code 0.  What the user
// sees is read from screenshots of the root window (the system python's PIL, else
// ImageMagick's import) and the keys go in through xdotool.  Skips when Xvfb or the tools are missing, or when the
// program was built without the X11 host.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace {

using win16::test::read_file;

constexpr int kScreenW = 640, kScreenH = 480;  // the program's screen (WIN16_SCREEN)

bool have(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Polls `done` every 50 ms for up to `seconds`.
bool wait_for(const std::function<bool()>& done, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// An RGB image of the root window.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    bool same_area(const Shot& o, int w, int h) const {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) != o.at(x, y)) return false;
        return true;
    }
};

class QuilmetX11 : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        if (std::system("/usr/bin/python3 -c 'import PIL.ImageGrab' >/dev/null 2>&1") == 0)
            m_grab =
                "/usr/bin/python3 -c \"import os, sys; from PIL import ImageGrab; "
                "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).convert('RGB').save(sys.argv[1], 'PPM')\" ";
        else if (have("import")) m_grab = "import -window root -depth 8 ppm:";
        else GTEST_SKIP() << "neither python3-pil nor ImageMagick can take screenshots";
        m_folder = m_dir.path().string();
        m_xvfb = std::make_unique<win16::test::Xvfb>("800x600x24");
        if (!m_xvfb->running()) GTEST_SKIP() << m_xvfb->error();
        m_display = m_xvfb->display();
    }

    void TearDown() override {
        m_program.stop(SIGKILL);
        m_xvfb.reset();
    }

    // Starts the program on the display; `share` is its WIN16_SHARE, empty for the default
    // (the display's shared screen, whose socket is in a folder of this test's own).
    void start_quilmet(const std::string& image = "", const std::string& share = "") {
        std::vector<std::string> args{std::string(WIN16_BINARY_DIR) + "/viewer/quilmet"};
        if (!image.empty()) args.push_back(image);
        std::filesystem::create_directories(m_folder + "/run");
        std::filesystem::permissions(m_folder + "/run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        win16::test::RunOptions options;
        options.env = {"DISPLAY=" + m_display,
                       "WIN16_HOST=x11",
                       "WIN16_SCREEN=" + std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x8",
                       "WINDIR=" + m_folder + "/windows",
                       "XDG_RUNTIME_DIR=" + m_folder + "/run",
                       "PATH=/usr/bin:/bin"};
        if (!share.empty()) options.env.push_back("WIN16_SHARE=" + share);
        options.base = win16::test::BaseEnvironment::only;
        options.err_file = m_folder + "/stderr";
        ASSERT_TRUE(m_program.start(args, options));
    }

    // The program's exit code once it has ended (128 after a signal), or -1 while it runs.
    int exited() {
        const std::optional<int> code = m_program.poll();
        if (!code) return -1;
        m_exit_code = *code < 0 ? 128 : *code;
        return m_exit_code;
    }

    int tool(const std::string& command) {
        std::string line = "DISPLAY=" + m_display + " " + command + " >/dev/null 2>&1";
        return std::system(line.c_str());
    }

    Shot shot() {
        Shot s;
        const std::string path = m_folder + "/shot.ppm";
        if (tool(m_grab + path) != 0) return s;
        std::istringstream in(read_file(path));
        std::string magic;
        int maxval;
        in >> magic >> s.width >> s.height >> maxval;
        in.get();
        if (magic != "P6" || maxval != 255) return Shot{};
        s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
        in.read(reinterpret_cast<char*>(s.rgb.data()), static_cast<std::streamsize>(s.rgb.size()));
        if (!in) return Shot{};
        return s;
    }

    // Two screenshots in a row that agree: the program has finished drawing.
    Shot settled_shot() {
        Shot last = shot();
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Shot next = shot();
            if (next.width == last.width && next.rgb == last.rgb && next.width > 0) return next;
            last = std::move(next);
        }
        return last;
    }

    win16::test::TempDir m_dir{"quilmet-x11"};
    std::string m_folder, m_display;
    std::string m_grab;  // the command that writes a PPM of the root window to the path after it
    std::unique_ptr<win16::test::Xvfb> m_xvfb;
    win16::test::Process m_program;
    int m_exit_code = -1;
};

TEST_F(QuilmetX11, HalfScreenWindowAboutBoxAndExit) {
    start_quilmet();
    // The host window appears when the program's window is shown.
    bool mapped = wait_for([&] { return tool("xdotool search --onlyvisible --name .") == 0 || exited() >= 0; });
    if (read_file(m_folder + "/stderr").find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(mapped);
    ASSERT_EQ(exited(), -1) << read_file(m_folder + "/stderr");

    // The screen shows at 1:1 at the root's origin.  Whatever is not desktop along a row and
    // a column through the window is the window: exactly half the screen in each direction.
    Shot main_only = settled_shot();
    ASSERT_GE(main_only.width, kScreenW) << "no screenshot; the program said: " << read_file(m_folder + "/stderr");
    const uint32_t desktop = main_only.at(kScreenW - 1, kScreenH - 1);
    int right = -1, bottom = -1;
    for (int x = 0; x < kScreenW; ++x)
        if (main_only.at(x, 100) != desktop) right = x;
    for (int y = 0; y < kScreenH; ++y)
        if (main_only.at(100, y) != desktop) bottom = y;
    EXPECT_EQ(right + 1, kScreenW / 2);
    EXPECT_EQ(bottom + 1, kScreenH / 2);

    // File, About: the box shows; Escape leaves it; Enter closes it and the window underneath
    // is drawn again as it was.
    tool("xdotool search --onlyvisible --name . windowfocus --sync");
    tool("xdotool key alt+f a");
    Shot with_about = settled_shot();
    EXPECT_FALSE(with_about.same_area(main_only, kScreenW, kScreenH)) << "the About box did not show";
    tool("xdotool key Escape");
    Shot after_escape = settled_shot();
    EXPECT_TRUE(after_escape.same_area(with_about, kScreenW, kScreenH)) << "Escape closed the About box";
    tool("xdotool key Return");
    Shot after_enter = settled_shot();
    EXPECT_TRUE(after_enter.same_area(main_only, kScreenW, kScreenH)) << "Enter did not close the About box";

    // File, Exit.
    tool("xdotool key alt+f x");
    EXPECT_TRUE(wait_for([&] { return exited() >= 0; }));
    EXPECT_EQ(m_exit_code, 0) << read_file(m_folder + "/stderr");
}

// The host window is named after the active window's caption (a dialog it owns does not
// rename it), with the program's WM_CLASS and its process id (a program running alone: on
// a shared screen the window is the hosting process's).
TEST_F(QuilmetX11, TheXWindowIsNamedAfterTheActiveWindow) {
    // No printer, so the viewer stays open on the image.
    std::filesystem::create_directories(m_folder + "/windows");
    std::ofstream(m_folder + "/windows/WIN.INI") << "[windows]\r\nload=\r\n";
    start_quilmet(std::string(WIN16_SOURCE_DIR) + "/samples/sample.bmp", "off");
    const std::string title = "'^Quilmet \\(sample\\.bmp 160x120x8 RGB\\)$'";
    const bool named = wait_for([&] { return tool("xdotool search --name " + title) == 0 || exited() >= 0; });
    if (read_file(m_folder + "/stderr").find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(named) << read_file(m_folder + "/stderr");
    EXPECT_EQ(tool("xdotool search --pid " + std::to_string(m_program.pid())), 0);
    EXPECT_EQ(tool("xdotool search --classname '^quilmet$'"), 0);
    EXPECT_EQ(tool("xdotool search --class '^Quilmet$'"), 0);

    // The About box is active now, and the name stays the main window's.
    tool("xdotool search --onlyvisible --name Quilmet windowfocus --sync");
    tool("xdotool key alt+f a");
    settled_shot();
    EXPECT_EQ(tool("xdotool search --name " + title), 0);
    tool("xdotool key Return");
}

// A file that cannot be opened: the message box on the display shows its exclamation icon
// (a green mark in a white balloon) beside the text, and Enter ends the program with code 3.
TEST_F(QuilmetX11, TheErrorBoxShowsItsIcon) {
    start_quilmet(m_folder + "/missing.bmp");
    const bool shown = wait_for([&] { return tool("xdotool search --onlyvisible --name .") == 0 || exited() >= 0; });
    if (read_file(m_folder + "/stderr").find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(shown);
    const Shot box = settled_shot();
    ASSERT_GE(box.width, kScreenW) << read_file(m_folder + "/stderr");
    int green = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x) green += box.at(x, y) == 0x008000;
    EXPECT_GE(green, 30);
    tool("xdotool key Return");
    EXPECT_TRUE(wait_for([&] { return exited() >= 0; }));
    EXPECT_EQ(m_exit_code, 3);
}

// The mouse wheel over the picture scrolls it (X buttons 5 and 4): a tall picture whose
// rows all differ moves up a notch and back.
TEST_F(QuilmetX11, TheWheelScrollsThePicture) {
    std::filesystem::create_directories(m_folder + "/windows");
    std::ofstream(m_folder + "/windows/WIN.INI") << "[windows]\r\nload=\r\n";
    constexpr int w = 200, h = 1000;
    std::string bmp(14 + 40 + 4 * 256 + size_t(w) * h, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, uint32_t(bmp.size()));
    put32(10, 14 + 40 + 4 * 256);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1, bmp[28] = 8;
    for (int i = 0; i < 256; ++i) bmp[54 + 4 * i] = bmp[54 + 4 * i + 1] = bmp[54 + 4 * i + 2] = static_cast<char>(i);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            bmp[54 + 4 * 256 + size_t(row) * w + x] = static_cast<char>((row * 7 + x / 20) & 0xFF);
    const std::string image = m_folder + "/tall.bmp";
    std::ofstream(image, std::ios::binary) << bmp;
    start_quilmet(image);
    const bool mapped =
        wait_for([&] { return tool("xdotool search --onlyvisible --name Quilmet") == 0 || exited() >= 0; });
    if (read_file(m_folder + "/stderr").find("X11 host is not available") != std::string::npos)
        GTEST_SKIP() << "built without the X11 host";
    ASSERT_TRUE(mapped) << read_file(m_folder + "/stderr");
    tool("xdotool mousemove 80 200");
    const Shot top = settled_shot();
    ASSERT_GE(top.width, kScreenW);
    tool("xdotool click 5");
    const Shot down = settled_shot();
    EXPECT_FALSE(down.same_area(top, kScreenW, kScreenH)) << "the wheel did not scroll";
    tool("xdotool click 4");
    const Shot back = settled_shot();
    EXPECT_TRUE(back.same_area(top, kScreenW, kScreenH)) << "the wheel back did not return";
}

}  // namespace
