// What the graphics tests share: a screen made anew for each test, at the size it asks for.
#pragma once

#include <cstdlib>

#include "gdi/screen.h"
#include "kernel/settings.h"
#include "win16/gdi.h"

namespace win16::test {

// Makes the screen anew at `size` ("WIDTHxHEIGHTxDEPTH"), as WIN16_SCREEN gives it.
inline void fresh_screen(const char* size) {
    ::setenv("WIN16_SCREEN", size, 1);
    reload_settings();
    gdi::Screen::instance().reset();
}

// The same, with a display DC on the new screen for the caller to delete.
inline HDC fresh_screen_dc(const char* size) {
    fresh_screen(size);
    return CreateDC("DISPLAY", nullptr, nullptr, nullptr);
}

}  // namespace win16::test
