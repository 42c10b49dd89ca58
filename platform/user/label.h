// Text in the frame (captions, menu items) through GDI's text calls (label.cpp).
#pragma once

#include "win16/windows.h"

namespace win16 {

SIZE label_extent(HDC hdc, const char* text, size_t length);
void draw_label(HDC hdc, INT x, INT y, const char* text, size_t length);

}  // namespace win16
