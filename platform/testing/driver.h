// The test driver: runs a program in-process on the headless host and plays its user.
//
// The program (a WinMain with its module, or any function that runs a message loop) runs
// on a thread of its own, in lock step with the test: exactly one of them runs at a time.
// Whenever the program waits for input with nothing to do, control comes back to the test,
// which can look at the screen and the logs, inject input, move the virtual clock, and let
// the program go on with run_until_idle().  Nested loops (dialogs, menus, mouse tracking)
// wait the same way, so a test can drive them too.
//
// A driver starts from a clean window manager (no windows, timers or queued messages).
// Time is virtual while a driver exists: timers fire when the test advances the clock.
// When the driver goes away with the program still running, it lets go: the headless host
// then closes the program as it would with no user at all.
//
// Start reading at Driver::start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/event_log.h"
#include "host/host.h"
#include "kernel/loader.h"
#include "win16/windows.h"

namespace win16::testing {

class Driver {
public:
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Runs a program's WinMain as the loader's main would (arguments joined into its command
    // line), until it is idle or has ended.
    void start(const ModuleDefinition& module, WinMainProc winmain, std::vector<std::string> args = {});
    // Runs any function as the program (a test's own windows and message loop).
    void start(std::function<int()> program);

    bool finished() const;
    int exit_code() const;  // valid once finished

    // Lets the program run until it waits with nothing to do, or ends.
    void run_until_idle();
    // Moves the virtual clock on (timers fall due) and runs until idle.
    void advance(uint32_t ms);

    // Input, in screen coordinates.  Each call queues the events and runs until idle.
    void move_to(int x, int y);
    void press(int x, int y, host::MouseButton button = host::MouseButton::Left);
    void release(int x, int y, host::MouseButton button = host::MouseButton::Left);
    void click(int x, int y, host::MouseButton button = host::MouseButton::Left);
    void double_click(int x, int y);
    void drag(int from_x, int from_y, int to_x, int to_y);
    // Turns the mouse wheel `notches` times at (x, y) in one direction.
    void wheel(int x, int y, host::WheelTurn turn, int notches = 1);
    void key_down(WORD vk);
    void key_up(WORD vk);
    void key(WORD vk);  // down and up
    // Types the text key by key on the platform's keyboard layout (Shift where needed).
    void type(std::string_view text);

    // Input in the middle of long work: `hook` runs on the program's thread whenever the
    // program polls for input without waiting and none is queued (a PeekMessage loop, such
    // as a print job's abort procedure, while the test has no turn); it may queue input for
    // that poll with queue_click and queue_key.  An empty hook removes it.
    void on_poll(std::function<void()> hook);
    void queue_click(int x, int y);
    void queue_key(WORD vk);

    // Chooses a menu item by the texts of its title and item ("&File" or "File", without
    // regard to case), with the mouse, on the active window's menu bar.  False (and the
    // menu closed again) when either is not there.
    bool choose_menu(std::string_view title, std::string_view item);

    // The answer of the next message box (else its default button).
    void answer_message_box(INT id);

    // The screen as the host shows it.
    COLORREF pixel(int x, int y);        // RGB() order
    uint8_t screen_index(int x, int y);  // the 8-bit screen's stored index
    bool save_screenshot(const std::string& path);

    const std::vector<host::LogEntry>& log() const;
    std::vector<std::string> message_boxes() const;

    // Faults: the nth allocation or file write from now fails; SetTimer fails beyond `n`
    // timers.
    void fail_nth_allocation(uint32_t n);
    void fail_nth_file_write(uint32_t n);
    void limit_timers(size_t n);

private:
    struct Shared;
    void push(const host::InputEvent& e);
    std::unique_ptr<Shared> m_shared;
};

// Runs `scenario` in a child process (fresh module-level state), returning its exit code,
// or 128 + the signal that ended it.
int run_in_child(const std::function<int()>& scenario);

// Writes the headless host's frame (or a part of it) as a PNG file.
bool write_png(const std::string& path, const uint32_t* rgb, int width, int height);

}  // namespace win16::testing
