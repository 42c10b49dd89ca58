// Bitmap files through the DIB engine: reading headers and colour tables, whole files,
// writing, and the chunked transfers.
#include <gtest/gtest.h>

#include <filesystem>

#include "bmp_fixture.h"
#include "kernel/faults.h"
#include "viewer/dib.h"

using namespace fixture;

namespace {

// Each test builds files byte by byte from the fixture helpers, passes them through the DIB
// engine, and compares the packed block (header, colour table, bits) or the written file with what
// the layout requires. gtest makes a new fixture object for each test, so files and folder
// listings do not carry over from one test to the next.
class DibFile : public ::testing::Test {
protected:
    // A failed ASSERT leaves its test at once, and ChunkedTransfers ends with a failure it has
    // armed itself, so the faults are cleared here to keep them out of the next test.
    void TearDown() override { win16::clear_faults(); }

    // The packed DIB OpenDIB makes of these bytes (empty when it fails).
    Bytes open(const Bytes& file) {
        const std::string path = dir.write("in.bmp", file);
        HGLOBAL h = OpenDIB(path.c_str());
        // A DIB that opens has at least its 40-byte header, so an empty result can only stand for
        // a null handle.
        if (!h) return {};
        Bytes b = block_bytes(h);
        GlobalFree(h);
        return b;
    }

    ScratchDir dir;
};

TEST_F(DibFile, ReadsTheLayoutsOfTheFormat) {
    const Bytes table = colour_table(2, 4);
    const Bytes bits = pattern(8);  // 1-bit, 4 wide, 2 high: 4 bytes a line
    const Bytes header = info_header({.width = 4, .height = 2, .bits = 1});
    // The source header sets neither biSizeImage nor biClrUsed. OpenDIB is expected to fill in
    // both: 2 lines of 4 bytes make 8, and 1 bit a pixel makes 2 colours.
    const Bytes expected =
        cat({info_header({.width = 4, .height = 2, .bits = 1, .size_image = 8, .clr_used = 2}), table, bits});
    // The bits normally start at 14 + 40 + 8 = 62. An offset of 0 means they follow the table
    // directly, and in the gap case the offset 67 must be obeyed, or the 5 filler bytes would be
    // taken for pixels.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"file header, bfOffBits set", cat({file_header(14 + 40 + 8), header, table, bits})},
        {"file header, bfOffBits 0", cat({file_header(0), header, table, bits})},
        {"gap before the bits", cat({file_header(14 + 40 + 8 + 5), header, table, pattern(5, 99), bits})},
        {"no file header", cat({header, table, bits})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open(c.file), expected);
    }
}

TEST_F(DibFile, HeaderOnlyReadLeavesTheFileAtTheBits) {
    // The bits start at 14 + 40 + 1024 + 3 = 1081, three bytes after the table, so a reader that
    // just stopped behind the table would be at 1078 and fail the position check.
    const Bytes file = cat({file_header(14 + 40 + 1024 + 3), info_header({.width = 2, .height = 2}),
                            colour_table(256, 4), pattern(3), pattern(8, 50)});
    const std::string path = dir.write("a.bmp", file);
    OFSTRUCT of;
    HFILE fh = OpenFile(path.c_str(), &of, OF_READ);
    ASSERT_NE(fh, HFILE_ERROR);
    HGLOBAL hbi = ReadDibBitmapInfo(fh);
    ASSERT_TRUE(hbi);
    // Seeking by 0 from the current position (origin 1) moves nothing and returns where the file
    // stands, which is where a caller goes on to read the bits.
    EXPECT_EQ(_llseek(fh, 0, 1), 14 + 40 + 1024 + 3);
    // The block has room for the header and 256 four-byte entries only; no bits are read into it.
    EXPECT_EQ(GlobalSize(hbi), 40u + 1024u);
    const Bytes block = block_bytes(hbi);
    // Offsets 32 and 20 are biClrUsed and biSizeImage in the 40-byte header. A line of 2 pixels at
    // 8 bits is padded to 4 bytes, so 2 lines take 8.
    EXPECT_EQ(get32(&block[32]), 256u) << "biClrUsed filled in";
    EXPECT_EQ(get32(&block[20]), 8u) << "biSizeImage filled in";
    EXPECT_EQ(Bytes(block.begin() + 40, block.end()), colour_table(256, 4));
    GlobalFree(hbi);
    _lclose(fh);
    EXPECT_FALSE(ReadDibBitmapInfo(HFILE_ERROR));
}

