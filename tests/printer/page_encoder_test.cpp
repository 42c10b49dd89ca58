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

// `page` encoded over `rect` and inflated: the stream's checksum held and each row came back
// behind a valid filter byte; the rows as red, green, blue.
std::vector<uint8_t> encoded_rows(const PageContent& page, const gdi::IRect& rect, const gdi::IRect& drawn) {
    std::vector<uint8_t> stream;
    const EncodeResult result = encode_page(
        page, rect, drawn,
        [&](const uint8_t* data, size_t size) {
            stream.insert(stream.end(), data, data + size);
            return true;
        },
        [] { return true; });
    EXPECT_EQ(result, EncodeResult::Done);
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<uint8_t> filtered((3 * size_t(width) + 1) * size_t(height) + 1);
    uLongf size = uLongf(filtered.size());
    EXPECT_EQ(uncompress(filtered.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
    EXPECT_EQ(size, filtered.size() - 1);
    return unfilter(filtered, width, height);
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
        const std::vector<uint8_t> rows = encoded_rows(PageContent(page), gdi::IRect{0, 0, width, kHeight}, drawn);
        ASSERT_FALSE(HasFailure());
        // The stream holds red, green, blue; the page blue, green, red.
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* got = &rows[(size_t(y) * size_t(width) + size_t(x)) * 3];
                const uint8_t* want = page.row(y) + 3 * size_t(x);
                ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0]) << x << "," << y;
            }
    }
}

// A page of kept pictures: white paper, and each picture's pixel taken through its maps (or
// its offsets) from its source, whichever way the encoder makes or skips the rows.
TEST(PageEncoder, KeptPicturesInflateToTheirSourcesPixels) {
    constexpr int32_t kWidth = 700, kHeight = 260;
    uint32_t seed = 7;
    auto noise = [&] { return uint8_t((seed = seed * 69069 + 1) >> 24); };
    // Sources: smooth bands with a few equal neighbours (so stretched runs merge across
    // source columns), and noise.
    gdi::Surface smooth(gdi::PixelFormat::Rgb24, 40, 30, 4), grain(gdi::PixelFormat::Rgb24, 120, 90, 4);
    for (int32_t y = 0; y < smooth.height; ++y)
        for (int32_t x = 0; x < smooth.width; ++x)
            smooth.put(x, y, uint32_t(x / 3 * 20) | uint32_t(y * 8) << 8 | uint32_t(x % 2 ? 0 : 0x40) << 16);
    for (uint8_t& b : grain.pixels) b = noise();

    // Maps: `scale` destination columns (rows) a source one, over `n` of them.
    auto stretch = [](int32_t n, double scale) {
        std::vector<int32_t> map(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) map[size_t(i)] = int32_t(i / scale);
        return map;
    };
    const std::vector<int32_t> wide_x = stretch(300, 7.5), wide_y = stretch(200, 6.9);  // of `smooth`
    const std::vector<int32_t> even_x = stretch(120, 1.0), even_y = stretch(90, 1.0);   // of `grain`, one to one
    const std::vector<int32_t> half_x = stretch(240, 2.0), half_y = stretch(150, 2.0);  // of `grain`

    gdi::Source wide{&smooth}, even{&grain}, half{&grain}, plain{&grain};
    wide.xmap = &wide_x, wide.ymap = &wide_y, wide.map_left = 10, wide.map_top = 20;
    even.xmap = &even_x, even.ymap = &even_y, even.map_left = 320, even.map_top = 0;
    half.xmap = &half_x, half.ymap = &half_y, half.map_left = 450, half.map_top = 100;
    plain.dx = -330, plain.dy = -150;  // offsets: drawn unstretched
    // Side by side on some rows, apart on others, white paper between and around them; the
    // wide one is trimmed on the left (its maps start left of its area).
    const std::vector<KeptPicture> pictures = {
        {{15, 20, 310, 220}, wide},
        {{320, 0, 440, 90}, even},
        {{450, 100, 690, 250}, half},
        {{330, 150, 440, 240}, plain},
    };
    const PageContent page(kWidth, kHeight, pictures);

    auto want = [&](int32_t x, int32_t y) {
        for (const KeptPicture& p : pictures) {
            if (x < p.area.left || x >= p.area.right || y < p.area.top || y >= p.area.bottom) continue;
            const gdi::Source& s = p.source;
            if (!s.xmap) return s.surface->get(x + s.dx, y + s.dy);
            return s.surface->get((*s.xmap)[size_t(x - s.map_left)], (*s.ymap)[size_t(y - s.map_top)]);
        }
        return uint32_t(0xFFFFFF);
    };
    // The whole sheet, and a part that cuts through pictures.
    for (const gdi::IRect rect : {gdi::IRect{0, 0, kWidth, kHeight}, gdi::IRect{100, 40, 600, 230}}) {
        SCOPED_TRACE(rect.left);
        const std::vector<uint8_t> rows = encoded_rows(page, rect, gdi::IRect{15, 0, 690, 250});
        ASSERT_FALSE(HasFailure());
        const int32_t width = rect.right - rect.left;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x) {
                const uint8_t* got = &rows[(size_t(y - rect.top) * size_t(width) + size_t(x - rect.left)) * 3];
                const uint32_t c = want(x, y);  // 0x00BBGGRR
                ASSERT_TRUE(got[0] == (c & 0xFF) && got[1] == (c >> 8 & 0xFF) && got[2] == (c >> 16 & 0xFF))
                    << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace win16::printer
