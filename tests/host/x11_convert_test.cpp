// The X11 host's pure parts: screen-to-visual pixel conversion and the keysym table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/x11/keymap.h"
#include "host/x11/pixel_convert.h"
#include "win16/user.h"

namespace win16::host::x11 {
namespace {

// Pixel conversion is checked from the smallest piece upward: pixel_value against hand-worked
// pixels, then whole images from PixelConverter::convert. The image tests use pixel_value as their
// reference, so a fault there can show up in both. Most of them repeat over the three formats made
// here, which differ in channel order, pixel size and byte order, and decode the output with
// read_pixel. Where a test limits what may be written, the output starts with a known fill and the
// pixels beyond the dirty rectangle must still hold it. The keysym table is tested separately at
// the end.
PixelFormat rgb888() { return PixelFormat{}; }
PixelFormat rgb565() { return PixelFormat{0xF800, 0x07E0, 0x001F, 2, ByteOrder::LittleEndian}; }
PixelFormat bgr888_be() { return PixelFormat{0x0000FF, 0x00FF00, 0xFF0000, 4, ByteOrder::BigEndian}; }

// Rebuilds a pixel byte by byte, so the result does not depend on the byte order of the machine
// running the test. Both bpp and stride count bytes. With bpp 4 and big-endian order the shifts
// are 24, 16, 8, 0, so bytes 00 56 34 12 give 0x563412.
uint32_t read_pixel(const std::vector<uint8_t>& img, size_t stride, int bpp, int x, int y, ByteOrder order) {
    const uint8_t* p = img.data() + y * stride + x * bpp;
    uint32_t v = 0;
    for (int i = 0; i < bpp; ++i) {
        const int shift = order == ByteOrder::LittleEndian ? 8 * i : 8 * (bpp - 1 - i);
        v |= uint32_t(p[i]) << shift;
    }
    return v;
}

TEST(X11PixelFormat, ChannelsScaleIntoTheirMasks) {
    struct Case {
        const char* name;
        PixelFormat format;
        uint32_t rgb;
        uint32_t pixel;
    } cases[] = {
        {"888 white", rgb888(), 0xFFFFFF, 0xFFFFFF},
        {"888 mixed", rgb888(), 0x123456, 0x123456},
        {"565 white", rgb565(), 0xFFFFFF, 0xFFFF},
        {"565 keeps top bits", rgb565(), 0x847C08, (0x84 >> 3) << 11 | (0x7C >> 2) << 5 | (0x08 >> 3)},
        {"bgr swaps", bgr888_be(), 0x123456, 0x563412},
        {"10-bit repeats the byte", PixelFormat{0x3FF00000, 0x000FFC00, 0x000003FF, 4, ByteOrder::LittleEndian},
         0xFF8001, (0x3FFu << 20) | (0x202u << 10) | 0x004u},
    };
    // The 565 case keeps 0x84 >> 3 = 16, 0x7C >> 2 = 31 and 0x08 >> 3 = 1, which makes 0x83E1. A
    // 10-bit channel is filled by repeating the byte's top bits below it: 0x80 becomes 0x200 | 0x2
    // = 0x202, and 0xFF reaches the full 0x3FF.
    for (const Case& c : cases) EXPECT_EQ(pixel_value(c.format, c.rgb), c.pixel) << c.name;
}

TEST(X11PixelFormat, RefusesLayoutsTheConverterCannotWrite) {
    EXPECT_TRUE(format_supported(rgb888()));
    EXPECT_TRUE(format_supported(rgb565()));
    PixelFormat packed24 = rgb888();
    // The masks would still fit in three bytes; the pixel size alone is the reason to refuse.
    packed24.bytes_per_pixel = 3;
    PixelFormat gap = rgb888();
    // Bits 12 to 15 and 20 to 23 are set with 16 to 19 clear, so the mask is not one contiguous
    // run.
    gap.red_mask = 0xF0F000;
    PixelFormat overlap = rgb888();
    overlap.green_mask = 0xFFFF00;
    PixelFormat wide = rgb565();
    wide.red_mask = 0xFF0000;  // does not fit in two bytes
    PixelFormat empty = rgb888();
    empty.blue_mask = 0;
    for (const PixelFormat& f : {packed24, gap, overlap, wide, empty}) EXPECT_FALSE(format_supported(f));
}

// An 8-bit screen of 6x4 whose pixel (x, y) has index y * 6 + x, and a palette in which
// index i is 0x00i0i0 + i, so every pixel's colour tells where it came from.
struct IndexedScreen {
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    // Holds raw pointers into the two vectors above, so they must not be reallocated while it is
    // in use, and a copied IndexedScreen would still point at the original's storage.
    ScreenImage image;
    // Rows are 8 bytes apart but only 6 pixels wide. The two spare bytes keep 0xEE, so a converter
    // that steps by width instead of stride reads wrong indices from row 1 on.
    IndexedScreen() : pixels(8 * 4, 0xEE), palette(256) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) pixels[y * 8 + x] = static_cast<uint8_t>(y * 6 + x);
        // Blue runs against red and green, so swapping it with red shows: index 7 is 0x0707F8.
        for (uint32_t i = 0; i < 256; ++i) palette[i] = (i << 16) | (i << 8) | (255 - i);
        image = ScreenImage{pixels.data(), 8, 6, 4, 8, palette.data()};
    }
};

