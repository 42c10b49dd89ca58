// The clipboard's hooks in the rest of the window manager (clipboard.cpp has the rules,
// clipboard_dib.cpp the conversions between a device bitmap and the bytes of a packed DIB
// that cross to the host).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "win16/windows.h"

namespace win16 {

// A window is being destroyed (before its WM_DESTROY): the owner renders what it still
// owes (WM_RENDERALLFORMATS) and a clipboard it holds open is closed.
void clipboard_window_destroyed(HWND hwnd);

// Tests: frees every format, forgets the owner and the registered names.
void clipboard_reset();

// The program's clipboard data in `format` as the bytes another program is given, rendered
// on request: a global block's contents (CF_TEXT up to its NUL); CF_DIB always as an
// uncompressed DIB with an info header (uncompressed_packed_dib), made from a CF_BITMAP
// (with the CF_PALETTE, when held) when only the bitmap is there.  False when the
// clipboard holds no such data or another program holds the system clipboard.
bool clipboard_bytes_for_host(UINT format, std::vector<uint8_t>& out);

// Where the bits of a packed DIB begin and how many bytes they take, after checking the
// header, the colour table and the bits against `dib.size()`.  False for a DIB the GDI
// cannot draw (1, 4, 8 or 24 bits; RLE8 or RLE4 with their bit counts) or one cut short.
struct PackedDibLayout {
    size_t m_header_size = 0;  // 12 (core) or the info header's biSize
    size_t m_bits_offset = 0;
    size_t m_bits_size = 0;
};
bool packed_dib_layout(std::span<const uint8_t> dib, PackedDibLayout& layout);

// The same image as an uncompressed packed DIB with an info header and RGBQUAD colours
// (RLE decoded; bytes past the bits dropped).  False when the DIB is not sound.
bool uncompressed_packed_dib(std::span<const uint8_t> dib, std::vector<uint8_t>& out);
// A display-compatible bitmap of a packed DIB (null when the DIB is not sound).
HBITMAP bitmap_from_packed_dib(std::span<const uint8_t> dib);
// An uncompressed packed DIB (info header) of a bitmap at its own depth, colours through
// `palette` (null: the default palette).  False when the bitmap cannot be read.
bool packed_dib_from_bitmap(HBITMAP bitmap, HPALETTE palette, std::vector<uint8_t>& out);

}  // namespace win16
