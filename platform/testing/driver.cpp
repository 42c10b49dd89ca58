// The test driver; see driver.h.  The lock step: the program thread runs until the
// headless host's idle handler is called, which hands control to the test thread and
// blocks until the test lets it go on.
#include "testing/driver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "gdi/screen.h"
#include "host/clock.h"
#include "host/headless/headless_host.h"
#include "kernel/faults.h"
#include "user/display.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/menu_track.h"
#include "user/queue.h"

namespace win16::testing {

// Runs a program on its own thread in strict alternation with the test. Shared holds the turn and
// the flags under one mutex: the program gives the turn up in idle(), which the headless host
// calls through the handler set in the constructor, and the test gives it back in resume(). Input
// calls such as press() push time-stamped events into the host's queue and then call
// run_until_idle(), which returns with the screen flushed. The destructor detaches the program,
// lets it run on and joins its thread.
struct Driver::Shared {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    enum class Turn { Test, Program } m_turn = Turn::Test;
    bool m_started = false;
    bool m_finished = false;
    bool m_detached = false;
    int m_exit_code = 0;
    std::thread m_thread;
    std::vector<std::string> m_args;

    // On the program thread: give the turn to the test and wait for it back.
    bool idle() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_detached) return false;
        m_turn = Turn::Test;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_turn == Turn::Program || m_detached; });
        return !m_detached;
    }

    // On the test thread: let the program run until it is idle again or has ended.
    void resume() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With no program to take the turn, the wait would never end. Input sent then just stays
        // in the queue.
        if (!m_started || m_finished) return;
        m_turn = Turn::Program;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_turn == Turn::Test || m_finished; });
    }
};

Driver::Driver() : m_shared(std::make_unique<Shared>()) {
    host::headless_state().m_watched = true;  // from here on the host keeps what it shows
    user_reset();
    host::set_clock_mode(host::ClockMode::Virtual);
    host::HeadlessState& h = host::headless_state();
    h.m_input.clear();
    h.m_box_answers.clear();
    host::clear_event_log();
    Shared* shared = m_shared.get();
    // The handler holds a bare pointer to Shared, so it must be gone before m_shared is. The
    // destructor removes it, but only after the join, because the program may call it until it
    // ends.
    h.m_idle_handler = [shared](int32_t) { return shared->idle(); };
}

Driver::~Driver() {
    {
        std::lock_guard<std::mutex> lock(m_shared->m_mutex);
        // Changed under the lock together with the clock mode, so the program wakes to a detached
        // driver and real time in one step.
        m_shared->m_detached = true;
        m_shared->m_turn = Shared::Turn::Program;
        // Without the driver, time is real again, so pending timers fall due.
        host::set_clock_mode(host::ClockMode::Real);
    }
    m_shared->m_cv.notify_all();
    if (m_shared->m_thread.joinable()) m_shared->m_thread.join();
    host::headless_state().m_idle_handler = nullptr;
    host::headless_state().m_poll_handler = nullptr;
    set_timer_limit(32);
    clear_faults();
}

