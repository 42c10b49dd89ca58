// Program runs for tests: fork, set up the child's folder, environment and standard streams,
// exec; the parent drains the output pipes with poll until the program ends or its deadline
// passes.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace win16::test {

namespace {

// The result owns its strings. spawn() passes pointers into them to the new program, so it keeps
// the vector alive until exec.
std::vector<std::string> environment_of(const RunOptions& options) {
    std::vector<std::string> env;
    if (options.base == BaseEnvironment::inherit) {
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "WIN16_", 6) != 0) env.emplace_back(*e);
    }
    env.insert(env.end(), options.env.begin(), options.env.end());
    return env;
}

// In the child: `fd` becomes `path` (truncated), or stays as the pipe end given.
void redirect(int fd, const std::filesystem::path& path, int pipe_end) {
    if (!path.empty()) {
        const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (f >= 0) {
            ::dup2(f, fd);
            ::close(f);
        }
    } else if (pipe_end >= 0) {
        ::dup2(pipe_end, fd);
    }
}

// Forks and execs; in the child the pipes' write ends (or -1) become standard output and error.
pid_t spawn(const std::vector<std::string>& argv, const RunOptions& options, int out_fd, int err_fd) {
    // Without this, args[0] would be the null terminator.
    if (argv.empty()) return -1;
    // The strings and pointer arrays are built before the fork because allocating memory is not
    // async-signal-safe in the child.
    std::vector<std::string> env = environment_of(options);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls from here on.
    ::setpgid(0, 0);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, STDIN_FILENO);
    // Both redirections come before the chdir, so a relative out_file or err_file is resolved
    // against this process's folder, not options.dir.
    redirect(STDOUT_FILENO, options.out_file, out_fd >= 0 ? out_fd : null_fd);
    redirect(STDERR_FILENO, options.err_file, err_fd >= 0 ? err_fd : null_fd);
    // A failure in the child can only show as an exit code: 126 when the folder or memory cap
    // cannot be set, 127 when exec fails.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(126);
    const rlimit cap{options.address_space, options.address_space};
    if (options.address_space && ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(126);
    // execvp reads environ, so the PATH lookup also uses the new environment, not the parent's.
    environ = envp.data();
    ::execvp(args[0], args.data());
    ::_exit(127);
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
    RunResult result;
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    // Close-on-exec drops the original pipe ends in the program; the copies dup2 makes do not
    // carry the flag and stay open.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    // The parent closes its write ends straight after this, as otherwise its reads would never
    // reach end of file.
    const pid_t pid = spawn(argv, options, out_pipe[1], err_pipe[1]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (pid < 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return result;
    }

    // The pipes are drained while the program runs; once it has ended, what is left in them
    // is read without waiting (something it started may still hold them open).
    for (int fd : {out_pipe[0], err_pipe[0]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // Reads each open pipe until it is empty for now or at its end. 200000 bytes, for instance,
    // need at least four reads of up to 65536. A pipe at its end is closed and set to -1, which
    // poll ignores.
    auto drain = [&] {
        for (int i = 0; i < 2; ++i) {
            char buf[65536];
            ssize_t got;
            while (fds[i].fd >= 0 && (got = ::read(fds[i].fd, buf, sizeof buf)) != 0) {
                if (got > 0) {
                    sinks[i]->append(buf, size_t(got));
                } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    // Leaves got at -1, so the check after the loop keeps this pipe open for a
                    // later drain.
                    break;
                } else if (errno != EINTR) {
                    // Any other read error is treated as end of file.
                    got = 0;
                    break;
                }
            }
            if (fds[i].fd >= 0 && got == 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    };
    int status = 0;
    for (;;) {
        // The program may have written between the last drain and its end, so the pipes are read
        // once more.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            drain();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The child leads its own process group, so killing -pid also reaches what it started.
            // The second kill covers a child that has not yet run setpgid. exit_code stays -1.
            result.timed_out = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            drain();
            break;
        }
        // Both streams can be closed while the program still runs; a short sleep then stands in
        // for poll. Otherwise the 20 ms limit on poll bounds how late an exit or the deadline is
        // noticed.
        if (fds[0].fd < 0 && fds[1].fd < 0) {
            ::usleep(2000);
        } else if (::poll(fds, 2, 20) > 0) {
            drain();
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    if (!result.timed_out) {
        result.exit_code = exit_code_of(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    return result;
}

Process::~Process() {
    if (m_pid > 0 && !m_exit) stop(SIGKILL);
}

bool Process::start(const std::vector<std::string>& argv, const RunOptions& options) {
    m_exit.reset();
    // Without pipes, a stream with no file in the options goes to /dev/null. options.timeout is
    // not used here; the caller passes its limit to wait_for().
    m_pid = spawn(argv, options, -1, -1);
    return m_pid > 0;
}

std::optional<int> Process::poll() {
    // Once the exit has been collected the system may reuse the pid, so the stored code is
    // returned and waitpid is not called again.
    if (m_exit || m_pid <= 0) return m_exit;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) m_exit = exit_code_of(status);
    return m_exit;
}

// Checks every 5 ms, and at least once even with a zero timeout.
std::optional<int> Process::wait_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!poll() && m_pid > 0 && std::chrono::steady_clock::now() < deadline) ::usleep(5000);
    return m_exit;
}

std::optional<int> Process::stop(int signal) {
    // poll() runs first so that no signal goes to a pid already collected. The wait below has no
    // time limit, so the signal must be one that ends the program.
    if (m_pid <= 0 || poll()) return m_exit;
    ::kill(m_pid, signal);
    int status = 0;
    if (::waitpid(m_pid, &status, 0) == m_pid) m_exit = exit_code_of(status);
    return m_exit;
}

}  // namespace win16::test
