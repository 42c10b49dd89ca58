// The image forms the CLIPBOARD bridge exchanges with other X clients, to and from the
// platform's packed DIB.  Pure byte code: no X, no handles.
//
// What the platform hands over is an uncompressed packed DIB with a 40-byte info header,
// RGBQUAD colours and 1, 4, 8 or 24 bits (user/clipboard.h says so); what comes back to it
// is a packed DIB it checks again before use.
//   dib_to_bmp   a BMP file: the 14-byte file header, then the DIB unchanged
//   dib_to_png   an 8-bit RGB PNG of the DIB's pixels (libpng)
//   png_to_dib   any PNG libpng reads, alpha blended over white, as a 24-bit DIB
//   bmp_to_dib   a BMP file of 1/4/8/24 bits (BI_RGB, RLE8, RLE4) or of 32 bits (BI_RGB),
//                bottom-up or top-down, as a packed DIB the GDI draws
// Every length and offset is checked against the bytes there are; each converter is false
// for input it cannot take, and leaves `out` empty then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace win16::host::x11 {

bool dib_to_bmp(std::span<const uint8_t> dib, std::vector<uint8_t>& out);
bool dib_to_png(std::span<const uint8_t> dib, std::vector<uint8_t>& out);
bool png_to_dib(std::span<const uint8_t> png, std::vector<uint8_t>& out);
bool bmp_to_dib(std::span<const uint8_t> bmp, std::vector<uint8_t>& out);

// The largest image taken from another client, in pixels (a 24-bit DIB of it is three
// bytes a pixel); larger ones are refused rather than exhausting memory.
inline constexpr size_t kMaxClipboardPixels = size_t(1) << 26;

}  // namespace win16::host::x11
