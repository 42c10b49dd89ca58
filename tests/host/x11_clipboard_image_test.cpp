// The clipboard bridge's image forms: BMP files of other clients (top-down, 32 bits, RLE,
// gaps before the bits, damaged ones) to packed DIBs, PNG decoding limits, and the DIB the
// platform hands over refused when it does not hold what its header says.
#include "host/x11/x11_clipboard_image.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include "support/png.h"

namespace win16::host::x11 {
namespace {

// Stores the value lowest byte first, as BMP and DIB fields need whatever the machine's own order.
// It overwrites in place and never grows the vector, so bytes at to at + 3 must already exist.
void put32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t>& d, size_t at, uint16_t v) { d[at] = uint8_t(v), d[at + 1] = uint8_t(v >> 8); }

// A BMP file: the file header, an info header of `header` bytes, `table` and `bits` after a
// gap of `gap` bytes.
std::vector<uint8_t> bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, std::vector<uint8_t> table,
                         std::vector<uint8_t> pixels, size_t gap = 0, uint32_t header = 40) {
    // Fields not written below stay zero. The info header starts at byte 14, so each of its fields
    // sits 14 further on than in a packed DIB: the colour count is at 46 here and at 32 there.
    std::vector<uint8_t> d(14 + header, 0);
    d[0] = 'B', d[1] = 'M';
    put32(d, 14, header);
    put32(d, 18, uint32_t(w));
    // A negative height marks a top-down image; -2 is stored as 0xFFFFFFFE.
    put32(d, 22, uint32_t(h));
    put16(d, 26, 1);
    put16(d, 28, bits);
    put32(d, 30, compression);
    put32(d, 34, uint32_t(pixels.size()));
    put32(d, 46, uint32_t(table.size() / 4));
    d.insert(d.end(), table.begin(), table.end());
    // The filler is not zero, so a reader that took the bits from right after the table would
    // yield wrong pixels instead of passing by luck.
    d.resize(d.size() + gap, 0xAA);
    // Must run after the table and gap are added and before the pixels are, as the current size is
    // then the offset of the bits: 54 for a plain 24-bit file, 14 + 124 + 6 = 144 with the long
    // header and the gap.
    put32(d, 10, uint32_t(d.size()));
    d.insert(d.end(), pixels.begin(), pixels.end());
    put32(d, 2, uint32_t(d.size()));
    return d;
}

// The bits of a packed DIB (info header of 40 bytes, then the table).
std::vector<uint8_t> bits_of(const std::vector<uint8_t>& dib) {
    // Relies on the header giving its colour count outright: with 2 colours the bits start at 48,
    // with 0 at 40. A palette DIB that left the count at zero would have its table returned as
    // pixels.
    uint32_t colours;
    std::memcpy(&colours, dib.data() + 32, 4);
    return {dib.begin() + 40 + 4 * colours, dib.end()};
}