// One program per driver: assigning a second thread over a joinable one terminates the process.
void Driver::start(std::function<int()> program) {
    Shared* s = m_shared.get();
    {
        std::lock_guard<std::mutex> lock(s->m_mutex);
        s->m_started = true;
        // The turn is handed over before the thread exists, so the wait at the end can't mistake
        // the initial Test turn for an idle program.
        s->m_turn = Shared::Turn::Program;
    }
    s->m_thread = std::thread([s, program = std::move(program)] {
        {
            std::unique_lock<std::mutex> lock(s->m_mutex);
            s->m_cv.wait(lock, [&] { return s->m_turn == Shared::Turn::Program; });
        }
        // Runs without the lock, because idle() takes the same mutex from inside the program.
        int code = program();
        std::lock_guard<std::mutex> lock(s->m_mutex);
        s->m_exit_code = code;
        s->m_finished = true;
        s->m_turn = Shared::Turn::Test;
        s->m_cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(s->m_mutex);
    s->m_cv.wait(lock, [&] { return s->m_turn == Shared::Turn::Test || s->m_finished; });
}

void Driver::start(const ModuleDefinition& module, WinMainProc winmain, std::vector<std::string> args) {
    // Kept in Shared because the program goes on after this call returns. The module is held only
    // by pointer, so it must outlive the program.
    m_shared->m_args = std::move(args);
    const ModuleDefinition* def = &module;
    Shared* s = m_shared.get();
    start([def, winmain, s] {
        std::vector<std::string> argv_strings{std::string(def->name ? def->name : "program")};
        argv_strings.insert(argv_strings.end(), s->m_args.begin(), s->m_args.end());
        std::vector<char*> argv;
        for (std::string& a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        return start_program(*def, static_cast<int>(argv_strings.size()), argv.data(), winmain);
    });
}

bool Driver::finished() const { return m_shared->m_finished; }
int Driver::exit_code() const { return m_shared->m_exit_code; }

void Driver::run_until_idle() {
    m_shared->resume();
    flush_screen();
}

void Driver::advance(uint32_t ms) {
    host::advance_clock(ms);
    run_until_idle();
}

void Driver::push(const host::InputEvent& e) {
    host::InputEvent stamped = e;
    // Events pushed with no advance() between them carry the same virtual time, which
    // double_click() relies on.
    stamped.time = host::now_ms();
    host::headless_state().m_input.push_back(stamped);
}

namespace {
host::InputEvent mouse(host::InputKind kind, int x, int y, host::MouseButton b) {
    host::InputEvent e;
    e.kind = kind;
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.button = kind == host::InputKind::MouseMove ? host::MouseButton::None : b;
    return e;
}
host::InputEvent keyboard(host::InputKind kind, WORD vk) {
    host::InputEvent e;
    e.kind = kind;
    e.vk = vk;
    return e;
}
}  // namespace

// The hook runs on the program's thread, so it may queue input but must not call run_until_idle():
// that would wait for a turn which only the blocked program itself can give back.
void Driver::on_poll(std::function<void()> hook) { host::headless_state().m_poll_handler = std::move(hook); }

void Driver::queue_click(int x, int y) {
    push(mouse(host::InputKind::MouseMove, x, y, host::MouseButton::None));
    push(mouse(host::InputKind::ButtonDown, x, y, host::MouseButton::Left));
    push(mouse(host::InputKind::ButtonUp, x, y, host::MouseButton::Left));
}

void Driver::queue_key(WORD vk) {
    push(keyboard(host::InputKind::KeyDown, vk));
    push(keyboard(host::InputKind::KeyUp, vk));
}

void Driver::move_to(int x, int y) {
    push(mouse(host::InputKind::MouseMove, x, y, host::MouseButton::None));
    run_until_idle();
}

void Driver::press(int x, int y, host::MouseButton b) {
    push(mouse(host::InputKind::MouseMove, x, y, host::MouseButton::None));
    push(mouse(host::InputKind::ButtonDown, x, y, b));
    run_until_idle();
}

void Driver::release(int x, int y, host::MouseButton b) {
    push(mouse(host::InputKind::MouseMove, x, y, host::MouseButton::None));
    push(mouse(host::InputKind::ButtonUp, x, y, b));
    run_until_idle();
}

// Press and release are separate runs, so the program has already dealt with the press, and may be
// inside a tracking loop, when the release arrives.
void Driver::click(int x, int y, host::MouseButton b) {
    press(x, y, b);
    release(x, y, b);
}

void Driver::wheel(int x, int y, host::WheelTurn turn, int notches) {
    push(mouse(host::InputKind::MouseMove, x, y, host::MouseButton::None));
    for (int i = 0; i < notches; ++i) {
        host::InputEvent e = mouse(host::InputKind::Wheel, x, y, host::MouseButton::None);
        e.wheel = turn;
        push(e);
    }
    run_until_idle();
}

void Driver::double_click(int x, int y) {
    click(x, y);
    click(x, y);
}

void Driver::drag(int fx, int fy, int tx, int ty) {
    press(fx, fy);
    const int steps = 4;
    // Multiplying before dividing makes the last step land exactly on the target: from 10 to 30
    // the moves go to 15, 20, 25 and 30.
    for (int i = 1; i <= steps; ++i) move_to(fx + (tx - fx) * i / steps, fy + (ty - fy) * i / steps);
    release(tx, ty);
}

void Driver::key_down(WORD vk) {
    push(keyboard(host::InputKind::KeyDown, vk));
    run_until_idle();
}

void Driver::key_up(WORD vk) {
    push(keyboard(host::InputKind::KeyUp, vk));
    run_until_idle();
}

void Driver::key(WORD vk) {
    key_down(vk);
    key_up(vk);
}

void Driver::type(std::string_view text) {
    for (char c : text) {
        WORD vk = 0;
        bool shift = false;
        if (!key_for_char(c, vk, shift)) continue;  // no key types it
        if (shift) key_down(VK_SHIFT);
        key(vk);
        if (shift) key_up(VK_SHIFT);
    }
}

namespace {

// Compares the texts as a user reads them: ampersands are dropped, case is ignored and everything
// from a tab on is cut off. So "&Save" followed by a tab and "Ctrl+S" matches "save".
bool same_text(const std::string& menu_text, std::string_view wanted) {
    auto clean = [](std::string_view t) {
        std::string out;
        for (char c : t) {
            if (c == '\t') break;
            if (c != '&') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    };
    return clean(menu_text) == clean(wanted);
}

// The item's rectangle is relative to its window, so the window's corner is added: 10 to 50 in a
// window at 100 gives 130.
POINT centre(const RECT& r, const RECT& origin) {
    return POINT{static_cast<INT>(origin.left + (r.left + r.right) / 2),
                 static_cast<INT>(origin.top + (r.top + r.bottom) / 2)};
}

}  // namespace

// Works through real clicks, so the program goes through its own menu handling. Among equal texts
// the last match wins. True means the item was found and clicked, even if it was grayed and did
// nothing.
bool Driver::choose_menu(std::string_view title, std::string_view item) {
    HWND top = GetActiveWindow();
    Menu* bar = menu_from(GetMenu(top));
    if (!bar) return false;
    RECT wr;
    GetWindowRect(top, &wr);
    const MenuItem* t = nullptr;
    for (const MenuItem& i : bar->m_items)
        if (same_text(i.m_text, title)) t = &i;
    if (!t || IsRectEmpty(&t->m_rect)) return false;
    POINT at = centre(t->m_rect, wr);
    click(at.x, at.y);
    HWND popup = menu_popup_window();
    Menu* pm = menu_from(t->m_popup);
    const MenuItem* chosen = nullptr;
    if (popup && pm)
        for (const MenuItem& i : pm->m_items)
            if (same_text(i.m_text, item)) chosen = &i;
    if (!chosen) {
        // The first Escape may close just the popup and leave the bar active, so a second follows
        // while menu mode is still on.
        if (in_menu_mode()) key(VK_ESCAPE);
        if (in_menu_mode()) key(VK_ESCAPE);
        return false;
    }
    RECT pr;
    GetWindowRect(popup, &pr);
    POINT ip = centre(chosen->m_rect, pr);
    click(ip.x, ip.y);
    if (in_menu_mode()) {
        // A grayed item: nothing happens, the menu stays; leave it.
        key(VK_ESCAPE);
        if (in_menu_mode()) key(VK_ESCAPE);
    }
    return true;
}

void Driver::answer_message_box(INT id) { host::headless_state().m_box_answers.push_back(id); }

COLORREF Driver::pixel(int x, int y) {
    flush_screen();
    const host::HeadlessState& h = host::headless_state();
    if (x < 0 || y < 0 || x >= h.m_width || y >= h.m_height) return CLR_INVALID;
    uint32_t rgb = h.m_frame[static_cast<size_t>(y) * h.m_width + x];
    // The frame holds 0xRRGGBB, while RGB() puts red in the low byte: 0xFF8000 comes back as
    // 0x0080FF.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Reads the surface directly, without a flush. A point off the screen gives 0, which a real pixel
// may hold too.
uint8_t Driver::screen_index(int x, int y) {
    gdi::Surface& s = gdi::Screen::instance().surface();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return static_cast<uint8_t>(s.get(x, y));
}

bool Driver::save_screenshot(const std::string& path) {
    flush_screen();
    const host::HeadlessState& h = host::headless_state();
    if (h.m_frame.empty()) return false;
    return write_png(path, h.m_frame.data(), h.m_width, h.m_height);
}

const std::vector<host::LogEntry>& Driver::log() const { return host::event_log(); }

std::vector<std::string> Driver::message_boxes() const {
    std::vector<std::string> out;
    for (const host::LogEntry& e : host::event_log())
        if (e.kind == "messagebox") out.push_back(e.text);
    return out;
}

void Driver::fail_nth_allocation(uint32_t n) { win16::fail_nth_allocation(n); }
void Driver::fail_nth_file_write(uint32_t n) { win16::fail_nth_file_write(n); }
void Driver::limit_timers(size_t n) { set_timer_limit(n); }

int run_in_child(const std::function<int()>& scenario) {
    // Empties the buffers first, or the child would inherit pending output and print it a second
    // time.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = scenario();
        std::fflush(nullptr);
        // _exit skips the exit handlers and static destructors copied from the parent, which is
        // why the child flushes by hand. Only the low 8 bits survive, so 256 reads as 0.
        _exit(code & 0xFF);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {}
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace win16::testing
