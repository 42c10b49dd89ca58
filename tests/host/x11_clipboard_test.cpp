// The clipboard bridged to other X clients, under a private Xvfb, with xclip as the other
// client: a DIB the program offers by delayed rendering is pasted as image/png and
// image/bmp (large enough to go by INCR) and rendered once; an image and text that xclip
// holds reach the program as CF_DIB, CF_BITMAP and CF_TEXT, and replace what the program
// held.  Skips when Xvfb or xclip is missing.
#include <gtest/gtest.h>

#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "host/host.h"
#include "kernel/settings.h"
#include "support/files.h"
#include "support/png.h"
#include "support/xvfb.h"
#include "user/queue.h"
#include "win16/windows.h"

namespace win16::test {
namespace {

std::vector<UINT> g_renders;
std::vector<uint8_t> g_dib;  // what the window renders for CF_DIB

LRESULT CALLBACK owner_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_RENDERFORMAT) {
        g_renders.push_back(UINT(wParam));
        if (wParam == CF_DIB) {
            HGLOBAL h = GlobalAlloc(GHND, DWORD(g_dib.size()));
            std::memcpy(GlobalLock(h), g_dib.data(), g_dib.size());
            GlobalUnlock(h);
            SetClipboardData(CF_DIB, h);
        }
        return 0;
    }
    if (msg == WM_DESTROYCLIPBOARD) g_renders.push_back(WM_DESTROYCLIPBOARD);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// An 8-bit DIB of w x h whose pixel (x, y) (y from the top) is index (x + 3y) % 4 of a
// four-colour table; RGB of the table entries in `colours`.
const uint32_t kColours[4] = {0xFF0000, 0x00A0FF, 0x102030, 0xFFFFFF};
std::vector<uint8_t> dib8(int w, int h) {
    const size_t stride = (size_t(w) + 3) / 4 * 4;
    std::vector<uint8_t> d(40 + 16 + stride * h, 0);
    BITMAPINFOHEADER bi{40, w, h, 1, 8, BI_RGB, DWORD(stride * h), 0, 0, 4, 0};
    std::memcpy(d.data(), &bi, sizeof bi);
    for (int i = 0; i < 4; ++i) {
        d[40 + 4 * i] = uint8_t(kColours[i]);
        d[41 + 4 * i] = uint8_t(kColours[i] >> 8);
        d[42 + 4 * i] = uint8_t(kColours[i] >> 16);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[56 + stride * size_t(h - 1 - y) + x] = uint8_t((x + 3 * y) % 4);
    return d;
}
uint32_t dib8_colour(int x, int y) { return kColours[(x + 3 * y) % 4]; }

class X11ClipboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_xvfb = new Xvfb; }
    static void TearDownTestSuite() {
        delete s_xvfb;
        s_xvfb = nullptr;
    }

    void SetUp() override {
        if (!s_xvfb->running()) GTEST_SKIP() << s_xvfb->error();
        if (!have_program("xclip")) GTEST_SKIP() << "xclip is not installed";
        setenv("DISPLAY", s_xvfb->display().c_str(), 1);
        setenv("WIN16_HOST", "x11", 1);
        setenv("WIN16_SCREEN", "320x240x8", 1);
        reload_settings();
        host::reset_host_choice();
        user_reset();
        g_renders.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = owner_proc;
        wc.lpszClassName = "ClipOwner";
        RegisterClass(&wc);
        m_window = CreateWindow("ClipOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, HWND(), HMENU(),
                                HINSTANCE(), nullptr);
        ASSERT_TRUE(m_window);
        ASSERT_STREQ(host::current_host().name(), "x11");
        m_dir = ::testing::TempDir() + "x11_clipboard_" + std::to_string(getpid());
        std::system(("mkdir -p " + m_dir).c_str());
    }

    void TearDown() override {
        if (m_holder > 0) {
            kill(m_holder, SIGTERM);
            waitpid(m_holder, nullptr, 0);
        }
        if (!s_xvfb->running()) return;
        user_reset();
        UnregisterClass("ClipOwner", HINSTANCE());
        host::reset_host_choice();
        unsetenv("WIN16_HOST");
        unsetenv("WIN16_SCREEN");
        reload_settings();
        std::system(("rm -rf " + m_dir).c_str());
    }

    // Starts xclip with its standard input and output on files; its pid.
    pid_t start_xclip(std::vector<std::string> args, const std::string& in, const std::string& out) {
        pid_t pid = fork();
        if (pid == 0) {
            if (!in.empty() && !std::freopen(in.c_str(), "rb", stdin)) _exit(126);
            if (!out.empty() && !std::freopen(out.c_str(), "wb", stdout)) _exit(126);
            std::vector<char*> argv{const_cast<char*>("xclip"), const_cast<char*>("-selection"),
                                    const_cast<char*>("clipboard")};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("xclip", argv.data());
            _exit(127);
        }
        return pid;
    }

    // Runs the program's message loop (so the host answers the selection protocol) until
    // xclip ends; its exit status, -1 after thirty seconds.
    int pump_until_done(pid_t pid) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            MSG m;
            while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
            host::InputEvent e;
            host::current_host().wait_input(20, e);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    std::vector<uint8_t> paste(const char* target) {
        const std::string out = m_dir + "/paste";
        EXPECT_EQ(pump_until_done(start_xclip({"-t", target, "-o"}, "", out)), 0) << target;
        return read_bytes(out);
    }

