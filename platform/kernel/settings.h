// The platform's settings, read from the environment once and kept for the run.
//
//   WINDIR            the Windows directory      default ${XDG_CONFIG_HOME:-~/.config}/win16
//   WIN16_HOST        auto | headless | x11      default auto
//   WIN16_SCREEN      WIDTHxHEIGHTxDEPTH         default 1024x768x8 (depth 8 or 24)
//   WIN16_HEAP_LIMIT  bytes the global heap may hold (live bytes); default no limit
//   WIN16_REAL_MODE   1: GetWinFlags reports real mode
//   WIN16_DEBUG_HEAP  1: GlobalReAlloc always moves, freed and moved-from memory is poisoned
//
// A value that cannot be read is reported once on standard error and its default used.
// Tests change the environment and call reload_settings().
#pragma once

#include <cstdint>
#include <string>

namespace win16 {

enum class HostKind { Auto, Headless, X11 };

struct Settings {
    std::string windir;            // absolute or as given; never empty
    HostKind host = HostKind::Auto;
    int screen_width = 1024;
    int screen_height = 768;
    int screen_depth = 8;          // 8 or 24
    uint64_t heap_limit = 0;       // 0: no limit
    bool real_mode = false;
    bool debug_heap = false;
};

const Settings& settings();

// Reads the environment again (tests).
void reload_settings();

}  // namespace win16
