// Reading a PNG file or buffer back as plain pixels, for checks of what a program wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace win16::test {

// A picture as 8-bit samples, top row first, `channels` per pixel (3: RGB, 4: RGBA).
struct Picture {
    uint32_t width = 0, height = 0;
    int channels = 3;
    std::vector<uint8_t> pixels;
    bool operator==(const Picture&) const = default;

    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t rgb(uint32_t x, uint32_t y) const;
};

enum class Channels { rgb = 3, rgba = 4 };

// False (and `picture` untouched) when the data is no PNG libpng reads.
bool read_png(const std::filesystem::path& path, Picture& picture, Channels channels = Channels::rgb);
bool read_png(const std::vector<uint8_t>& data, Picture& picture, Channels channels = Channels::rgb);

// The stored samples as 8-bit RGBA without any gamma conversion: 16-bit samples scaled with
// rounding, grey and palette expanded, an opaque alpha added where the file has none.  This
// is what a reference rendering means, where read_png would convert a gamma it declares.
bool read_png_samples(const std::filesystem::path& path, Picture& picture);

}  // namespace win16::test
