// The window manager's model: window classes, windows and the window tree.
//
// Every window is a Window object in the handle table.  The desktop is the root window
// (created on first use); top-level windows are its children.  A window's children are
// kept front to back (m_children[0] is on top).  Rectangles are kept in screen
// coordinates; the update region in window coordinates (origin at the window's top-left
// corner, frame included).
//
// Where to read next: window.cpp (creation, destruction, the tree), geometry.cpp (sizes,
// positions, frames), queue.cpp (messages), paint.cpp (update regions), input.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kernel/handle_table.h"
#include "user/rect_list.h"
#include "win16/user.h"

namespace win16 {

struct WindowClass {
    std::string m_name;  // as registered
    ATOM m_atom = 0;
    UINT m_style = 0;
    WNDPROC m_proc = nullptr;
    INT m_class_extra = 0;
    INT m_window_extra = 0;
    HINSTANCE m_instance;
    HICON m_icon;
    HCURSOR m_cursor;
    HBRUSH m_background;      // a brush, or a system colour index + 1 (see class_brush)
    std::string m_menu_name;  // "" for none; "#n" for a numbered menu
    bool m_menu_is_number = false;
    WORD m_menu_number = 0;
    std::vector<BYTE> m_extra;
    bool m_system = false;  // a predefined class, shared by every instance
};

// One scroll bar of a window (SB_HORZ or SB_VERT).
struct ScrollBarState {
    INT m_min = 0;
    INT m_max = 0;
    INT m_pos = 0;
    bool m_shown = false;  // shown bars take room from the client area
    // While the mouse drags the thumb, it is drawn where the pointer holds it (pixels from
    // the start of the shaft), whatever the position the program has set.
    bool m_tracking = false;
    INT m_track_offset = 0;
    INT m_pressed_arrow = 0;  // 1: up (left) arrow held down, 2: down (right) arrow
};

struct Window final : HandleObject {
    HWND m_hwnd;
    WindowClass* m_class = nullptr;
    WNDPROC m_proc = nullptr;
    HINSTANCE m_instance;
    uint32_t m_task = 0;  // the task that made it (kernel/task.h); 0 without tasks
    HWND m_parent;        // the desktop for a top-level window; none for the desktop
    HWND m_owner;
    std::vector<HWND> m_children;  // front to back
    DWORD m_style = 0;
    DWORD m_ex_style = 0;
    WORD m_id = 0;  // child windows: the control id
    HMENU m_menu;   // top-level windows: the menu bar
    HMENU m_system_menu;
    std::string m_text;
    RECT m_rect{};     // screen coordinates, frame included
    RECT m_client{};   // screen coordinates
    RECT m_restore{};  // the normal rectangle of a minimized or maximized window
    std::vector<BYTE> m_extra;
    ScrollBarState m_scroll[2];

    RectList m_update;     // window coordinates
    bool m_erase = false;  // the update region asks for WM_ERASEBKGND
    bool m_internal_paint = false;
    bool m_frame_dirty = false;  // the frame must be drawn (WM_NCPAINT) before painting
    bool m_destroying = false;
    bool m_created = false;  // WM_CREATE returned
    bool m_redraw = true;    // WM_SETREDRAW
    INT m_menu_rows = 1;     // the lines of the menu bar at the window's width
};

Window* window_from(HWND hwnd);
WindowClass* find_class(LPCSTR name, HINSTANCE instance);

HWND desktop_window();
bool is_desktop(HWND hwnd);
bool is_top_level(const Window* w);
// The top-level window (child of the desktop) that holds `hwnd`, or none.
HWND top_level_of(HWND hwnd);
// Visible with every ancestor.
bool really_visible(const Window* w);

// Top-level windows front to back.
std::vector<HWND> top_level_windows();

// An instance goes away: its classes pass to another instance of its module (their
// procedures that instance's), or are removed when it was the last.
void classes_forget_instance(HINSTANCE instance);

// Replaces a window's procedure (subclassing) and returns the old one.
WNDPROC set_window_proc(HWND hwnd, WNDPROC proc);

// The class brush: a brush, or a colour index + 1 turned into the system colour brush.
HBRUSH class_brush(const WindowClass* cls);
HBRUSH system_colour_brush(INT index);
void forget_system_colour_brushes();

}  // namespace win16
