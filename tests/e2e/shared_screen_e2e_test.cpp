// The shared screen end to end, on the headless host with a shared screen name: programs
// started one after another run as tasks of one hosting process (not their own), each with
// its own globals and folder and the earlier instance as hPrevInstance; every starting
// process ends with its own task's exit code and output; a starting process killed while
// its task runs ends that task, and the host ends with its last task; a stale socket is
// replaced; TORMELIX joins and writes its entry; WIN16_SHARE=off runs each program alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/share.h"

namespace {

namespace fs = std::filesystem;

const std::string kProbe = WIN16_BINARY_DIR "/tests/e2e/share_probe";
const std::string kTormelix = WIN16_BINARY_DIR "/quickstart/tormelix";

struct Started {
    pid_t pid = -1;
    int out = -1;  // the program's standard output
};

class SharedScreenE2E : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "win16-share-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "run");
        fs::permissions(m_folder / "run", fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(m_folder / "one");
        fs::create_directories(m_folder / "two");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Starts a program in `cwd` with the shared screen's settings (and `share` for
    // WIN16_SHARE); its standard output is a pipe.
    Started start(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                  const char* share = "auto", const fs::path& err = {}, const char* display = nullptr) const {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return {};
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipe_fds[1], 1);
            if (!err.empty()) {
                int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0) ::_exit(126);
                ::dup2(fd, 2);
                ::close(fd);
            }
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            ::setenv("XDG_RUNTIME_DIR", (m_folder / "run").c_str(), 1);
            ::setenv("WINDIR", (m_folder / "windows").c_str(), 1);
            if (display) {
                ::setenv("DISPLAY", display, 1);
                ::unsetenv("WIN16_HOST");
            } else {
                ::setenv("WIN16_HOST", "headless", 1);
            }
            ::setenv("WIN16_SHARE", share, 1);
            ::setenv("WIN16_SHARE_NAME", "e2e", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        return Started{pid, pipe_fds[0]};
    }

