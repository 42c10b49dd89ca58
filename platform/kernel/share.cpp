// The shared screen's joining and hosting; see share.h.
//
// The exchange on the socket, starting process to host:
//   "W16J", the length of the rest (4 bytes, little-endian), with the three standard
//   streams as SCM_RIGHTS; then the request (encode_request): strings as a 4-byte length
//   and their bytes.
// Host to starting process: 'A' once the task is started, then the exit code (4 bytes) when
// it ends.  A connection closed before 'A' is a host that was ending: the starting process
// tries again, starting a new host.  The starting process never writes after its request,
// so the host reads its end of the connection only to see it go (the process died).
#include "kernel/share.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "kernel/settings.h"
#include "kernel/task.h"

extern char** environ;

namespace win16 {
namespace {

constexpr char kMagic[4] = {'W', '1', '6', 'J'};
constexpr uint32_t kMaxRequest = 1 << 20;
constexpr const char* kHostingVariable = "WIN16_SHARE_HOSTING";
bool g_x11_host_linked = false;

void put32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t get32(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

void put_string(std::vector<char>& out, const std::string& s) {
    put32(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The user's private folder for sockets: made 0700 when missing, refused when it is not a
// folder of the user's that nobody else may enter.
std::string private_folder() {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        base = std::string(runtime) + "/win16";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        base = std::string(tmp && *tmp ? tmp : "/tmp") + "/win16-" + std::to_string(::geteuid());
    }
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return "";
    struct stat st {};
    if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return "";
    return base;
}

int connect_to(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Starts the hosting process, detached: a new session, no terminal, /dev/null for its
// streams, the root as its folder.  It is the grandchild, so nobody waits for it.
bool spawn_host(const std::string& socket_path, const std::string& program) {
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        pid_t host = ::fork();
        if (host != 0) ::_exit(host < 0 ? 1 : 0);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
            if (null > 2) ::close(null);
        }
        // The host outlives the program that started it: it must not keep that program's
        // other descriptors (locks, logs, pipes a script waits on) open.
        if (::close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        if (::chdir("/") != 0) ::_exit(1);
        ::setenv(kHostingVariable, socket_path.c_str(), 1);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads a request and its three descriptors; false (and nothing kept open) when it is not one.
bool receive_request(int fd, JoinRequest& request, int stdio[3]) {
    char head[8];
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    iovec iov{head, sizeof head};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int received[3] = {-1, -1, -1};
    size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        int fds[8];
        std::memcpy(fds, CMSG_DATA(c), std::min(n, size_t(8)) * sizeof(int));
        for (size_t i = 0; i < n && i < 8; ++i) {
            if (count < 3) received[count++] = fds[i];
            else ::close(fds[i]);
        }
    }
    auto fail = [&] {
        for (int r : received)
            if (r >= 0) ::close(r);
        return false;
    };
    if (got <= 0 || (msg.msg_flags & MSG_CTRUNC) || count != 3) return fail();
    if (size_t(got) < sizeof head && !read_all(fd, head + got, sizeof head - size_t(got))) return fail();
    if (std::memcmp(head, kMagic, 4) != 0) return fail();
    uint32_t length = get32(head + 4);
    if (length > kMaxRequest) return fail();
    std::vector<char> body(length);
    if (!read_all(fd, body.data(), body.size()) || !decode_request(body, request)) return fail();
    for (int i = 0; i < 3; ++i) stdio[i] = received[i];
    return true;
}

bool peer_is_own_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::geteuid();
}

// A joined task's connection: the exit code goes back on it, and its closing from the far
// end ends the task.
struct Connection {
    int m_fd = -1;
    std::atomic<bool> m_ended{false};
    ~Connection() {
        if (m_fd >= 0) ::close(m_fd);
    }
};

struct HostState {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closing = false;
    size_t m_started = 0;
};

void watch(std::shared_ptr<Connection> conn, TaskId id) {
    for (;;) {
        pollfd p{conn->m_fd, POLLIN | POLLRDHUP, 0};
        int n = ::poll(&p, 1, -1);
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (!conn->m_ended) kill_task(id);
}

void serve(int fd, HostState& host) {
    if (!peer_is_own_user(fd)) {
        std::fprintf(stderr, "win16: a program of another user was refused\n");
        ::close(fd);
        return;
    }
    JoinRequest request;
    int stdio[3];
    if (!receive_request(fd, request, stdio)) {
        ::close(fd);
        return;
    }
    auto conn = std::make_shared<Connection>();
    conn->m_fd = fd;
    std::unique_lock<std::mutex> lock(host.m_mutex);
    if (host.m_closing) {
        for (int s : stdio) ::close(s);
        return;  // the connection closes before 'A': the starting process starts a new host
    }
    const char accepted = 'A';
    if (!write_all(fd, &accepted, 1)) {
        for (int s : stdio) ::close(s);
        return;
    }
    TaskStart start;
    start.module_path = request.module_path;
    start.program_file = request.program_file;
    start.args = std::move(request.args);
    start.cwd = request.cwd;
    start.environment = std::move(request.environment);
    for (int i = 0; i < 3; ++i) start.stdio[i] = stdio[i];
    start.on_end = [conn](int code) {
        char bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((uint32_t(code) >> (8 * i)) & 0xFF);
        conn->m_ended = true;
        write_all(conn->m_fd, bytes, sizeof bytes);
        ::shutdown(conn->m_fd, SHUT_RDWR);
    };
    TaskId id = start_task(std::move(start));
    ++host.m_started;
    host.m_cv.notify_all();
    lock.unlock();
    std::thread(watch, conn, id).detach();
}

// The program's module file: beside the program (as the build tree has it), else in the
// folder the install puts it in, relative to the program's; "" when there is none.
std::string module_file(const std::string& program) {
    std::string beside = program + "-task.so";
    if (::access(beside.c_str(), R_OK) == 0) return beside;
    const size_t slash = program.find_last_of('/');
    if (slash == std::string::npos) return "";
    std::string installed =
        program.substr(0, slash + 1) + WIN16_INSTALLED_MODULES + "/" + program.substr(slash + 1) + "-task.so";
    return ::access(installed.c_str(), R_OK) == 0 ? installed : "";
}

bool same_file(const std::string& path, const struct stat& st) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
}

}  // namespace

// Sends the request with the standard streams.
bool send_request(int fd, const JoinRequest& request) {
    std::vector<char> body = encode_request(request);
    char head[8];
    std::memcpy(head, kMagic, 4);
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<char>((body.size() >> (8 * i)) & 0xFF);
    iovec iov{head, sizeof head};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(3 * sizeof(int));
    int fds[3] = {0, 1, 2};
    std::memcpy(CMSG_DATA(c), fds, sizeof fds);
    ssize_t sent;
    do {
        sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) return false;
    if (size_t(sent) < sizeof head && !write_all(fd, head + sent, sizeof head - size_t(sent))) return false;
    return write_all(fd, body.data(), body.size());
}

std::vector<char> encode_request(const JoinRequest& r) {
    std::vector<char> out;
    put_string(out, r.module_path);
    put_string(out, r.program_file);
    put_string(out, r.cwd);
    put32(out, static_cast<uint32_t>(r.args.size()));
    for (const std::string& a : r.args) put_string(out, a);
    put32(out, static_cast<uint32_t>(r.environment.size()));
    for (const std::string& e : r.environment) put_string(out, e);
    return out;
}

bool decode_request(const std::vector<char>& bytes, JoinRequest& r) {
    size_t at = 0;
    auto number = [&](uint32_t& v) {
        if (bytes.size() - at < 4) return false;
        v = get32(bytes.data() + at);
        at += 4;
        return true;
    };
    auto text = [&](std::string& s) {
        uint32_t n = 0;
        if (!number(n) || bytes.size() - at < n) return false;
        s.assign(bytes.data() + at, n);
        at += n;
        return true;
    };
    auto list = [&](std::vector<std::string>& v) {
        uint32_t n = 0;
        if (!number(n) || n > bytes.size() - at) return false;  // each entry takes 4 bytes at least
        v.resize(n);
        for (std::string& s : v)
            if (!text(s)) return false;
        return true;
    };
    r = JoinRequest{};
    return text(r.module_path) && text(r.program_file) && text(r.cwd) && list(r.args) && list(r.environment) &&
           at == bytes.size() && !r.module_path.empty();
}

void set_x11_host_linked(bool linked) { g_x11_host_linked = linked; }

std::string share_socket_path(const std::string& name) {
    std::string folder = private_folder();
    if (folder.empty() || name.empty()) return "";
    std::string safe;
    for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    std::string path = folder + "/screen-" + safe;
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : "";
}

std::string share_name() {
    const Settings& s = settings();
    if (s.share != ShareMode::Auto) return "";
    const char* display = std::getenv("DISPLAY");
    if (s.host != HostKind::Headless && display && *display) return std::string("x11-") + display;
    if (!s.share_name.empty()) return "headless-" + s.share_name;
    return "";
}

bool join_shared_screen(const std::string& socket_path, const std::string& host_program, const JoinRequest& request,
                        int& exit_code) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = connect_to(socket_path);
        if (fd < 0) {
            if (host_program.empty() || !spawn_host(socket_path, host_program)) return false;
            // The host listens within moments; give it a few seconds on a loaded machine.
            for (int wait = 0; wait < 2500 && fd < 0; ++wait) {
                fd = connect_to(socket_path);
                if (fd < 0) ::usleep(wait < 100 ? 500 : 2000);
            }
            if (fd < 0) return false;
        }
        char accepted = 0;
        if (!send_request(fd, request) || !read_all(fd, &accepted, 1) || accepted != 'A') {
            ::close(fd);
            continue;  // the host was ending: start another
        }
        char code[4];
        bool got = read_all(fd, code, sizeof code);
        ::close(fd);
        if (!got) {
            std::fprintf(stderr, "win16: the shared screen went away while the program ran\n");
            exit_code = 1;
            return true;
        }
        exit_code = static_cast<int>(get32(code));
        return true;
    }
    return false;
}

int host_shared_screen(const std::string& socket_path) {
    ::signal(SIGPIPE, SIG_IGN);
    // One host a screen: under a lock, a socket that answers is a live host; one that does
    // not is stale and is replaced.
    std::string lock_path = socket_path + ".lock";
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX) != 0) return 1;
    if (int live = connect_to(socket_path); live >= 0) {
        ::close(live);
        return 0;
    }
    ::unlink(socket_path.c_str());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0) {
        return 1;
    }
    struct stat mine {};
    ::lstat(socket_path.c_str(), &mine);
    ::flock(lock_fd, LOCK_UN);
    ::close(lock_fd);

    static HostState host;
    std::thread([listener] {
        for (;;) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            serve(fd, host);
        }
    }).detach();

    {
        // Nobody came (the starting process died first): no reason to stay.
        std::unique_lock<std::mutex> lock(host.m_mutex);
        if (!host.m_cv.wait_for(lock, std::chrono::seconds(10), [] { return host.m_started > 0; })) {
            if (same_file(socket_path, mine)) ::unlink(socket_path.c_str());
            return 0;
        }
    }
    for (;;) {
        wait_for_tasks();
        std::lock_guard<std::mutex> lock(host.m_mutex);
        if (task_count() == 0) {
            host.m_closing = true;
            if (same_file(socket_path, mine)) ::unlink(socket_path.c_str());
            break;
        }
    }
    std::fflush(nullptr);
    ::_exit(0);
}

