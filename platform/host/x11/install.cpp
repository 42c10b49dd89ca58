// Registering the X11 host with the host layer (host.h) at start-up, through
// win16_x11_installed, whose object file the library's link interface forces into every
// program that links win16_x11.  A program without it runs on the headless host only.
#include "host/host.h"
#include "host/x11/x11_display.h"
#include "host/x11/x11_host.h"
#include "kernel/settings.h"

extern "C" {
// Referenced by the linker option of win16_x11 (platform/host/CMakeLists.txt).
extern const int win16_x11_installed;
const int win16_x11_installed = (win16::host::register_x11_factory(&win16::host::open_x11_host),
                                 win16::register_display_probe(&win16::host::x11::probe_display), 1);
}