TEST(X11PixelConverter, EightBitScreenGoesThroughThePaletteForTheDirtyRectOnly) {
    for (const PixelFormat& f : {rgb888(), rgb565(), bgr888_be()}) {
        IndexedScreen s;
        PixelConverter conv(f);
        const size_t stride = 6 * 4 + 8;  // wider than the screen
        std::vector<uint8_t> out(stride * 4, 0xAB);
        // Right and bottom are exclusive: this covers columns 1 to 3 of rows 1 and 2. Output goes
        // to the pixel's own place in the full image, not to the start of the buffer.
        DirtyRect got = conv.convert(s.image, DirtyRect{1, 1, 4, 3}, out.data(), stride);
        EXPECT_EQ(got.left, 1);
        EXPECT_EQ(got.bottom, 3);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint32_t v = read_pixel(out, stride, f.bytes_per_pixel, x, y, f.order);
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                // The fill reads the same in either byte order, so only the pixel size matters
                // here.
                const uint32_t untouched = f.bytes_per_pixel == 2 ? 0xABAB : 0xABABABAB;
                EXPECT_EQ(v, inside ? pixel_value(f, s.palette[y * 6 + x]) : untouched) << x << "," << y;
            }
    }
}

// At a scale, each screen pixel of the dirty rectangle is a scale x scale block of the image
// (which is that much larger), and nothing outside the blocks is written.
TEST(X11PixelConverter, AScaledScreenWritesABlockAPixel) {
    for (const PixelFormat& f : {rgb888(), rgb565(), bgr888_be()})
        for (int scale : {2, 3}) {
            IndexedScreen s;
            PixelConverter conv(f);
            const size_t stride = 6 * scale * 4 + 4;
            std::vector<uint8_t> out(stride * 4 * scale, 0xAB);
            // The rectangle passed in and the one returned are both in screen pixels, which is why
            // right stays 4 at every scale; only the output is enlarged.
            const DirtyRect got = conv.convert(s.image, DirtyRect{1, 1, 4, 3}, out.data(), stride, scale);
            EXPECT_EQ(got.left, 1);
            EXPECT_EQ(got.right, 4);
            for (int y = 0; y < 4 * scale; ++y)
                for (int x = 0; x < 6 * scale; ++x) {
                    // Integer division leads back to the source pixel: at scale 3, image columns 3
                    // to 11 belong to screen columns 1 to 3.
                    const int sx = x / scale, sy = y / scale;
                    const bool inside = sx >= 1 && sx < 4 && sy >= 1 && sy < 3;
                    const uint32_t untouched = f.bytes_per_pixel == 2 ? 0xABAB : 0xABABABAB;
                    ASSERT_EQ(read_pixel(out, stride, f.bytes_per_pixel, x, y, f.order),
                              inside ? pixel_value(f, s.palette[sy * 6 + sx]) : untouched)
                        << x << "," << y << " at scale " << scale;
                }
        }
}

TEST(X11PixelConverter, ChangedPaletteShowsOnTheNextConvertWithoutNewPixels) {
    IndexedScreen s;
    PixelConverter conv(rgb888());
    std::vector<uint8_t> out(6 * 4 * 4);
    conv.convert(s.image, DirtyRect{0, 0, 6, 4}, out.data(), 24);
    // Written in place, so s.image still points at the same palette. A converter that keeps
    // translated colours must notice changed contents, not just a changed pointer.
    s.palette[7] = 0xFF00FF;  // animate one entry: same indices, new colour
    conv.convert(s.image, DirtyRect{0, 0, 6, 4}, out.data(), 24);
    // Pixel (1, 1) has index 1 * 6 + 1 = 7, the changed entry; its right neighbour uses 8 and must
    // keep its colour.
    EXPECT_EQ(read_pixel(out, 24, 4, 1, 1, ByteOrder::LittleEndian), 0xFF00FFu);
    EXPECT_EQ(read_pixel(out, 24, 4, 2, 1, ByteOrder::LittleEndian), s.palette[8]);
}

