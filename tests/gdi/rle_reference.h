// The reference for the RLE encoders' size: the smallest valid encoding of one line, by a
// plain dynamic program over every token that can end at each pixel.  Used by the codec's
// tests and benchmark; deliberately the obvious O(width * 255) search, sharing nothing with
// the encoder's own.
//
// "Valid" is what the encoders may write: every pixel of the line explicitly, as encoded
// runs (2 bytes, 1..255 pixels; RLE4 runs alternate two nibbles) and absolute runs (3..255
// pixels, 2 bytes plus the pixels' bytes padded to 16 bits).  Deltas and early ends of line
// are not used, since they leave pixels to whatever the reader had before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace win16::rle::reference {

enum class Format { Rle8, Rle4 };

// `pixels`: one pixel an entry (RLE4: values 0..15).
inline size_t smallest_line_size(std::span<const uint8_t> pixels, Format format) {
    const size_t n = pixels.size();
    const size_t period = format == Format::Rle8 ? 1 : 2;    // what an encoded run repeats
    const size_t per_word = format == Format::Rle8 ? 2 : 4;  // pixels in 16 bits of absolute
    std::vector<size_t> cost(n + 1, std::numeric_limits<size_t>::max());
    cost[0] = 0;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t len = 1; len <= std::min<size_t>(255, i); ++len) {
            if (len > period && pixels[i - len] != pixels[i - len + period]) break;
            cost[i] = std::min(cost[i], cost[i - len] + 2);
        }
        for (size_t len = 3; len <= std::min<size_t>(255, i); ++len)
            cost[i] = std::min(cost[i], cost[i - len] + 2 + 2 * ((len + per_word - 1) / per_word));
    }
    return cost[n];
}

// The smallest stream of a whole image: its lines, an end of line between them, and the end
// of bitmap.  `rows[y]` holds line y, one pixel an entry.
inline size_t smallest_image_size(const std::vector<std::vector<uint8_t>>& rows, Format format) {
    size_t size = 2;
    for (size_t y = 0; y < rows.size(); ++y)
        size += smallest_line_size(rows[y], format) + (y + 1 < rows.size() ? 2 : 0);
    return size;
}

}  // namespace win16::rle::reference
