// dibtool's commands on small fixtures: what each writes, its messages and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tool_run.h"
#include "viewer/bmp_fixture.h"

using namespace fixture;

namespace {

// Runs the built dibtool as a separate process on small picture files and judges it by exit
// status, captured output and the files it leaves. A test writes its input through dir, passes the
// returned path to run, and then either reads the output file or hands it to decode, which has the
// tool print a PPM and parses that. The convert checks therefore lean on the decoder: header
// fields are read straight from the bytes, pixels by decoding again. Status 0 stands for success,
// 1 for a file that cannot be loaded or saved, 2 for wrong usage.
class Dibtool : public ::testing::Test {
protected:
    // The scratch directory is the child's working directory, so a bare name such as "out.ppm"
    // lands there and is found again with dir.file.
    tool::Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return tool::run(dir.path(), args, env);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the caller still gets a picture, perhaps an empty one, and its own comparison goes on.
    tool::Rgb decode(const std::string& file) {
        tool::Rgb picture;
        const tool::Result r = run({"decode", file, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(tool::parse_ppm(r.out, picture));
        EXPECT_EQ(picture.width, 3u);  // every fixture here is the 3x2 picture
        EXPECT_EQ(picture.height, 2u);
        return picture;
    }
    // dir.write returns the same path text as dir.file for that name. The message tests rely on
    // this when they expect the path as it was passed on the command line.
    ScratchDir dir;
};

TEST_F(Dibtool, DecodesEveryFormToTheSamePicture) {
    // The trace names the form, since a failure inside decode would otherwise show the same source
    // line for each of the six.
    for (const char* form : {"24", "8", "4", "rle8", "rle4", "core"}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(decode(dir.write(std::string(form) + ".bmp", picture_file(form))).pixels, picture_rgb());
    }
}

TEST_F(Dibtool, DecodeWritesPpmPngAndBmp) {
    const std::string in = dir.write("in.bmp", picture_file("8"));
    // ASSERT, because the next step opens the file this run should have made.
    ASSERT_EQ(run({"decode", in, "out.ppm"}).status, 0);
    tool::Rgb ppm, png;
    ASSERT_TRUE(tool::parse_ppm(win16::test::read_file(dir.file("out.ppm")), ppm));
    EXPECT_EQ(ppm.pixels, picture_rgb());
    ASSERT_EQ(run({"decode", in, "out.png"}).status, 0);
    ASSERT_TRUE(tool::read_png(dir.file("out.png"), png));
    EXPECT_EQ(png.pixels, picture_rgb());
    // .bmp: a 24-bit DIB, which decodes to the same picture again.
    ASSERT_EQ(run({"decode", in, "out.bmp"}).status, 0);
    const Bytes bmp = dir.read("out.bmp");
    // 54 bytes are the 14-byte file header and the 40-byte info header. The test must stop here if
    // they are missing, as the next line indexes into them.
    ASSERT_GE(bmp.size(), 54u);
    // Offset 28: biBitCount lies 14 bytes into the info header, which itself starts after the
    // 14-byte file header.
    EXPECT_EQ(get16(&bmp[14 + 14]), 24);
    EXPECT_EQ(decode(dir.file("out.bmp")).pixels, picture_rgb());
}

// Cases without options expect the source's bit count and compression to be kept: an RLE8 input
// comes out as RLE8. Options change one or both, and the result is checked in the header first and
// then by decoding it.
TEST_F(Dibtool, ConvertReencodes) {
    const std::string in8 = dir.write("in8.bmp", picture_file("8"));
    const std::string in24 = dir.write("in24.bmp", picture_file("24"));
    // At 4 bits the platform's table is its 16 standard colours, so only the format is
    // checked there; every other form keeps the picture exactly.
    struct Case {
        std::string in;
        // Given in pairs of name and value. The trace below reads options[0] and options[1]
        // whenever the list is not empty, so a lone option here would read past the end.
        std::vector<std::string> options;
        uint16_t bits;
        // The biCompression expected: 0 is BI_RGB, 1 is BI_RLE8, 2 is BI_RLE4.
        uint32_t compression;
        // When false, the output must still decode to a 3 x 2 picture; just its colours are not
        // compared.
        bool exact;
    } cases[] = {
        {in8, {}, 8, 0, true},
        {in8, {"--bits", "24"}, 24, 0, true},
        {in8, {"--compression", "rle8"}, 8, 1, true},
        {in8, {"--bits", "4", "--compression", "rle4"}, 4, 2, false},
        {in8, {"--bits", "4"}, 4, 0, false},
        {in24, {}, 24, 0, true},
        {in24, {"--bits", "8"}, 8, 0, false},
        {dir.write("rle8.bmp", picture_file("rle8")), {}, 8, 1, true},
        {dir.write("rle8b.bmp", picture_file("rle8")), {"--bits", "24"}, 24, 0, true},
        {dir.write("rle4.bmp", picture_file("rle4")), {"--compression", "rgb"}, 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " " + (c.options.empty() ? "" : c.options[0] + " " + c.options[1]));
        std::vector<std::string> args{"convert", c.in, "out.bmp"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const tool::Result r = run(args);
        // Every case writes the same out.bmp, so a failed run has to end the test: otherwise the
        // checks below would read the file of the case before.
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes out = dir.read("out.bmp");
        ASSERT_GE(out.size(), 54u);
        EXPECT_EQ(get16(&out[14 + 14]), c.bits);
        // Offset 30 is biCompression, the four-byte field right after biBitCount at 28.
        EXPECT_EQ(get32(&out[14 + 16]), c.compression);
        const tool::Rgb back = decode(dir.file("out.bmp"));
        if (c.exact) {
            EXPECT_EQ(back.pixels, picture_rgb());
        }
    }
}

TEST_F(Dibtool, InfoShowsTheHeaderAsTheEngineReadsIt) {
    // The file has a 12-byte core header, yet biSize must read 40, as the fields shown are those
    // of the info header made from it. biSizeImage is 8: three 8-bit pixels padded to 4 bytes,
    // times two rows. The bits offset still describes the file: 14 + 12 + 256 colours of 3 bytes =
    // 794.
    const tool::Result core = run({"info", dir.write("core.bmp", picture_file("core"))});
    ASSERT_EQ(core.status, 0) << core.err;
    for (const char* line :
         {"BITMAPCOREHEADER", "biSize           40\n", "biWidth          3\n", "biHeight         2\n",
          "biSizeImage      8\n", "biClrUsed        256\n", "biClrImportant   256\n", "colours          256\n",
          "bits offset      794\n", "whole in memory, with a device bitmap"}) {
        EXPECT_NE(core.out.find(line), std::string::npos) << line << " in\n" << core.out;
    }
    const tool::Result rle = run({"info", dir.write("rle.bmp", picture_file("rle8"))});
    EXPECT_NE(rle.out.find("biCompression    1 (BI_RLE8)"), std::string::npos) << rle.out;
    // The viewer makes a device bitmap of a compressed image too while Memory DIBs is on.
    EXPECT_NE(rle.out.find("whole in memory, with a device bitmap"), std::string::npos) << rle.out;
    // In real mode Memory DIBs is off: an uncompressed image is drawn from its file, a
    // compressed one from the DIB in memory.
    const tool::Result real = run({"info", dir.file("core.bmp")}, {"WIN16_REAL_MODE=1"});
    // The same core.bmp as above, so the changed answer comes from the environment entry alone.
    EXPECT_NE(real.out.find("streamed from the file in bands"), std::string::npos) << real.out;
    const tool::Result real_rle = run({"info", dir.file("rle.bmp")}, {"WIN16_REAL_MODE=1"});
    EXPECT_NE(real_rle.out.find("whole in memory, drawn from the DIB"), std::string::npos) << real_rle.out;
}

// Follows the engine's message on the same line. The tests compare standard error exactly, so this
// wording and the tool's must change together.
constexpr const char* kNoWide =
    ": the engine does not read 16- or 32-bit pixels; `dibtool convert --legacy FILE OUT.bmp` makes a file it reads";

// Each case must exit with 1 and put exactly one message and a newline on standard error. The
// inputs are tiny files whose headers claim far more than they hold, or paths that cannot be
// opened or written.
TEST_F(Dibtool, LoadFailuresExitOneWithTheViewersMessage) {
    const std::string wide1 =
        dir.write("wide1.bmp", cat({file_header(0), info_header({.width = 0x7FFFFFFF, .height = 1, .bits = 1}),
                                    colour_table(2, 4), Bytes(16, 0)}));
    // The width is chosen for 32-bit wraparound: 0x20000001 pixels of 8 bits are 0x100000008 bits,
    // which cut to 32 bits is 8. A row would then seem to need 4 bytes, and the file has 8.
    const std::string wide8 =
        dir.write("wide8.bmp", cat({file_header(0), info_header({.width = 0x20000001, .height = 1, .bits = 8}),
                                    colour_table(256, 4), Bytes(8, 0)}));
    // 14 + 40 + 4 + 2 bytes make the 60 in the case's name. clr_used = 1 keeps the table to one
    // entry, and the stream 0, 1 is just the RLE end-of-bitmap mark.
    const std::string huge_rle = dir.write(
        "huge.rle",
        cat({file_header(0),
             info_header(
                 {.width = 32767, .height = 32767, .bits = 8, .compression = 1, .size_image = 2, .clr_used = 1}),
             colour_table(1, 4), Bytes{0, 1}}));
    // The header claims 50000000 bytes of runs, five times the WIN16_HEAP_LIMIT given to its case,
    // though two bytes follow. This file starts directly with the info header, without a file
    // header.
    const std::string rle = dir.write(
        "big.rle", cat({info_header({.width = 1000, .height = 1000, .compression = 1, .size_image = 50000000}),
                        colour_table(256, 4), Bytes{0, 1}}));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        // The whole of standard error except the final newline, which the loop adds.
        std::string message;
    } cases[] = {
        {"missing", {"decode", "nosuch.bmp", "-"}, {}, "Can't open file 'nosuch.bmp'"},
        {"not a DIB",
         {"info", dir.write("text.bmp", Bytes(100, 'x'))},
         {},
         dir.file("text.bmp") + " is not a Legitimate DIB File!"},
        {"16 bits",
         {"convert", dir.write("16.bmp", cat({info_header({.bits = 16}), Bytes(4, 0)})), "o.bmp"},
         {},
         std::string("CreatePalette() Failed") + kNoWide},
        {"16 bits, info", {"info", dir.file("16.bmp")}, {}, std::string("CreatePalette() Failed") + kNoWide},
        {"32 bits, decode",
         {"decode", dir.write("32.bmp", cat({info_header({.bits = 32}), Bytes(4, 0)})), "-"},
         {},
         std::string("CreatePalette() Failed") + kNoWide},
        {"RLE beyond the heap", {"decode", rle, "-"}, {"WIN16_HEAP_LIMIT=10000000"}, "Could not load RLE!"},
        // Small files that claim pictures beyond the 16-bit coordinates: refused before
        // anything is sized from them.
        {"78 bytes, 1 bit, width 2147483647", {"decode", wide1, "-"}, {}, wide1 + " is not a Legitimate DIB File!"},
        {"8 bits, width 0x20000001", {"decode", wide8, "-"}, {}, wide8 + " is not a Legitimate DIB File!"},
        // An RLE8 stream of 32767 x 32767: its device bitmap (1 GB) is beyond the default heap.
        {"60 bytes, RLE8 32767 x 32767", {"decode", huge_rle, "-"}, {}, "Could not create bitmap!"},
        {"unwritable output",
         {"convert", dir.file("rle8.bmp"), dir.file("no/dir/o.bmp")},
         {},
         "Unable to save the specified file " + dir.file("no/dir/o.bmp") + ": No such file or directory"},
        // 54 bytes claiming 32767 x 32767: a PNG of it is refused at once, nothing written.
        {"PNG beyond the budget",
         {"decode",
          dir.write("huge24.bmp", cat({file_header(0), info_header({.width = 32767, .height = 32767, .bits = 24})})),
          dir.file("huge.png")},
         {},
         "32767 x 32767 pixels is beyond the 128 Mpixel dibtool writes as PNG; decode it to a .ppm file or to -"},
        {"unwritable PNG",
         {"decode", dir.file("rle8.bmp"), dir.file("no/dir/o.png")},
         {},
         "Unable to save the specified file " + dir.file("no/dir/o.png") + ": No such file or directory"},
        // Opened without blocking and refused at once: a FIFO without a writer hung here.
        {"a FIFO", {"decode", dir.file("fifo.bmp"), "-"}, {}, "Can't open file '" + dir.file("fifo.bmp") + "'"},
        {"a folder", {"info", dir.file("folder.bmp")}, {}, "Can't open file '" + dir.file("folder.bmp") + "'"},
        {"a device", {"decode", "/dev/zero", "-"}, {}, "Can't open file '/dev/zero'"},
    };
    // The table above names these three paths without creating them, so they must be made before
    // the loop. rle8.bmp has to be a good input for the output path to be what fails.
    dir.write("rle8.bmp", picture_file("rle8"));
    // Must succeed: a FIFO that was not there would give the same "Can't open file" message, and
    // the case would pass without testing one.
    ASSERT_EQ(mkfifo(dir.file("fifo.bmp").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("folder.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Result r = run(c.args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message + "\n");
        // decode and convert must leave standard output empty on failure, so a pipe gets no
        // partial picture; info may have printed something before it fails.
        EXPECT_TRUE(r.out.empty() || c.args[0] == "info") << r.out;
    }
}

TEST_F(Dibtool, FailedDecodeLeavesAnEarlierOutput) {
    dir.write("out.ppm", Bytes{'o', 'l', 'd'});
    // Ten bytes are fewer than the 14 of a file header, so the load fails while out.ppm already
    // exists.
    EXPECT_EQ(run({"decode", dir.write("bad.bmp", Bytes(10, 0)), "out.ppm"}).status, 1);
    EXPECT_EQ(dir.read("out.ppm"), (Bytes{'o', 'l', 'd'}));
}

// What dibtool writes replaces an earlier file as the kernel replaces one: its mode and its
// symbolic link kept, a read-only file refused and left as it was.
TEST_F(Dibtool, OutputKeepsTheModeAndLinkOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    const std::string in = dir.write("in.bmp", picture_file("8"));
    for (const char* out : {"out.ppm", "out.png", "out.bmp"}) {
        SCOPED_TRACE(out);
        // Hides the fixture's decode method inside the loop; run(decode) below passes this
        // argument list.
        const std::vector<std::string> decode = {"decode", in, out};
        dir.write(out, Bytes{'o', 'l', 'd'});
        // Owner read and write alone is narrower than the mode a new file usually gets, so a
        // replacement that did not carry the mode over would show.
        fs::permissions(dir.file(out), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(run(decode).status, 0);
        EXPECT_EQ(fs::status(dir.file(out)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        const Bytes written = dir.read(out);
        // Longer than the three bytes of "old", so the content was really replaced. These bytes
        // then serve as the reference for the link and read-only checks.
        EXPECT_GT(written.size(), 3u);

        const std::string real = std::string("real-") + out, link = std::string("link-") + out;
        dir.write(real, Bytes{'o', 'l', 'd'});
        // The target is a bare name, which the system resolves against the folder of the link, so
        // both stay within dir.
        fs::create_symlink(real, dir.file(link));
        EXPECT_EQ(run({"decode", in, link}).status, 0);
        EXPECT_TRUE(fs::is_symlink(dir.file(link)));
        EXPECT_EQ(dir.read(real), written);

        fs::permissions(dir.file(out), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const tool::Result refused = run(decode);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "Unable to save the specified file " + std::string(out) + ": Permission denied\n");
        // Still the output of the first run: the refusal must come before the file is truncated or
        // replaced.
        EXPECT_EQ(dir.read(out), written);
        EXPECT_EQ(fs::status(dir.file(out)).permissions(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    const std::vector<std::string> left = dir.names();
    // rfind with position 0 can match only at the start of the name, so this counts names
    // beginning with ".out".
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.rfind(".out", 0) == 0; }), 0)
        << "no temporary file left";
}

TEST_F(Dibtool, WrongUsageExitsTwo) {
    const std::string in = dir.write("in.bmp", picture_file("8"));
    // Covers missing and surplus operands, an option without its value, unknown values, and pairs
    // that contradict each other, such as RLE8, an 8-bit format, with 4 bits. For output names the
    // last extension decides: "o.bmp.txt" is refused, and so is "bmp", which has no dot.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"frobnicate", in},
        {"info"},
        {"info", in, in},
        {"decode", in},
        {"decode", in, "out.gif"},
        {"convert", in},
        {"convert", in, "o.bmp", "--bits", "7"},
        {"convert", in, "o.bmp", "--bits"},
        {"convert", in, "o.bmp", "--compression", "zip"},
        {"convert", in, "o.bmp", "--bits", "4", "--compression", "rle8"},
        {"convert", in, "o.bmp", "--colour", "red"},
        {"convert", in, "o.png"},
        {"convert", in, "o.bmp.txt"},
        {"convert", in, "bmp"},
        {"convert", "--legacy", in, "o.png"},
    };
    for (const auto& args : wrong) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0] + " x" + std::to_string(args.size()));
        const tool::Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: dibtool"), std::string::npos);
    }
    EXPECT_NE(run({"convert", in, "o.png"}).err.find("`dibtool decode FILE OUT.png` writes a PNG"), std::string::npos);
    // o.png was asked for in the loop and again just above; a usage error must be found before any
    // output is created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.png")));
    // The extension is compared without regard to case, and .dib and .rle are taken as well as
    // .bmp.
    for (const char* out : {"o.BMP", "o.Dib", "o.rle"}) EXPECT_EQ(run({"convert", in, out}).status, 0) << out;
    const tool::Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Asked-for help goes to standard output, while the usage text after an error was looked for
    // on standard error.
    EXPECT_NE(help.out.find("usage: dibtool"), std::string::npos);
}

}  // namespace
