// The X headers, for the files of this folder only (nothing else includes an X header).
// X.h defines None as a macro, which would break the platform's enumerators of that name:
// it is taken away here, and kNoXId stands for it.  Include this after the platform's
// headers.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

#undef None

namespace win16::host::x11 {
constexpr unsigned long kNoXId = 0L;
}
