// Tests of the RLE8/RLE4 codecs: one table of byte-literal streams per decoder (one row per
// decoding rule), round trips over generated and real images, and the encoders' size against
// the smallest encoding (rle_reference.h).
#include "gdi/rle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "gdi/rle_encode_kernels.h"
#include "gdi/rle_reference.h"

namespace win16::rle {
namespace {

using reference::Format;

// An odd RLE4 width still needs a byte for its last pixel, so width 5 takes (5 + 1) / 2 = 3 bytes.
// The width is widened before the addition, so the largest uint32_t does not wrap to 0.
size_t row_bytes(uint32_t width, Format format) { return format == Format::Rle8 ? width : (size_t{width} + 1) / 2; }

// A bitmap of one pixel an entry, row 0 at the bottom.
struct Image {
    // `px` must hold exactly width * height entries, since `at` and `row` index it without a
    // check. For RLE4 each entry must be 0..15, because `pack` ORs it into a nibble without
    // masking.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> px;
    uint8_t at(uint32_t x, uint32_t y) const { return px[size_t{y} * width + x]; }
    std::vector<uint8_t> row(uint32_t y) const {
        // `row` returns a copy, in the one-entry-a-pixel form that the reference search takes.
        return {px.begin() + size_t{y} * width, px.begin() + size_t{y + 1} * width};
    }
};

// The DIB form: rows padded to 4 bytes; the padding (and RLE4's spare nibble) holds `fill`,
// which no codec may read into a pixel or overwrite.
std::vector<uint8_t> pack(const Image& img, Format format, size_t stride, uint8_t fill) {
    // `stride` must be at least row_bytes(width, format), or a row would run into the next one and
    // the last past the buffer.
    std::vector<uint8_t> out(stride * img.height, fill);
    for (uint32_t y = 0; y < img.height; ++y) {
        uint8_t* row = out.data() + y * stride;
        if (format == Format::Rle8) {
            std::memcpy(row, img.px.data() + size_t{y} * img.width, img.width);
        } else {
            for (uint32_t x = 0; x < img.width; ++x) {
                uint8_t& b = row[x / 2];
                // Even columns replace the high nibble and odd ones the low, each keeping the
                // other half. At an odd width the last byte therefore keeps the fill in its low
                // nibble: with fill 0xA5 and a last pixel of 3 it ends as 0x35.
                b = (x & 1) ? uint8_t((b & 0xF0) | img.at(x, y)) : uint8_t((b & 0x0F) | (img.at(x, y) << 4));
            }
        }
    }
    return out;
}

// The inverse of `pack`: it reads only the pixels, so padding and a spare nibble never reach the
// result and must be checked apart, as `decode_checked` does. An RLE4 byte 0x12 gives 1 at the
// even column and 2 at the odd one.
Image unpack(const uint8_t* data, uint32_t width, uint32_t height, size_t stride, Format format) {
    Image img{width, height, std::vector<uint8_t>(size_t{width} * height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* row = data + y * stride;
            img.px[size_t{y} * width + x] =
                format == Format::Rle8 ? row[x] : ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4);
        }
    return img;
}

DecodeStatus decode(Format format, std::span<const uint8_t> src, uint8_t* dst, uint32_t width, uint32_t height,
                    size_t stride) {
    return format == Format::Rle8 ? decode_rle8(src, dst, width, height, stride)
                                  : decode_rle4(src, dst, width, height, stride);
}

std::vector<uint8_t> encode(Format format, const uint8_t* src, uint32_t width, uint32_t height, size_t stride) {
    // The encoders append to what the vector holds, so it starts empty here and the result is the
    // stream alone.
    std::vector<uint8_t> out;
    if (format == Format::Rle8) encode_rle8(src, width, height, stride, out);
    else encode_rle4(src, width, height, stride, out);
    return out;
}

// It differs from the 0 that the pixels start with, so a decoder that clears bytes beyond a row's
// end is noticed as well as one that draws there.
constexpr uint8_t kCanary = 0xEE;

// Decodes into a zeroed bitmap whose row padding and trailing guard hold a canary, checks
// the canaries, and returns the pixels.
struct Decoded {
    // Returned beside the picture, because a stream that ends early still leaves the pixels drawn
    // before its end, and the tests check both.
    DecodeStatus status;
    Image image;
};

// The checks inside are EXPECT and not ASSERT, because a fatal assertion can only stand in a
// function returning void. A failure is therefore recorded while the caller still gets its result.
Decoded decode_checked(Format format, std::span<const uint8_t> stream, uint32_t width, uint32_t height) {
    const size_t used = row_bytes(width, format);
    // The used bytes are rounded up to 4 and then one more group is added: 5 used bytes give a
    // stride of 12 with 7 padding bytes, and 4 used bytes give 8 with 4. An aligned width would
    // otherwise have no padding to watch.
    const size_t stride = (used + 3) / 4 * 4 + 4;  // at least 4 padding bytes a row
    // The 16 guard bytes catch writes past the last row. They also keep the buffer from being
    // empty when the height is 0.
    std::vector<uint8_t> dst(stride * height + 16, kCanary);
    // Only the used bytes are cleared, so pixels that a stream skips or never reaches read as 0,
    // which is what the tables expect for them.
    for (uint32_t y = 0; y < height; ++y) std::memset(dst.data() + y * stride, 0, used);
    // A copy of exactly the stream's length, so that ASan sees any read past its end.
    std::vector<uint8_t> exact(stream.begin(), stream.end());
    const DecodeStatus status = decode(format, exact, dst.data(), width, height, stride);
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = used; i < stride; ++i)
            EXPECT_EQ(dst[y * stride + i], kCanary) << "row " << y << " padding byte " << i;
    for (size_t i = stride * height; i < dst.size(); ++i) EXPECT_EQ(dst[i], kCanary);
    // The spare nibble belongs to a used byte and was cleared with it, so it is compared with 0
    // and not with the canary. At width 5 it is the low half of byte 2, which a run filling whole
    // bytes would overwrite.
    if (format == Format::Rle4 && (width & 1)) {
        for (uint32_t y = 0; y < height; ++y)
            EXPECT_EQ(dst[y * stride + used - 1] & 0x0F, 0) << "spare nibble of row " << y;
    }
    return {status, unpack(dst.data(), width, height, stride, format)};
}

// One row of a table: `pixels` must list width * height entries, with 0 for each one the stream
// leaves undrawn, also when `status` is an error.
struct DecodeCase {
    const char* name;
    std::vector<uint8_t> stream;
    uint32_t width, height;
    std::vector<uint8_t> pixels;  // row 0 (the bottom) first
    DecodeStatus status;
};

void run_table(Format format, const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong entry count is an error of the table itself and ends the run there, while a
        // wrong status or picture is recorded and the remaining rows still run. The trace names
        // the row that failed.
        ASSERT_EQ(c.pixels.size(), size_t{c.width} * c.height) << "fixture size";
        Decoded d = decode_checked(format, c.stream, c.width, c.height);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.image.px, c.pixels);
    }
}

