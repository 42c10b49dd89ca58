// Tasks: several program instances in one process, on one screen, scheduled cooperatively.
//
// Each task runs on a thread of its own, but only the task holding the baton runs platform
// code; the platform's libraries therefore stay as single-threaded as they were written.  A
// task gives the baton away only where the 16-bit platform switched tasks: when it waits for
// messages with an empty queue, yields, or waits inside a modal loop (task_yield), and while
// another task runs a message it was sent (task_call).  Taking the baton, a task's own
// current folder and standard streams become the process's, so relative paths, the file
// dialogs' folder changes and what a task writes to standard error stay the task's own.
//
// A task's program is a module file (a shared object with the program's win16_module and
// WinMain) loaded as a private copy, so that each instance has globals of its own, or, in a
// test, a definition and WinMain of the running executable.  Two instances of one module
// file share the module handle: the later one gets the earlier as hPrevInstance.
//
// Without tasks (one program a process, as the loader's main starts it) none of this is in
// play: current_task() is null and every layer keeps its one set of state.
//
// Start reading at start_task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/loader.h"
#include "kernel/settings.h"

namespace win16 {

class Task;
using TaskId = uint32_t;

struct TaskStart {
    // The program: a module file, or a definition and WinMain of this executable.
    std::string module_path;
    const ModuleDefinition* definition = nullptr;
    WinMainProc winmain = nullptr;
    std::string program_file;              // what GetModuleFileName reports
    std::vector<std::string> args;         // joined by single blanks into the command line
    std::string cwd;                       // empty: the process's folder is left alone
    std::vector<std::string> environment;  // "NAME=value" settings of the task (WINDIR, WIN16_*)
    int stdio[3] = {-1, -1, -1};           // the task's standard streams, taken over; -1: the process's
    // Called on the task's thread once it has ended and let go of everything, with its
    // exit code (128 + 9 for a task that was ended from outside).
    std::function<void(int exit_code)> on_end;
};

// Starts a task; its thread waits for its turn.  Any thread may call it.  Returns the id.
TaskId start_task(TaskStart start);
// Ends a task from outside (its starting process went away): at its next turn its stack is
// unwound and it ends as if WinMain had returned.  Any thread; unknown ids are ignored.
void kill_task(TaskId id);
size_t task_count();
// Blocks until every task has ended (called by the thread that started them, not a task).
void wait_for_tasks();

// The task whose turn it is, or null when no task runs (or the caller is not a task).
Task* current_task();
TaskId task_id(const Task* task);
TaskId current_task_id();  // 0: none
Task* find_task(TaskId id);
bool on_task_thread();
HINSTANCE task_instance(const Task* task);
Task* task_of_instance(HINSTANCE instance);  // null: no task's
// Settings of the current task (its WINDIR and flags; the screen and host are the process's).
const Settings* task_settings();

// Per-task state of the layers above: slot k of a task holds what that layer keeps for it.
enum class TaskSlot { Queue, Count };
std::shared_ptr<void>& task_slot(Task* task, TaskSlot slot);
template <class T>
T& task_state(Task* task, TaskSlot slot) {
    std::shared_ptr<void>& p = task_slot(task, slot);
    if (!p) p = std::make_shared<T>();
    return *static_cast<T*>(p.get());
}

// On a task's thread: lets other tasks that have something to do run.  True when one ran (the
// caller looks at its own queue again); false when none had anything, and the caller may
// wait on the host, at most task_wait_bound(its own timeout) milliseconds.
bool task_yield();
int32_t task_wait_bound(int32_t timeout_ms);
// Runs fn in the task `target` (its thread, its turn) and returns when it is done; direct when
// target is the current task or null.  While waiting, calls made to this task are run.
void task_call(Task* target, const std::function<void()>& fn);

// What the scheduler asks of the window manager (installed by the user layer).
struct TaskHooks {
    std::function<bool(Task*)> has_work;       // a message for the task's wait (not its turn)
    std::function<int32_t(Task*)> next_timer;  // ms until its next timer, -1: none
    std::function<void(Task*)> ended;          // destroys what an ended task left (its turn)
    std::function<void()> wake_host;           // ends a wait on the host early (any thread)
};
void set_task_hooks(TaskHooks hooks);

// What a program module file exports, as the C symbol win16_task_entry (task_entry.cpp).
struct TaskEntry {
    const ModuleDefinition* definition;
    WinMainProc winmain;
};

// Module copies: a task's private copy of a program module file.
struct ProgramCopy {
    const ModuleDefinition* definition = nullptr;
    WinMainProc winmain = nullptr;
    const void* base = nullptr;  // where the copy is loaded
};
// Loads a private copy of the module file; false with the reason in `error`.
bool load_program_copy(const std::string& path, ProgramCopy& copy, std::string& error);

}  // namespace win16
