// Choosing the host: headless until the first window becomes visible, then what
// WIN16_HOST asks for (see host.h).
#include "host/host.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/headless/headless_host.h"
#include "kernel/loader.h"
#include "kernel/settings.h"
#include "kernel/share.h"

namespace win16::host {
namespace {

struct HostChoice {
    std::unique_ptr<Host> m_headless;
    std::unique_ptr<Host> m_display;  // the chosen host when it is not the headless one
    bool m_chosen = false;
    HostFactory m_x11_factory;  // set by the X11 host library when the program links it
};

HostChoice& choice() {
    static HostChoice c;
    return c;
}

Host& headless() {
    HostChoice& c = choice();
    if (!c.m_headless) {
        c.m_headless = make_headless_host();
        set_beep_handler([](UINT alert) { current_host().beep(alert); });
        // With no user to see the job fail, the script that started the program reads why.
        set_failed_job_handler([](const std::string& line) {
            if (std::string_view(current_host().name()) == "headless") std::fprintf(stderr, "%s\n", line.c_str());
        });
    }
    return *c.m_headless;
}

}  // namespace

Host& current_host() {
    HostChoice& c = choice();
    if (c.m_display) return *c.m_display;
    return headless();
}

Host& display_host() {
    HostChoice& c = choice();
    if (!c.m_chosen) {
        c.m_chosen = true;
        HostKind kind = settings().host;
        std::string error = "this program has no X11 host";
        if (kind != HostKind::Headless && c.m_x11_factory) c.m_display = c.m_x11_factory(error);
        if (!c.m_display && kind == HostKind::X11) {
            // Asked for a window by name: running on unseen would hide the failure.
            std::fprintf(stderr, "win16: WIN16_HOST=x11, but the X11 host cannot start: %s\n", error.c_str());
            std::exit(1);
        }
    }
    return current_host();
}

bool display_chosen() { return choice().m_chosen; }

namespace {
ClipboardProvider& provider() {
    static ClipboardProvider p;
    return p;
}
}  // namespace

void set_clipboard_provider(ClipboardProvider p) { provider() = std::move(p); }

bool clipboard_provide(UINT format, std::vector<uint8_t>& data) {
    data.clear();
    return provider() && provider()(format, data);
}

int wake_fd() {
    static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd;
}

void wake_host() {
    uint64_t one = 1;
    if (wake_fd() >= 0 && ::write(wake_fd(), &one, sizeof one) < 0) {
        // Already signalled as far as a counter can go: the wait ends anyway.
    }
}

void drain_wake() {
    uint64_t count = 0;
    if (wake_fd() >= 0 && ::read(wake_fd(), &count, sizeof count) < 0) {
        // Nothing was signalled.
    }
}

void register_x11_factory(HostFactory factory) {
    choice().m_x11_factory = std::move(factory);
    set_x11_host_linked(true);
}

void reset_host_choice() {
    HostChoice& c = choice();
    c.m_display.reset();
    c.m_chosen = false;
    headless();
}

}  // namespace win16::host