constexpr auto Ok = DecodeStatus::Ok;
constexpr auto Truncated = DecodeStatus::Truncated;
constexpr auto DeltaOutside = DecodeStatus::DeltaOutside;

// A clipped run leaves the column at the line's end, not beyond it. In "delta after a clipped run"
// six pixels go into a width of 4, the column stays 4, and the delta of 0 right and 1 up is still
// inside. Column 4 of 4 is thus a valid place, where nothing more is drawn, whereas row 2 of 2
// gives DeltaOutside. In "delta inside" the move from (0, 0) by (1, 1) makes the 6 land at entry 1
// * 4 + 1 = 5. A clipped absolute run still consumes all its bytes and padding, or the next pair
// would be read from its pixels.
TEST(RleDecode, Rle8Rules) {
    // clang-format off
    run_table(Format::Rle8, {
        // name                    stream                                   w  h  pixels (bottom row first)
        {"runs and end of line",   {3, 5, 0, 0, 2, 7, 0, 1},                4, 2, {5, 5, 5, 0, 7, 7, 0, 0}, Ok},
        {"run past the line end is clipped, not wrapped",
                                   {6, 9, 0, 0, 1, 2, 0, 1},                4, 2, {9, 9, 9, 9, 2, 0, 0, 0}, Ok},
        {"run counts continue after a clip", {6, 1, 2, 3, 0, 1},            4, 1, {1, 1, 1, 1}, Ok},
        {"odd absolute run with padding",    {0, 3, 1, 2, 3, 0, 1, 4, 0, 1},
                                                                            4, 1, {1, 2, 3, 4}, Ok},
        {"even absolute run, no padding",    {0, 4, 1, 2, 3, 4, 0, 1},     4, 1, {1, 2, 3, 4}, Ok},
        {"absolute run past the line end is clipped",
                                   {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 8, 0, 1},
                                                                            4, 2, {1, 2, 3, 4, 8, 0, 0, 0}, Ok},
        {"delta inside",           {0, 2, 1, 1, 1, 6, 0, 1},                4, 2, {0, 0, 0, 0, 0, 6, 0, 0}, Ok},
        {"delta to the line end is inside",  {0, 2, 4, 0, 0, 0, 1, 1, 0, 1},
                                                                            4, 2, {0, 0, 0, 0, 1, 0, 0, 0}, Ok},
        {"delta after a clipped run", {6, 1, 0, 2, 0, 1, 1, 2, 0, 1},       4, 2, {1, 1, 1, 1, 0, 0, 0, 0}, Ok},
        {"delta above the top",    {1, 3, 0, 2, 0, 5, 1, 4, 0, 1},          4, 2, {3, 0, 0, 0, 0, 0, 0, 0}, DeltaOutside},
        {"delta onto the top edge", {0, 2, 0, 2, 1, 4, 0, 1},               4, 2, {0, 0, 0, 0, 0, 0, 0, 0}, DeltaOutside},
        {"delta past the right edge", {1, 3, 0, 2, 4, 0, 1, 4, 0, 1},       4, 2, {3, 0, 0, 0, 0, 0, 0, 0}, DeltaOutside},
        {"missing end of bitmap",  {2, 5},                                  4, 2, {5, 5, 0, 0, 0, 0, 0, 0}, Truncated},
        {"empty stream",           {},                                      2, 1, {0, 0}, Truncated},
        {"half a pair",            {2},                                     2, 1, {0, 0}, Truncated},
        {"lone escape",            {0},                                     2, 1, {0, 0}, Truncated},
        {"truncated delta",        {0, 2, 1},                               2, 1, {0, 0}, Truncated},
        {"truncated absolute run keeps what it has", {0, 4, 1, 2},          4, 1, {1, 2, 0, 0}, Truncated},
        {"absolute run without its padding", {0, 3, 1, 2, 3},               4, 1, {1, 2, 3, 0}, Truncated},
        {"absolute run cut before its data", {1, 9, 0, 3},                  4, 1, {9, 0, 0, 0}, Truncated},
        {"end of line on the last row completes the bitmap",
                                   {1, 1, 0, 0, 1, 2, 0, 0, 9, 9, 9},       1, 2, {1, 2}, Ok},
        {"end of bitmap at once",  {0, 1, 5, 5},                            2, 1, {0, 0}, Ok},
        {"long run on 1x1",        {255, 7, 0, 1},                          1, 1, {7}, Ok},
        {"empty bitmap",           {3, 3},                                  4, 0, {}, Ok},
        {"zero width",             {3, 3, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1},    0, 2, {}, Ok},
    });
    // clang-format on
}

