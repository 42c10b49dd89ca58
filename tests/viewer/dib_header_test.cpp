// Header queries of the DIB engine: colour counts, colour-table sizes, the start of the
// bits, and the filled-in header copies of DibInfo.
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "viewer/dib.h"

using namespace fixture;

namespace {

struct CountCase {
    const char* name;
    Bytes header;
    WORD colours;
    WORD table_bytes;
    DWORD bits_offset;  // header size + table
};

TEST(DibHeader, ColourCountsAndTableSizes) {
    const CountCase cases[] = {
        {"info 8-bit, ClrUsed 0", info_header({.bits = 8}), 256, 1024, 40 + 1024},
        {"info 24-bit, ClrUsed 0", info_header({.bits = 24}), 0, 0, 40},
        {"info 1-bit", info_header({.bits = 1}), 2, 8, 48},
        {"info 4-bit", info_header({.bits = 4}), 16, 64, 104},
        {"core 1-bit", core_header(1, 1, 1), 2, 6, 12 + 6},
        {"core 8-bit", core_header(1, 1, 8), 256, 768, 12 + 768},
        {"core 24-bit", core_header(1, 1, 24), 0, 0, 12},
        {"info 16-bit", info_header({.bits = 16}), 0, 0, 40},
        {"info 32-bit", info_header({.bits = 32}), 0, 0, 40},
        {"info 4-bit, ClrUsed 3", info_header({.bits = 4, .clr_used = 3}), 3, 12, 52},
        {"info 1-bit, ClrUsed 5", info_header({.bits = 1, .clr_used = 5}), 5, 20, 60},
        {"info 24-bit, ClrUsed 256", info_header({.bits = 24, .clr_used = 256}), 256, 1024, 1064},
        // Only the low 16 bits of biClrUsed count, and the size is 16-bit arithmetic.
        {"ClrUsed 0x10003", info_header({.bits = 8, .clr_used = 0x10003}), 3, 12, 52},
        {"ClrUsed 16384", info_header({.bits = 8, .clr_used = 16384}), 16384, 0, 40},
        // Any size field other than 12 is read as an info header.
        {"size 108", info_header({.bits = 8, .size = 108}), 256, 1024, 108 + 1024},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DibNumColors(c.header.data()), c.colours);
        EXPECT_EQ(PaletteSize(c.header.data()), c.table_bytes);
        EXPECT_EQ(get32(c.header.data()) + PaletteSize(c.header.data()), c.bits_offset);
    }
}

// DibInfo as the file reader, the converter and banded drawing use it.
TEST(DibHeader, InfoFillsInTheCopyOnly) {
    struct Case {
        const char* name;
        Info in;
        DWORD size_image, clr_used;
    } cases[] = {
        {"already set", {.width = 3, .height = 2, .bits = 8, .size_image = 77, .clr_used = 9}, 77, 9},
        {"24-bit 3x2", {.width = 3, .height = 2, .bits = 24}, 24, 0},
        {"RLE8 without size", {.width = 5, .height = 3, .bits = 8, .compression = 1}, 24, 256},
        {"1-bit width 1", {.width = 1, .height = 1, .bits = 1}, 4, 2},
        {"4-bit width 9", {.width = 9, .height = 2, .bits = 4}, 16, 16},
        {"24-bit width 1", {.width = 1, .height = 1, .bits = 24}, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes header = info_header(c.in);
        HGLOBAL h = global_block(header);
        BITMAPINFOHEADER bi;
        ASSERT_TRUE(DibInfo(h, &bi));
        EXPECT_EQ(bi.biSizeImage, c.size_image);
        EXPECT_EQ(bi.biClrUsed, c.clr_used);
        EXPECT_EQ(bi.biWidth, c.in.width);
        EXPECT_EQ(block_bytes(h), header) << "the block itself is never written";
        GlobalFree(h);
    }
}

TEST(DibHeader, InfoOfACoreHeaderIsTheRawBytes) {
    // A 2x2 1-bit core DIB: 12 + 6 + 8 bytes, fewer than 40; only those are read.
    const Bytes dib = cat({core_header(2, 2, 1), colour_table(2, 3), pattern(8)});
    HGLOBAL h = global_block(dib);
    BITMAPINFOHEADER bi;
    std::memset(&bi, 0xAB, sizeof bi);
    ASSERT_TRUE(DibInfo(h, &bi));
    EXPECT_EQ(0, std::memcmp(&bi, dib.data(), dib.size()));
    // Nothing past the block was read: the rest of the record is zero.
    const auto* rest = reinterpret_cast<const uint8_t*>(&bi) + dib.size();
    for (size_t i = 0; i < 40 - dib.size(); ++i) EXPECT_EQ(rest[i], 0) << i;
    GlobalFree(h);
}

TEST(DibHeader, InfoRefusesWhatItCannotFill) {
    BITMAPINFOHEADER bi;
    std::memset(&bi, 0x5A, sizeof bi);
    const BITMAPINFOHEADER untouched = bi;
    EXPECT_FALSE(DibInfo(HGLOBAL(), &bi));
    EXPECT_EQ(0, std::memcmp(&bi, &untouched, sizeof bi));

    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"info header cut short", prefix(info_header({}), 30)},
        {"core header cut short", prefix(core_header(1, 1, 1), 8)},
        {"zero width", info_header({.width = 0, .height = 4})},
        {"negative height", info_header({.width = 4, .height = -4})},
        {"size overflows 32 bits", info_header({.width = 0x7FFFFFFF, .height = 2, .bits = 24})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL h = global_block(c.block);
        EXPECT_FALSE(DibInfo(h, &bi));
        GlobalFree(h);
    }
}

}  // namespace