TEST(X11ClipboardImage, BmpFilesBecomePackedDibsTheGdiDraws) {
    // 2 x 2, 24 bits: rows of 8 bytes (6 + padding).
    const std::vector<uint8_t> bottom_row = {1, 2, 3, 4, 5, 6, 0, 0}, top_row = {7, 8, 9, 10, 11, 12, 0, 0};
    std::vector<uint8_t> bottom_up = bottom_row;
    bottom_up.insert(bottom_up.end(), top_row.begin(), top_row.end());
    std::vector<uint8_t> top_down = top_row;
    top_down.insert(top_down.end(), bottom_row.begin(), bottom_row.end());
    // 32 bits: blue, green, red, unused; top-down.
    const std::vector<uint8_t> rows32 = {7, 8, 9, 0xFF, 10, 11, 12, 0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
    // A run of two pixels of index 1, end of line, a run of two of index 0, end of bitmap.
    const std::vector<uint8_t> rle = {2, 1, 0, 0, 2, 0, 0, 1};  // 2 x 2, RLE8
    const std::vector<uint8_t> table2 = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};

    // For a refused file only name, file and ok matter; the loop moves on before it reads bits and
    // expected_bits.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool ok;
        uint16_t bits;
        std::vector<uint8_t> expected_bits;
    } cases[] = {
        {"bottom-up 24 bits", bmp(2, 2, 24, 0, {}, bottom_up), true, 24, bottom_up},
        {"top-down 24 bits is turned over", bmp(2, -2, 24, 0, {}, top_down), true, 24, bottom_up},
        {"a gap before the bits and a longer header", bmp(2, 2, 24, 0, {}, bottom_up, 6, 124), true, 24, bottom_up},
        {"top-down 32 bits becomes 24", bmp(2, -2, 32, 0, {}, rows32), true, 24, bottom_up},
        {"RLE8 is kept", bmp(2, 2, 8, 1, table2, rle), true, 8, rle},
        {"bits cut short",
         [&] {
             // Leaves 69 of the 70 bytes, while the headers still describe the whole image.
             auto f = bmp(2, 2, 24, 0, {}, bottom_up);
             f.pop_back();
             return f;
         }(),
         false,
         0,
         {}},
        {"bits offset beyond the file",
         [&] {
             auto f = bmp(2, 2, 24, 0, {}, bottom_up);
             put32(f, 10, 9999);
             return f;
         }(),
         false,
         0,
         {}},
        {"bits offset inside the header",
         [&] {
             auto f = bmp(2, 2, 24, 0, {}, bottom_up);
             // Byte 20 lies within the info header, which ends at 54. The 16 bytes of pixels would
             // still fit in the file from there, so a check against the file's end alone would not
             // catch this.
             put32(f, 10, 20);
             return f;
         }(),
         false,
         0,
         {}},
        {"table running into the bits",
         [&] {
             auto f = bmp(2, 2, 8, 1, table2, rle);
             // 200 entries take 800 bytes, but only 8 lie between the header's end at 54 and the
             // bits at 62.
             put32(f, 46, 200);
             return f;
         }(),
         false,
         0,
         {}},
        {"bit fields", bmp(2, 2, 16, 3, {}, bottom_up), false, 0, {}},
        {"RLE8 with 24 bits", bmp(2, 2, 24, 1, {}, bottom_up), false, 0, {}},
        {"top-down RLE", bmp(2, -2, 8, 1, table2, rle), false, 0, {}},
        {"zero width", bmp(0, 2, 24, 0, {}, bottom_up), false, 0, {}},
        {"not a BMP",
         [&] {
             auto f = bmp(2, 2, 24, 0, {}, bottom_up);
             f[0] = 'X';
             return f;
         }(),
         false,
         0,
         {}},
        {"header only", {'B', 'M', 0, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib;
        ASSERT_EQ(bmp_to_dib(c.file, dib), c.ok) << c.name;
        if (!c.ok) {
            // A refusal must also leave the output empty, not half built.
            EXPECT_TRUE(dib.empty()) << c.name;
            continue;
        }
        uint32_t size, height;
        uint16_t bits;
        std::memcpy(&size, dib.data(), 4);
        std::memcpy(&height, dib.data() + 8, 4);
        std::memcpy(&bits, dib.data() + 14, 2);
        // The header comes out as 40 bytes even for the file that had 124, which bits_of depends
        // on.
        EXPECT_EQ(size, 40u) << c.name;
        // Read as unsigned, so a height left at -2 would fail here: the result has to be
        // bottom-up.
        EXPECT_EQ(height, 2u) << c.name;
        EXPECT_EQ(bits, c.bits) << c.name;
        EXPECT_EQ(bits_of(dib), c.expected_bits) << c.name;
    }
}

TEST(X11ClipboardImage, PngsOutsideTheLimitsAreRefused) {
    std::vector<uint8_t> dib;
    // Only the first four bytes of the PNG signature are right.
    const std::vector<uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(png_to_dib(garbage, dib));

    auto png_of = [](uint32_t w, uint32_t h) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_GRAY;
        // The output has 4096 bytes to spare because a tiny image's PNG is larger than its pixels.
        // The call takes the capacity in size and puts the length written there, to which the
        // buffer is then trimmed.
        std::vector<uint8_t> pixels(size_t(w) * h, 0x80), out(size_t(w) * h + 4096);
        png_alloc_size_t size = out.size();
        EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
        out.resize(size);
        return out;
    };
    EXPECT_FALSE(png_to_dib(png_of(40000, 1), dib));  // wider than a DIB of the platform
    EXPECT_TRUE(dib.empty());
    std::vector<uint8_t> cut = png_of(5, 4);
    // Takes off the closing 12-byte chunk and the last 8 bytes of the chunk before it, so image
    // data is damaged too.
    cut.resize(cut.size() - 20);
    EXPECT_FALSE(png_to_dib(cut, dib));
    ASSERT_TRUE(png_to_dib(png_of(5, 4), dib));
    EXPECT_EQ(dib.size(), 40u + 16 * 4);  // 24 bits, rows of 16 bytes
    EXPECT_EQ(dib[40], 0x80);
}

TEST(X11ClipboardImage, TheProgramsDibIsCheckedBeforeItIsServed) {
    // The single row needs one byte but is padded to four, giving 52 bytes in all: header to 40,
    // table to 48, then the row.
    std::vector<uint8_t> dib(40 + 8 + 4, 0);  // 1 bit, 2 x 1, two colours
    put32(dib, 0, 40);
    put32(dib, 4, 2);
    put32(dib, 8, 1);
    put16(dib, 12, 1);
    put16(dib, 14, 1);
    put32(dib, 32, 2);
    dib[44] = dib[45] = dib[46] = 0xFF;  // colour 1 white
    // The leftmost pixel is the top bit: 0x40 is 01000000, so pixel 0 is colour 0, black, and
    // pixel 1 is colour 1, white, as the picture read back below shows.
    dib[48] = 0x40;                      // pixels 0, 1
    std::vector<uint8_t> out;
    ASSERT_TRUE(dib_to_bmp(dib, out));
    EXPECT_EQ(out.size(), 14 + dib.size());
    ASSERT_TRUE(dib_to_png(dib, out));
    win16::test::Picture image;
    ASSERT_TRUE(win16::test::read_png(out, image));
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));

    // The missing byte is only row padding and both pixels are still there, yet the DIB must be
    // refused.
    std::vector<uint8_t> cut(dib.begin(), dib.end() - 1);
    EXPECT_FALSE(dib_to_bmp(cut, out));
    EXPECT_FALSE(dib_to_png(cut, out));
    std::vector<uint8_t> rle = dib;
    put32(rle, 16, 2);  // compressed: the platform hands over only uncompressed DIBs
    EXPECT_FALSE(dib_to_png(rle, out));
    // The vector held a finished PNG earlier, so this shows that refusals do not leave old output
    // behind.
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace win16::host::x11