    // Lets xclip hold `file` as `target` (it serves until it is killed in TearDown).
    void hold(const char* target, const std::string& file) {
        m_holder = start_xclip({"-quiet", "-t", target, "-i"}, file, "/dev/null");
        // It owns the selection once it answers TARGETS.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const UINT format = target == std::string("image/png") ? CF_DIB : CF_TEXT;
        while (std::chrono::steady_clock::now() < end && !(IsClipboardFormatAvailable(format) && !GetClipboardOwner()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void offer_delayed_dib() {
        ASSERT_TRUE(OpenClipboard(m_window));
        EmptyClipboard();
        SetClipboardData(CF_DIB, HANDLE());
        CloseClipboard();
    }

    static Xvfb* s_xvfb;
    HWND m_window;
    std::string m_dir;
    pid_t m_holder = -1;
};
Xvfb* X11ClipboardTest::s_xvfb = nullptr;

TEST_F(X11ClipboardTest, OurDibIsPastedAsPngAndBmpRenderedOnce) {
    g_dib = dib8(7, 5);
    offer_delayed_dib();
    EXPECT_TRUE(g_renders.empty());

    const std::vector<uint8_t> targets = paste("TARGETS");
    const std::string listed(targets.begin(), targets.end());
    EXPECT_NE(listed.find("image/png"), std::string::npos) << listed;
    EXPECT_NE(listed.find("image/bmp"), std::string::npos) << listed;
    EXPECT_TRUE(g_renders.empty());  // listing renders nothing

    const std::vector<uint8_t> png = paste("image/png");
    Picture image;
    ASSERT_TRUE(read_png(png, image)) << png.size() << " bytes";
    ASSERT_EQ(image.width, 7u);
    ASSERT_EQ(image.height, 5u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(image.rgb(x, y), dib8_colour(x, y)) << x << "," << y;
    EXPECT_EQ(g_renders, std::vector<UINT>{CF_DIB});

    const std::vector<uint8_t> bmp = paste("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + g_dib.size());
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[10], 14 + 40 + 16);  // bfOffBits
    EXPECT_TRUE(std::equal(g_dib.begin(), g_dib.end(), bmp.begin() + 14));
    EXPECT_EQ(g_renders, std::vector<UINT>{CF_DIB});  // the clipboard kept the rendering
}

TEST_F(X11ClipboardTest, ALargeImageGoesByIncr) {
    g_dib = dib8(1200, 900);  // about a megabyte: more than one request carries
    offer_delayed_dib();
    const std::vector<uint8_t> bmp = paste("image/bmp");
    ASSERT_EQ(bmp.size(), 14 + g_dib.size());
    EXPECT_TRUE(std::equal(g_dib.begin(), g_dib.end(), bmp.begin() + 14));
}

TEST_F(X11ClipboardTest, AnotherClientsPngReachesTheProgramAsDibAndBitmap) {
    // A 3 x 2 RGBA picture; its last pixel is half transparent red, blended over white in
    // linear light (0.5 of white is 186 in sRGB).
    const uint8_t rgba[] = {255, 0, 0, 255, 0,   255, 0,   255, 0,   0, 255, 255,
                            0,   0, 0, 255, 255, 255, 255, 255, 255, 0, 0,   128};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> png(4096);
    png_alloc_size_t size = png.size();
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba, 0, nullptr));
    png.resize(size);
    const std::string file = m_dir + "/in.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(size));

    // The program held something; xclip taking the clipboard empties it.
    ASSERT_TRUE(OpenClipboard(m_window));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, HANDLE());
    CloseClipboard();
    g_renders.clear();
    hold("image/png", file);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(g_renders, std::vector<UINT>{WM_DESTROYCLIPBOARD});
    EXPECT_FALSE(GetClipboardOwner());

    ASSERT_TRUE(OpenClipboard(m_window));
    HGLOBAL h = handle_cast<HGLOBAL>(GetClipboardData(CF_DIB));
    ASSERT_TRUE(h);
    const auto* d = static_cast<const uint8_t*>(GlobalLock(h));
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, d, sizeof bi);
    EXPECT_EQ(bi.biWidth, 3);
    EXPECT_EQ(bi.biHeight, 2);
    EXPECT_EQ(bi.biBitCount, 24);
    const uint32_t want[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x000000, 0xFFFFFF, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = d + 40 + 12 * size_t(1 - y) + 3 * x;  // rows of 12 bytes, bottom-up
            const uint32_t c = uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
            if (x == 2 && y == 1) {
                EXPECT_EQ(c >> 16, 0xFFu);
                EXPECT_NEAR(int(c & 0xFF), 186, 2);
                EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
            } else {
                EXPECT_EQ(c, want[y][x]) << x << "," << y;
            }
        }
    GlobalUnlock(h);
    HBITMAP bitmap = handle_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_TRUE(bitmap);
    BITMAP bm;
    ASSERT_EQ(GetObject(bitmap, sizeof bm, &bm), INT(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    CloseClipboard();
}

TEST_F(X11ClipboardTest, TextGoesBothWaysAsLatin1AndUtf8) {
    const char ansi[] =
        "Gr\xFC\xDF"
        "e";
    HGLOBAL h = GlobalAlloc(GHND, sizeof ansi);
    std::memcpy(GlobalLock(h), ansi, sizeof ansi);
    GlobalUnlock(h);
    ASSERT_TRUE(OpenClipboard(m_window));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    const std::vector<uint8_t> utf8 = paste("UTF8_STRING");
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()),
              "Gr\xC3\xBC\xC3\x9F"
              "e");

    const std::string file = m_dir + "/in.txt";
    std::ofstream(file, std::ios::binary) << "caf\xC3\xA9 \xE2\x82\xAC";  // café €
    hold("UTF8_STRING", file);
    ASSERT_TRUE(OpenClipboard(m_window));
    HGLOBAL got = handle_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    ASSERT_TRUE(got);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "caf\xE9 ?");
    GlobalUnlock(got);
    CloseClipboard();
}

}  // namespace
}  // namespace win16::test