// A run begins with its high nibble whatever the column: after one pixel of 3, the run {4, 0x56}
// gives 5, 6, 5, 6 from column 1. Padding counts bytes and not pixels, so 3 pixels take 2 bytes
// and no padding, while 5 pixels take 3 bytes and one more. In the clipped absolute run the sixth
// pixel is dropped, yet all four bytes are passed over before the end of line is read.
TEST(RleDecode, Rle4Rules) {
    // clang-format off
    run_table(Format::Rle4, {
        // name                    stream                                   w  h  pixels (bottom row first)
        {"high nibble first, odd count", {5, 0x12, 0, 1},                   5, 1, {1, 2, 1, 2, 1}, Ok},
        {"run from an odd column", {1, 0x30, 4, 0x56, 0, 1},                5, 1, {3, 5, 6, 5, 6}, Ok},
        {"run past the line end is clipped",
                                   {7, 0xAB, 0, 0, 2, 0xCD, 0, 1},          5, 2, {10, 11, 10, 11, 10, 12, 13, 0, 0, 0}, Ok},
        {"absolute 3: two bytes, no padding", {0, 3, 0x12, 0x30, 0, 1},     5, 1, {1, 2, 3, 0, 0}, Ok},
        {"absolute 5: three bytes and padding", {0, 5, 0x12, 0x34, 0x50, 0, 0, 1},
                                                                            5, 1, {1, 2, 3, 4, 5}, Ok},
        {"absolute from an odd column", {1, 0x70, 0, 3, 0x12, 0x30, 0, 1},  5, 1, {7, 1, 2, 3, 0}, Ok},
        {"absolute past the line end is clipped",
                                   {0, 6, 0x12, 0x34, 0x56, 0, 0, 0, 1, 0x90, 0, 1},
                                                                            5, 2, {1, 2, 3, 4, 5, 9, 0, 0, 0, 0}, Ok},
        {"delta inside",           {0, 2, 3, 1, 2, 0xEF, 0, 1},             5, 2, {0, 0, 0, 0, 0, 0, 0, 0, 14, 15}, Ok},
        {"delta above the top",    {0, 2, 0, 2},                            5, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DeltaOutside},
        {"truncated absolute keeps what it has", {0, 5, 0x12},              5, 1, {1, 2, 0, 0, 0}, Truncated},
        {"absolute cut before its data, from an odd column", {1, 0x70, 0, 3},
                                                                            5, 1, {7, 0, 0, 0, 0}, Truncated},
        {"missing end of bitmap",  {3, 0x44},                               5, 1, {4, 4, 4, 0, 0}, Truncated},
        {"end of line on the last row", {2, 0x11, 0, 0, 2, 0x22},           2, 1, {1, 1}, Ok},
    });
    // clang-format on
}

// RLE4 absolute runs of every length the copy treats apart (short, one and two vectors and
// a part), from every column parity and after a run, whole or clipped at the line's end:
// each pixel is the next nibble of the block, high first.
TEST(RleDecode, Rle4AbsoluteRunsOfAnyLengthFromAnyColumn) {
    for (uint32_t start : {0u, 1u, 2u, 3u})
        for (uint32_t n : {3u, 4u, 5u, 16u, 17u, 18u, 19u, 20u, 33u, 34u, 35u, 36u, 37u, 49u, 50u, 66u, 67u, 68u, 100u,
                           254u, 255u})
            for (int spare : {2, -3}) {
                // The sum is made in int because `spare` may be negative. A spare of 2 leaves two
                // pixels that must stay 0; -3 cuts the last three pixels off. With start 0 and n 3
                // the width is 0 and the whole block is clipped.
                const uint32_t width = uint32_t(int(start + n) + spare);
                SCOPED_TRACE(testing::Message() << "start " << start << ", " << n << " pixels, width " << width);
                std::vector<uint8_t> stream, pixels(width, 0);
                if (start) stream.insert(stream.end(), {uint8_t(start), 0x9A});
                // The leading run never exceeds the line: n is at least 3 and at most 3 pixels are
                // cut, so the width is at least `start`.
                for (uint32_t x = 0; x < start; ++x) pixels[x] = (x & 1) ? 0xA : 0x9;
                stream.insert(stream.end(), {0, uint8_t(n)});
                const size_t bytes = (n + 1) / 2;
                // The block is padded to an even number of bytes: 5 pixels take 3 bytes and are
                // stored as 4. As 37 is odd, the bytes of a block (at most 128) all differ, so a
                // copy that shifts or repeats bytes gives a wrong picture.
                for (size_t i = 0; i < (bytes + 1) / 2 * 2; ++i) stream.push_back(uint8_t(i * 37 + 11));
                for (uint32_t i = 0; i < n && start + i < width; ++i) {
                    // Pixel i comes from byte i / 2 of the same sequence. For i = 2 that is byte
                    // 1, 37 + 11 = 48 = 0x30, whose high nibble gives 3; for i = 3 the low nibble
                    // gives 0.
                    const uint8_t b = uint8_t(i / 2 * 37 + 11);
                    pixels[start + i] = (i & 1) ? b & 0x0F : b >> 4;
                }
                stream.insert(stream.end(), {0, 1});
                const Decoded d = decode_checked(Format::Rle4, stream, width, 1);
                EXPECT_EQ(d.status, Ok);
                EXPECT_EQ(d.image.px, pixels);
            }
}

