// The child-process runner of the QUILMET tests; see spine_fixture.h.
#include "viewer/spine_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/headless/headless_host.h"
#include "kernel/loader.h"
#include "kernel/settings.h"
#include "support/files.h"
#include "win16/windows.h"

namespace win16::test {
namespace {

// A single write may take only part of the text, so the loop goes on from where it stopped; on an
// error or a zero count the rest is dropped silently.
void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Runs in the forked process and leaves only through _Exit, so the exit handlers and static
// destructors inherited from the test runner don't run here.
[[noreturn]] void child(const std::vector<std::string>& args, const std::vector<Step>& script,
                        const std::map<std::string, std::string>& env, const std::string& windir, int out_fd) {
    ::setenv("WIN16_HOST", "headless", 1);
    ::setenv("WINDIR", windir.c_str(), 1);
    ::unsetenv("WIN16_REAL_MODE");
    // Applied after the defaults above, so a caller can override them; an empty value removes the
    // variable.
    for (const auto& [name, value] : env) {
        if (value.empty()) ::unsetenv(name.c_str());
        else ::setenv(name.c_str(), value.c_str(), 1);
    }
    reload_settings();

    std::ostringstream out;
    size_t next = 0;
    // Each idle call runs one step. With two steps, the third idle call finds next == 2 and ends
    // the process with kScriptExhausted.
    host::headless_state().m_idle_handler = [&](int32_t) {
        if (next == script.size()) {
            out << "script exhausted\n";
            write_all(out_fd, out.str());
            std::_Exit(kScriptExhausted);
        }
        script[next++](out);
        return true;  // the script goes on driving the program
    };

    std::vector<std::string> storage{"quilmet"};
    storage.insert(storage.end(), args.begin(), args.end());
    // The pointers refer into storage, so they are taken only once it has stopped growing.
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    int code = start_program(win16_module, static_cast<int>(storage.size()), argv.data(), WinMain);
    // The steps' output is held in memory until here or until the script runs out; a crash before
    // that leaves the report empty.
    write_all(out_fd, out.str());
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace

QuilmetRun run_quilmet(const std::vector<std::string>& args, const std::vector<Step>& script,
                       const std::map<std::string, std::string>& env) {
    QuilmetRun run;
    std::string pattern = (std::filesystem::temp_directory_path() / "quilmet-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return run;
    const std::string windir = pattern + "/windows", report = pattern + "/report", errors = pattern + "/stderr";

    // Output still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out_fd = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err_fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_fd < 0 || err_fd < 0) std::_Exit(125);
        ::dup2(err_fd, STDERR_FILENO);
        child(args, script, env, windir, out_fd);
    }
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    // If the fork fails or a signal ends the child, exit_code keeps its initial value.
    if (pid > 0 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.out = read_file(report);
    run.err = read_file(errors);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return run;
}

}  // namespace win16::test
