// X keysyms to the platform's virtual-key codes (US layout), as one table.
//
// The host looks a key up by the keysym of its unshifted level, so Shift+1 is VK '1' and
// the character is left to TranslateMessage; keypad keys use their NumLock level when
// NumLock is on.  A keysym with no virtual key gives 0 and the key is ignored.
#pragma once

#include <cstdint>

namespace win16::host::x11 {

uint16_t vk_from_keysym(uint32_t keysym);

// True for the keypad keysyms whose meaning depends on NumLock (the X keypad range).
bool is_keypad_keysym(uint32_t keysym);

}  // namespace win16::host::x11