// A whole stream of every kind of token; each prefix decodes to a prefix of the picture and
// never claims success early.
TEST(RleDecode, EveryPrefixOfAStreamIsTruncatedAndSafe) {
    // The same bytes serve both formats but split differently. RLE8 reads {0, 3, 1, 2, 3, 0} as
    // three pixels and a padding byte; RLE4 takes only 1 and 2 as the block and reads {3, 0} as a
    // run of three zeros. Both then meet the end of line, the delta to row 2, a run and the end of
    // bitmap. The end of line is on row 0 of 3, so it does not complete the bitmap, and only the
    // final pair can give Ok.
    const std::vector<uint8_t> stream = {4, 9, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 8, 0, 1};
    for (Format format : {Format::Rle8, Format::Rle4}) {
        const Decoded whole = decode_checked(format, stream, 8, 3);
        ASSERT_EQ(whole.status, Ok);
        // It starts with the empty stream and stops one byte short of the whole, where the last
        // escape has lost its second byte.
        for (size_t n = 0; n < stream.size(); ++n) {
            SCOPED_TRACE(n);
            const Decoded part = decode_checked(format, std::span(stream).first(n), 8, 3);
            EXPECT_EQ(part.status, Truncated);
            // A 0 may be a pixel not drawn yet, so only the others are compared. No pixel of this
            // stream is drawn twice, so one drawn early must already have its final value.
            for (size_t i = 0; i < part.image.px.size(); ++i)
                if (part.image.px[i] != 0) {
                    EXPECT_EQ(part.image.px[i], whole.image.px[i]);
                }
        }
    }
}

