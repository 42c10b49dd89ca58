// Icons and cursors: the objects behind HICON and HCURSOR, the built-in shapes (IDC_*,
// IDI_*), and those a program declares as IconImage resources (cursor.cpp).
#pragma once

#include "kernel/handle_table.h"
#include "win16/user.h"

namespace win16 {

struct IconObject final : HandleObject {
    IconImage m_image{};
    bool m_shared = false;  // built-in or loaded from a resource: DestroyIcon leaves it
    WORD m_builtin_id = 0;  // IDC_* / IDI_* of a built-in shape, 0 for a program's own
};

const IconImage* icon_image(HICON icon);
const IconImage* cursor_image(HCURSOR cursor);

}  // namespace win16
