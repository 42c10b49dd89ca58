// The platform's settings, read from the environment once and kept for the run.
//
//   WINDIR            the Windows directory      default ${XDG_CONFIG_HOME:-~/.config}/win16
//   WIN16_HOST        auto | headless | x11      default auto
//   WIN16_SCREEN      WIDTHxHEIGHTxDEPTH         default 1024x768x8 (depth 8 or 24)
//   WIN16_HEAP_LIMIT  bytes the global heap may hold (live global blocks, device bitmaps and
//                     the graphics calls' working surfaces); default kDefaultHeapLimit, 0 no limit
//   WIN16_REAL_MODE   1: GetWinFlags reports real mode
//   WIN16_DEBUG_HEAP  1: GlobalReAlloc always moves, freed and moved-from memory is poisoned
//
// A value that cannot be read is reported once on standard error and its default used.
// Tests change the environment and call reload_settings().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16 {

enum class HostKind { Auto, Headless, X11 };

// The global heap's budget when WIN16_HEAP_LIMIT does not set one: 176 MiB, the memory of a
// well-equipped machine.  It holds a 6000 x 4000 24-bit image whole (72 MB) with its device
// bitmap (24 MB on the 8-bit screen, 72 MB on the 24-bit one) and what printing it takes,
// while a small file that claims a huge picture fails fast instead of taking gigabytes, and a
// print run with the default printer's page stays within 256 MiB.
constexpr uint64_t kDefaultHeapLimit = uint64_t(176) << 20;

struct Settings {
    std::string windir;            // absolute or as given; never empty
    HostKind host = HostKind::Auto;
    int screen_width = 1024;
    int screen_height = 768;
    int screen_depth = 8;          // 8 or 24
    uint64_t heap_limit = kDefaultHeapLimit;  // 0: no limit
    bool real_mode = false;
    bool debug_heap = false;
};

const Settings& settings();

// Reads the environment again (tests).
void reload_settings();

// A task's settings, from its "NAME=value" environment; the screen, host and heap limit are
// the process's, since every task shares them.
Settings settings_for_environment(const std::vector<std::string>& environment);

}  // namespace win16