// Every way of each decoder this processor runs gives the same bitmap, byte for byte with its
// padding, and the same status as the first: on streams of runs of every count from every
// column (clipped at the ends of lines of every width around the fill sizes), with deltas,
// absolute runs and ends of line between them, and on cut streams.
TEST(RleDecode, EveryWayOfThisProcessorDecodesAlike) {
    // The fixed seed makes each run of the test use the same streams. The generator is shared by
    // all the loops, so adding a width or a draw changes the streams that follow it.
    std::mt19937 rng(11);
    for (Format format : {Format::Rle8, Format::Rle4}) {
        const std::span<const Decoder> ways = format == Format::Rle8 ? rle8_decoders() : rle4_decoders();
        for (uint32_t width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u,
                               511u}) {
            for (int trial = 0; trial < 8; ++trial) {
                // Few rows and many tokens make streams go on past the last end of line. No
                // expected picture is needed, since the ways are compared with one another.
                const uint32_t height = 1 + rng() % 5;
                std::vector<uint8_t> stream;
                for (int t = 0; t < 60; ++t) {
                    const uint32_t kind = rng() % 16;
                    if (kind < 10) {  // a run of any count, 1 to 255
                        stream.push_back(uint8_t(1 + rng() % 255));
                        stream.push_back(uint8_t(rng()));
                    } else if (kind < 12) {
                        stream.insert(stream.end(), {0, 0});
                    } else if (kind < 13) {
                        // Up to 3 columns right and 1 row up, which may lead outside the narrow or
                        // low bitmaps, so the ways must also agree on where they stop with an
                        // error.
                        stream.insert(stream.end(), {0, 2, uint8_t(rng() % 4), uint8_t(rng() % 2)});
                    } else {  // an absolute run of 3 to 40 pixels
                        const uint8_t n = uint8_t(3 + rng() % 38);
                        const size_t bytes = format == Format::Rle8 ? n : (n + 1u) / 2;
                        stream.insert(stream.end(), {0, n});
                        // The padding byte is random like the pixels: a way that draws it would
                        // differ from one that skips it.
                        for (size_t i = 0; i < (bytes + 1) / 2 * 2; ++i) stream.push_back(uint8_t(rng()));
                    }
                }
                stream.insert(stream.end(), {0, 1});
                // Two trials in eight, 3 and 7, are cut to a random length from 0 to one less than
                // the whole, so these lose at least the last byte and may be empty.
                if (trial % 4 == 3) stream.resize(rng() % stream.size());
                SCOPED_TRACE(testing::Message() << "width " << width << ", trial " << trial);
                const size_t stride = (row_bytes(width, format) + 3) / 4 * 4 + 4;
                auto run = [&](Decoder way, std::vector<uint8_t>& dst) {
                    // The whole buffer is reset before each way. Without that, pixels left by the
                    // way before could hide some that this one failed to draw.
                    dst.assign(stride * height + 16, kCanary);
                    for (uint32_t y = 0; y < height; ++y) std::memset(dst.data() + y * stride, 0, row_bytes(width, format));
                    // `stream` may have spare capacity after growing or being cut, where a read
                    // past its end could go unseen; the copy is made at the stream's own length.
                    const std::vector<uint8_t> exact(stream);
                    return way(exact, dst.data(), width, height, stride);
                };
                std::vector<uint8_t> first, other;
                // The first way sets the expected status and bytes for the others. With a single
                // way the loop below does nothing and the test compares nothing.
                const DecodeStatus status = run(ways[0], first);
                for (size_t k = 1; k < ways.size(); ++k) {
                    EXPECT_EQ(run(ways[k], other), status) << "way " << k;
                    EXPECT_EQ(other, first) << "way " << k;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips and size

Image generate(const std::string& kind, uint32_t width, uint32_t height, Format format, uint32_t seed) {
    // The same arguments give the same image, as the generator is made anew from `seed`. Callers
    // that want varied images of one kind must pass different seeds.
    std::mt19937 rng(seed);
    const int levels = format == Format::Rle8 ? 256 : 16;
    Image img{width, height, std::vector<uint8_t>(size_t{width} * height)};
    // Draws from 0..255 for RLE8 and 0..15 for RLE4, so a value fits its nibble when packed.
    auto value = [&] { return uint8_t(rng() % levels); };
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = img.px.data() + size_t{y} * width;
        if (kind == "noise") {
            for (uint32_t x = 0; x < width; ++x) row[x] = value();
        } else if (kind == "runs") {
            // The loop has no step of its own: the inner loop advances x, by at least one pixel,
            // since a length is never 0.
            for (uint32_t x = 0; x < width;) {
                // About one length in four is from 1..300 and the others from 1..6. The long ones
                // pass the limit of 255 and need more than one run, and the short ones lie where a
                // run hardly pays.
                const uint32_t len = 1 + rng() % (rng() % 4 == 0 ? 300 : 6);
                const uint8_t v = value();
                for (uint32_t i = 0; i < len && x < width; ++i) row[x++] = v;
            }
        } else if (kind == "pairs") {  // alternating nibbles, what RLE4 runs hold
            uint8_t a = value(), b = value();
            for (uint32_t x = 0; x < width; ++x) {
                // The pair changes about once in 40 pixels. Which of the two is drawn depends on
                // the column's parity and not on where the pair began, so for RLE4 the alternation
                // goes on unbroken until the next change.
                if (rng() % 40 == 0) a = value(), b = value();
                row[x] = (x & 1) ? b : a;
            }
        } else if (kind == "photo") {
            for (uint32_t x = 0; x < width; ++x) {
                const double v =
                    0.5 + 0.35 * std::sin(x / 29.0) * std::cos(y / 17.0) + 0.1 * std::sin((x + 2 * y) / 7.0);
                // The waves keep v within 0.05..0.95 and the noise adds -1, 0 or 1. With 16 levels
                // v * levels reaches 15.2, so the noise can lead to 16 or to -1, and the clamp
                // brings both back. The random value is made an int before the subtraction, as an
                // unsigned 0 - 1 would wrap.
                row[x] = uint8_t(std::clamp(int(v * levels) + int(rng() % 3) - 1, 0, levels - 1));
            }
        } else {  // "flat"
            // The highest value of the format, so RLE4 lines consist of bytes 0xFF and each pixel
            // is the same.
            std::fill_n(row, width, uint8_t(levels - 1));
        }
    }
    return img;
}

void check_round_trip_and_size(const Image& img, Format format) {
    const size_t stride = (row_bytes(img.width, format) + 3) / 4 * 4;
    // The nonzero fill makes an encoder that takes padding or the spare nibble for pixels produce
    // a wrong picture or a larger line.
    const std::vector<uint8_t> packed = pack(img, format, stride, 0xA5);
    const std::vector<uint8_t> stream = encode(format, packed.data(), img.width, img.height, stride);
    const Decoded d = decode_checked(format, stream, img.width, img.height);
    ASSERT_EQ(d.status, Ok);
    ASSERT_EQ(d.image.px, img.px);

    // Each line within 1 % of the smallest encoding of that line.
    size_t reference_total = 2;
    for (uint32_t y = 0; y < img.height; ++y) {
        // Each line is encoded again as an image of one row. Its stream has no end of line, only
        // the 2 bytes of the end of bitmap, so its size compares directly with the reference's.
        const std::vector<uint8_t> line = encode(format, packed.data() + y * stride, img.width, 1, stride);
        const size_t ours = line.size() - 2;  // without its end of bitmap
        const size_t smallest = reference::smallest_line_size(img.row(y), format);
        // A line below the minimum cannot be valid, so this catches a reference that counts too
        // much as well as an encoder that leaves something out.
        EXPECT_GE(ours, smallest) << "row " << y << ": smaller than the smallest encoding";
        // In whole numbers the 1 % allows nothing to short lines: for a smallest size of 99 the
        // limit is 9999, which 100 bytes exceed. From 100 bytes on, one extra byte is accepted.
        EXPECT_LE(ours * 100, smallest * 101) << "row " << y;
        // Rebuilds the size of the smallest whole stream: the 2 bytes it starts from are the end
        // of bitmap, and each line but the last adds 2 for its end of line.
        reference_total += smallest + (y + 1 < img.height ? 2 : 0);
    }
    EXPECT_LE(stream.size() * 100, reference_total * 101);
}

TEST(RleEncode, RoundTripsAndStaysWithinOnePercentOfTheSmallest) {
    struct Shape {
        uint32_t width, height;
    };
    // Every narrow width (odd ones start RLE4 runs on a low nibble), then the 255 limits.
    std::vector<Shape> shapes = {{1, 5},   {5, 3},   {13, 4},  {254, 2},  {255, 2},
                                 {256, 1}, {257, 3}, {511, 2}, {1023, 2}, {3001, 2}};
    // These include widths 1 and 2, which are too short for an absolute run and leave encoded runs
    // as the only choice.
    for (uint32_t width = 1; width <= 17; ++width) shapes.push_back({width, 2});
    // Goes up with each image, so no two combinations of format, kind and shape share a seed.
    uint32_t seed = 1;
    for (Format format : {Format::Rle8, Format::Rle4})
        for (const char* kind : {"noise", "runs", "pairs", "photo", "flat"})
            for (const Shape& s : shapes) {
                SCOPED_TRACE(std::string(format == Format::Rle8 ? "RLE8 " : "RLE4 ") + kind + " " +
                             std::to_string(s.width) + "x" + std::to_string(s.height));
                // A fatal failure in the helper returns only from the helper, so the remaining
                // shapes are still tried.
                check_round_trip_and_size(generate(kind, s.width, s.height, format, seed++), format);
            }
}

TEST(RleEncode, StreamShape) {
    // Exact streams for small lines: the smallest encodings, ending with end of bitmap.
    const uint8_t flat[] = {7, 7, 7, 7, 7};
    // The array holds only the 5 pixels although the stride is 8, so the encoder may not read the
    // padding of the last row.
    EXPECT_EQ(encode(Format::Rle8, flat, 5, 1, 8), (std::vector<uint8_t>{5, 7, 0, 1}));
    const uint8_t mixed[] = {1, 2, 3, 4, 6, 6, 6, 6, 6, 6};
    // The absolute run takes 2 + 4 bytes and the run of six 2, which makes 8 before the end of
    // bitmap. One absolute run over all ten pixels would take 12, and a run for each of the first
    // four pixels 8 + 2 = 10.
    EXPECT_EQ(encode(Format::Rle8, mixed, 10, 1, 12), (std::vector<uint8_t>{0, 4, 1, 2, 3, 4, 6, 6, 0, 1}));
    const uint8_t two_rows[] = {1, 1, 2, 2};
    EXPECT_EQ(encode(Format::Rle8, two_rows, 2, 2, 2), (std::vector<uint8_t>{2, 1, 0, 0, 2, 2, 0, 1}));
    const uint8_t nibbles[] = {0x12, 0x12, 0x10};  // 1 2 1 2 1 (5 pixels)
    // One run of 5 takes 2 bytes where an absolute run would take 2 + 4. The 0 in the last byte is
    // the spare nibble and must not end the alternation.
    EXPECT_EQ(encode(Format::Rle4, nibbles, 5, 1, 4), (std::vector<uint8_t>{5, 0x12, 0, 1}));
    std::vector<uint8_t> out = {0xAA};  // appends
    // With no rows the null source is never needed: only the end of bitmap is added, after the
    // byte already there.
    encode_rle8(nullptr, 0, 0, 0, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0, 1}));
}

TEST(RleEncode, PhotoLikeEightBitStaysNearItsUncompressedSize) {
    const Image img = generate("photo", 640, 48, Format::Rle8, 7);
    const std::vector<uint8_t> packed = pack(img, Format::Rle8, 640, 0);
    const std::vector<uint8_t> stream = encode(Format::Rle8, packed.data(), 640, 48, 640);
    // The limit is tighter than absolute runs alone can meet. They need three pieces a line, so at
    // least 640 + 6 bytes and 2 for the line's end: 648 * 48 = 31104, against 1.01 * 30720 =
    // 31027. The encoder must save the rest with encoded runs.
    EXPECT_LE(stream.size() * 100, packed.size() * 101);
}

// The sizes of a stream's lines, without their end of line (or end of bitmap); the stream
// holds runs, absolute runs and ends of line only, as the encoders write them.
std::vector<size_t> line_sizes(const std::vector<uint8_t>& stream, Format format) {
    // Walks the stream token by token, since a 0 may also be a pixel or a padding byte and the
    // markers cannot be found by searching. {2, 1, 0, 0, 2, 2, 0, 1} gives the sizes 2 and 2.
    std::vector<size_t> sizes;
    size_t start = 0;
    for (size_t i = 0; i + 1 < stream.size();) {
        if (stream[i] != 0) {
            i += 2;
        } else if (stream[i + 1] <= 1) {  // end of line or of bitmap
            // A line's size is added only when its marker is met. A stream without a final marker
            // gives one size too few, which the callers' check of the count reports.
            sizes.push_back(i - start);
            if (stream[i + 1] == 1) break;
            // Both positions move past the marker, so its 2 bytes count towards neither line.
            start = i += 2;
        } else {
            const size_t n = stream[i + 1];
            const size_t bytes = format == Format::Rle8 ? n : (n + 1) / 2;
            // Two bytes for the escape and count, then the block padded to 16 bits: 5 RLE4 pixels
            // take 3 bytes, stored as 4, so the step is 6. A wrong step here would read pixels as
            // tokens.
            i += 2 + (bytes + 1) / 2 * 2;
        }
    }
    return sizes;
}

// Lines that make a search choose: long absolute stretches, runs of every length around the
// limit of 255, short runs amid noise where an absolute run could break or go on.
std::vector<uint8_t> structured_line(const std::string& kind, uint32_t width, Format format, std::mt19937& rng) {
    const int levels = format == Format::Rle8 ? 256 : 16;
    // Both lambdas stop at `width`, so the last stretch is cut where the line ends and the row is
    // always filled exactly.
    std::vector<uint8_t> row(width);
    uint32_t x = 0;
    auto noise = [&](uint32_t n) {
        for (uint32_t i = 0; i < n && x < width; ++i) row[x++] = uint8_t(rng() % levels);
    };
    // n pixels repeating a (RLE4: alternating a, b), unlike the pixels around them.
    auto run = [&](uint32_t n) {
        const uint8_t a = uint8_t(rng() % levels);
        // RLE8 copies `a` without drawing a second number, so the two formats take different
        // numbers from the shared generator and get different lines.
        const uint8_t b = format == Format::Rle8 ? a : uint8_t(rng() % levels);
        for (uint32_t i = 0; i < n && x < width; ++i) row[x++] = (i & 1) ? b : a;
    };
    // Each branch asks for at least one pixel, so x grows on every pass and the loop ends. A new
    // kind must keep to that.
    while (x < width) {
        if (kind == "noise") {
            noise(width);
        } else if (kind == "short runs every 250 in noise") {  // break the absolute run there, or not
            // 240 to 259 pixels of noise put the run of 3 to 10 just before or after the point
            // where an absolute run must end at 255. There, breaking for the run may cost no extra
            // header.
            noise(240 + rng() % 20);
            run(3 + rng() % 8);
        } else if (kind == "runs near 255") {
            // Lengths from 250 to 261 lie on both sides of the limit: 255 fits one run, while 256
            // leaves a pixel that must go into another token.
            run(250 + rng() % 12);
            noise(1 + rng() % 3);
        } else if (kind == "long runs") {
            run(300 + rng() % 600);
        } else if (kind == "noise lengths near the piece limits") {  // a last piece of 1 or 2 pixels
            const uint32_t lengths[] = {252, 253, 254, 255, 256, 257, 258, 505, 506, 507, 508, 509, 510, 511};
            // 256 pixels of noise are 255 and 1 left over, and the 1 cannot be absolute, as that
            // needs at least 3 pixels. The search must weigh a 2-byte run for it against shorter
            // pieces before it. 511 poses the same choice after two full pieces.
            noise(lengths[rng() % std::size(lengths)]);
            run(20);
        } else if (kind == "tiny tokens") {
            if (rng() % 2) run(1 + rng() % 4);
            else noise(1 + rng() % 4);
        } else {  // "mixed"
            if (rng() % 3) noise(1 + rng() % 400);
            else run(1 + rng() % 600);
        }
    }
    return row;
}

// Every build of the line encoder the processor runs writes each line as its smallest
// encoding, and all write the same stream.
TEST(RleEncode, EveryKernelWritesTheSmallestEncodingOfStructuredLines) {
    // The baseline is always tested. The others are added only when their function returns a
    // kernel, so what this test covers depends on the processor it runs on.
    std::vector<const kernels::Kernel*> builds = {&kernels::kBaseline};
    if (const kernels::Kernel* avx2 = kernels::avx2()) builds.push_back(avx2);
    if (const kernels::Kernel* avx512 = kernels::avx512()) builds.push_back(avx512);
    std::mt19937 rng(5);
    for (Format format : {Format::Rle8, Format::Rle4})
        for (const char* kind : {"noise", "short runs every 250 in noise", "runs near 255", "long runs",
                                 "noise lengths near the piece limits", "tiny tokens", "mixed"})
            for (uint32_t width : {700u, 1301u}) {
                const std::string what = std::string(format == Format::Rle8 ? "RLE8 " : "RLE4 ") + kind + ", width " +
                                         std::to_string(width);
                SCOPED_TRACE(what);
                Image img{width, 53, {}};  // three full groups of lines side by side and a part of one
                std::vector<size_t> smallest;
                for (uint32_t y = 0; y < img.height; ++y) {
                    const std::vector<uint8_t> row = structured_line(kind, width, format, rng);
                    img.px.insert(img.px.end(), row.begin(), row.end());
                    // Taken from the plain row before packing, so an error in `pack` cannot make
                    // the expected size follow it.
                    smallest.push_back(reference::smallest_line_size(row, format));
                }
                const size_t stride = (row_bytes(width, format) + 3) / 4 * 4;
                const std::vector<uint8_t> packed = pack(img, format, stride, 0xA5);
                std::vector<uint8_t> first;
                for (const kernels::Kernel* build : builds) {
                    SCOPED_TRACE(build->name);
                    const uint32_t bits = format == Format::Rle8 ? 8 : 4;
                    // The kernel writes through a bare pointer and is not told the buffer's size,
                    // so the room must be enough beforehand: the bound of one line times the
                    // number of lines.
                    std::vector<uint8_t> stream(kernels::line_bound(width, bits) * img.height);
                    uint8_t* end = (format == Format::Rle8 ? build->rle8 : build->rle4)(
                        packed.data(), width, stride, 0, img.height, stream.data());
                    // The kernel returns the position after its last byte. The unused rest must go
                    // before decoding and comparing, or its zeros would count as part of the
                    // stream.
                    stream.resize(size_t(end - stream.data()));
                    const Decoded d = decode_checked(format, stream, width, img.height);
                    ASSERT_EQ(d.status, Ok);
                    ASSERT_EQ(d.image.px, img.px);
                    const std::vector<size_t> sizes = line_sizes(stream, format);
                    // Fatal, because the loop below indexes `sizes` by row.
                    ASSERT_EQ(sizes.size(), img.height);
                    // Equality, not the 1 % of the round trips: a line one byte over the minimum
                    // already fails.
                    for (uint32_t y = 0; y < img.height; ++y)
                        EXPECT_EQ(sizes[y], smallest[y]) << "row " << y;
                    // The first build's stream becomes the model for the others. Equal sizes would
                    // not be enough, since a line can have several smallest encodings, and each
                    // build must choose the same one.
                    if (first.empty()) first = stream;
                    EXPECT_EQ(stream, first) << "another build wrote another stream";
                }
            }
}

// Lines too long to search several groups of at once, in strips of their own.
TEST(RleEncode, VeryLongLinesKeepTheSmallestEncoding) {
    std::mt19937 rng(11);
    for (Format format : {Format::Rle8, Format::Rle4}) {
        SCOPED_TRACE(format == Format::Rle8 ? "RLE8" : "RLE4");
        Image img{40000, 17, {}};
        for (uint32_t y = 0; y < img.height; ++y) {
            const std::vector<uint8_t> row = structured_line("mixed", img.width, format, rng);
            img.px.insert(img.px.end(), row.begin(), row.end());
        }
        // 40000 and 20000 bytes are both multiples of 4, so these rows have no padding and the
        // fill given to `pack` is never seen.
        const size_t stride = row_bytes(img.width, format);
        const std::vector<uint8_t> packed = pack(img, format, stride, 0);
        const std::vector<uint8_t> stream = encode(format, packed.data(), img.width, img.height, stride);
        const Decoded d = decode_checked(format, stream, img.width, img.height);
        ASSERT_EQ(d.status, Ok);
        ASSERT_EQ(d.image.px, img.px);
        const std::vector<size_t> sizes = line_sizes(stream, format);
        ASSERT_EQ(sizes.size(), img.height);
        // The reference tries up to 255 lengths at each of 40000 pixels, some 10 million steps a
        // line in each of its two loops, so a larger image slows this test markedly.
        for (uint32_t y = 0; y < img.height; ++y)
            EXPECT_EQ(sizes[y], reference::smallest_line_size(img.row(y), format)) << "row " << y;
    }
}

// ---------------------------------------------------------------------------------------------
// Real images of the shared corpus (skipped when it is absent)

// The corpus lives in ../shared beside the checkout (or beside the folder of worktrees).
std::filesystem::path find_corpus() {
    std::filesystem::path dir = WIN16_SOURCE_DIR;
    // The three passes look beside the source directory, then beside its parent and its
    // grandparent. The nearest corpus found is used.
    for (int up = 0; up < 3; ++up, dir = dir.parent_path()) {
        const auto candidate = dir.parent_path() / "shared/corpus/bmpsuite";
        if (std::filesystem::is_directory(candidate)) return candidate;
    }
    // An empty path means there is no corpus, and the tests below skip themselves on it.
    return {};
}

// Searched once, before the tests start, and shared by both corpus tests.
const std::filesystem::path kCorpus = find_corpus();

// The fields are as the header states them, and `data` runs from the pixel offset to the end of
// the file. It may therefore be shorter than the size implies, or hold bytes after the picture.
struct BmpFile {
    uint32_t width = 0, height = 0, bits = 0, compression = 0;
    std::vector<uint8_t> data;  // the pixel data as stored
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // Reads four bytes without a check, so the caller must have made sure that at + 3 is inside.
    // The top byte is widened to unsigned before its shift, as a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Enough of the file format for a test: a 40-byte (or larger) info header, bottom-up.
bool read_bmp(const std::filesystem::path& path, BmpFile& bmp) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    // 54 bytes are the 14 of the file header and the 40 of the smallest info header accepted. The
    // size is tested first, so the reads after it stay inside; a file that cannot be opened gives
    // no bytes and fails here as well.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le32(b, 14) < 40) return false;
    const uint32_t offset = le32(b, 10);
    // The height is signed: a negative one marks rows stored from the top down, which is refused
    // below together with 0.
    const int32_t height = int32_t(le32(b, 22));
    // An offset equal to the file's size passes and gives empty pixel data; a larger one would put
    // the start of the copy below past the end.
    if (offset > b.size() || height <= 0) return false;
    bmp.width = le32(b, 18);
    bmp.height = uint32_t(height);
    bmp.bits = b[28] | b[29] << 8;
    bmp.compression = le32(b, 30);
    bmp.data.assign(b.begin() + offset, b.end());
    return true;
}

TEST(RleCorpus, CompressedFilesDecodeToTheirUncompressedTwins) {
    if (kCorpus.empty()) GTEST_SKIP() << "no shared/corpus/bmpsuite beside the source tree";
    for (auto [rle, plain, format] : {std::tuple{"g/pal8rle.bmp", "g/pal8.bmp", Format::Rle8},
                                      std::tuple{"g/pal4rle.bmp", "g/pal4.bmp", Format::Rle4}}) {
        SCOPED_TRACE(rle);
        BmpFile c, u;
        ASSERT_TRUE(read_bmp(kCorpus / rle, c));
        ASSERT_TRUE(read_bmp(kCorpus / plain, u));
        ASSERT_EQ(c.width, u.width);
        ASSERT_EQ(c.height, u.height);
        const size_t stride = (row_bytes(u.width, format) + 3) / 4 * 4;
        // `unpack` reads the rows without a check, so the plain file must hold all of them before
        // it is called.
        ASSERT_GE(u.data.size(), stride * u.height);
        const Decoded d = decode_checked(format, c.data, c.width, c.height);
        EXPECT_EQ(d.status, Ok);
        // The twin is unpacked with the plain 4-byte row alignment of the file, without the extra
        // padding that `decode_checked` adds to its own buffer.
        const Image want = unpack(u.data.data(), u.width, u.height, stride, format);
        EXPECT_EQ(d.image.px, want.px);
        // The real picture then goes through the encoder too, with the same size limits as the
        // generated ones.
        check_round_trip_and_size(want, format);
    }
}

TEST(RleCorpus, MalformedAndCutFilesDecodeSafely) {
    if (kCorpus.empty()) GTEST_SKIP() << "no shared/corpus/bmpsuite beside the source tree";
    int decoded = 0;
    for (const char* dir : {"b", "q", "x", "g"})
        for (const auto& entry : std::filesystem::directory_iterator(kCorpus / dir)) {
            BmpFile f;
            // Compression 1 is RLE8 and 2 is RLE4. Files that `read_bmp` refuses and those stored
            // otherwise are passed over without a failure.
            if (!read_bmp(entry.path(), f) || (f.compression != 1 && f.compression != 2)) continue;
            // The pixel depth must match the compression: 8 bits with 1 and 4 bits with 2. Other
            // combinations have no decoder here.
            if ((f.compression == 1) != (f.bits == 8) || (f.compression == 2) != (f.bits == 4)) continue;
            // The product is made in 64 bits so that it cannot wrap to a small number. Above 2^24
            // = 16777216 pixels the file is left out, before a buffer is allocated from its
            // header.
            if (uint64_t{f.width} * f.height > (1u << 24)) continue;  // a header that lies
            SCOPED_TRACE(entry.path().filename().string());
            // The result is dropped on purpose, as damaged files have no agreed status or picture.
            // What is tested is that decoding returns and leaves the padding and guard bytes
            // untouched, which `decode_checked` verifies.
            decode_checked(f.compression == 1 ? Format::Rle8 : Format::Rle4, f.data, f.width, f.height);
            ++decoded;
        }
    // At least six files must have been decoded, so the test cannot pass by skipping nearly all of
    // them.
    EXPECT_GT(decoded, 5);
}

}  // namespace
}  // namespace win16::rle
