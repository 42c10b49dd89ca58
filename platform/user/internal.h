// What the user layer's modules call in each other (below the API surface).
//
//   window.cpp    classes, the window tree, creation and destruction
//   geometry.cpp  rectangles of windows, frames, show/size/move, z-order
//   queue.cpp     posted messages, input, quit, paint and timer messages
//   focus.cpp     activation, focus, capture
//   paint.cpp     update regions, visible regions, window device contexts
//   input.cpp     turning host input into mouse and keyboard messages
#pragma once

#include "host/host.h"
#include "user/window.h"

namespace win16 {

// geometry.cpp
void set_window_rect(Window* w, const RECT& screen_rect);  // recomputes the client area
void recompute_client(Window* w);
void send_size_and_move(Window* w);
RECT window_rect_in_parent(const Window* w);  // relative to the parent's client area
POINT parent_client_origin(const Window* w);

// queue.cpp
void queue_forget_window(HWND hwnd);
void queue_push_input(const host::InputEvent& event);
// Waits on the host for input (at most timeout_ms; -1 without limit); the input is queued.
void queue_wait_input(int32_t timeout_ms);
// Called when a waiting program has nothing to do and nothing can ever happen.
void queue_idle_without_user();

// focus.cpp
// Makes a top-level window the active one (WM_QUERYNEWPALETTE, WM_NCACTIVATE, WM_ACTIVATE
// and the focus); `how` is WA_ACTIVE or WA_CLICKACTIVE.
void activate_window(HWND hwnd, WORD how);
// A window that hides or goes away gives up focus, capture and activation.
void focus_forget_window(HWND hwnd, bool destroying);

void focus_reset();
void input_reset();

// paint.cpp
enum class Erase { No, Yes };
enum class Frame { No, Yes };
// Adds an area (window coordinates) to a window's update region and, unless the window
// clips its children, to the children it covers.
void invalidate_window_area(Window* w, const RectList& area, Erase erase, Frame frame);
// Everything of every window under a screen area must be repainted (a window moved away
// from it, or was hidden).
void invalidate_screen_area(const RECT& screen);
// The part of a window (frame included, or only its client) not hidden by windows above it
// or outside its ancestors, in screen coordinates.
enum class Area { Client, Window };
RectList visible_region(const Window* w, Area area);
// The next window with an update region (parents before children, front to back); with a
// task, only that task's windows.
HWND window_to_paint(HWND filter, uint32_t task = 0);
// Whether a task has a window to paint, with no effect (the scheduler's question).
bool task_needs_paint(uint32_t task, HWND filter);

// menu.cpp
void destroy_window_menus(Window* w);
HMENU load_class_menu(const WindowClass* cls);

}  // namespace win16
