// The message queues: each task's posted messages, quit flag, paint and timer messages, the
// input from the host that all share, and the calls that read and dispatch them.  Without
// tasks there is one queue, the program's.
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
// Input is one queue for all tasks, in the order the user made it: a task takes the input
// that goes to its own windows, and input for another task's window holds back what came
// after it until that task has read it.  A task with nothing to give lets the other tasks
// run (task_yield) before it waits on the host; the scheduler asks here (task_has_work)
// whether a waiting task has a message for its wait.
//
// SendMessage is a direct call of the window procedure; to another task's window it runs in
// that task (task_call).  Start reading at find_message.
#include "user/queue.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>

#include "gdi/palette.h"
#include "host/clock.h"
#include "kernel/task.h"
#include "user/clipboard.h"
#include "user/display.h"
#include "user/input.h"
#include "user/internal.h"
#include "user/window.h"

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
    bool m_quit = false;
    INT m_quit_code = 0;
    std::vector<Timer> m_timers;
    UINT m_next_timer_id = 1;   // ids for timers without a window
    size_t m_timer_limit = 32;  // as many as the 16-bit system had
    DWORD m_last_time = 0;
    DWORD m_last_pos = 0;
    int m_send_depth = 0;
    int m_sent_from_other = 0;  // messages another task sent, being handled
    HWND m_idle_close_target;   // the window the last idle close was sent to
    int m_idle_rounds = 0;
    // What the task waits for while other tasks run (the scheduler's has_work).
    HWND m_wait_filter;
    UINT m_wait_first = 0;
    UINT m_wait_last = 0;
};

QueueState& queue_of(Task* task) {
    static QueueState alone;
    return task ? task_state<QueueState>(task, TaskSlot::Queue) : alone;
}

// The running task's queue (the program's, without tasks).
QueueState& state() { return queue_of(current_task()); }

// The queue of the task that owns a window; the running task's for none.
QueueState& state_of_window(HWND hwnd) {
    Window* w = window_from(hwnd);
    if (w && w->m_task) {
        if (Task* t = find_task(w->m_task)) return queue_of(t);
    }
    return state();
}

std::deque<host::InputEvent>& input_queue() {
    static std::deque<host::InputEvent> q;
    return q;
}

