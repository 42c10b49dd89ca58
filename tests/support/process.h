// Running another program from a test: to its end with its output collected (run_program),
// or in the background while the test talks to it (Process).  Every run has a deadline, so a
// program that hangs fails its test instead of stopping the suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win16::test {

enum class BaseEnvironment {
    inherit,  // this process's environment without its WIN16_ settings, then RunOptions::env
    only,     // RunOptions::env alone
};

struct RunOptions {
    std::filesystem::path dir;     // the program's current folder; empty: this process's
    std::vector<std::string> env;  // "NAME=value" entries
    BaseEnvironment base = BaseEnvironment::inherit;
    std::chrono::milliseconds timeout{120000};
    std::filesystem::path out_file;  // where standard output goes instead of being collected
    std::filesystem::path err_file;  // likewise standard error
    uint64_t address_space = 0;      // a cap on the program's address space in bytes; 0: none
};

struct RunResult {
    int exit_code = -1;      // -1 when the program did not exit normally (or did not start)
    int signal = 0;          // the signal that ended it, if one did
    bool timed_out = false;  // ended by the deadline
    std::string out;         // standard output, unless it went to RunOptions::out_file
    std::string err;         // standard error, unless it went to RunOptions::err_file
};

// Runs argv[0] (a path, or a name looked up in PATH) with the rest as its arguments and waits
// for its end, or kills it at the deadline.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// A program running beside the test, standard output and error going to the files the
// options name (or nowhere); it is killed when the object goes, unless it has ended.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // False when it could not be started.
    bool start(const std::vector<std::string>& argv, const RunOptions& options = {});
    pid_t pid() const { return m_pid; }
    // The exit code once it has ended (-1 after a signal), nothing while it runs.
    std::optional<int> poll();
    // Waits until it ends or `timeout` passes; the exit code, or nothing when it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds timeout);
    // Ends it with `signal`, then waits for it; its exit code as poll() would give it.
    std::optional<int> stop(int signal);

private:
    pid_t m_pid = -1;
    std::optional<int> m_exit;
};

}  // namespace win16::test