    static std::string read_line(int fd) {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    static int wait_exit(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The pid in a probe's line ("pid P prev N count C cwd D").
    static pid_t pid_of(const std::string& line) { return pid_t(std::atoi(line.c_str() + 4)); }

    // Running (a process that has ended but is not yet reaped by whoever adopted it is not).
    static bool alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t paren = text.rfind(')');
        return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
    }

    static bool gone_within(pid_t pid, int ms) {
        for (int i = 0; i < ms / 10; ++i) {
            if (!alive(pid)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !alive(pid);
    }

    static int connect_unix(const std::string& path) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    void touch(const std::string& name) const { std::ofstream(m_folder / name) << "go"; }
    std::string socket_path() const { return (m_folder / "run" / "win16" / "screen-headless-e2e").string(); }

    fs::path m_folder;
};

TEST_F(SharedScreenE2E, ProgramsRunAsTasksOfOneHostWithTheirOwnStateAndExitCodes) {
    Started a = start(kProbe, {(m_folder / "a.go").string()}, m_folder / "one");
    std::string line_a = read_line(a.out);
    Started b = start(kProbe, {(m_folder / "b.go").string()}, m_folder / "two");
    std::string line_b = read_line(b.out);

    // One hosting process, neither starting process; the second instance has the first as
    // hPrevInstance, and each has its own global and its own folder.
    const pid_t host = pid_of(line_a);
    EXPECT_EQ(pid_of(line_b), host) << line_a << " / " << line_b;
    EXPECT_NE(host, a.pid);
    EXPECT_NE(host, b.pid);
    EXPECT_NE(line_a.find(" prev 0 count 1 cwd " + (m_folder / "one").string()), std::string::npos) << line_a;
    EXPECT_NE(line_b.find(" prev 1 count 1 cwd " + (m_folder / "two").string()), std::string::npos) << line_b;

    // Each starting process ends with its own task's code, in the order the tasks end.
    touch("b.go");
    EXPECT_EQ(wait_exit(b.pid), 11);
    EXPECT_TRUE(alive(a.pid));
    touch("a.go");
    EXPECT_EQ(wait_exit(a.pid), 10);
    // The last task gone, the host ends and takes its socket with it.
    EXPECT_TRUE(gone_within(host, 3000));
    EXPECT_FALSE(fs::exists(socket_path()));
    ::close(a.out);
    ::close(b.out);
}

TEST_F(SharedScreenE2E, TheHostKeepsNoDescriptorOfTheProgramThatStartedIt) {
    // A descriptor the first program inherited (a lock, a log, a pipe a script waits on)
    // would stay open as long as the host runs, outliving the program.
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    struct stat pipe_stat {};
    ASSERT_EQ(::fstat(inherited[1], &pipe_stat), 0);
    const std::string pipe_name = "pipe:[" + std::to_string(pipe_stat.st_ino) + "]";

    Started a = start(kProbe, {(m_folder / "a.go").string()}, m_folder / "one");
    const pid_t host = pid_of(read_line(a.out));
    ::close(inherited[0]);
    ::close(inherited[1]);
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(host) + "/fd")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string() == pipe_name) kept.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(kept.empty()) << "the host holds the inherited pipe as descriptor " << kept.front();
    touch("a.go");
    EXPECT_EQ(wait_exit(a.pid), 10);
    ::close(a.out);
}

TEST_F(SharedScreenE2E, AKilledStartingProcessEndsItsTask) {
    Started a = start(kProbe, {(m_folder / "never.go").string()}, m_folder / "one");
    std::string line_a = read_line(a.out);
    Started b = start(kProbe, {(m_folder / "b.go").string()}, m_folder / "two");
    std::string line_b = read_line(b.out);
    const pid_t host = pid_of(line_a);
    ASSERT_EQ(pid_of(line_b), host);

    ::kill(a.pid, SIGKILL);
    EXPECT_EQ(wait_exit(a.pid), 128 + SIGKILL);
    // The other task goes on; when it ends the host has no task left (the killed one's
    // would keep it running forever) and ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(alive(host));
    touch("b.go");
    EXPECT_EQ(wait_exit(b.pid), 11);
    EXPECT_TRUE(gone_within(host, 3000));
    ::close(a.out);
    ::close(b.out);
}

TEST_F(SharedScreenE2E, AStaleSocketIsReplaced) {
    // A socket file nobody listens on any more, as a host that died leaves it.
    fs::create_directories(m_folder / "run" / "win16");
    fs::permissions(m_folder / "run" / "win16", fs::perms::owner_all, fs::perm_options::replace);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(socket_path()));

    Started a = start(kProbe, {}, m_folder / "one");
    std::string line = read_line(a.out);
    EXPECT_EQ(wait_exit(a.pid), 5);
    EXPECT_NE(pid_of(line), a.pid) << line;  // it ran in a new host
    ::close(a.out);
}

TEST_F(SharedScreenE2E, TormelixJoinsWritesItsEntryAndEnds) {
    Started t = start(kTormelix, {}, m_folder / "one");
    EXPECT_EQ(wait_exit(t.pid), 0);
    std::ifstream in(m_folder / "windows" / "ZEP.INI");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Quickstart=No Show"), std::string::npos) << text.str();
    ::close(t.out);
}

// A joined viewer whose print job fails says why on its own standard error and ends with 4,
// as it does alone; the task beside it keeps its own exit code.
TEST_F(SharedScreenE2E, AJoinedTasksFailedPrintJobEndsItWithFour) {
    fs::create_directories(m_folder / "windows");
    std::ofstream(m_folder / "windows" / "WIN.INI") << "[windows]\r\ndevice=PDF Printer,PDF,missing/out.pdf\r\n";
    fs::copy_file(WIN16_SOURCE_DIR "/samples/sample.bmp", m_folder / "one" / "sample.bmp");
    Started a = start(kProbe, {(m_folder / "a.go").string()}, m_folder / "two");
    std::string line_a = read_line(a.out);
    Started q = start(WIN16_BINARY_DIR "/viewer/quilmet", {"sample.bmp"}, m_folder / "one", "auto", m_folder / "q.err");
    EXPECT_EQ(wait_exit(q.pid), 4);
    std::ifstream err(m_folder / "q.err");
    const std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("quilmet: "), std::string::npos) << said;
    EXPECT_NE(said.find("failed: the output folder does not exist"), std::string::npos) << said;
    EXPECT_TRUE(alive(pid_of(line_a)));  // it ran in the probe's host
    touch("a.go");
    EXPECT_EQ(wait_exit(a.pid), 10);
    ::close(a.out);
    ::close(q.out);
}

