// Writers of a 24-bit RGB picture, top row first, for dibtool: binary PPM (P6) and PNG.
// The picture is handed over in bands of whole rows, so no writer holds the whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace dibtool {

class RgbWriter {
public:
    virtual ~RgbWriter() = default;
    // `rows` rows of width x 3 bytes (red, green, blue), packed one after the other.
    virtual bool write_rows(const uint8_t* rgb, uint32_t rows) = 0;
    // Completes the file; false when anything could not be written.
    virtual bool finish() = 0;
};

enum class RgbFormat { Ppm, Png };

// A writer onto an open stream, which stays the caller's; null when the header cannot be
// written.
std::unique_ptr<RgbWriter> make_rgb_writer(RgbFormat format, FILE* out, uint32_t width, uint32_t height);

}  // namespace dibtool
