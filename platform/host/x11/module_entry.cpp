// The entry of the X11 host module (host/x11_module.h): what the program's loader looks up
// once it has opened the module.
#include "host/x11/x11_display.h"
#include "host/x11/x11_host.h"
#include "host/x11_module.h"

extern "C" {
extern const win16::host::X11ModuleEntry win16_x11_module_entry;
const win16::host::X11ModuleEntry win16_x11_module_entry = {&win16::host::open_x11_host,
                                                            &win16::host::x11::probe_display};
}