TEST(X11PixelConverter, TrueColourScreenIsBlueGreenRedBytes) {
    const uint8_t pixels[2 * 3 * 2] = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x80,   // row 0
                                       0x01, 0x02, 0x03, 0x00, 0x00, 0x00};  // row 1
    // Each row takes 6 bytes for two 3-byte pixels, and a 24-bit screen needs no palette.
    ScreenImage screen{pixels, 6, 2, 2, 24, nullptr};
    for (const PixelFormat& f : {rgb888(), rgb565(), bgr888_be()}) {
        PixelConverter conv(f);
        std::vector<uint8_t> out(2 * 2 * 4);
        conv.convert(screen, DirtyRect{0, 0, 2, 2}, out.data(), 8);
        // The bytes 10 20 30 are blue, green, red, hence 0x302010 as RGB.
        EXPECT_EQ(read_pixel(out, 8, f.bytes_per_pixel, 0, 0, f.order), pixel_value(f, 0x302010));
        EXPECT_EQ(read_pixel(out, 8, f.bytes_per_pixel, 1, 0, f.order), pixel_value(f, 0x8000FF));
        EXPECT_EQ(read_pixel(out, 8, f.bytes_per_pixel, 0, 1, f.order), pixel_value(f, 0x030201));
    }
}

TEST(X11PixelConverter, DirtyRectsAreClippedToTheScreen) {
    IndexedScreen s;
    PixelConverter conv(rgb888());
    // Exactly the size of the screen at 4 bytes a pixel, so an unclipped rectangle would write out
    // of bounds.
    std::vector<uint8_t> out(6 * 4 * 4, 0);
    struct Case {
        DirtyRect in, want;
    } cases[] = {
        {{-5, -5, 2, 2}, {0, 0, 2, 2}},   {{4, 2, 100, 100}, {4, 2, 6, 4}},
        {{6, 0, 9, 4}, {0, 0, 0, 0}},      // right of the screen
        {{3, 3, 1, 1}, {0, 0, 0, 0}},      // inverted
        {{-9, -9, -1, -1}, {0, 0, 0, 0}},  // above and left
    };
    for (const Case& c : cases) {
        // A rectangle that misses the screen must come back as all zeros, not merely as an empty
        // one: {6, 0, 9, 4} would otherwise clip to left = right = 6.
        DirtyRect got = conv.convert(s.image, c.in, out.data(), 24);
        EXPECT_EQ(std::make_tuple(got.left, got.top, got.right, got.bottom),
                  std::make_tuple(c.want.left, c.want.top, c.want.right, c.want.bottom));
    }
}

TEST(X11Keymap, KeysymsGiveVirtualKeys) {
    // Keysym values of the X protocol's keysym encoding.
    struct Case {
        uint32_t keysym;
        uint16_t vk;
    } cases[] = {
        {0x0061, 'A'},        {0x007A, 'Z'},       {0x0041, 'A'},        {0x0030, '0'},        {0x0039, '9'},
        {0xFFBE, VK_F1},      {0xFFC9, VK_F12},    {0xFF51, VK_LEFT},    {0xFF54, VK_DOWN},    {0xFF55, VK_PRIOR},
        {0xFF0D, VK_RETURN},  {0xFF1B, VK_ESCAPE}, {0xFF08, VK_BACK},    {0xFF09, VK_TAB},     {0xFFE1, VK_SHIFT},
        {0xFFE4, VK_CONTROL}, {0xFFE9, VK_MENU},   {0xFFE5, VK_CAPITAL}, {0xFFB0, VK_NUMPAD0}, {0xFFB9, VK_NUMPAD9},
        {0xFF95, VK_HOME},    {0xFFAB, VK_ADD},    {0x003B, 0xBA},       {0x002F, 0xBF},       {0x0020, VK_SPACE},
        {0xFFFF, VK_DELETE},  {0x00E9, 0},         {0x1234, 0},
    };
    // Both cases of a letter give the same virtual key, and a keysym without one gives 0.
    for (const Case& c : cases) EXPECT_EQ(vk_from_keysym(c.keysym), c.vk) << std::hex << c.keysym;
    // The virtual key alone loses this difference, since KP_Home maps to plain VK_HOME.
    EXPECT_TRUE(is_keypad_keysym(0xFF95));   // KP_Home
    EXPECT_FALSE(is_keypad_keysym(0xFF50));  // Home
}

}  // namespace
}  // namespace win16::host::x11
