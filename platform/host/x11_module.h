// The X11 host as a module of its own, win16-x11.so, for the programs that load it only
// when they first need a display (win16_x11_lazy, x11_loader.cpp): a print run without a
// display then starts without loading a single X library.  The module holds the X11 host
// (host/x11) and the X libraries it links; the platform it calls is the program's own,
// which exports it.  Programs and tests that link win16_x11 have the host built in instead.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"
#include "kernel/settings.h"

namespace win16::host {

// What the module gives the program: the X11 host's factory and its display probe.
struct X11ModuleEntry {
    std::unique_ptr<Host> (*open_host)(std::string& error);
    bool (*probe_display)(DisplayMetrics& out);
};

// The module's file, found beside the program (as the build tree has it), else in the
// platform's library folder the install puts it in; and the name of its entry.
inline constexpr char kX11ModuleFile[] = "win16-x11.so";
inline constexpr char kX11ModuleEntry[] = "win16_x11_module_entry";

}  // namespace win16::host
