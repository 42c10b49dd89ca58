// Menu mode's state for the test driver and the window manager (menu_track.cpp).
#pragma once

#include "win16/user.h"

namespace win16 {

bool in_menu_mode();
// The window of the pop-up that is open, or none.
HWND menu_popup_window();

}  // namespace win16
