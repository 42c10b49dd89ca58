// The tasks and their baton; see task.h.
//
// The baton is g_running: the one task that may run platform code.  Every other task's
// thread waits in wait_turn until it is handed the baton.  Handing it on (hand_to) first puts
// away the giver's context (its folder, flushed streams); taking it (activate) puts the
// taker's in place.  A task handed the baton with a call waiting (task_call) runs the call
// and hands the baton back to the caller; a task handed it because it was ended from
// outside unwinds its stack with TaskEnded.  Start reading at task_main.
#include "kernel/task.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace win16 {

namespace {

// Unwinds the stack of a task that was ended from outside.
struct TaskEnded {};

struct Call {
    const std::function<void()>* m_fn = nullptr;
    Task* m_from = nullptr;
    bool m_done = false;
};

}  // namespace

class Task {
public:
    enum class State { New, Running, Waiting, Calling, Ended };

    TaskId m_id = 0;
    TaskStart m_start;
    State m_state = State::New;
    HINSTANCE m_instance;
    Settings m_settings;
    std::string m_cwd;
    bool m_killed = false;
    bool m_unwinding = false;
    Call* m_waiting_call = nullptr;  // State::Calling: the call this task waits for
    std::deque<Call*> m_calls;       // calls made to this task, oldest first
    std::shared_ptr<void> m_slots[static_cast<size_t>(TaskSlot::Count)];
    std::thread m_thread;
};

namespace {

struct Scheduler {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::shared_ptr<Task>> m_tasks;  // in start order
    std::vector<std::thread> m_finished;         // threads of ended tasks, to be joined
    Task* m_running = nullptr;
    TaskId m_next_id = 1;
    TaskHooks m_hooks;
};

Scheduler& sched() {
    static Scheduler s;
    return s;
}

thread_local Task* t_self = nullptr;  // the task whose thread this is
Task* g_current = nullptr;            // the baton holder's task, as the platform sees it

void activate(Task* t) {
    g_current = t;
    if (!t->m_cwd.empty() && ::chdir(t->m_cwd.c_str()) != 0) {
        std::fprintf(stderr, "win16: the task's folder %s is gone\n", t->m_cwd.c_str());
    }
    for (int fd = 0; fd < 3; ++fd)
        if (t->m_start.stdio[fd] >= 0) ::dup2(t->m_start.stdio[fd], fd);
}

void put_away(Task* t) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (!t->m_cwd.empty()) {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer)) t->m_cwd = buffer;
    }
}

// Something for the task to do when handed the baton.
bool ready(Task* t) {
    Scheduler& s = sched();
    if (!t->m_calls.empty() || t->m_killed) return true;
    switch (t->m_state) {
        case Task::State::New: return true;
        case Task::State::Waiting: return s.m_hooks.has_work && s.m_hooks.has_work(t);
        case Task::State::Calling: return t->m_waiting_call && t->m_waiting_call->m_done;
        default: return false;
    }
}

// The next task after `after` (round robin) with something to do, or null.
Task* pick_ready(Task* after) {
    Scheduler& s = sched();
    const size_t n = s.m_tasks.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        if (s.m_tasks[i].get() == after) start = i + 1;
    for (size_t k = 0; k < n; ++k) {
        Task* t = s.m_tasks[(start + k) % n].get();
        if (t != after && t->m_state != Task::State::Ended && ready(t)) return t;
    }
    return nullptr;
}

void hand_to(Task* me, Task* next) {
    if (me) put_away(me);
    sched().m_running = next;
    sched().m_cv.notify_all();
}

// Waits until the baton comes to `me`, runs the calls made to it, and returns with the baton.
void wait_turn(Task* me, std::unique_lock<std::mutex>& lock) {
    Scheduler& s = sched();
    for (;;) {
        s.m_cv.wait(lock, [&] { return s.m_running == me; });
        activate(me);
        if (me->m_killed && !me->m_unwinding && me->m_state != Task::State::New) {
            me->m_unwinding = true;
            throw TaskEnded{};
        }
        if (me->m_calls.empty()) return;
        Call* call = me->m_calls.front();
        me->m_calls.pop_front();
        Task::State state = me->m_state;
        me->m_state = Task::State::Running;
        lock.unlock();
        try {
            (*call->m_fn)();
        } catch (...) {
            lock.lock();
            call->m_done = true;
            me->m_state = state;
            throw;
        }
        lock.lock();
        me->m_state = state;
        call->m_done = true;
        hand_to(me, call->m_from);
    }
}

