// The PNG encoder: pictures read back by libpng pixel for pixel at both compressions, a sink
// that refuses or a wrong row count fails the picture, and the bare container around data
// compressed elsewhere reads back as the same picture.
#include "png/png_writer.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "support/png.h"

namespace win16::png {
namespace {

// A `w` x `h` picture whose every sample differs from its neighbours.
std::vector<uint8_t> sample_rgb(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37 + 11);
    return rgb;
}

Sink into(std::vector<uint8_t>& out) {
    return [&out](const uint8_t* data, size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    };
}

TEST(RgbPngWriter, ReadsBackPixelForPixel) {
    for (Compression c : {Compression::Default, Compression::Fastest}) {
        const std::vector<uint8_t> rgb = sample_rgb(5, 3);
        std::vector<uint8_t> out;
        RgbPngWriter writer(5, 3, into(out), c);
        ASSERT_TRUE(writer.ok());
        for (uint32_t y = 0; y < 3; ++y) ASSERT_TRUE(writer.write_row(&rgb[y * 15]));
        ASSERT_TRUE(writer.finish());
        test::Picture back;
        ASSERT_TRUE(test::read_png(out, back));
        EXPECT_EQ(back.width, 5u);
        EXPECT_EQ(back.height, 3u);
        EXPECT_EQ(back.pixels, rgb);
    }
    const uint32_t pixels[] = {0x123456, 0xFFFFFF, 0x000000, 0xA0B0C0};
    std::vector<uint8_t> out;
    ASSERT_TRUE(encode_rgb32(pixels, 2, 2, out));
    test::Picture back;
    ASSERT_TRUE(test::read_png(out, back));
    EXPECT_EQ(back.rgb(0, 0), 0x123456u);
    EXPECT_EQ(back.rgb(1, 1), 0xA0B0C0u);
}

TEST(RgbPngWriter, FailsOnARefusingSinkOrAWrongRowCount) {
    const std::vector<uint8_t> rgb = sample_rgb(4, 2);
    struct Case {
        const char* name;
        uint32_t width, height, rows;
        size_t sink_limit;  // bytes the sink takes before it refuses
        bool written;
    } const cases[] = {
        {"whole", 4, 2, 2, SIZE_MAX, true},           {"header refused", 4, 2, 2, 10, false},
        {"end refused", 4, 2, 2, 60, false},          {"a row short", 4, 2, 1, SIZE_MAX, false},
        {"a row too many", 4, 2, 3, SIZE_MAX, false}, {"no width", 0, 2, 2, SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        size_t taken = 0;
        RgbPngWriter writer(c.width, c.height, [&](const uint8_t*, size_t size) {
            if (taken + size > c.sink_limit) return false;
            taken += size;
            return true;
        });
        bool rows_ok = true;
        for (uint32_t y = 0; y < c.rows; ++y) rows_ok = writer.write_row(&rgb[(y % 2) * 12]) && rows_ok;
        EXPECT_EQ(rows_ok && writer.finish(), c.written) << c.name;
    }
}

TEST(PngContainer, WrapsDataCompressedElsewhere) {
    // Two rows of 3 pixels, each led by filter byte 0, deflated by zlib.
    const std::vector<uint8_t> rgb = sample_rgb(3, 2);
    std::vector<uint8_t> raw;
    for (int y = 0; y < 2; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + y * 9, rgb.begin() + y * 9 + 9);
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> deflated(size);
    ASSERT_EQ(compress(deflated.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    deflated.resize(size);

    std::vector<uint8_t> out;
    const Sink sink = into(out);
    ASSERT_TRUE(write_rgb_header(sink, 3, 2));
    // Split over two IDAT chunks, as a writer that flushes in runs does.
    ASSERT_TRUE(write_chunk(sink, "IDAT", deflated.data(), 5));
    ASSERT_TRUE(write_chunk(sink, "IDAT", deflated.data() + 5, deflated.size() - 5));
    ASSERT_TRUE(write_chunk(sink, "IEND", nullptr, 0));
    test::Picture back;
    ASSERT_TRUE(test::read_png(out, back));
    EXPECT_EQ(back.pixels, rgb);

    out[out.size() - 20] ^= 1;  // inside the last IDAT: its CRC no longer matches
    EXPECT_FALSE(test::read_png(out, back));
    EXPECT_FALSE(write_rgb_header(sink, 0, 2));
}

}  // namespace
}  // namespace win16::png
