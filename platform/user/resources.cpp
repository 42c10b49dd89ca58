// String and accelerator resources: LoadString, LoadAccelerators, TranslateAccelerator.
// A program's string tables are the RT_STRING resources of its module (any number of
// them, each a StringTable); accelerator tables are RT_ACCELERATOR resources.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/loader.h"
#include "user/internal.h"
#include "user/menu.h"

namespace win16 {
namespace {

// Finds strings and accelerator tables in a module's resources and turns key messages into
// WM_COMMAND. LoadAccelerators copies a table's entries into an object reached through the
// returned handle, and TranslateAccelerator looks that object up again for a message. LoadString
// keeps no state and searches the resources anew.
struct AcceleratorObject final : HandleObject {
    std::vector<AcceleratorEntry> m_entries;
};

// The match is exact both ways: an entry with FCONTROL alone fails when Shift is held as well as
// Ctrl.
bool modifiers_match(BYTE flags) {
    const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    return shift == bool(flags & FSHIFT) && ctrl == bool(flags & FCONTROL) && alt == bool(flags & FALT);
}

}  // namespace
}  // namespace win16

using namespace win16;

INT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, INT size) {
    if (!buffer || size <= 0) return 0;
    // Emptied before the search, so a failed lookup leaves a valid empty string.
    buffer[0] = '\0';
    const ModuleDefinition* def = module_definition(instance);
    if (!def) return 0;
    for (const ModuleResource& r : def->resources) {
        if (!resource_id_equal(r.type, RT_STRING) || !r.data) continue;
        const StringTable& table = *static_cast<const StringTable*>(r.data);
        for (const StringResource& s : table) {
            if (s.id != id || !s.text) continue;
            // The size includes the terminator: a 20-character text with size 10 copies 9
            // characters and returns 9.
            size_t n = std::min<size_t>(std::strlen(s.text), static_cast<size_t>(size - 1));
            std::memcpy(buffer, s.text, n);
            buffer[n] = '\0';
            return static_cast<INT>(n);
        }
    }
    return 0;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
    const void* data = find_resource(instance, RT_ACCELERATOR, name);
    if (!data) return HACCEL();
    const AcceleratorTable& table = *static_cast<const AcceleratorTable*>(data);
    auto object = std::make_unique<AcceleratorObject>();
    object->m_entries.assign(table.begin(), table.end());
    return add_handle<AcceleratorObject, HandleKind::Accelerators>(std::move(object));
}

INT TranslateAccelerator(HWND hwnd, HACCEL haccel, LPMSG msg) {
    auto* table = lookup<AcceleratorObject>(haccel);
    if (!table || !msg || !IsWindow(hwnd)) return 0;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    for (const AcceleratorEntry& e : table->m_entries) {
        if (e.flags & FVIRTKEY) {
            if (!key || e.key != msg->wParam || !modifiers_match(e.flags)) continue;
        } else {
            // Shift and Ctrl are not compared for character entries; the character code itself
            // must be equal, so case counts. FALT demands WM_SYSCHAR, while an entry without it
            // accepts either character message.
            if (!chr || e.key != msg->wParam) continue;
            if ((e.flags & FALT) && msg->message != WM_SYSCHAR) continue;
        }
        // A command whose menu item is grayed or disabled is swallowed, not sent.
        HMENU menu = GetMenu(hwnd);
        if (menu) {
            // Lets the program update its menu before the item's state is read. The handler may
            // destroy the window, which still counts as translated.
            SendMessage(hwnd, WM_INITMENU, menu.value, 0);
            if (!IsWindow(hwnd)) return 1;
            if (MenuItem* item = find_menu_item(menu, e.command, MF_BYCOMMAND))
                if (item->m_flags & (MF_GRAYED | MF_DISABLED)) return 1;
        }
        // The 1 in the high word marks the command as coming from an accelerator.
        SendMessage(hwnd, WM_COMMAND, e.command, MAKELPARAM(0, 1));
        return 1;
    }
    return 0;
}
