// dibtool convert --legacy: modern bitmap forms and PNG become files the viewer's engine
// opens, with the same pixels; the depth follows the picture's colours; bad input is refused
// with its reason before anything is written.  Over the corpus, every file it converts loads
// and matches the suite's reference rendering.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "tool_run.h"
#include "viewer/bmp_fixture.h"

using namespace fixture;

namespace {

namespace fs = std::filesystem;

// A V4 header (108 bytes): the 40-byte fields, then masks, colour space and endpoints.
Bytes v_header(uint32_t size, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
               const std::vector<uint32_t>& masks = {}, uint32_t clr_used = 0) {
    // info_header fills the common 40 bytes and `size` sets the header's length, so this also
    // builds the 56-byte, 124-byte and unknown 100-byte headers of the cases. The bytes after the
    // masks stay as info_header leaves them.
    Bytes h = info_header({.width = width,
                           .height = height,
                           .bits = bits,
                           .compression = compression,
                           .clr_used = clr_used,
                           .size = size});
    // The masks start at byte 40, right behind the common fields, in the order red, green, blue,
    // alpha. Four masks end at byte 56, so `size` must be at least 40 + 4 * masks.size() or the
    // writes run past the header.
    for (size_t i = 0; i < masks.size(); ++i) {
        // Stored low byte first, whatever the host's byte order: 0xF800 becomes 00 F8 00 00.
        for (int k = 0; k < 4; ++k) h[40 + 4 * i + k] = uint8_t(masks[i] >> (8 * k));
    }
    return h;
}

Bytes words16(std::initializer_list<uint16_t> v) {
    // Adds no row padding. The caller must fill rows to a multiple of 4 bytes, as two 16-bit
    // pixels do; a one-pixel row needs a second word, as in {31, 0}.
    Bytes b;
    for (uint16_t x : v) put16(b, x);
    return b;
}
Bytes words32(std::initializer_list<uint32_t> v) {
    // Used both for mask lists and for 32-bit pixels, whose rows need no padding.
    Bytes b;
    for (uint32_t x : v) put32(b, x);
    return b;
}

// Writes a PNG of RGBA pixels.
bool write_png(const std::string& path, uint32_t width, uint32_t height, const Bytes& rgba) {
    png_image image;
    // libpng's simplified interface expects a zeroed png_image with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    // The three zero or null arguments mean: do not convert to 8 bits, rows packed without gaps,
    // and no colour map. `rgba` must therefore hold width * height * 4 bytes. libpng returns 0 on
    // failure.
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

class Legacy : public ::testing::Test {
protected:
    tool::Result run(const std::vector<std::string>& args) { return tool::run(dir.path(), args); }
    // Converts `in`, checks the written header, and gives the picture the engine decodes.
    tool::Rgb convert(const std::string& in, const std::vector<std::string>& options, uint16_t bits,
                      uint32_t compression, uint32_t colours) {
        // `bits`, `compression` and `colours` are what the written header must hold, not requests
        // to the tool; only `options` reaches the command line. The output is then read twice: its
        // header bytes directly, and its pixels through the tool's own decode command.
        std::vector<std::string> args{"convert", "--legacy", in, "out.bmp"};
        args.insert(args.end(), options.begin(), options.end());
        const tool::Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const Bytes out = dir.read("out.bmp");
        tool::Rgb picture;
        // The header fields below are read up to byte 49, so a shorter file must not get that far.
        // ASSERT macros cannot be used in a function that returns a value, hence ADD_FAILURE and
        // an empty picture, which fails the caller's pixel comparison too.
        if (out.size() < 54) {
            ADD_FAILURE() << "no output";
            return picture;
        }
        // The output must carry the 40-byte header, whatever header the input had. The next
        // offsets count from the end of the 14-byte file header.
        EXPECT_EQ(get32(&out[14]), 40u);
        EXPECT_EQ(get16(&out[14 + 14]), bits);
        EXPECT_EQ(get32(&out[14 + 16]), compression);
        EXPECT_EQ(get32(&out[14 + 32]), colours);
        // The bits follow the colour table at once: 6 colours give 14 + 40 + 24 = 78, and a 24-bit
        // file with no table gives 54.
        EXPECT_EQ(get32(&out[10]), 14 + 40 + 4 * colours);
        // The name "-" sends the decoded picture to standard output as a PPM, which parse_ppm
        // turns into RGB samples.
        const tool::Result decoded = run({"decode", "out.bmp", "-"});
        EXPECT_EQ(decoded.status, 0) << decoded.err;
        EXPECT_TRUE(tool::parse_ppm(decoded.out, picture));
        return picture;
    }
    ScratchDir dir;
};

// The 3 x 2 picture of bmp_fixture.h at 24 bits, bottom-up, and top-down.
const Bytes kRows24{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0};
// The same two 12-byte rows as above in the opposite order; each holds 9 bytes of pixels and 3 of
// padding.
const Bytes kRows24TopDown{30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};

TEST_F(Legacy, ModernFormsBecomeTheSamePicture) {
    // Traces for the less plain cases: in the 2-bit file the second row, 11 00 01, picks entries
    // 3, 0 and 1, and bottom-up order puts it on top. In the V5 case 0x80000000 is black with
    // alpha 128, so over white each channel becomes 255 - 128 = 127. The V3 case puts the red mask
    // in the low five bits, so the value 31 is pure red.
    struct Case {
        const char* name;
        Bytes file;
        Bytes rgb;  // top row first; empty: the 3 x 2 picture
    } cases[] = {
        {"V4, 24 bits", cat({file_header(0), v_header(108, 3, 2, 24, 0), kRows24}), {}},
        {"V5, 8 bits with a table",
         cat({file_header(0), v_header(124, 3, 2, 8, 0, {}, 6), picture_table(6, 4), Bytes{0, 1, 2, 0, 3, 4, 5, 0}}),
         {}},
        {"top-down, 24 bits",
         cat({file_header(0), info_header({.width = 3, .height = -2, .bits = 24}), kRows24TopDown}),
         {}},
        {"top-down, 4 bits",
         cat({file_header(0), info_header({.width = 3, .height = -2, .bits = 4, .clr_used = 6}), picture_table(6, 4),
              Bytes{0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}}),
         {}},
        {"2 bits",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 2, .clr_used = 4}), picture_table(4, 4),
              Bytes{0b00011000, 0, 0, 0, 0b11000100, 0, 0, 0}}),
         {10, 20, 30, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // 5-bit channels 31, 16, 1 are 255, 132 and 8; the 6-bit 32 is 130.
        {"16 bits, 5-5-5",
         cat({file_header(0), info_header({.width = 2, .height = 1, .bits = 16}),
              words16({(31 << 10) | 16, (1 << 10) | (31 << 5)})}),
         {255, 0, 132, 8, 255, 0}},
        {"16 bits, 5-6-5 masks behind the header",
         cat({file_header(0), info_header({.width = 2, .height = 1, .bits = 16, .compression = 3}),
              words32({0xF800, 0x07E0, 0x001F}), words16({(31 << 11) | (32 << 5) | 16, (1 << 11) | (63 << 5)})}),
         {255, 130, 132, 8, 255, 0}},
        {"32 bits, the fourth byte ignored",
         cat({file_header(0), info_header({.width = 2, .height = 1, .bits = 32}), words32({0xAA112233, 0x00FFFFFF})}),
         {0x11, 0x22, 0x33, 255, 255, 255}},
        {"32 bits, V5 masks with alpha, blended onto white",
         cat({file_header(0), v_header(124, 3, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
              words32({0xFF102030, 0x00102030, 0x80000000})}),
         {16, 32, 48, 255, 255, 255, 127, 127, 127}},
        {"32 bits, alpha bit fields in a 40-byte header",
         cat({file_header(0), info_header({.width = 2, .height = 1, .bits = 32, .compression = 6}),
              words32({0xFF, 0xFF00, 0xFF0000, 0xFF000000}), words32({0xFF302010, 0x00000000})}),
         {16, 32, 48, 255, 255, 255}},
        {"OS/2 2.x short header",
         cat({file_header(14 + 16 + 6 * 4), Bytes{16, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0}, picture_table(6, 4),
              Bytes{0, 1, 2, 0, 3, 4, 5, 0}}),
         {}},
        {"no file header, V3 masks",
         cat({v_header(56, 1, 1, 16, 3, {0x1F, 0x3E0, 0x7C00, 0}), words16({31, 0})}),
         {255, 0, 0}},
        {"an image the engine reads already", picture_file("rle4"), {}},
        // An index past the table takes its first colour, as in the engine.
        {"index beyond the table",
         cat({file_header(0), v_header(108, 2, 1, 8, 0, {}, 2), picture_table(2, 4), Bytes{1, 9, 0, 0}}),
         {4, 5, 6, 1, 2, 3}},
    };
    // Nothing about the output is written in the cases: the colour count, and from it the depth,
    // is worked out from the expected pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = c.rgb.empty() ? picture_rgb() : c.rgb;
        // A set, so repeated colours count once: the 2-bit case has six pixels but four colours,
        // and its output must have a table of four.
        std::set<std::vector<uint8_t>> colours;
        for (size_t i = 0; i + 2 < expected.size(); i += 3)
            colours.insert({expected.begin() + i, expected.begin() + i + 3});
        // Two steps are enough here, since no case has more than six pixels. The further limits of
        // 16 and 256 colours are tested with colours_file below.
        const uint16_t bits = colours.size() <= 2 ? 1 : 4;
        const tool::Rgb back = convert(dir.write("in.bmp", c.file), {}, bits, 0, uint32_t(colours.size()));
        EXPECT_EQ(back.pixels, expected);
    }
}