int program_main(const ModuleDefinition& definition, int argc, char** argv, WinMainProc winmain) {
    if (const char* hosting = std::getenv(kHostingVariable)) {
        std::string path = hosting;
        ::unsetenv(kHostingVariable);
        return host_shared_screen(path);
    }
    std::string name = share_name();
    if (!name.empty()) {
        std::string program = program_file_of(argc > 0 ? argv[0] : nullptr);
        std::string module = module_file(program);
        std::string socket = share_socket_path(name);
        if (!socket.empty() && !module.empty()) {
            JoinRequest request;
            request.module_path = module;
            request.program_file = program;
            char cwd[4096];
            if (::getcwd(cwd, sizeof cwd)) request.cwd = cwd;
            for (int i = 1; i < argc; ++i) request.args.push_back(argv[i]);
            for (char** e = environ; *e; ++e) {
                std::string_view v = *e;
                if (v.starts_with("WINDIR=") || v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") ||
                    (v.starts_with("WIN16_") && !v.starts_with(kHostingVariable)))
                    request.environment.emplace_back(v);
            }
            const bool may_host = g_x11_host_linked || !name.starts_with("x11-");
            int code = 0;
            if (join_shared_screen(socket, may_host ? program : std::string(), request, code)) return code;
        }
    }
    return start_program(definition, argc, argv, winmain);
}

}  // namespace win16