TEST_F(DibFile, CoreHeaderBecomesAnInfoHeader) {
    const Bytes bits = pattern(4 * 3);  // 8-bit, 3 wide, 3 high
    // Converting from the 12-byte core header also sets biClrImportant to 256, and the table grows
    // from 3 to 4 bytes an entry, 768 to 1024 bytes. The bits stay as they are: 3 lines of 3
    // pixels, each padded to 4 bytes, make 12.
    const Bytes expected_header =
        info_header({.width = 3, .height = 3, .bits = 8, .size_image = 12, .clr_used = 256, .clr_important = 256});
    const Bytes expected = cat({expected_header, colour_table(256, 4), bits});
    EXPECT_EQ(open(cat({file_header(14 + 12 + 768), core_header(3, 3, 8), colour_table(256, 3), bits})), expected);
    // With no offset in the file header, the start of the bits has to be worked out from the core
    // sizes, 12 + 768 bytes after the file header, not from the larger converted ones.
    EXPECT_EQ(open(cat({file_header(0), core_header(3, 3, 8), colour_table(256, 3), bits})), expected);
    // A 24-bit core file: no table, and the 28 bytes read ahead go back to the bits.
    const Bytes bits24 = pattern(12 * 3);
    EXPECT_EQ(open(cat({file_header(0), core_header(3, 3, 24), bits24})),
              cat({info_header({.width = 3, .height = 3, .bits = 24, .size_image = 36}), bits24}));
}

TEST_F(DibFile, TablesAndBitsFollowTheHeader) {
    // 24-bit without and with a colour table.
    const Bytes bits24 = pattern(16);  // 2x2: 6 bytes padded to 8 a line
    EXPECT_EQ(open(cat({file_header(0), info_header({.width = 2, .height = 2, .bits = 24}), bits24})),
              cat({info_header({.width = 2, .height = 2, .bits = 24, .size_image = 16}), bits24}));
    // A 24-bit DIB needs no colour table but may carry one. biClrUsed then says that 1024 bytes of
    // table lie before the bits, which moves them to 40 + 1024 = 1064 in the packed block.
    const Bytes with_table =
        cat({info_header({.width = 2, .height = 2, .bits = 24, .clr_used = 256}), colour_table(256, 4)});
    const Bytes packed = open(cat({file_header(0), with_table, bits24}));
    // The size is asserted first, because the iterator at 1064 would lie past the end of a shorter
    // result.
    ASSERT_EQ(packed.size(), 40u + 1024 + 16);
    EXPECT_EQ(Bytes(packed.begin() + 1064, packed.end()), bits24);

    // RLE8 with biSizeImage 5000 reads exactly 5000 bytes; with 0 the uncompressed size.
    const Bytes stream = pattern(6000);
    // Uncompressed, 100 x 100 pixels would take 10000 bytes, and the file has 6000 to give.
    // Getting 5000 shows that for compressed bits the header's own size decides.
    const Bytes rle =
        open(cat({file_header(0), info_header({.width = 100, .height = 100, .compression = 1, .size_image = 5000}),
                  colour_table(256, 4), stream}));
    ASSERT_EQ(rle.size(), 40u + 1024 + 5000);
    EXPECT_EQ(Bytes(rle.begin() + 1064, rle.end()), Bytes(stream.begin(), stream.begin() + 5000));
    const Bytes rle0 = open(cat(
        {file_header(0), info_header({.width = 10, .height = 10, .compression = 1}), colour_table(256, 4), stream}));
    // The fallback counts padded lines: 10 pixels at 8 bits take 12 bytes, times 10 lines is 120.
    ASSERT_EQ(rle0.size(), 40u + 1024 + 120);
    EXPECT_EQ(Bytes(rle0.begin() + 1064, rle0.end()), Bytes(stream.begin(), stream.begin() + 120));
}

