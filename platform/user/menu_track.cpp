// Menu mode: the menu bar and its pop-ups opened by mouse and keyboard.
#include "user/internal.h"
#include "user/nonclient.h"

namespace win16 {
namespace {
bool g_menu_key_armed = false;
}

void set_menu_key_armed(bool armed) { g_menu_key_armed = armed; }
bool menu_key_armed() { return g_menu_key_armed; }

void enter_menu_mode(HWND, WPARAM, LPARAM) {
    // FIXME: menu tracking comes with the drawing of menus.
}

}  // namespace win16
