// The page encoding inflated again: whatever mix of repeated rows and rows of long runs
// (written as blocks of our own), rows of noise (deflated by zlib) and white paper a page holds, the zlib stream gives
// back every row behind a valid filter byte, the rows unfilter to the page, and the checksum
// holds (uncompress checks it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "printer/page_encoder.h"

namespace win16::printer {
namespace {

// The rows of a filtered image, unfiltered (filter types 0 to 4), 3 bytes a pixel.
std::vector<uint8_t> unfilter(const std::vector<uint8_t>& data, int32_t width, int32_t height) {
    const size_t n = 3 * size_t(width);
    std::vector<uint8_t> out(n * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t type = data[size_t(y) * (n + 1)];
        const uint8_t* in = &data[size_t(y) * (n + 1) + 1];
        uint8_t* o = &out[size_t(y) * n];
        const uint8_t* up = y ? o - n : nullptr;
        EXPECT_LE(type, 2) << "row " << y;
        for (size_t i = 0; i < n; ++i) {
            const uint8_t a = i >= 3 ? o[i - 3] : 0, b = up ? up[i] : 0;
            o[i] = uint8_t(in[i] + (type == 1 ? a : type == 2 ? b : 0));
        }
    }
    return out;
}

TEST(PageEncoder, EveryMixOfRowsInflatesToThePage) {
    // Widths whose zero runs end in copies of every length and in one or two literals
    // (3 w - 1 zeros follow the first after the filter byte: w = 1 and 87 leave 2 over).
    for (int32_t width : {1, 2, 86, 87, 300}) {
        SCOPED_TRACE(width);
        constexpr int32_t kHeight = 150;
        gdi::Surface page(gdi::PixelFormat::Rgb24, width, kHeight, 4, 0xFF);
        // Rows in runs of 1 to 40 (across strips), the runs changing colour; the drawn part
        // leaves white paper above and below it.
        const gdi::IRect drawn{0, 5, width, kHeight - 7};
        uint32_t seed = uint32_t(width);
        for (int32_t y = drawn.top, run = 0; y < drawn.bottom; ++y) {
            if (run-- == 0) {
                run = int32_t((seed = seed * 1103515245 + 12345) >> 16) % 41;
                // Noise, or pixels that each last a while, as a picture stretched wide.
                const bool stretched = run % 2 == 1;
                uint8_t* p = page.row(y);
                for (int32_t x = 0; x < width; ++x) {
                    if (!stretched || x % (1 + run % 23) == 0) {
                        for (int c = 0; c < 3; ++c) p[3 * x + c] = uint8_t((seed = seed * 69069 + 1) >> 24);
                    } else {
                        std::memcpy(p + 3 * x, p + 3 * (x - 1), 3);
                    }
                }
            } else {
                std::memcpy(page.row(y), page.row(y - 1), 3 * size_t(width));
            }
        }
        std::vector<uint8_t> stream;
        const EncodeResult result = encode_page(
            PageContent(page), gdi::IRect{0, 0, width, kHeight}, drawn,
            [&](const uint8_t* data, size_t size) {
                stream.insert(stream.end(), data, data + size);
                return true;
            },
            [] { return true; });
        ASSERT_EQ(result, EncodeResult::Done);
        std::vector<uint8_t> filtered((3 * size_t(width) + 1) * kHeight + 1);
        uLongf size = uLongf(filtered.size());
        ASSERT_EQ(uncompress(filtered.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
        ASSERT_EQ(size, filtered.size() - 1);
        const std::vector<uint8_t> rows = unfilter(filtered, width, kHeight);
        // The stream holds red, green, blue; the page blue, green, red.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* got = &rows[(size_t(y) * size_t(width) + size_t(x)) * 3];
                const uint8_t* want = page.row(y) + 3 * size_t(x);
                ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0]) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace win16::printer
