// The X11 host of a program that loads it when it first needs a display (x11_module.h):
// registered at start-up through win16_x11_lazy_installed, whose object file the link
// interface of win16_x11_lazy forces into the program, as install.cpp does for the host
// built in.  The module is opened once, on the first call of the factory or the probe;
// when it is missing or cannot be loaded, the factory fails with the reason, as it does for
// a display that cannot be opened (WIN16_HOST=auto then goes on headless).  Nothing is
// loaded without a display name.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/x11_module.h"
#include "kernel/settings.h"

namespace win16::host {
namespace {

struct Loaded {
    const X11ModuleEntry* entry = nullptr;
    std::string failure;
};

// The folder of the running program, with its slash.
std::string program_folder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string file(path, size_t(n));
    return file.substr(0, file.find_last_of('/') + 1);
}

Loaded load_module() {
    Loaded out;
    const std::string folder = program_folder();
    for (const std::string& path : {folder + kX11ModuleFile, folder + WIN16_INSTALLED_MODULES + "/" + kX11ModuleFile}) {
        if (folder.empty() || ::access(path.c_str(), R_OK) != 0) continue;
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            out.failure = "cannot load the X11 host module: " + std::string(why ? why : path);
            return out;
        }
        out.entry = static_cast<const X11ModuleEntry*>(::dlsym(handle, kX11ModuleEntry));
        if (!out.entry) out.failure = path + " is not the X11 host module";
        return out;
    }
    out.failure = std::string("the X11 host module ") + kX11ModuleFile + " is not installed beside the program";
    return out;
}

const X11ModuleEntry* module_entry(std::string& error) {
    static const Loaded loaded = load_module();
    if (!loaded.entry) error = loaded.failure;
    return loaded.entry;
}

// Without a display name the X11 host cannot start (it says so in these words), so the
// module is not even loaded: the usual print run from a script.
bool no_display() {
    const char* name = std::getenv("DISPLAY");
    return !name || !*name;
}

std::unique_ptr<Host> open_host(std::string& error) {
    if (no_display()) {
        error = "DISPLAY is not set";
        return nullptr;
    }
    const X11ModuleEntry* entry = module_entry(error);
    return entry ? entry->open_host(error) : nullptr;
}

bool probe_display(DisplayMetrics& out) {
    if (no_display()) return false;
    std::string error;
    const X11ModuleEntry* entry = module_entry(error);
    return entry && entry->probe_display(out);
}

}  // namespace
}  // namespace win16::host

extern "C" {
// Referenced by the linker option of win16_x11_lazy (platform/host/CMakeLists.txt).
extern const int win16_x11_lazy_installed;
const int win16_x11_lazy_installed = (win16::host::register_x11_factory(&win16::host::open_host),
                                      win16::register_display_probe(&win16::host::probe_display), 1);
}
