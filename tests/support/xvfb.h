// What the X11 tests and the benchmark share: a private Xvfb server, the helper script that
// looks at it (screenshots, the close request a window manager sends), and running the
// test tools (xdotool) against it.
//
// Xvfb is started with -displayfd, so it picks a free display number itself and says so
// only once it accepts connections; it is killed when the Xvfb object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace win16::test {

class Xvfb {
public:
    // Starts "Xvfb -screen 0 <screen> -nolisten tcp -noreset" (no reset when the last client
    // goes, which would refuse the next test's connection); running() is false (with the
    // reason in error()) when Xvfb is missing or does not come up.
    explicit Xvfb(const std::string& screen = "1280x1024x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return m_pid > 0 && !m_display.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& display() const { return m_display; }  // ":N"

private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_error;
};

// True when the programs the X11 tests use are installed.
bool have_program(const char* name);

// Runs a command with DISPLAY set to `display`; its exit status (or -1).
int run_on(const std::string& display, const std::string& command);

// 0x00RRGGBB pixels of a part of the root window, through the helper script and the
// system python's PIL.  Empty when it fails.
std::vector<uint32_t> screenshot(const std::string& display, int x, int y, int width, int height);

// "" when the part of the root window at (x, y) equals the PNG at `png` pixel for pixel
// (each of its pixels a `scale` x `scale` block), else the first difference.
std::string compare_screen(const std::string& display, const std::string& png, int x, int y, int scale = 1);

// Sends `window` the WM_DELETE_WINDOW request a window manager sends for its close button.
bool send_close_request(const std::string& display, unsigned long window);

}  // namespace win16::test