TEST_F(DibFile, ShortFilesAndShortBits) {
    // A file that ends inside its bits opens; the missing bits are zero.
    const Bytes cut = open(cat({info_header({.width = 4, .height = 4, .bits = 8}), colour_table(256, 4), pattern(6)}));
    // The block is sized from the header, 4 lines of 4 bytes, not from the 6 bytes the file still
    // has; the other 10 must be zero.
    ASSERT_EQ(cut.size(), 40u + 1024 + 16);
    EXPECT_EQ(Bytes(cut.begin() + 1064, cut.begin() + 1070), pattern(6));
    EXPECT_EQ(Bytes(cut.begin() + 1070, cut.end()), Bytes(10, 0));
    // A colour table cut short keeps its missing entries zero.
    const Bytes table = open(cat({info_header({.width = 1, .height = 1, .bits = 4}), colour_table(3, 4)}));
    // A 4-bit DIB has 16 entries, 64 bytes, and one padded line of 4 bytes. Only 3 entries (12
    // bytes) are in the file, so the remaining 52 bytes of table and the 4 of bits, 56 in all, are
    // zero.
    ASSERT_EQ(table.size(), 40u + 64 + 4);
    EXPECT_EQ(Bytes(table.begin() + 40, table.begin() + 52), colour_table(3, 4));
    EXPECT_EQ(Bytes(table.begin() + 52, table.end()), Bytes(56, 0));
    // An uncompressed header's biSizeImage is replaced by what its lines take, whether it
    // claims too little (the graphics calls would read past the block) or far too much.
    for (uint32_t claimed : {3u, 2000000000u}) {
        SCOPED_TRACE(claimed);
        const Bytes sized =
            open(cat({info_header({.width = 4, .height = 4, .bits = 24, .size_image = claimed}), pattern(48)}));
        // A line of 4 pixels at 24 bits is 12 bytes, so 4 lines take 48 whatever the header
        // claimed.
        ASSERT_EQ(sized.size(), 40u + 48);
        EXPECT_EQ(get32(&sized[20]), 48u);
        EXPECT_EQ(Bytes(sized.begin() + 40, sized.end()), pattern(48));
    }
}

