// Palettes built from DIBs: from the colour table, the colour cube for 24 bits, and the
// headers that give none.
#include <gtest/gtest.h>

#include <vector>

#include "bmp_fixture.h"
#include "kernel/faults.h"
#include "viewer/dib.h"

using namespace fixture;

namespace {

// GetObject on a palette gives its entry count as a 16-bit word, which sizes the vector before
// GetPaletteEntries fills it. An empty palette skips the second call.
std::vector<PALETTEENTRY> entries(HPALETTE hpal) {
    WORD count = 0;
    EXPECT_EQ(GetObject(hpal, sizeof count, &count), INT(sizeof count));
    std::vector<PALETTEENTRY> all(count);
    if (count) {
        EXPECT_EQ(GetPaletteEntries(hpal, 0, count, all.data()), count);
    }
    return all;
}

// Entry i of colour_table() is (blue i, green 2i, red 3i).
void expect_table_palette(HPALETTE hpal, unsigned n) {
    ASSERT_TRUE(hpal);
    const std::vector<PALETTEENTRY> pe = entries(hpal);
    // The size must match before the loop indexes pe. A failed ASSERT leaves only this helper, so
    // the caller still reaches its DeleteObject.
    ASSERT_EQ(pe.size(), n);
    for (unsigned i = 0; i < n; ++i) {
        // The casts wrap as the table's bytes do once entries pass 255: entry 299 has red 897,
        // stored as 129.
        EXPECT_EQ(pe[i].peRed, uint8_t(3 * i)) << i;
        EXPECT_EQ(pe[i].peGreen, uint8_t(2 * i)) << i;
        EXPECT_EQ(pe[i].peBlue, uint8_t(i)) << i;
        EXPECT_EQ(pe[i].peFlags, 0) << i;
    }
}

// The block is freed before the palette is returned, so the palette has to stand without it. The
// caller owns the handle and deletes it.
HPALETTE palette_of(const Bytes& dib) {
    HGLOBAL h = global_block(dib);
    HPALETTE hpal = CreateDibPalette(h);
    GlobalFree(h);
    return hpal;
}

TEST(DibPalette, FromTheColourTable) {
    const struct {
        const char* name;
        Info header;
        unsigned n;
    } cases[] = {
        {"8-bit, ClrUsed 0", {.bits = 8}, 256},
        {"4-bit, ClrUsed 10", {.bits = 4, .clr_used = 10}, 10},
        {"1-bit", {.bits = 1}, 2},
        {"24-bit, ClrUsed 16", {.bits = 24, .clr_used = 16}, 16},
        {"8-bit, ClrUsed 300", {.bits = 8, .clr_used = 300}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HPALETTE hpal = palette_of(cat({info_header(c.header), colour_table(c.n, 4), pattern(4)}));
        expect_table_palette(hpal, c.n);
        DeleteObject(hpal);
    }
}

TEST(DibPalette, ColourCubeFor24Bits) {
    // With ClrUsed 0 a 24-bit header declares no table, so the cube is used; the ClrUsed 16 case
    // above takes its table instead.
    HPALETTE hpal = palette_of(cat({info_header({.bits = 24}), pattern(4)}));
    ASSERT_TRUE(hpal);
    const std::vector<PALETTEENTRY> pe = entries(hpal);
    ASSERT_EQ(pe.size(), 256u);
    for (unsigned i = 0; i < 256; ++i) {
        // The index packs red in its low three bits, green in the next three and blue in the top
        // two. Entry 202 is red 2, green 1, blue 3, giving 64, 32, 192.
        EXPECT_EQ(pe[i].peRed, 32 * (i % 8)) << i;
        EXPECT_EQ(pe[i].peGreen, 32 * ((i / 8) % 8)) << i;
        EXPECT_EQ(pe[i].peBlue, 64 * (i / 64)) << i;
        EXPECT_EQ(pe[i].peFlags, 0) << i;
    }
    EXPECT_EQ(pe[255].peRed, 224);
    EXPECT_EQ(pe[255].peGreen, 224);
    EXPECT_EQ(pe[255].peBlue, 192);
    DeleteObject(hpal);
}

TEST(DibPalette, NoneWithoutATableOrAnInfoHeader) {
    EXPECT_FALSE(CreateDibPalette(HGLOBAL()));
    EXPECT_FALSE(CreateBIPalette(nullptr));
    // Size 108 is refused here although DibNumColors counts 256 colours for it. The cut table
    // holds 400 of the 1024 bytes its header implies.
    const struct {
        const char* name;
        Bytes dib;
    } cases[] = {
        {"16-bit", cat({info_header({.bits = 16}), pattern(4)})},
        {"32-bit", cat({info_header({.bits = 32}), pattern(4)})},
        {"core header", cat({core_header(1, 1, 8), colour_table(256, 3), pattern(4)})},
        {"header size 108", cat({info_header({.size = 108}), colour_table(256, 4)})},
        // A pasted block shorter than the table it declares.
        {"table cut short", cat({info_header({.bits = 8}), colour_table(100, 4)})},
        // 16381 entries is the most whose description fits the 16-bit local heap.
        {"table too big for the local heap", cat({info_header({.clr_used = 16382}), colour_table(16382, 4)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(palette_of(c.dib));
    }
}

TEST(DibPalette, FailedAllocationGivesNull) {
    HGLOBAL h = global_block(cat({info_header({.bits = 8}), colour_table(256, 4)}));
    // Armed after the block exists, so the failure falls inside CreateDibPalette and not in
    // global_block.
    win16::fail_nth_allocation(1);
    EXPECT_FALSE(CreateDibPalette(h));
    win16::clear_faults();
    // The same block must still give a palette, which shows that the failed call left it usable.
    HPALETTE hpal = CreateDibPalette(h);
    EXPECT_TRUE(hpal);
    DeleteObject(hpal);
    GlobalFree(h);
}

}  // namespace
