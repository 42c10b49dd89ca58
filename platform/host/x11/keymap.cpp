// The keysym table; see keymap.h.  Keysym values are those of the X protocol's keysym
// encoding (X11/keysymdef.h); virtual keys are the platform's VK_ codes.
#include "host/x11/keymap.h"

#include <X11/keysym.h>

#include "win16/keys.h"

namespace win16::host::x11 {
namespace {

// Turns an X keysym into a virtual-key code without keeping any state. Letters, digits, keypad
// digits and function keys are runs in both numberings, so vk_from_keysym converts them by
// arithmetic, and the remaining keys are looked up in a constant table. The keypad test is a
// separate question for the caller, which has to settle the NumLock level before it asks for the
// code.
struct KeyEntry {
    uint32_t keysym;
    uint16_t vk;
};

// keysym, virtual key
constexpr KeyEntry kKeys[] = {
    {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},
    {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Pause, VK_PAUSE},
    {XK_Break, VK_CANCEL},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_Delete, VK_DELETE},
    {XK_Insert, VK_INSERT},
    {XK_Home, VK_HOME},
    {XK_End, VK_END},
    {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_Select, VK_SELECT},
    {XK_Print, VK_SNAPSHOT},
    {XK_Execute, VK_EXECUTE},
    {XK_Help, VK_HELP},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Caps_Lock, VK_CAPITAL},
    {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL},
    // The keypad without NumLock acts as the editing keys.
    {XK_KP_Home, VK_HOME},
    {XK_KP_End, VK_END},
    {XK_KP_Prior, VK_PRIOR},
    {XK_KP_Next, VK_NEXT},
    {XK_KP_Left, VK_LEFT},
    {XK_KP_Up, VK_UP},
    {XK_KP_Right, VK_RIGHT},
    {XK_KP_Down, VK_DOWN},
    {XK_KP_Insert, VK_INSERT},
    {XK_KP_Delete, VK_DELETE},
    {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Multiply, VK_MULTIPLY},
    {XK_KP_Add, VK_ADD},
    {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL},
    {XK_KP_Divide, VK_DIVIDE},
    // US punctuation: the OEM keys.
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_comma, 0xBC},
    {XK_minus, 0xBD},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
};

}  // namespace

// Both meanings of a keypad key lie in this one range, XK_KP_Home as well as XK_KP_7, so the
// answer is the same whichever level's keysym is passed.
bool is_keypad_keysym(uint32_t keysym) { return keysym >= XK_KP_Space && keysym <= XK_KP_Equal; }

uint16_t vk_from_keysym(uint32_t keysym) {
    // Lower-case letters fold to the capital's code: XK_c is 2 above XK_a and gives 'A' + 2, which
    // is 'C'.
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<uint16_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<uint16_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<uint16_t>(keysym);
    // Keypad digits get codes of their own, so 5 on the keypad is VK_NUMPAD0 + 5 and not '5'.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<uint16_t>(VK_NUMPAD0 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F16) return static_cast<uint16_t>(VK_F1 + (keysym - XK_F1));
    // No keysym occurs twice in the table, so the order of its rows does not affect the result.
    for (const KeyEntry& k : kKeys)
        if (k.keysym == keysym) return k.vk;
    return 0;
}

}  // namespace win16::host::x11
