// The platform's settings, read from the environment once and kept for the run.
//
//   WINDIR            the Windows directory      default ${XDG_CONFIG_HOME:-~/.config}/win16
//   WIN16_HOST        auto | headless | x11      default auto
//   WIN16_SCREEN      WIDTHxHEIGHTxDEPTH         default 1024x768x8 (depth 8 or 24); auto (or
//                     autoxDEPTH): the largest 4:3 or 16:10 size that fits the X display at
//                     the scale, where there is one (else the default size)
//   WIN16_SCALE       1, 2, 3 ...: each screen pixel shown as an N x N block by the X11 host;
//                     default chosen from the X display's Xft.dpi, else its size in mm
//   WIN16_HEAP_LIMIT  bytes the global heap may hold (live global blocks, device bitmaps and
//                     the graphics calls' working surfaces); default kDefaultHeapLimit, 0 no limit
//   WIN16_REAL_MODE   1: GetWinFlags reports real mode
//   WIN16_DEBUG_HEAP  1: GlobalReAlloc always moves, freed and moved-from memory is poisoned
//   WIN16_SHARE       auto (default) | off: programs of one display share one screen (kernel/share.h)
//   WIN16_SHARE_NAME  the name of the headless host's shared screen; unset: none
//
// A value that cannot be read is reported once on standard error and its default used.
// Tests change the environment and call reload_settings().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16 {

enum class HostKind { Auto, Headless, X11 };
enum class ShareMode { Off, Auto };

// The global heap's budget when WIN16_HEAP_LIMIT does not set one: 176 MiB, the memory of a
// well-equipped machine.  It holds a 6000 x 4000 24-bit image whole (72 MB) with its device
// bitmap (24 MB on the 8-bit screen, 72 MB on the 24-bit one) and what printing it takes,
// while a small file that claims a huge picture fails fast instead of taking gigabytes, and a
// print run with the default printer's page stays within 256 MiB.
constexpr uint64_t kDefaultHeapLimit = uint64_t(176) << 20;

struct Settings {
    std::string windir;  // absolute or as given; never empty
    HostKind host = HostKind::Auto;
    int screen_width = 1024;
    int screen_height = 768;
    int screen_depth = 8;                     // 8 or 24
    bool screen_auto = false;                 // WIN16_SCREEN=auto: sized from the X display
    int scale = 0;                            // WIN16_SCALE; 0: chosen from the X display's DPI
    uint64_t heap_limit = kDefaultHeapLimit;  // 0: no limit
    bool real_mode = false;
    bool debug_heap = false;
    ShareMode share = ShareMode::Auto;  // WIN16_SHARE
    std::string share_name;            // WIN16_SHARE_NAME: the headless host's shared screen
};

const Settings& settings();

// What the X display offers, asked for when the screen is sized after it: its size in pixels
// and its DPI (Xft.dpi, else from its size in millimetres).  The X11 host's library registers
// the probe; without one, or when it finds no display, the default size stays.
struct DisplayMetrics {
    int width = 0, height = 0;
    int dpi = 96;
};
using DisplayProbe = bool (*)(DisplayMetrics& out);
void register_display_probe(DisplayProbe probe);

// The scale for a DPI: the screen's text (made for 96 DPI) about the size of the desktop's.
int scale_for_dpi(int dpi);
// The largest 4:3 or 16:10 screen (whichever is larger) that fits `width` x `height` display
// pixels at `scale`.
void fit_screen(int width, int height, int scale, int& out_width, int& out_height);

// Reads the environment again (tests).
void reload_settings();

// A task's settings, from its "NAME=value" environment; the screen, host and heap limit are
// the process's, since every task shares them.
Settings settings_for_environment(const std::vector<std::string>& environment);

}  // namespace win16