int run_program(Task* t) {
    ProgramCopy copy;
    copy.definition = t->m_start.definition;
    copy.winmain = t->m_start.winmain;
    if (!t->m_start.module_path.empty()) {
        std::string error;
        if (!load_program_copy(t->m_start.module_path, copy, error)) {
            std::fprintf(stderr, "win16: %s\n", error.c_str());
            return 1;
        }
    }
    if (!copy.definition || !copy.winmain) return 1;
    HINSTANCE previous;
    std::string file = t->m_start.program_file.empty() ? t->m_start.module_path : t->m_start.program_file;
    HINSTANCE instance = register_instance(*copy.definition, file, copy.base, previous);
    if (!instance) {
        std::fprintf(stderr, "%s: the module cannot be registered\n", copy.definition->name);
        return 1;
    }
    t->m_instance = instance;
    std::string command_line;
    for (size_t i = 0; i < t->m_start.args.size(); ++i) {
        if (i) command_line += ' ';
        command_line += t->m_start.args[i];
    }
    constexpr INT kShowNormal = 1;  // SW_SHOWNORMAL
    int code = copy.winmain(instance, previous, command_line.data(), kShowNormal);
    if (code == 0 && job_failed(instance)) code = kExitJobFailed;
    return code;
}

void task_main(std::shared_ptr<Task> task) {
    Task* t = task.get();
    Scheduler& s = sched();
    t_self = t;
    std::unique_lock<std::mutex> lock(s.m_mutex);
    int code = 0;
    try {
        wait_turn(t, lock);
        t->m_state = Task::State::Running;
        if (t->m_killed) {
            code = 128 + 9;
        } else {
            lock.unlock();
            code = run_program(t);
            lock.lock();
        }
    } catch (const TaskEnded&) {
        if (!lock.owns_lock()) lock.lock();
        code = 128 + 9;
    }
    // What the task left goes with it, on its own turn.
    t->m_unwinding = true;
    t->m_state = Task::State::Running;
    if (s.m_hooks.ended) {
        lock.unlock();
        try {
            s.m_hooks.ended(t);
        } catch (const TaskEnded&) {}
        lock.lock();
    }
    if (t->m_instance) unregister_module(t->m_instance);
    t->m_state = Task::State::Ended;
    for (Call* c : t->m_calls) c->m_done = true;
    t->m_calls.clear();
    put_away(t);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd)
        if (t->m_start.stdio[fd] >= 0) {
            // The process's own streams again: nothing of the task's stays open here.
            int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    g_current = nullptr;
    auto it = std::find_if(s.m_tasks.begin(), s.m_tasks.end(), [&](const auto& p) { return p.get() == t; });
    s.m_finished.push_back(std::move(t->m_thread));
    Task* next = pick_ready(t);
    if (!next) {
        // None has anything: the next one waits on the host for all of them.
        for (const auto& other : s.m_tasks)
            if (other.get() != t && other->m_state == Task::State::Waiting) {
                next = other.get();
                break;
            }
    }
    if (it != s.m_tasks.end()) s.m_tasks.erase(it);
    s.m_running = next;
    s.m_cv.notify_all();
    lock.unlock();
    if (t->m_start.on_end) t->m_start.on_end(code);
    for (int fd = 0; fd < 3; ++fd)
        if (t->m_start.stdio[fd] >= 0) ::close(t->m_start.stdio[fd]);
    lock.lock();
    t->m_start.stdio[0] = t->m_start.stdio[1] = t->m_start.stdio[2] = -1;
    s.m_cv.notify_all();
}

}  // namespace

TaskId start_task(TaskStart start) {
    Scheduler& s = sched();
    auto task = std::make_shared<Task>();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    task->m_id = s.m_next_id++;
    if (s.m_next_id == 0) s.m_next_id = 1;
    task->m_cwd = start.cwd;
    task->m_settings = settings_for_environment(start.environment);
    task->m_start = std::move(start);
    s.m_tasks.push_back(task);
    task->m_thread = std::thread(task_main, task);
    if (!s.m_running) {
        s.m_running = task.get();
        s.m_cv.notify_all();
    } else if (s.m_hooks.wake_host) {
        s.m_hooks.wake_host();
    }
    return task->m_id;
}

void kill_task(TaskId id) {
    Scheduler& s = sched();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    for (const auto& t : s.m_tasks)
        if (t->m_id == id) t->m_killed = true;
    s.m_cv.notify_all();
    if (s.m_hooks.wake_host) s.m_hooks.wake_host();
}

size_t task_count() {
    Scheduler& s = sched();
    std::lock_guard<std::mutex> lock(s.m_mutex);
    return s.m_tasks.size();
}

void wait_for_tasks() {
    Scheduler& s = sched();
    std::unique_lock<std::mutex> lock(s.m_mutex);
    for (;;) {
        s.m_cv.wait(lock, [&] { return s.m_tasks.empty() || !s.m_finished.empty(); });
        std::vector<std::thread> done = std::move(s.m_finished);
        s.m_finished.clear();
        lock.unlock();
        for (std::thread& th : done)
            if (th.joinable()) th.join();
        lock.lock();
        if (s.m_tasks.empty() && s.m_finished.empty()) return;
    }
}

