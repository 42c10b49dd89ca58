// dibtool convert --legacy: what writers of today produce and the viewer's engine refuses
// (BITMAPV4/V5 and the other longer headers, top-down rows, BI_BITFIELDS, 2-, 16- and 32-bit
// pixels, alpha, PNG files) made into a bitmap file the viewer opens: a 40-byte info header
// and bottom-up rows of 1, 4 or 8 bits with a palette when the picture has that few colours,
// 24 bits otherwise, optionally run-length encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dibtool {

// A picture as 8-bit RGB, top row first, with nothing else kept.
struct RgbPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The largest picture the converter takes: each side at most what the viewer's device
// bitmaps hold, and at most 8192 x 8192 pixels in all, refused before anything is allocated.
constexpr uint32_t kLegacyMaxSide = 32767;
constexpr uint64_t kLegacyMaxPixels = uint64_t(8192) * 8192;

// Reads a bitmap file of any header form, or a PNG file, into `picture`; alpha is blended
// onto white, as on the printed page.  On failure `error` says what is wrong with the file.
bool read_modern_picture(const char* path, RgbPicture& picture, std::string& error);

enum class LegacyCompression { None, Rle, Rle8, Rle4 };

// The exit code: 0 written, 1 the input could not be read or the output not written (the
// reason on standard error).
int command_convert_legacy(const char* in, const char* out, LegacyCompression compression);

}  // namespace dibtool