// TORMELIX has no X11 host: on an X display with no shared screen it runs alone and starts
// none (a screen hosted by it could show no window); it joins one that is running.
TEST_F(SharedScreenE2E, AProgramWithoutTheX11HostJoinsTheDisplaysScreenButNeverStartsIt) {
    const fs::path folder = m_folder / "run" / "win16";
    const fs::path screen = folder / "screen-x11-_424242";
    Started alone = start(kTormelix, {}, m_folder / "one", "auto", {}, ":424242");
    EXPECT_EQ(wait_exit(alone.pid), 0);
    EXPECT_TRUE(fs::exists(m_folder / "windows" / "ZEP.INI"));
    EXPECT_FALSE(fs::exists(screen.string() + ".lock")) << "a host was started";
    ::close(alone.out);

    // A screen listening there: the program hands its request over and ends with the code
    // the screen sends back.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", screen.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    Started joined = start(kTormelix, {}, m_folder / "one", "auto", {}, ":424242");
    int fd = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    char magic[4] = {};
    EXPECT_EQ(::recv(fd, magic, 4, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(magic, 4), "W16J");
    const char reply[5] = {'A', 7, 0, 0, 0};
    EXPECT_EQ(::send(fd, reply, sizeof reply, MSG_NOSIGNAL), 5);
    EXPECT_EQ(wait_exit(joined.pid), 7);
    ::close(fd);
    ::close(listener);
    ::close(joined.out);
}

// Run as root: a program of another user (a child that has become nobody) that reaches the
// screen's socket, once the folders and the socket's mode let it, and hands over a whole
// request is refused (the connection closes without a task), and the host goes on serving
// its own user.
TEST_F(SharedScreenE2E, AnotherUsersProgramIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) GTEST_SKIP() << "no user nobody";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    Started a = start(kProbe, {(m_folder / "a.go").string()}, m_folder / "one");
    std::string line_a = read_line(a.out);
    ASSERT_FALSE(line_a.empty());
    const auto passable = fs::perms::owner_all | fs::perms::others_exec;
    for (const fs::path& f : {m_folder, m_folder / "run", m_folder / "run" / "win16"})
        fs::permissions(f, passable, fs::perm_options::replace);
    fs::permissions(socket_path(), fs::perms::all, fs::perm_options::replace);

    win16::JoinRequest request;
    request.module_path = kProbe + "-task.so";
    request.program_file = kProbe;
    request.cwd = "/";
    request.args = {(m_folder / "never.go").string()};
    const std::string path = socket_path();
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        int fd = connect_unix(path);
        if (fd < 0) ::_exit(2);
        win16::send_request(fd, request);  // may be cut short: the host need not read a refused request
        char reply = 0;
        ::_exit(::recv(fd, &reply, 1, 0) == 1 && reply == 'A' ? 1 : 0);  // 0: closed (or reset) without a word
    }
    EXPECT_EQ(wait_exit(child), 0) << "1: accepted, 2: no connection, 3: cannot become nobody";

    // The host still serves its own user (the folders private again, as it wants them).
    for (const fs::path& f : {m_folder, m_folder / "run", m_folder / "run" / "win16"})
        fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
    Started b = start(kProbe, {(m_folder / "b.go").string()}, m_folder / "two");
    std::string line_b = read_line(b.out);
    EXPECT_EQ(pid_of(line_b), pid_of(line_a)) << line_b;
    touch("b.go");
    EXPECT_EQ(wait_exit(b.pid), 11);
    touch("a.go");
    EXPECT_EQ(wait_exit(a.pid), 10);
    ::close(a.out);
    ::close(b.out);
}

TEST_F(SharedScreenE2E, ShareOffRunsEachProgramAlone) {
    Started a = start(kProbe, {}, m_folder / "one", "off");
    std::string line = read_line(a.out);
    EXPECT_EQ(wait_exit(a.pid), 5);
    EXPECT_EQ(pid_of(line), a.pid) << line;
    EXPECT_FALSE(fs::exists(socket_path()));
    ::close(a.out);
}

}  // namespace
