// Reading the platform's settings from the environment (see settings.h for the list).
#include "kernel/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/task.h"

namespace win16 {
namespace {

using Lookup = std::function<std::optional<std::string>(const char*)>;

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// Where read_settings looks: the process's environment, or a task's.
Lookup g_env = process_env;

std::optional<std::string> env(const char* name) { return g_env(name); }

void warn(const char* name, const std::string& value, const char* what) {
    std::fprintf(stderr, "win16: %s=\"%s\" is not %s; using the default\n", name, value.c_str(), what);
}

std::string home_folder() {
    if (auto home = env("HOME")) return *home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string default_windir() {
    std::string config = env("XDG_CONFIG_HOME").value_or(home_folder() + "/.config");
    return config + "/win16";
}

DisplayProbe g_probe = nullptr;

// "1024x768x8": all three parts decimal, width and height 1..32767, depth 8 or 24; or
// "auto", "autox8", "autox24".
bool parse_screen(const std::string& text, Settings& out) {
    if (text == "auto" || text == "autox8" || text == "autox24") {
        out.screen_auto = true;
        out.screen_depth = text == "autox24" ? 24 : 8;
        return true;
    }
    int w = 0, h = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%dx%dx%d%c", &w, &h, &d, &tail) != 3) return false;
    if (w < 1 || w > 32767 || h < 1 || h > 32767 || (d != 8 && d != 24)) return false;
    out.screen_width = w;
    out.screen_height = h;
    out.screen_depth = d;
    return true;
}

bool parse_bytes(const std::string& text, uint64_t& out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // Only digits: strtoull alone would take leading blanks and a sign, and " -5" would wrap
    // round to a limit of nearly 2^64.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    out = value;
    return true;
}

// A switch is on with "1", off when unset, empty or "0"; any other value is reported.
bool read_switch(const char* name) {
    auto value = env(name);
    if (!value || *value == "0") return false;
    if (*value == "1") return true;
    warn(name, *value, "0 or 1");
    return false;
}

// `ask_display`: whether WIN16_SCREEN=auto asks the X display for its size (a task's
// settings take the process's screen, so they need not).
Settings read_settings(bool ask_display = true) {
    Settings s;
    s.windir = env("WINDIR").value_or(default_windir());

    if (auto host = env("WIN16_HOST")) {
        if (*host == "auto") s.host = HostKind::Auto;
        else if (*host == "headless") s.host = HostKind::Headless;
        else if (*host == "x11") s.host = HostKind::X11;
        else warn("WIN16_HOST", *host, "auto, headless or x11");
    }
    if (auto screen = env("WIN16_SCREEN"); screen && !parse_screen(*screen, s)) {
        warn("WIN16_SCREEN", *screen, "auto or WIDTHxHEIGHTxDEPTH with depth 8 or 24");
    }
    if (auto limit = env("WIN16_HEAP_LIMIT"); limit && !parse_bytes(*limit, s.heap_limit)) {
        warn("WIN16_HEAP_LIMIT", *limit, "a number of bytes");
        s.heap_limit = kDefaultHeapLimit;
    }
    if (auto scale = env("WIN16_SCALE")) {
        // Digits only: strtol alone would take a blank or a sign ahead of them.
        const bool digits = !scale->empty() && scale->find_first_not_of("0123456789") == std::string::npos;
        const long n = digits ? std::strtol(scale->c_str(), nullptr, 10) : 0;
        if (n < 1 || n > 16) warn("WIN16_SCALE", *scale, "a whole number 1 to 16");
        else s.scale = static_cast<int>(n);
    }
    if (ask_display && s.screen_auto && s.host != HostKind::Headless && g_probe) {
        DisplayMetrics m;
        if (g_probe(m) && m.width > 0 && m.height > 0) {
            int w = 0, h = 0;
            fit_screen(m.width, m.height, s.scale ? s.scale : scale_for_dpi(m.dpi), w, h);
            if (w > 0 && h > 0) {
                s.screen_width = w;
                s.screen_height = h;
            }
        }
    }
    s.real_mode = read_switch("WIN16_REAL_MODE");
    s.debug_heap = read_switch("WIN16_DEBUG_HEAP");
    if (auto share = env("WIN16_SHARE")) {
        if (*share == "auto") s.share = ShareMode::Auto;
        else if (*share == "off") s.share = ShareMode::Off;
        else warn("WIN16_SHARE", *share, "auto or off");
    }
    s.share_name = env("WIN16_SHARE_NAME").value_or("");
    return s;
}

Settings& current() {
    static Settings s = read_settings();
    return s;
}

}  // namespace

const Settings& settings() {
    if (const Settings* own = task_settings()) return *own;
    return current();
}

void reload_settings() { current() = read_settings(); }

Settings settings_for_environment(const std::vector<std::string>& environment) {
    g_env = [&environment](const char* name) -> std::optional<std::string> {
        const size_t n = std::strlen(name);
        for (const std::string& e : environment)
            if (e.size() > n + 1 && e.compare(0, n, name) == 0 && e[n] == '=') return e.substr(n + 1);
        return std::nullopt;
    };
    Settings s = read_settings(false);
    g_env = process_env;
    // One screen, one host and one heap for every task: those are the process's.
    const Settings& process = current();
    s.host = process.host;
    s.screen_width = process.screen_width;
    s.screen_height = process.screen_height;
    s.screen_depth = process.screen_depth;
    s.screen_auto = process.screen_auto;
    s.scale = process.scale;
    s.heap_limit = process.heap_limit;
    return s;
}

void register_display_probe(DisplayProbe probe) { g_probe = probe; }

int scale_for_dpi(int dpi) { return std::max(1, (dpi + 48) / 96); }

void fit_screen(int width, int height, int scale, int& out_width, int& out_height) {
    out_width = out_height = 0;
    if (scale < 1) scale = 1;
    const int w = std::min(width / scale, 32767), h = std::min(height / scale, 32767);
    for (auto [a, b] : {std::pair{4, 3}, std::pair{16, 10}}) {
        const int k = std::min(w / a, h / b);
        if (int64_t(k) * a * k * b > int64_t(out_width) * out_height) {
            out_width = k * a;
            out_height = k * b;
        }
    }
}

}  // namespace win16
