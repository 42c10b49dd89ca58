// The X11 host: the platform's screen in one X window at 1:1, input from it, the X cursor
// and bell.  This header has no X types; the X side is in x11_display.h (the connection,
// the window, the image and its presenting) and x11_host.cpp (the host calls, the event
// loop and the translation of X events).  Start reading at x11_host.cpp.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace win16::host {

// Connects to $DISPLAY and maps the host window, sized to the screen setting.  Null, with
// the reason in `error`, when the display cannot be opened or its visual is not supported.
std::unique_ptr<Host> open_x11_host(std::string& error);

// For tests and the benchmark; both do nothing for a host that is not the X11 one.
// Sends what was presented and waits until the X server has done it all.
void x11_sync(Host& host);
// The host window's X id (0 when `host` is not the X11 host).
unsigned long x11_window_id(Host& host);
// True when presenting goes through shared memory.
bool x11_uses_shared_memory(Host& host);

}  // namespace win16::host