Task* current_task() { return t_self ? g_current : nullptr; }
TaskId task_id(const Task* task) { return task ? task->m_id : 0; }
TaskId current_task_id() { return task_id(current_task()); }
bool on_task_thread() { return t_self != nullptr; }
HINSTANCE task_instance(const Task* task) { return task ? task->m_instance : HINSTANCE(); }

Task* find_task(TaskId id) {
    if (!id) return nullptr;
    for (const auto& t : sched().m_tasks)
        if (t->m_id == id && t->m_state != Task::State::Ended) return t.get();
    return nullptr;
}

Task* task_of_instance(HINSTANCE instance) {
    if (!instance) return nullptr;
    for (const auto& t : sched().m_tasks)
        if (t->m_instance == instance && t->m_state != Task::State::Ended) return t.get();
    return nullptr;
}

const Settings* task_settings() {
    Task* t = current_task();
    return t ? &t->m_settings : nullptr;
}

std::shared_ptr<void>& task_slot(Task* task, TaskSlot slot) { return task->m_slots[static_cast<size_t>(slot)]; }

bool task_yield() {
    Task* me = t_self;
    if (!me) return false;
    Scheduler& s = sched();
    std::unique_lock<std::mutex> lock(s.m_mutex);
    if (me->m_killed && !me->m_unwinding) {
        me->m_unwinding = true;
        throw TaskEnded{};
    }
    me->m_state = Task::State::Waiting;
    Task* next = pick_ready(me);
    if (!next) {
        me->m_state = Task::State::Running;
        return false;
    }
    hand_to(me, next);
    wait_turn(me, lock);
    me->m_state = Task::State::Running;
    return true;
}

int32_t task_wait_bound(int32_t timeout_ms) {
    Task* me = t_self;
    if (!me) return timeout_ms;
    Scheduler& s = sched();
    if (!s.m_hooks.next_timer) return timeout_ms;
    std::lock_guard<std::mutex> lock(s.m_mutex);
    int32_t best = timeout_ms;
    for (const auto& t : s.m_tasks) {
        if (t.get() == me || t->m_state != Task::State::Waiting) continue;
        int32_t wait = s.m_hooks.next_timer(t.get());
        if (wait >= 0 && (best < 0 || wait < best)) best = wait;
    }
    return best;
}

void task_call(Task* target, const std::function<void()>& fn) {
    Task* me = t_self;
    if (!me || !target || target == me || target->m_state == Task::State::Ended) {
        fn();
        return;
    }
    Scheduler& s = sched();
    std::unique_lock<std::mutex> lock(s.m_mutex);
    Call call{&fn, me, false};
    target->m_calls.push_back(&call);
    const Task::State state = me->m_state;
    me->m_state = Task::State::Calling;
    me->m_waiting_call = &call;
    try {
        while (!call.m_done) {
            hand_to(me, target);
            wait_turn(me, lock);
        }
    } catch (...) {
        std::erase(target->m_calls, &call);
        me->m_waiting_call = nullptr;
        me->m_state = state;
        throw;
    }
    me->m_waiting_call = nullptr;
    me->m_state = state;
}

void set_task_hooks(TaskHooks hooks) {
    std::lock_guard<std::mutex> lock(sched().m_mutex);
    sched().m_hooks = std::move(hooks);
}

bool load_program_copy(const std::string& path, ProgramCopy& copy, std::string& error) {
    // dlopen gives the same copy for the same file, so each task's copy is loaded from a
    // file of its own: an anonymous one holding the module file's bytes.
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot open the program module " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    int out = ::memfd_create("win16-program", MFD_CLOEXEC);
    bool copied = out >= 0 && ::fstat(in, &st) == 0;
    for (off_t offset = 0; copied && offset < st.st_size;) {
        ssize_t n = ::sendfile(out, in, &offset, size_t(st.st_size - offset));
        if (n <= 0) copied = false;
    }
    ::close(in);
    if (!copied) {
        error = "cannot copy the program module " + path + ": " + std::strerror(errno);
        if (out >= 0) ::close(out);
        return false;
    }
    std::string name = "/proc/self/fd/" + std::to_string(out);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(out);
    if (!handle) {
        const char* why = ::dlerror();
        error = "cannot load the program module " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    // The copy stays loaded for the life of the process: handles a program left (resources,
    // procedures) may still point into it.
    const auto* entry = static_cast<const TaskEntry*>(::dlsym(handle, "win16_task_entry"));
    Dl_info info{};
    if (!entry || !entry->definition || !entry->winmain ||
        !::dladdr(reinterpret_cast<const void*>(entry->winmain), &info)) {
        error = "the program module " + path + " has no program entry";
        return false;
    }
    copy.definition = entry->definition;
    copy.winmain = entry->winmain;
    copy.base = info.dli_fbase;
    return true;
}

}  // namespace win16