TEST_F(DibFile, RefusesWhatIsNotALegitimateDib) {
    // Several values sit just past a limit. 0x10002 cut to 16 bits would pass as 2 colours; 16384
    // entries of 4 bytes are 65536 bytes, one more than 16 bits can count. 100000 pixels at 24
    // bits make lines of 300000 bytes and an image of 30000000000, which would wrap in 32 bits.
    // The cases with odd header sizes or colour counts have ample bytes behind them, so a short
    // file is not what refuses them.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"shorter than 14 bytes", Bytes{'B', 'M', 1, 2, 3}},
        {"info header cut short", cat({file_header(0), prefix(info_header({}), 39)})},
        // 12 + 6 + 4 bytes after the file header: the 40-byte read comes back short.
        {"tiny core file", cat({file_header(0), core_header(1, 1, 1), colour_table(2, 3), pattern(4)})},
        {"header size 108", cat({file_header(0), info_header({.size = 108}), colour_table(256, 4), pattern(4)})},
        {"header size 124", cat({file_header(0), info_header({.size = 124}), colour_table(256, 4), pattern(4)})},
        {"header size 64", cat({file_header(0), info_header({.size = 64}), pattern(2000)})},
        {"ClrUsed above 65535", cat({info_header({.clr_used = 0x10002}), pattern(2000)})},
        {"more than 16383 colours", cat({info_header({.clr_used = 16384}), pattern(2000)})},
        {"zero width", cat({info_header({.width = 0}), colour_table(256, 4), pattern(64)})},
        {"zero height", cat({info_header({.height = 0}), colour_table(256, 4), pattern(64)})},
        {"negative width", cat({info_header({.width = -5}), colour_table(256, 4), pattern(64)})},
        {"top-down", cat({info_header({.width = 2, .height = -2}), colour_table(256, 4), pattern(64)})},
        {"core top-down", cat({core_header(2, -2, 24), pattern(64)})},
        {"zero bit count", cat({info_header({.bits = 0}), pattern(64)})},
        {"size overflows 32 bits", cat({info_header({.width = 100000, .height = 100000, .bits = 24}), pattern(64)})},
        {"line overflows 32 bits", cat({info_header({.width = 0x7FFFFFFF, .height = 1, .bits = 24}), pattern(64)})},
        {"bits beyond 2 GB", cat({file_header(0xFFFFFFF0), info_header({.bits = 24}), pattern(64)})},
        // Sides beyond the 16-bit coordinates, whatever their size in bytes.
        {"1 bit, width 2147483647", cat({file_header(0), info_header({.width = 0x7FFFFFFF, .height = 1, .bits = 1}),
                                         colour_table(2, 4), pattern(16)})},
        {"8 bits, width 0x20000001",
         cat({file_header(0), info_header({.width = 0x20000001, .height = 1}), colour_table(256, 4), pattern(8)})},
        {"width 32768", cat({info_header({.width = 32768, .height = 1, .bits = 1}), colour_table(2, 4), pattern(16)})},
        {"height 32768", cat({info_header({.width = 1, .height = 32768, .bits = 1}), colour_table(2, 4), pattern(16)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(open(c.file).empty());
    }
    EXPECT_FALSE(OpenDIB(dir.file("missing.bmp").c_str()));
    // The largest sides open; the bits a short file lacks are zero.
    const Bytes widest =
        open(cat({info_header({.width = 32767, .height = 1, .bits = 1}), colour_table(2, 4), pattern(16)}));
    // 32767 pixels at 1 bit are padded to 4096 bytes, of which the file supplies 16.
    EXPECT_EQ(widest.size(), 40u + 8u + 4096u);
}

TEST_F(DibFile, AllocationFailuresGiveNull) {
    const Bytes file = cat({info_header({.width = 4, .height = 4}), colour_table(256, 4), pattern(16)});
    const std::string path = dir.write("a.bmp", file);
    // OpenDIB must come back with null whichever of its first two allocations fails.
    for (uint32_t n : {1u, 2u}) {
        SCOPED_TRACE(n);
        win16::fail_nth_allocation(n);
        EXPECT_FALSE(OpenDIB(path.c_str()));
        win16::clear_faults();
    }
    // The same file opens once the faults are cleared, so the nulls above came from the failed
    // allocations and not from the file.
    HGLOBAL h = OpenDIB(path.c_str());
    EXPECT_TRUE(h);
    GlobalFree(h);
}

TEST_F(DibFile, WritesTheFileHeader) {
    // The expected offset is 14 plus the header plus the table: 14 + 40 + 1024 = 1078 and 14 + 40
    // + 8 = 62. The 1-bit case leaves biClrUsed unset, so its 2 colours have to come from the bit
    // count.
    struct Case {
        const char* name;
        Bytes dib;
        DWORD off_bits;
    } cases[] = {
        {"8-bit, 256 colours",
         cat({info_header({.width = 4, .height = 1, .clr_used = 256}), colour_table(256, 4), pattern(4)}), 1078},
        {"1-bit, 2 colours", cat({info_header({.width = 4, .height = 1, .bits = 1}), colour_table(2, 4), pattern(4)}),
         62},
        {"24-bit", cat({info_header({.width = 1, .height = 1, .bits = 24}), pattern(4)}), 54},
        // A core-header DIB (from the clipboard) is written with its core header.
        {"core 1-bit", cat({core_header(8, 1, 1), colour_table(2, 3), pattern(4)}), 14 + 12 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGLOBAL h = global_block(c.dib);
        ASSERT_TRUE(WriteDIB(dir.file("out.bmp").c_str(), h));
        const Bytes file = dir.read("out.bmp");
        ASSERT_EQ(file.size(), 14 + GlobalSize(h));
        EXPECT_EQ(get16(&file[0]), 0x4D42);
        EXPECT_EQ(get32(&file[2]), 14 + GlobalSize(h));
        EXPECT_EQ(get32(&file[6]), 0u);
        EXPECT_EQ(get32(&file[10]), c.off_bits);
        EXPECT_EQ(Bytes(file.begin() + 14, file.end()), block_bytes(h));
        GlobalFree(h);
    }
    EXPECT_FALSE(WriteDIB(dir.file("none.bmp").c_str(), HGLOBAL()));
    // The null handle must fail before a file is created, so only the one rewritten by each case
    // is there.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
}

TEST_F(DibFile, WrittenFileOpensAsTheSameDib) {
    // biSizeImage is given because OpenDIB fills it in and the headers would otherwise differ.
    // Lines of 900 bytes need no padding, and 180000 bytes take the transfer through several
    // chunks.
    const Bytes dib =
        cat({info_header({.width = 300, .height = 200, .bits = 24, .size_image = 180000}), pattern(180000)});
    HGLOBAL h = global_block(dib);
    ASSERT_TRUE(WriteDIB(dir.file("round.bmp").c_str(), h));
    HGLOBAL back = OpenDIB(dir.file("round.bmp").c_str());
    ASSERT_TRUE(back);
    EXPECT_EQ(block_bytes(back), dib);
    GlobalFree(back);
    GlobalFree(h);
}

TEST_F(DibFile, FailedWriteLeavesTheOldFile) {
    const Bytes old{'o', 'l', 'd'};
    dir.write("keep.bmp", old);
    // The block is 40 + 120000 bytes, written in chunks of up to 32768: three full ones and a
    // fourth of 21736. With the file header that makes five writes, so the fifth is the last.
    HGLOBAL h = global_block(cat({info_header({.width = 200, .height = 200, .bits = 24}), pattern(120000)}));
    // The file header, then the first, second and last chunk of the block.
    for (uint32_t n : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(n);
        win16::fail_nth_file_write(n);
        EXPECT_FALSE(WriteDIB(dir.file("keep.bmp").c_str(), h));
        win16::clear_faults();
        EXPECT_EQ(dir.read("keep.bmp"), old);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.bmp"}) << "no temporary file left";
    }
    // A folder that does not exist cannot be written to.
    EXPECT_FALSE(WriteDIB(dir.file("no/such/dir.bmp").c_str(), h));
    // The same call succeeds without a fault and replaces the three old bytes.
    ASSERT_TRUE(WriteDIB(dir.file("keep.bmp").c_str(), h));
    EXPECT_EQ(dir.read("keep.bmp").size(), 14 + GlobalSize(h));
    GlobalFree(h);
}

// Save As replaces a file as the kernel replaces one: mode and symbolic link kept, a
// read-only file refused and left as it was, no temporary file left.
TEST_F(DibFile, WriteKeepsTheModeAndLinkOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    using fs::perms;
    HGLOBAL h = global_block(cat({info_header({.width = 2, .height = 2, .bits = 24}), pattern(16)}));
    const Bytes old{'o', 'l', 'd'};
    const struct {
        perms mode;
        bool written;
    } cases[] = {
        {perms::owner_read | perms::owner_write, true},
        {perms::owner_read | perms::owner_write | perms::group_read | perms::group_write | perms::others_read, true},
        {perms::owner_read | perms::group_read | perms::others_read, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        dir.write("mode.bmp", old);
        fs::permissions(dir.file("mode.bmp"), c.mode);
        EXPECT_EQ(WriteDIB(dir.file("mode.bmp").c_str(), h), c.written ? TRUE : FALSE);
        // A refused write must leave the 3 bytes of the old content.
        EXPECT_EQ(dir.read("mode.bmp").size(), c.written ? 14 + GlobalSize(h) : 3u);
        EXPECT_EQ(fs::status(dir.file("mode.bmp")).permissions(), c.mode);
        // The mode is opened up and the file removed so that the next case sets its mode on a
        // newly created file.
        fs::permissions(dir.file("mode.bmp"), perms::owner_all);
        fs::remove(dir.file("mode.bmp"));
    }
    dir.write("real.bmp", old);
    // The targets are relative and resolve against the folder of the link. fresh.bmp does not
    // exist yet, so writing through the dangling link has to create it.
    fs::create_symlink("real.bmp", dir.file("link.bmp"));
    fs::create_symlink("fresh.bmp", dir.file("dangling.bmp"));
    ASSERT_TRUE(WriteDIB(dir.file("link.bmp").c_str(), h));
    ASSERT_TRUE(WriteDIB(dir.file("dangling.bmp").c_str(), h));
    // Moving a new file onto the link's own name would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(dir.file("link.bmp")));
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.bmp")));
    EXPECT_EQ(dir.read("real.bmp").size(), 14 + GlobalSize(h));
    EXPECT_EQ(dir.read("fresh.bmp").size(), 14 + GlobalSize(h));
    // The four are real.bmp, link.bmp, dangling.bmp and fresh.bmp.
    EXPECT_EQ(dir.names().size(), 4u) << "no temporary file left";
    GlobalFree(h);
}

TEST_F(DibFile, ChunkedTransfers) {
    const Bytes data = pattern(100000);
    const std::string path = dir.write("data", data);
    OFSTRUCT of;
    // The counts lie around the 32768-byte chunk: nothing, one byte, exactly one chunk, one byte
    // more, and several chunks with a short last one.
    for (DWORD count : {0u, 1u, 32768u, 32769u, 100000u}) {
        SCOPED_TRACE(count);
        HFILE fh = OpenFile(path.c_str(), &of, OF_READ);
        // One extra byte holds a marker that shows whether lread writes past the count.
        Bytes got(count + 1, 0xEE);
        EXPECT_EQ(lread(fh, got.data(), count), count);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + count), Bytes(data.begin(), data.begin() + count));
        EXPECT_EQ(got[count], 0xEE);
        EXPECT_EQ(_llseek(fh, 0, 1), LONG(count));
        _lclose(fh);
    }
    // Asking for more than the file holds gives 0; the bytes moved so far stay moved.
    HFILE fh = OpenFile(path.c_str(), &of, OF_READ);
    Bytes more(150000, 0);
    // The result is all or nothing: 100000 bytes arrive, yet the caller is told 0 and not a
    // partial count.
    EXPECT_EQ(lread(fh, more.data(), 150000), 0u);
    EXPECT_EQ(Bytes(more.begin(), more.begin() + 100000), data);
    _lclose(fh);

    fh = OpenFile(dir.file("copy").c_str(), &of, OF_CREATE | OF_READWRITE);
    EXPECT_EQ(lwrite(fh, data.data(), 100000), 100000u);
    _lclose(fh);
    EXPECT_EQ(dir.read("copy"), data);
    // The fourth write (the last 1696 bytes) fails: the result is 0.
    fh = OpenFile(dir.file("copy").c_str(), &of, OF_CREATE | OF_READWRITE);
    win16::fail_nth_file_write(4);
    EXPECT_EQ(lwrite(fh, data.data(), 100000), 0u);
    // The failed write also makes the close report an error. The file already held these 100000
    // bytes, so a rewrite cut off after three chunks would show up as 98304.
    EXPECT_EQ(_lclose(fh), HFILE_ERROR);
    EXPECT_EQ(dir.read("copy"), data) << "a failed rewrite keeps the file as it was";
}

}  // namespace
