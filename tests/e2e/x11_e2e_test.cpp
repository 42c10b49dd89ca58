// A program of this platform on the X11 host under a private Xvfb, used as a user would:
// it shows up, takes xdotool's pointer and keys (with the platform's double-click rule and
// TranslateMessage's characters), takes its cursor, shows its palette animation without a
// repaint, looks exactly like the headless screen of the same run, costs no CPU while idle,
// and closes from the host window's close request.  And how the host is chosen when
// there is no display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/xvfb.h"

namespace {

const std::string kProbe = std::string(WIN16_BINARY_DIR) + "/tests/e2e/x11_probe";

// The probe, running with its standard output on a pipe we read a line at a time.
class Probe {
public:
    Probe(const std::vector<std::string>& env, const std::string& arg) {
        std::vector<std::string> argv_text{kProbe, arg};
        std::vector<char*> argv, envp;
        for (const std::string& s : argv_text) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
        envp.push_back(nullptr);
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        if (posix_spawn(&m_pid, kProbe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Probe() {
        if (m_pid > 0 && !m_exited) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
    }

    pid_t pid() const { return m_pid; }

    // The next line that starts with `prefix` within thirty seconds ("" if none came).
    std::string wait_for(const std::string& prefix) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            size_t nl;
            while ((nl = m_buffer.find('\n')) != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[512];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return "";
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Exit code once it has ended within five seconds, else -1.
    int wait_exit() {
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    std::string error_text() {
        std::string text;
        char chunk[512];
        ssize_t n;
        while ((n = read(m_err, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
        return text;
    }

    std::string seen() const {
        std::string all;
        for (const std::string& l : m_lines) all += l + "\n";
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    bool m_exited = false;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

// User plus system CPU time of a process, in clock ticks, from /proc/<pid>/stat.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos) return -1;
    std::istringstream fields(text.substr(close_paren + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return utime + stime;
}

class X11Program : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "x11-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::vector<std::string> env(const std::string& host, const std::string& display,
                                 const std::string& screen = "800x600x8") const {
        std::vector<std::string> e{"WINDIR=" + m_folder, "WIN16_HOST=" + host, "WIN16_SCREEN=" + screen,
                                   "PATH=/usr/bin:/bin"};
        if (!display.empty()) e.push_back("DISPLAY=" + display);
        return e;
    }
    std::string m_folder;
};

TEST_F(X11Program, ShowsUpTakesInputAndClosesFromTheHostWindow) {
    win16::test::Xvfb xvfb;
    if (!xvfb.running()) GTEST_SKIP() << xvfb.error();
    if (!win16::test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::string& d = xvfb.display();
    const std::string dump = m_folder + "/screen.png";
    Probe probe(env("x11", d), dump);
    ASSERT_GT(probe.pid(), 0);

    std::string ready = probe.wait_for("ready");
    ASSERT_NE(ready, "") << probe.error_text();
    int cx = 0, cy = 0;
    unsigned long window = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d %lu", &cx, &cy, &window), 3);
    ASSERT_NE(window, 0u);

    // Idle: no CPU while it waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = cpu_ticks(probe.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LE(cpu_ticks(probe.pid()) - before, 5) << "an idle program used CPU";

    // The pointer over the client area takes the program's cursor; clicks arrive in client
    // coordinates, a quick second click as a double-click.
    const int x = cx + 150, y = cy + 60;
    ASSERT_EQ(win16::test::run_on(d, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)), 0);
    EXPECT_NE(probe.wait_for("cursor"), "");
    ASSERT_EQ(win16::test::run_on(d, "xdotool click 1 click 1 click 3"), 0);
    EXPECT_EQ(probe.wait_for("down"), "down 150 60");
    EXPECT_EQ(probe.wait_for("dblclk"), "dblclk 150 60");
    EXPECT_EQ(probe.wait_for("rup"), "rup 150 60");

    // Keys: virtual keys, and the characters with the shift state.
    ASSERT_EQ(win16::test::run_on(d, "xdotool type Hi"), 0);
    ASSERT_EQ(win16::test::run_on(d, "xdotool key F2"), 0);
    EXPECT_EQ(probe.wait_for("char"), "char H");
    EXPECT_EQ(probe.wait_for("char"), "char i");
    EXPECT_EQ(probe.wait_for("key 71"), "key 71");

    // The palette animated without a repaint, then the screen shown equals the headless one.
    ASSERT_EQ(win16::test::run_on(d, "xdotool type a"), 0);
    ASSERT_NE(probe.wait_for("animated"), "");
    ASSERT_EQ(win16::test::run_on(d, "xdotool type d"), 0);
    ASSERT_NE(probe.wait_for("dumped"), "") << probe.seen();
    EXPECT_EQ(win16::test::compare_screen(d, dump, 0, 0), "");

    ASSERT_TRUE(win16::test::send_close_request(d, window));
    EXPECT_NE(probe.wait_for("close"), "") << probe.seen();
    EXPECT_EQ(probe.wait_exit(), 0);
}

// WIN16_SCALE=2 with WIN16_SCREEN=auto: the screen is the largest 4:3 or 16:10 that the
// 1280 x 1024 display holds at that scale (640 x 480), the X window shows every screen pixel
// as a 2 x 2 block, so the root window is the headless screen of the same run blown up; the
// pointer's position is divided back.
TEST_F(X11Program, AScaledScreenIsTheSameScreenBlownUp) {
    win16::test::Xvfb xvfb;
    if (!xvfb.running()) GTEST_SKIP() << xvfb.error();
    if (!win16::test::have_program("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const std::string& d = xvfb.display();
    const std::string dump = m_folder + "/screen.png";
    std::vector<std::string> e = env("x11", d, "auto");
    e.push_back("WIN16_SCALE=2");
    Probe probe(e, dump);
    ASSERT_GT(probe.pid(), 0);
    std::string ready = probe.wait_for("ready");
    ASSERT_NE(ready, "") << probe.error_text();
    int cx = 0, cy = 0;
    unsigned long window = 0;
    ASSERT_EQ(std::sscanf(ready.c_str(), "ready %d %d %lu", &cx, &cy, &window), 3);

    // Window pixel (2x + 1, 2y + 1) is screen pixel (x, y).
    const std::string at = std::to_string(2 * (cx + 150) + 1) + " " + std::to_string(2 * (cy + 60) + 1);
    ASSERT_EQ(win16::test::run_on(d, "xdotool mousemove " + at + " click 1"), 0);
    EXPECT_EQ(probe.wait_for("down"), "down 150 60");

    ASSERT_EQ(win16::test::run_on(d, "xdotool type d"), 0);
    ASSERT_NE(probe.wait_for("dumped"), "") << probe.seen();
    EXPECT_EQ(win16::test::compare_screen(d, dump, 0, 0, 2), "");
    // The dump is the screen itself: 640 x 480 (the PNG's IHDR holds width and height).
    std::ifstream png(dump, std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ((header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]), 640);
    EXPECT_EQ((header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]), 480);

    ASSERT_TRUE(win16::test::send_close_request(d, window));
    EXPECT_EQ(probe.wait_exit(), 0);
}

TEST_F(X11Program, WithoutADisplayAutoRunsHeadlessAndX11Fails) {
    {
        Probe probe(env("auto", ""), m_folder + "/a.png");
        EXPECT_EQ(probe.wait_exit(), 0);  // the headless host closes it: nobody is there
        EXPECT_EQ(probe.error_text(), "");
    }
    {
        Probe probe(env("x11", ""), m_folder + "/b.png");
        EXPECT_EQ(probe.wait_exit(), 1);
        EXPECT_EQ(probe.error_text(), "win16: WIN16_HOST=x11, but the X11 host cannot start: DISPLAY is not set\n");
    }
    {
        Probe probe(env("x11", ":99999"), m_folder + "/c.png");
        EXPECT_EQ(probe.wait_exit(), 1);
        EXPECT_NE(probe.error_text().find("cannot open the X display \":99999\""), std::string::npos);
    }
}

}  // namespace
