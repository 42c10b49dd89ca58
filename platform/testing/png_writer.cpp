// Screenshots: an RGB frame written as an 8-bit-per-channel PNG by the platform's encoder,
// replacing any file at the path only once the whole picture is written.
#include "png/png_writer.h"

#include <vector>

#include "kernel/replace.h"
#include "testing/driver.h"

namespace win16::testing {

bool write_png(const std::string& path, const uint32_t* rgb, int width, int height) {
    if (!rgb || width <= 0 || height <= 0) return false;
    FileReplacement file;
    if (file.begin(path) != 0) return false;
    png::RgbPngWriter writer(uint32_t(width), uint32_t(height),
                             [&file](const uint8_t* data, size_t size) { return file.write(data, size); });
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height && writer.ok(); ++y) {
        const uint32_t* src = rgb + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(src[x] >> 16), row[3 * x + 1] = uint8_t(src[x] >> 8), row[3 * x + 2] = uint8_t(src[x]);
        }
        writer.write_row(row.data());
    }
    return writer.finish() && file.commit() == 0;
}

}  // namespace win16::testing