TEST_F(Legacy, PngInputThroughLibpng) {
    // The third pixel has alpha 0, so its colour 70, 80, 90 must vanish and white appear. White is
    // then one of the six colours, which makes the output 4 bits with BI_RLE4.
    const Bytes rgba{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 0, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    ASSERT_TRUE(write_png(dir.file("in.png"), 3, 2, rgba));
    const tool::Rgb back = convert(dir.file("in.png"), {"--compression", "rle"}, 4, 2, 6);
    EXPECT_EQ(back.pixels, (Bytes{10, 20, 30, 40, 50, 60, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // 16-bit samples are taken as stored, scaled to 8 bits, with no gamma conversion.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    // The linear format makes libpng write 16-bit samples and mark them as linear light. A reader
    // that applied that gamma would brighten the middle value; taken as stored, 0x8080 is 32896 /
    // 257 = 128 and 0x1010 is 16.
    image.format = PNG_FORMAT_LINEAR_RGB;
    const uint16_t samples[6] = {0x8080, 0xFFFF, 0x0000, 0x1010, 0x2020, 0x3030};
    ASSERT_TRUE(png_image_write_to_file(&image, dir.file("deep.png").c_str(), 0, samples, 0, nullptr));
    // Two pixels of different colours, so the output is 1 bit with a table of two.
    EXPECT_EQ(convert(dir.file("deep.png"), {}, 1, 0, 2).pixels, (Bytes{128, 255, 0, 16, 32, 48}));

    // Too wide for the viewer: refused from the header.
    ASSERT_TRUE(write_png(dir.file("wide.png"), 32768, 1, Bytes(32768 * 4, 255)));
    const tool::Result wide = run({"convert", "--legacy", "wide.png", "wide.bmp"});
    EXPECT_EQ(wide.status, 1);
    EXPECT_NE(wide.err.find("32768 x 1 pixels: the viewer draws at most 32767 a side"), std::string::npos) << wide.err;
}

// A V4 picture of `n` x 1 pixels in `n` different colours.
Bytes colours_file(uint32_t n, Bytes& rgb) {
    // Fills two copies of the same pixels: `rgb` in the order the decoder gives, `rows` in the
    // blue, green, red order of a bitmap. One row, so the row order does not matter.
    Bytes rows;
    // Callers pass the same vector again, so what an earlier call left must go.
    rgb.clear();
    for (uint32_t i = 0; i < n; ++i) {
        // Red and blue both repeat after 256 pixels, and green tells the rounds apart: pixel 0 is
        // (0, 0, 255) and pixel 256 is (0, 6, 255). Within one round blue alone differs. A larger
        // `n` than the 300 used here should be checked for repeats, as the tests count on exactly
        // `n` colours.
        const uint8_t r = uint8_t(i * 7), g = uint8_t(i / 37), b = uint8_t(255 - i % 256);
        rgb.insert(rgb.end(), {r, g, b});
        rows.insert(rows.end(), {b, g, r});
    }
    // Pads the row to a multiple of 4 bytes: 17 pixels are 51 bytes and become 52.
    rows.resize((rows.size() + 3) / 4 * 4, 0);
    return cat({file_header(0), v_header(108, int32_t(n), 1, 24, 0), rows});
}

// The counts sit on both sides of each limit: 2 and 3, 16 and 17, 256 and 257. The option "rle"
// picks the RLE form that fits and falls back to plain 24 bits when none does, while "rle4" and
// "rle8" name one form and fail if the colours are too many.
TEST_F(Legacy, TheColoursDecideTheDepthAndCompression) {
    struct Case {
        uint32_t colours;
        std::vector<std::string> options;
        uint16_t bits;
        // 0 is BI_RGB, 1 is BI_RLE8 and 2 is BI_RLE4. Two colours with "rle" come out at 4 bits,
        // since there is no RLE form for 1 bit.
        uint32_t compression;
    } cases[] = {
        {2, {}, 1, 0},
        {3, {}, 4, 0},
        {16, {}, 4, 0},
        {17, {}, 8, 0},
        {256, {}, 8, 0},
        {257, {}, 24, 0},
        {300, {"--compression", "rgb"}, 24, 0},
        {2, {"--compression", "rle"}, 4, 2},
        {16, {"--compression", "rle"}, 4, 2},
        {17, {"--compression", "rle"}, 8, 1},
        {257, {"--compression", "rle"}, 24, 0},
        {6, {"--compression", "rle8"}, 8, 1},
        {2, {"--compression", "rle4"}, 4, 2},
    };
    for (const Case& c : cases) {
        // options[1] is the form that follows "--compression"; it is read only when there are
        // options.
        SCOPED_TRACE(std::to_string(c.colours) + (c.options.empty() ? "" : " " + c.options[1]));
        Bytes rgb;
        const std::string in = dir.write("in.bmp", colours_file(c.colours, rgb));
        // A 24-bit output has no colour table, so its header must say 0 colours and not the number
        // in the picture.
        const tool::Rgb back = convert(in, c.options, c.bits, c.compression, c.bits == 24 ? 0 : c.colours);
        EXPECT_EQ(back.pixels, rgb);
    }
    // Asked for an RLE form the colours do not fit.
    Bytes rgb;
    const std::string in17 = dir.write("in17.bmp", colours_file(17, rgb));
    const std::string in257 = dir.write("in257.bmp", colours_file(257, rgb));
    // Each count is one more than the form can index: 17 colours against 16 for RLE4, and 257
    // against 256 for RLE8.
    for (const auto& [in, form] : {std::pair{in17, "rle4"}, std::pair{in257, "rle8"}}) {
        const tool::Result r = run({"convert", "--legacy", in, "x.bmp", "--compression", form});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("colours, more than"), std::string::npos) << r.err;
        // The refusal must leave no file behind, not even an empty one.
        EXPECT_FALSE(fs::exists(dir.file("x.bmp")));
    }
}

TEST_F(Legacy, BadInputIsRefusedWithItsReason) {
    // Eight zero bytes are more than the one 4-byte row that a 1 x 1 picture needs at these
    // depths, so the cases that use them fail for their header or masks and not for missing bits.
    const Bytes rows = Bytes(8, 0);
    // A negative height with compression 1. The size of 2 matches the two stream bytes in its
    // case, so the only thing wrong is the direction of the rows.
    const Bytes rle_header_td = info_header({.width = 3, .height = -2, .bits = 8, .compression = 1, .size_image = 2});
    struct Case {
        const char* name;
        Bytes file;
        // A part of the message. It has to name the right fault, because most files here are also
        // too short or odd in other ways. For example, 8193 x 8192 is 67117056 pixels, just over
        // the limit of 67108864, and is refused for its count although only 24 bytes of bits
        // follow; the negative height counts by its size.
        const char* reason;
    } cases[] = {
        {"empty", {}, "ends before its DIB header"},
        {"cut file header", Bytes{'B', 'M', 0, 0}, "ends inside its file header"},
        {"cut DIB header", prefix(picture_file("24"), 14 + 30), "ends inside its DIB header"},
        {"unknown header size", cat({file_header(0), v_header(100, 3, 2, 24, 0), kRows24}), "100 bytes is none"},
        {"zero width", cat({file_header(0), info_header({.width = 0, .height = 2, .bits = 24}), kRows24}),
         "width 0 is not positive"},
        {"zero height", cat({file_header(0), info_header({.width = 3, .height = 0, .bits = 24}), kRows24}),
         "height is 0"},
        {"too wide", cat({file_header(0), info_header({.width = 32768, .height = 1, .bits = 24}), kRows24}),
         "at most 32767 a side"},
        {"too many pixels", cat({file_header(0), info_header({.width = 8193, .height = -8192, .bits = 1}), kRows24}),
         "at most 67108864 are converted"},
        {"64 bits", cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 64}), Bytes(8, 0)}),
         "with 64 bits a pixel is not converted"},
        {"JPEG bits", cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 24, .compression = 4}), rows}),
         "(BI_JPEG) is not converted"},
        {"RLE8 with 4 bits",
         cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 4, .compression = 1}), rows}),
         "BI_RLE8 with 4 bits"},
        {"overlapping masks",
         cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 16, .compression = 3}),
              words32({0xF800, 0xFC00, 0x1F}), rows}),
         "masks 0000F800 0000FC00 0000001F 00000000 are not contiguous"},
        {"gapped mask",
         cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 16, .compression = 3}),
              words32({0x0F0F, 0x30, 0xC0}), rows}),
         "are not contiguous"},
        {"mask past 16 bits",
         cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 16, .compression = 3}),
              words32({0x1F0000, 0x3E0, 0x1F}), rows}),
         "inside 16 bits"},
        {"cut masks",
         cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 16, .compression = 3}), Bytes(6, 0)}),
         "ends inside its colour masks"},
        {"cut colour table", cat({file_header(0), info_header({.width = 1, .height = 1, .bits = 8}), Bytes(100, 0)}),
         "ends inside its colour table"},
        {"bits offset into the header",
         cat({file_header(30), info_header({.width = 3, .height = 2, .bits = 24}), kRows24}),
         "bfOffBits 30 points into the header"},
        {"cut bits", prefix(cat({file_header(0), v_header(108, 3, 2, 24, 0), kRows24}), 14 + 108 + 20),
         "ends 20 bytes into the 24 bytes of bits"},
        {"top-down RLE", cat({file_header(0), rle_header_td, picture_table(256, 4), Bytes{0, 1}}),
         "cannot be stored top-down"},
        {"RLE without its end",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 8, .compression = 1, .size_image = 4}),
              picture_table(256, 4), Bytes{3, 1, 0, 0}}),
         "breaks off before its end of bitmap"},
        {"RLE delta outside",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 8, .compression = 1, .size_image = 4}),
              picture_table(256, 4), Bytes{0, 2, 9, 0}}),
         "moves outside the picture"},
        {"RLE stream past the file",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 8, .compression = 1, .size_image = 400}),
              picture_table(256, 4), Bytes{0, 1}}),
         "ends 2 bytes into the 400 bytes of RLE stream"},
        {"broken PNG", cat({Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Bytes(30, 7)}), "PNG: "},
    };
    // An older output with known contents. The loop uses it to see that a refused input neither
    // replaces, empties nor removes the file.
    dir.write("out.bmp", Bytes{'o', 'l', 'd'});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.write("in.bmp", c.file);
        const tool::Result r = run({"convert", "--legacy", in, "out.bmp"});
        EXPECT_EQ(r.status, 1);
        // The message must begin with the input's path as it was given, then a colon; rfind with
        // position 0 matches only there.
        EXPECT_EQ(r.err.rfind(in + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Runs after every case, so each refusal is checked against the same old file; once it was
        // overwritten, all later cases would fail here as well.
        EXPECT_EQ(dir.read("out.bmp"), (Bytes{'o', 'l', 'd'})) << "an earlier output stays";
    }
    // A missing input counts as a failed conversion, status 1, not as wrong usage, status 2.
    EXPECT_EQ(run({"convert", "--legacy", "nosuch.bmp", "out.bmp"}).status, 1);
    // Usage.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"convert", "--legacy", "in.bmp"},
                                                 {"convert", "--legacy", "in.bmp", "o.bmp", "--compression", "zip"},
                                                 {"convert", "--legacy", "in.bmp", "o.bmp", "--bits", "8"},
                                                 {"convert", "--legacy", "in.bmp", "o.bmp", "--compression"}}) {
        // In turn: no output name, an unknown compression form, an unknown option, and an option
        // without its value.
        EXPECT_EQ(run(args).status, 2);
    }
}

