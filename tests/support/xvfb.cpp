// A private Xvfb for a test; see xvfb.h.
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace win16::test {
namespace {

const char* kPython = "/usr/bin/python3";  // the system one, which has PIL
const char* kTool = WIN16_SOURCE_DIR "/tests/host/x11_tool.py";

}  // namespace

// The name goes unquoted into a shell command, so it must be a plain program name. The shell is
// needed because "command" is built into it.
bool have_program(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Does not report failure by throwing: each early return sets m_error and leaves m_display empty,
// which keeps running() false.
Xvfb::Xvfb(const std::string& screen) {
    if (!have_program("Xvfb")) {
        m_error = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = "pipe failed";
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // The write end comes from plain pipe(), without close-on-exec, so it is still open under
        // this same number in Xvfb.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy closed, a child that dies or cannot exec gives end of file at once
    // instead of a wait for the timeout.
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        m_error = "fork failed";
        return;
    }
    // The display number comes, ended by a newline, once the server accepts connections.
    std::string number;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // The 20 s limit applies to each byte, not to the whole start.
        if (poll(&p, 1, 20000) <= 0) break;
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        m_error = "Xvfb did not start";
        return;
    }
    // If the server writes "99" and a newline, the display is ":99".
    m_display = ":" + number;
}

Xvfb::~Xvfb() {
    // kill(-1) would signal every process this user may signal, so a server that was never forked
    // must stop here. One that was forked but gave no number is still ended and collected below.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

// The assignment is a shell prefix, so it applies to the first simple command only. -1 means the
// shell could not be run or was ended by a signal.
int run_on(const std::string& display, const std::string& command) {
    std::string full = "DISPLAY=" + display + " " + command;
    int status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint32_t> screenshot(const std::string& display, int x, int y, int width, int height) {
    char path[] = "/tmp/win16-shot-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    // Only the unique name is needed; the script writes to the file by its path.
    close(fd);
    std::string command = std::string(kPython) + " " + kTool + " shot " + std::to_string(x) + " " + std::to_string(y) +
                          " " + std::to_string(width) + " " + std::to_string(height) + " " + path;
    std::vector<uint32_t> pixels;
    if (run_on(display, command) == 0) {
        std::ifstream in(path, std::ios::binary);
        // The script's output is read as raw RGB, three bytes a pixel: 10 x 4 pixels need 120
        // bytes. A shorter file fails the read and leaves the result empty.
        std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
        if (in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
            pixels.resize(static_cast<size_t>(width) * height);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) | rgb[i * 3 + 2];
        }
    }
    unlink(path);
    return pixels;
}

// Uses popen instead of run_on() because the answer is the script's output. Standard error is
// merged in, so a script error also comes back as text and not as a match.
std::string compare_screen(const std::string& display, const std::string& png, int x, int y, int scale) {
    std::string command = "DISPLAY=" + display + " " + kPython + " " + kTool + " compare " + png + " " +
                          std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(scale) + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[256];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        // An empty string means equal, so a failure that printed nothing needs a text of its own.
        if (pclose(p) != 0 && out.empty()) out = "the compare failed";
    }
    return out;
}

// The window id is passed to the script in decimal; true means the script exited with 0.
bool send_close_request(const std::string& display, unsigned long window) {
    std::string command = std::string(kPython) + " " + kTool + " close " + std::to_string(window);
    return run_on(display, command) == 0;
}

}  // namespace win16::test