// A message for a window of another task than `task` (never without tasks).
bool for_other_task(HWND hwnd, TaskId task) {
    if (!task || !hwnd) return false;
    Window* w = window_from(hwnd);
    return w && w->m_task && w->m_task != task;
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

// Probe: as No, and with no effect at all (the scheduler looks at a waiting task's queue).
enum class Remove { No, Yes, Probe };

// The task whose window takes an input event, as far as it can be told without asking a
// window; 0 for none.
TaskId input_owner(const host::InputEvent& e) {
    HWND target = GetCapture();
    if (!target) {
        if (e.kind == host::InputKind::KeyDown || e.kind == host::InputKind::KeyUp) {
            target = GetFocus() ? GetFocus() : GetActiveWindow();
        } else if (e.kind == host::InputKind::CloseRequest) {
            target = GetActiveWindow();
        } else {
            target = WindowFromPoint(POINT{e.x, e.y});
        }
    }
    Window* w = window_from(target);
    return w ? w->m_task : 0;
}

bool find_message(QueueState& s, TaskId task, MSG& out, HWND filter, UINT first, UINT last, Remove remove) {
    const uint32_t now = host::now_ms();
    std::deque<host::InputEvent>& input = input_queue();

    for (auto it = s.m_posted.begin(); it != s.m_posted.end(); ++it) {
        if (!passes(it->message, it->hwnd, filter, first, last)) continue;
        out = *it;
        if (remove == Remove::Yes) s.m_posted.erase(it);
        return true;
    }

    if (remove == Remove::Probe) {
        // Which window input goes to is asked of the windows (WM_NCHITTEST), which the
        // scheduler cannot do: the front input is the task's when the window that takes it
        // (capture, the window under the pointer, or the focus) is one of its own.
        if (!input.empty() && in_range(WM_MOUSEMOVE, first, last) && input_owner(input.front()) == task) {
            out = MSG{};
            return true;
        }
    } else {
        poll_host();
    }
    for (size_t i = 0; i < input.size() && remove != Remove::Probe;) {
        std::optional<MSG> m = input_to_message(input[i]);
        if (!m) {
            // Input that goes nowhere (a disabled window, nothing under the pointer).
            if (remove != Remove::Probe && (remove == Remove::Yes || i == 0)) {
                input_discard(input[i]);
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
            continue;
        }
        if (for_other_task(m->hwnd, task)) break;  // that task reads it first
        if (passes(m->message, m->hwnd, filter, first, last)) {
            if (remove == Remove::Yes) {
                host::InputEvent e = input[i];
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(i));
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
        if (remove == Remove::Probe) {
            if (task_needs_paint(task, filter)) {
                out = MSG{HWND(), WM_PAINT, 0, 0, now, POINT{0, 0}};
                return true;
            }
        } else if (HWND h = window_to_paint(filter, task)) {
            out = MSG{h, WM_PAINT, 0, 0, now, POINT{0, 0}};
            return true;
        }
    }

    if (in_range(WM_TIMER, first, last)) {
        for (Timer& t : s.m_timers) {
            if (filter && t.m_hwnd != filter) continue;
            if (!elapsed(now, t.m_due)) continue;
            out = MSG{t.m_hwnd, WM_TIMER,   static_cast<WPARAM>(t.m_id), reinterpret_cast<LPARAM>(t.m_proc),
                      now,      POINT{0, 0}};
            if (remove == Remove::Yes) t.m_due = now + t.m_interval;
            return true;
        }
    }
    return false;
}

bool find_message(MSG& out, HWND filter, UINT first, UINT last, Remove remove) {
    return find_message(state(), current_task_id(), out, filter, first, last, remove);
}

// Milliseconds until the next timer that the filter lets through, -1 for none.
int32_t next_timer_wait(const QueueState& s, HWND filter, UINT first, UINT last) {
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

// Lets other tasks run, or else waits on the host for at most timeout_ms (-1: no limit).
// Timeout also when other tasks ran: the caller looks at its queue again.
host::WaitResult wait_host(int32_t timeout_ms, host::InputEvent& e) {
    if (on_task_thread()) {
        if (task_yield()) return host::WaitResult::Timeout;
        // Nothing can come for a task with no timer of its own and no user, even while
        // another task's timers keep the host waking.
        if (timeout_ms < 0 && !host::current_host().has_user()) return host::WaitResult::Never;
        timeout_ms = task_wait_bound(timeout_ms);
    }
    return host::current_host().wait_input(timeout_ms, e);
}

// Waits for something that may produce a message.  False: nothing ever can.
bool wait_for_more(HWND filter, UINT first, UINT last) {
    flush_screen();
    QueueState& s = state();
    s.m_wait_filter = filter;
    s.m_wait_first = first;
    s.m_wait_last = last;
    int32_t timeout = next_timer_wait(s, filter, first, last);
    host::InputEvent e;
    switch (wait_host(timeout, e)) {
        case host::WaitResult::Event:
            queue_push_input(e);
            state().m_idle_rounds = 0;
            return true;
        case host::WaitResult::Timeout: return true;
        case host::WaitResult::Never: return false;
    }
    return false;
}

}  // namespace

void queue_wait_input(int32_t timeout_ms) {
    flush_screen();
    // A modal loop waits for anything of its task's.
    QueueState& s = state();
    s.m_wait_filter = HWND();
    s.m_wait_first = s.m_wait_last = 0;
    host::InputEvent e;
    switch (wait_host(timeout_ms, e)) {
        case host::WaitResult::Event: queue_push_input(e); break;
        case host::WaitResult::Timeout: break;
        case host::WaitResult::Never: queue_idle_without_user(); break;
    }
}

void queue_push_input(const host::InputEvent& event) {
    host::InputEvent e = event;
    if (e.time == 0) e.time = host::now_ms();
    input_note_event(e);
    input_queue().push_back(e);
}

void queue_forget_window(HWND hwnd) {
    QueueState& s = state_of_window(hwnd);
    s.m_posted.erase(std::remove_if(s.m_posted.begin(), s.m_posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     s.m_posted.end());
    s.m_timers.erase(
        std::remove_if(s.m_timers.begin(), s.m_timers.end(), [&](const Timer& t) { return t.m_hwnd == hwnd; }),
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
    if (on_task_thread()) {
        // Only this task ends; the others on the screen go on.
        kill_task(current_task_id());
        task_yield();
    }
    std::exit(1);
}

void queue_reset() {
    QueueState& s = state();
    s = QueueState{};
    input_queue().clear();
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
    QueueState& s = state_of_window(hwnd);
    POINT pt{};
    GetCursorPos(&pt);
    s.m_posted.push_back(MSG{hwnd, msg, wParam, lParam, host::now_ms(), pt});
    return TRUE;
}

BOOL PostAppMessage(HINSTANCE instance, UINT msg, WPARAM wParam, LPARAM lParam) {
    // To the task of that instance (the running one when it is no task's).
    Task* target = on_task_thread() ? task_of_instance(instance) : nullptr;
    QueueState& s = target ? queue_of(target) : state();
    POINT pt{};
    GetCursorPos(&pt);
    s.m_posted.push_back(MSG{HWND(), msg, wParam, lParam, host::now_ms(), pt});
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Window* w = window_from(hwnd);
    if (!w || !w->m_proc) return 0;
    if (for_other_task(hwnd, current_task_id())) {
        Task* target = find_task(w->m_task);
        LRESULT r = 0;
        task_call(target, [&] {
            Window* again = window_from(hwnd);
            if (!again || !again->m_proc) return;
            QueueState& s = state();
            ++s.m_send_depth;
            ++s.m_sent_from_other;
            r = again->m_proc(hwnd, msg, wParam, lParam);
            --s.m_sent_from_other;
            --s.m_send_depth;
        });
        return r;
    }
    QueueState& s = state();
    ++s.m_send_depth;
    LRESULT r = w->m_proc(hwnd, msg, wParam, lParam);
    --s.m_send_depth;
    return r;
}

// True while the running task handles a message another task sent it.
BOOL InSendMessage(void) { return state().m_sent_from_other > 0 ? TRUE : FALSE; }

void PostQuitMessage(INT code) {
    QueueState& s = state();
    s.m_quit = true;
    s.m_quit_code = code;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    MSG m{};
    if (!find_message(m, hwnd, first, last, (remove & PM_REMOVE) ? Remove::Yes : Remove::No)) {
        flush_screen();
        // Nothing for this task: the others may run, unless asked not to yield.
        if (!(remove & PM_NOYIELD) && on_task_thread() && task_yield()) {
            if (!find_message(m, hwnd, first, last, (remove & PM_REMOVE) ? Remove::Yes : Remove::No)) return FALSE;
            if (remove & PM_REMOVE) stamp(m);
            if (msg) *msg = m;
            return TRUE;
        }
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

namespace win16 {
namespace {

// An ended task's windows go (the clipboard's owner rendering what it owes first), then its
// classes pass on to another instance or go, and the system palette entries its
// realizations took go free, the other tasks' windows told; its queue and timers go with
// its record.
void task_ended(Task* task) {
    const TaskId id = task_id(task);
    for (HWND top : top_level_windows()) {
        Window* w = window_from(top);
        if (w && w->m_task == id) DestroyWindow(top);
    }
    // Child windows the task put into another task's windows.
    for (uint32_t v = 1; v < HandleTable::kSlots; ++v) {
        auto* w = static_cast<Window*>(HandleTable::instance().get(static_cast<uint16_t>(v), HandleKind::Window));
        if (w && w->m_task == id && !w->m_destroying) DestroyWindow(w->m_hwnd);
    }
    if (HINSTANCE instance = task_instance(task)) classes_forget_instance(instance);
    if (gdi::SystemPalette::instance().release_task(id)) broadcast_palette_released();
    flush_screen();
}

bool task_has_work(Task* task) {
    QueueState& s = queue_of(task);
    // With no user and no timer of its own, nothing can ever come: its turn closes it as a
    // user would (queue_idle_without_user).
    if (!host::current_host().has_user() && next_timer_wait(s, s.m_wait_filter, s.m_wait_first, s.m_wait_last) < 0)
        return true;
    MSG m{};
    return find_message(s, task_id(task), m, s.m_wait_filter, s.m_wait_first, s.m_wait_last, Remove::Probe);
}

int32_t task_next_timer(Task* task) {
    const QueueState& s = queue_of(task);
    return next_timer_wait(s, s.m_wait_filter, s.m_wait_first, s.m_wait_last);
}

[[maybe_unused]] const bool g_task_hooks = [] {
    set_task_hooks(TaskHooks{task_has_work, task_next_timer, task_ended, [] { host::wake_host(); }});
    return true;
}();

}  // namespace
}  // namespace win16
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
