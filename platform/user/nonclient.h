// The non-client part of windows: hit testing, the frame's mouse handling (caption
// buttons, moving, sizing, the menu bar, scroll bars), drawing of frames, captions, menu
// bars and scroll bars, and the background erase.
#pragma once

#include "user/window.h"

namespace win16 {

LRESULT nonclient_hit_test(const Window* w, POINT screen_pt);
LRESULT nonclient_mouse(Window* w, UINT msg, WPARAM hit, LPARAM lParam);
LRESULT set_cursor_for_hit(HWND hwnd, INT hit);
void track_move_size(HWND hwnd, WPARAM cmd, LPARAM lParam);

void draw_nonclient(Window* w);
void redraw_caption(Window* w);
LRESULT erase_background(Window* w, HDC hdc);
LRESULT control_color(HDC hdc, WORD type);

// Menu mode (menu_track.cpp): Alt, F10, mnemonics, clicks on the menu bar.
void enter_menu_mode(HWND hwnd, WPARAM how, LPARAM lParam);
void set_menu_key_armed(bool armed);
bool menu_key_armed();

// Parts of the frame, window coordinates.
struct FrameParts {
    RECT caption{};  // the caption bar (empty without a caption)
    RECT system_box{};
    RECT minimize_box{};
    RECT maximize_box{};
    RECT menu_bar{};  // empty without a menu
    RECT vscroll{};   // empty when not shown
    RECT hscroll{};
    RECT size_box{};  // where both bars meet
    RECT client{};
    INT border = 0;
};
FrameParts frame_parts(const Window* w);

}  // namespace win16
