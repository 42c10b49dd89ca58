// The message queue of the one task: posted messages, input, the quit flag, paint and
// timer messages, and the calls that read and dispatch them.
//
// GetMessage and PeekMessage look in this order and take the first message that passes
// the window and range filter; whatever does not pass stays where it is:
//   1. posted messages (PostMessage, TranslateMessage's WM_CHAR), oldest first
//   2. input from the host, turned into a message when it is read (input.cpp), so capture
//      and focus at that moment decide where it goes
//   3. WM_QUIT, once PostQuitMessage was called, with its exit code (to an unfiltered
//      window: the quit message belongs to no window)
//   4. WM_PAINT for a window with an update region (never removed: painting validates)
//   5. WM_TIMER for a timer that is due; one at a time per timer, however late it is
// With nothing to give, GetMessage waits on the host until input comes or the next timer
// is due.  When the host says nothing can ever come (headless, no driver), the program is
// closed as a user would close it (queue_idle_without_user).
//
// SendMessage is a direct call of the window procedure.  Start reading at find_message.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

#include "host/clock.h"
#include "user/clipboard.h"
#include "user/display.h"
#include "user/input.h"
#include "user/internal.h"
#include "user/queue.h"

namespace win16 {
namespace {

struct Timer {
    HWND m_hwnd;
    UINT m_id = 0;
    UINT m_interval = 0;
    uint32_t m_due = 0;
    TIMERPROC m_proc = nullptr;
};

struct QueueState {
    std::deque<MSG> m_posted;
    std::deque<host::InputEvent> m_input;
    bool m_quit = false;
    INT m_quit_code = 0;
    std::vector<Timer> m_timers;
    UINT m_next_timer_id = 1;   // ids for timers without a window
    size_t m_timer_limit = 32;  // as many as the 16-bit system had
    DWORD m_last_time = 0;
    DWORD m_last_pos = 0;
    int m_send_depth = 0;
    HWND m_idle_close_target;   // the window the last idle close was sent to
    int m_idle_rounds = 0;
};

QueueState& state() {
    static QueueState s;
    return s;
}

bool passes(UINT message, HWND hwnd, HWND filter, UINT first, UINT last) {
    if (filter && hwnd != filter) return false;
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

bool in_range(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool elapsed(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

// Moves what the host has ready into the input queue, without waiting.
void poll_host() {
    host::InputEvent e;
    while (host::current_host().wait_input(0, e) == host::WaitResult::Event) queue_push_input(e);
}

enum class Remove { No, Yes };

bool find_message(MSG& out, HWND filter, UINT first, UINT last, Remove remove) {
    QueueState& s = state();
    const uint32_t now = host::now_ms();

    for (auto it = s.m_posted.begin(); it != s.m_posted.end(); ++it) {
        if (!passes(it->message, it->hwnd, filter, first, last)) continue;
        out = *it;
        if (remove == Remove::Yes) s.m_posted.erase(it);
        return true;
    }

    poll_host();
    for (size_t i = 0; i < s.m_input.size();) {
        std::optional<MSG> m = input_to_message(s.m_input[i]);
        if (!m) {
            // Input that goes nowhere (a disabled window, nothing under the pointer).
            if (remove == Remove::Yes || i == 0) {
                input_discard(s.m_input[i]);
                s.m_input.erase(s.m_input.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
            continue;
        }
        if (passes(m->message, m->hwnd, filter, first, last)) {
            if (remove == Remove::Yes) {
                host::InputEvent e = s.m_input[i];
                s.m_input.erase(s.m_input.begin() + static_cast<std::ptrdiff_t>(i));
                *m = input_commit(e, *m);
            }
            out = *m;
            return true;
        }
        ++i;
    }

    if (s.m_quit && !filter && in_range(WM_QUIT, first, last)) {
        out = MSG{HWND(), WM_QUIT, static_cast<WPARAM>(s.m_quit_code), 0, now, POINT{0, 0}};
        if (remove == Remove::Yes) s.m_quit = false;
        return true;
    }

    if (in_range(WM_PAINT, first, last)) {
        if (HWND h = window_to_paint(filter)) {
            out = MSG{h, WM_PAINT, 0, 0, now, POINT{0, 0}};
            return true;
        }
    }

    if (in_range(WM_TIMER, first, last)) {
        for (Timer& t : s.m_timers) {
            if (filter && t.m_hwnd != filter) continue;
            if (!elapsed(now, t.m_due)) continue;
            out = MSG{t.m_hwnd, WM_TIMER, static_cast<WPARAM>(t.m_id),
                      reinterpret_cast<LPARAM>(t.m_proc), now, POINT{0, 0}};
            if (remove == Remove::Yes) t.m_due = now + t.m_interval;
            return true;
        }
    }
    return false;
}

// Milliseconds until the next timer that the filter lets through, -1 for none.
int32_t next_timer_wait(HWND filter, UINT first, UINT last) {
    QueueState& s = state();
    if (!in_range(WM_TIMER, first, last)) return -1;
    const uint32_t now = host::now_ms();
    int64_t best = -1;
    for (const Timer& t : s.m_timers) {
        if (filter && t.m_hwnd != filter) continue;
        int64_t wait = elapsed(now, t.m_due) ? 0 : static_cast<int64_t>(t.m_due - now);
        if (best < 0 || wait < best) best = wait;
    }
    return static_cast<int32_t>(std::min<int64_t>(best, INT32_MAX));
}

void stamp(MSG& m) {
    QueueState& s = state();
    s.m_last_time = m.time;
    s.m_last_pos = static_cast<DWORD>(MAKELONG(m.pt.x, m.pt.y));
}

// Waits for something that may produce a message.  False: nothing ever can.
bool wait_for_more(HWND filter, UINT first, UINT last) {
    flush_screen();
    int32_t timeout = next_timer_wait(filter, first, last);
    host::InputEvent e;
    switch (host::current_host().wait_input(timeout, e)) {
        case host::WaitResult::Event:
            queue_push_input(e);
            state().m_idle_rounds = 0;
            return true;
        case host::WaitResult::Timeout:
            return true;
        case host::WaitResult::Never:
            return false;
    }
    return false;
}

}  // namespace

void queue_wait_input(int32_t timeout_ms) {
    flush_screen();
    host::InputEvent e;
    switch (host::current_host().wait_input(timeout_ms, e)) {
        case host::WaitResult::Event: queue_push_input(e); break;
        case host::WaitResult::Timeout: break;
        case host::WaitResult::Never: queue_idle_without_user(); break;
    }
}

void queue_push_input(const host::InputEvent& event) {
    host::InputEvent e = event;
    if (e.time == 0) e.time = host::now_ms();
    input_note_event(e);
    state().m_input.push_back(e);
}

void queue_forget_window(HWND hwnd) {
    QueueState& s = state();
    s.m_posted.erase(std::remove_if(s.m_posted.begin(), s.m_posted.end(),
                                    [&](const MSG& m) { return m.hwnd == hwnd; }),
                     s.m_posted.end());
    s.m_timers.erase(std::remove_if(s.m_timers.begin(), s.m_timers.end(),
                                    [&](const Timer& t) { return t.m_hwnd == hwnd; }),
                     s.m_timers.end());
}

// No user and no driver: nothing can ever happen again.  Do what a user would do to end the
// program: let go of a held mouse button, then close the active window with SC_CLOSE; when
// that leaves the program waiting still, post the quit message; when even that is not read
// (a loop that filters it out), give up with a message rather than wait forever.
void queue_idle_without_user() {
    QueueState& s = state();
    ++s.m_idle_rounds;
    if (input_release_buttons()) return;
    HWND target = GetActiveWindow();
    if (!target) {
        for (HWND top : top_level_windows())
            if (IsWindowVisible(top)) {
                target = top;
                break;
            }
    }
    if (target && target != s.m_idle_close_target) {
        s.m_idle_close_target = target;
        PostMessage(target, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (!s.m_quit && s.m_idle_rounds < 8) {
        std::fprintf(stderr, "win16: no input can come and no window can be closed; quitting\n");
        PostQuitMessage(0);
        return;
    }
    std::fprintf(stderr, "win16: the program waits for input that can never come\n");
    std::exit(1);
}

void queue_reset() {
    QueueState& s = state();
    s = QueueState{};
}

void user_reset() {
    for (HWND top : top_level_windows()) DestroyWindow(top);
    install_display_hooks();
    queue_reset();
    focus_reset();
    input_reset();
    clipboard_reset();
}

void set_timer_limit(size_t limit) { state().m_timer_limit = limit; }

}  // namespace win16

using namespace win16;

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    QueueState& s = state();
    POINT pt{};
    GetCursorPos(&pt);
    s.m_posted.push_back(MSG{hwnd, msg, wParam, lParam, host::now_ms(), pt});
    return TRUE;
}

BOOL PostAppMessage(HINSTANCE, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessage(HWND(), msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = window_from(hwnd);
    if (!w || !w->m_proc) return 0;
    QueueState& s = state();
    ++s.m_send_depth;
    LRESULT r = w->m_proc(hwnd, msg, wParam, lParam);
    --s.m_send_depth;
    return r;
}

BOOL InSendMessage(void) { return FALSE; }  // one task: a sent message never comes from another

void PostQuitMessage(INT code) {
    QueueState& s = state();
    s.m_quit = true;
    s.m_quit_code = code;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    MSG m{};
    if (!find_message(m, hwnd, first, last, (remove & PM_REMOVE) ? Remove::Yes : Remove::No)) {
        flush_screen();
        return FALSE;
    }
    if (remove & PM_REMOVE) stamp(m);
    if (msg) *msg = m;
    return TRUE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT first, UINT last) {
    MSG m{};
    while (!find_message(m, hwnd, first, last, Remove::Yes)) {
        if (!wait_for_more(hwnd, first, last)) queue_idle_without_user();
    }
    stamp(m);
    if (msg) *msg = m;
    return m.message == WM_QUIT ? FALSE : TRUE;
}

void WaitMessage(void) {
    MSG m{};
    while (!find_message(m, HWND(), 0, 0, Remove::No)) {
        if (!wait_for_more(HWND(), 0, 0)) queue_idle_without_user();
    }
}

LONG DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, host::now_ms());
        return 0;
    }
    if (!msg->hwnd) return 0;
    return static_cast<LONG>(SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam));
}

DWORD GetMessagePos(void) { return state().m_last_pos; }
LONG GetMessageTime(void) { return static_cast<LONG>(state().m_last_time); }

UINT SetTimer(HWND hwnd, UINT id, UINT timeout, TIMERPROC proc) {
    QueueState& s = state();
    if (hwnd && !IsWindow(hwnd)) return 0;
    const uint32_t now = host::now_ms();
    if (hwnd) {
        // The same window and id: the timer starts over with the new period.
        for (Timer& t : s.m_timers)
            if (t.m_hwnd == hwnd && t.m_id == id) {
                t.m_interval = timeout;
                t.m_due = now + timeout;
                t.m_proc = proc;
                return id ? id : 1;
            }
    }
    if (s.m_timers.size() >= s.m_timer_limit) return 0;
    Timer t;
    t.m_hwnd = hwnd;
    t.m_interval = timeout;
    t.m_due = now + timeout;
    t.m_proc = proc;
    if (hwnd) {
        t.m_id = id;
    } else {
        // A timer without a window gets an id of its own, which KillTimer(NULL, id) takes.
        do {
            t.m_id = s.m_next_timer_id++;
            if (s.m_next_timer_id == 0) s.m_next_timer_id = 1;
        } while (std::any_of(s.m_timers.begin(), s.m_timers.end(),
                             [&](const Timer& o) { return !o.m_hwnd && o.m_id == t.m_id; }));
    }
    s.m_timers.push_back(t);
    return hwnd ? (id ? id : 1) : t.m_id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    QueueState& s = state();
    auto it = std::find_if(s.m_timers.begin(), s.m_timers.end(),
                           [&](const Timer& t) { return t.m_hwnd == hwnd && t.m_id == id; });
    if (it == s.m_timers.end()) return FALSE;
    s.m_timers.erase(it);
    // A WM_TIMER already read is not taken back; none is queued, since they are made on
    // demand.
    return TRUE;
}

DWORD GetTickCount(void) { return host::now_ms(); }
DWORD GetCurrentTime(void) { return host::now_ms(); }