// Over the corpus.  Files it refuses: bits in another codec (JPEG, PNG, Huffman, RLE24),
// 64-bit pixels, an OS/2 bitmap array, and the broken files of the b set whose bits cannot
// be read.
TEST(LegacyCorpus, ConvertedFilesLoadAndMatchTheReference) {
    // The same lookup as in the check tests: the environment variable first, then the folder
    // beside the source tree.
    const fs::path suite =
        fs::path(std::getenv("WIN16_CORPUS") ? std::getenv("WIN16_CORPUS") : WIN16_SOURCE_DIR "/../shared/corpus") /
        "bmpsuite";
    if (!fs::is_directory(suite)) GTEST_SKIP() << "no corpus at " << suite;
    // Works in both directions. A file listed here that converts fails the test, and so does a
    // file not listed that is refused, so a change in what the converter accepts must be matched
    // by a change in this list.
    const std::set<std::string> refused = {
        "q/pal1huffmsb.bmp", "q/rgb24jpeg.bmp",     "q/rgb24png.bmp",  "q/rgb24rle24.bmp", "q/rgba64.bmp",
        "b/badbitcount.bmp", "b/badheadersize.bmp", "b/badrle.bmp",    "b/badrle4.bmp",    "b/badrle4bis.bmp",
        "b/badrle4ter.bmp",  "b/badrlebis.bmp",     "b/badrleter.bmp", "b/badwidth.bmp",   "b/reallybig.bmp",
        "b/rletopdown.bmp",  "b/shortfile.bmp",     "x/ba-bm.bmp",
    };
    // References whose names differ from the file's; the rest share the file's name.
    const std::map<std::string, std::string> reference = {
        {"g/pal1wb.bmp", "pal1.png"},
        {"g/pal4rle.bmp", "pal4.png"},
        {"g/pal8-0.bmp", "pal8.png"},
        {"g/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
        {"g/pal8os2.bmp", "pal8.png"},
        {"g/pal8rle.bmp", "pal8.png"},
        {"g/pal8topdown.bmp", "pal8.png"},
        {"g/pal8v4.bmp", "pal8.png"},
        {"g/pal8v5.bmp", "pal8.png"},
        {"g/rgb16-565pal.bmp", "rgb16-565.png"},
        {"g/rgb16bfdef.bmp", "rgb16.png"},
        {"g/rgb24pal.bmp", "rgb24.png"},
        {"g/rgb32.bmp", "rgb24.png"},
        {"g/rgb32bf.bmp", "rgb24.png"},
        {"g/rgb32bfdef.bmp", "rgb24.png"},
        {"q/pal4rlecut.bmp", "pal4rlecut-0.png"},
        {"q/pal4rletrns.bmp", "pal4rletrns-0.png"},
        {"q/pal8offs.bmp", "pal8.png"},
        {"q/pal8os2-hs.bmp", "pal8.png"},
        {"q/pal8os2-sz.bmp", "pal8.png"},
        {"q/pal8os2v2-16.bmp", "pal8.png"},
        {"q/pal8os2v2-40sz.bmp", "pal8.png"},
        {"q/pal8os2v2-sz.bmp", "pal8.png"},
        {"q/pal8os2v2.bmp", "pal8.png"},
        {"q/pal8oversizepal.bmp", "pal8.png"},
        {"q/pal8rlecut.bmp", "pal8rlecut-0.png"},
        {"q/pal8rletrns.bmp", "pal8rletrns-0.png"},
        {"q/rgb24largepal.bmp", "rgb24.png"},
        {"q/rgb24lprof.bmp", "rgb24.png"},
        {"q/rgb24prof.bmp", "rgb24.png"},
        {"q/rgb32-xbgr.bmp", "rgb24.png"},
        {"q/rgb32fakealpha.bmp", "rgb24.png"},
        {"q/rgb32h52.bmp", "rgb24.png"},
        {"q/rgb32-111110.bmp", "rgb24.png"},
        {"q/rgba32-1.bmp", "rgba32.png"},
        {"q/rgba32-2.bmp", "rgba32.png"},
        {"q/rgba32abf.bmp", "rgba32.png"},
        {"q/rgba32h56.bmp", "rgba32.png"},
    };
    // One folder serves the whole run, and each file writes the same out.bmp in it.
    ScratchDir dir;
    for (const char* folder : {"g", "q", "b", "x"}) {
        if (!fs::is_directory(suite / folder)) continue;
        for (const auto& entry : fs::directory_iterator(suite / folder)) {
            const std::string name = std::string(folder) + "/" + entry.path().filename().string();
            SCOPED_TRACE(name);
            // Without this the output of the file before would still be there, and the check that
            // a refused file writes nothing would fail wrongly. Removing a file that does not
            // exist is no error.
            fs::remove(dir.file("out.bmp"));
            const tool::Result r = tool::run(dir.path(), {"convert", "--legacy", entry.path().string(), "out.bmp"});
            if (refused.count(name)) {
                EXPECT_EQ(r.status, 1) << "converted";
                EXPECT_FALSE(fs::exists(dir.file("out.bmp")));
                continue;
            }
            // Ends the whole test at the first unexpected refusal; the trace above names the file.
            ASSERT_EQ(r.status, 0) << r.err;
            // The converted file must load in the engine, which is the purpose of the conversion.
            // This is checked for the b and x folders too, before they are skipped for want of a
            // reference.
            const tool::Result check = tool::run(dir.path(), {"check", "out.bmp"});
            EXPECT_EQ(check.status, 0) << check.out;
            if (folder[0] == 'b' || folder[0] == 'x') continue;  // no reference
            // Files not in the map use their own stem: g/pal8.bmp is compared with pal8.png, while
            // g/pal8v4.bmp is sent there by the map.
            const auto named = reference.find(name);
            const fs::path ref = suite / "reference" /
                                 (named != reference.end() ? named->second : entry.path().stem().string() + ".png");
            // A file whose reference is not in the corpus has been checked for loading only.
            if (!fs::exists(ref)) continue;
            const tool::Result decoded = tool::run(dir.path(), {"decode", "out.bmp", "-"});
            tool::Rgb picture, expected;
            ASSERT_TRUE(tool::parse_ppm(decoded.out, picture)) << decoded.err;
            // The reference comes with four samples a pixel, alpha last, while the decoded picture
            // has three. That is why the loop below steps by 4 in one and by 3 in the other.
            ASSERT_TRUE(win16::test::read_png_samples(ref, expected));
            // Both sizes must agree before the loop, since one pixel index is used for both
            // pictures.
            ASSERT_EQ(picture.width, expected.width);
            ASSERT_EQ(picture.height, expected.height);
            // Where the reference is opaque the pixels are equal, within one step where a
            // channel of another width than 8 bits was rounded otherwise; elsewhere they
            // were blended.
            size_t differ = 0;
            // One factor is widened to size_t first, so the product is computed in that type.
            for (size_t i = 0; i < size_t(picture.width) * picture.height; ++i) {
                if (expected.pixels[4 * i + 3] != 255) continue;
                // Counts channels, not pixels: one wrong pixel can add up to 3. A difference of
                // exactly 1 passes, so 131 against 132 is accepted and 130 against 132 is not.
                for (int c = 0; c < 3; ++c)
                    differ += std::abs(picture.pixels[3 * i + c] - expected.pixels[4 * i + c]) > 1;
            }
            // One failure with the total, not one for each channel, keeps the output readable when
            // a whole picture is wrong.
            EXPECT_EQ(differ, 0u) << "against " << ref.filename();
        }
    }
}

}  // namespace
