// dibtool check: the verdict, the deciding rule and the differences from other readers, on
// small fixtures and over the bmpsuite corpus; its JSON strings, exit codes and progress line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tool_run.h"
#include "viewer/bmp_fixture.h"

using namespace fixture;

namespace {

namespace fs = std::filesystem;

// The "kind" values of a JSON report line, in order.
std::vector<std::string> kinds(const std::string& line) {
    // Finds every occurrence of the key text and copies the characters up to the next quote, so
    // values come out in the order of the line and repeats are kept. A line with no such key gives
    // an empty list, which the tests below read as "no differences".
    std::vector<std::string> found;
    const std::string key = "\"kind\":\"";
    // The search goes on one character after the last hit. The key starts with a quote and cannot
    // overlap itself, so no value is taken twice.
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
        const size_t start = at + key.size();
        found.push_back(line.substr(start, line.find('"', start) - start));
    }
    return found;
}

// Only text that ends in a newline counts as a line: "a\nb\nc" gives a and b, and the rest is
// dropped. The size checks below therefore also prove that the report's last line was ended. Empty
// lines are kept as empty strings.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        out.push_back(text.substr(start, nl - start));
    }
    return out;
}

// The 3 x 2 picture of bmp_fixture.h at 24 bits, as its bottom-up rows.
const Bytes kRows24{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0};

// Keeps the case rows short, so that the stream bytes stand out.
Bytes rle8(const Bytes& stream) { return rle8_picture_file(stream); }

// A one-row RLE4 picture `width` pixels wide with a 3-entry colour table.
Bytes rle4(int32_t width, const Bytes& stream) {
    // The image size is set to the stream's exact length, so that a case reports no difference
    // about it. With three table entries the indices 0 to 2 are good, and a nibble of 3 or more
    // lies past the table.
    return cat({file_header(0),
                info_header({.width = width,
                             .height = 1,
                             .bits = 4,
                             .compression = 2,
                             .size_image = uint32_t(stream.size()),
                             .clr_used = 3}),
                picture_table(3, 4), stream});
}

// googletest builds a new fixture for each test, so each test starts with its own scratch folder.
// The tool is run from that folder, which is why the tests can pass bare names such as nosuch.bmp.
class DibtoolCheck : public ::testing::Test {
protected:
    tool::Result run(const std::vector<std::string>& args) { return tool::run(dir.path(), args); }
    ScratchDir dir;
};

TEST_F(DibtoolCheck, VerdictRuleAndDifferences) {
    // The numbers in these cases place the fault. An offset of 14 + 40 + 6 * 4 = 78 leaves room
    // for 6 table entries where 8 bits with a zero count mean 256, hence table_short; an offset of
    // 94 leaves room for 10 where the count says 6, hence table_long. The cut file keeps 54 bytes
    // of headers and 19 of its 24 bytes of rows.
    struct Case {
        // Shown by SCOPED_TRACE, since every case is written to the same file name. The RLE4 cases
        // turn on one nibble: an absolute run of three from 12 30 draws 1, 2, 3, and 3 is past the
        // table; from 12 1F it draws 1, 2, 1 and F is only padding. At width 2 the third pixel is
        // dropped, so its index is not reported and only the overrun is.
        const char* name;
        Bytes file;
        const char* stage;  // "loaded" or where the engine stopped
        const char* rule;   // a part of the rule
        // The full list of differences in report order; empty means that the report must show
        // none. A refusal does not always bring one: BI_JPEG is refused with an empty list.
        std::vector<std::string> kinds;
    } cases[] = {
        {"good", picture_file("8"), "loaded", "3 x 2, 8 bits, BI_RGB, 6 colours", {}},
        {"core", picture_file("core"), "loaded", "BITMAPCOREHEADER (read as BITMAPINFOHEADER)", {}},
        {"short", Bytes(10, 'B'), "header", "the file holds 10 bytes, fewer than the 14", {}},
        {"core too short",
         cat({file_header(0), core_header(1, 1, 24), Bytes(4, 0)}),
         "header",
         "only 16 bytes lie after the file header, fewer than the 40",
         {}},
        {"V4 header",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 24, .size = 108}), kRows24}),
         "header",
         "header size 108 (BITMAPV4HEADER)",
         {"refused_here"}},
        {"top-down",
         cat({file_header(0), info_header({.width = 3, .height = -2, .bits = 24}), kRows24}),
         "header",
         "biHeight -2: rows stored top-down",
         {"refused_here"}},
        {"16 bits",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 16}), Bytes(16, 0)}),
         "palette",
         "biBitCount 16 with no colour table",
         {"refused_here"}},
        {"2 bits",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 2, .clr_used = 4}), picture_table(4, 4),
              Bytes(8, 0)}),
         "bitmap",
         "biBitCount 2: device bitmaps are made from 1, 4, 8 and 24",
         {"refused_here"}},
        {"JPEG bits",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 24, .compression = 4}), kRows24}),
         "bitmap",
         "biCompression 4 (BI_JPEG)",
         {}},
        {"bits in the header",
         cat({file_header(20), info_header({.width = 3, .height = 2, .bits = 24}), kRows24}),
         "loaded",
         "within the engine's reading rules",
         {"off_bits_in_header"}},
        {"table shorter than the count",
         cat({file_header(14 + 40 + 6 * 4), info_header({.width = 3, .height = 2, .bits = 8}), picture_table(256, 4),
              Bytes(8, 0)}),
         "loaded",
         "256 colours",
         {"table_short"}},
        {"table longer than the count",
         cat({file_header(14 + 40 + 10 * 4), info_header({.width = 3, .height = 2, .bits = 8, .clr_used = 6}),
              picture_table(10, 4), Bytes(8, 0)}),
         "loaded",
         "6 colours",
         {"table_long"}},
        {"more colours than the bits index",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 1, .clr_used = 3}), picture_table(3, 4),
              Bytes(8, 0)}),
         "loaded",
         "1 bit, BI_RGB, 3 colours",
         {"table_long"}},
        {"biSizeImage below the bits",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 24, .size_image = 4}), kRows24}),
         "loaded",
         "3 x 2, 24 bits",
         {"size_image_short"}},
        {"truncated bits", prefix(picture_file("24"), 54 + 19), "loaded", "24 bits", {"truncated"}},
        {"RLE run past the line's end", rle8({5, 1, 0, 0, 3, 2, 0, 1}), "loaded", "BI_RLE8", {"rle_past_line_end"}},
        {"RLE absolute run past the line's end",
         rle8({0, 4, 1, 2, 3, 4, 0, 0, 3, 2, 0, 1}),
         "loaded",
         "BI_RLE8",
         {"rle_past_line_end"}},
        {"RLE without end of bitmap", rle8({3, 1, 0, 0}), "loaded", "BI_RLE8", {"truncated"}},
        {"RLE delta outside", rle8({0, 2, 4, 0, 0, 1}), "loaded", "BI_RLE8", {"rle_delta_outside"}},
        {"RLE skips pixels", rle8({0, 2, 1, 1, 0, 1}), "loaded", "BI_RLE8", {"rle_unwritten"}},
        {"index past the table",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 8, .clr_used = 2}), picture_table(2, 4),
              Bytes{0, 1, 0, 0, 1, 0, 2, 0}}),
         "loaded",
         "2 colours",
         {"index_beyond_table"}},
        {"index past the table in the padding only",
         cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 4, .clr_used = 2}), picture_table(2, 4),
              Bytes{0x01, 0x0F, 0xFF, 0xFF, 0x10, 0x0F, 0xFF, 0xFF}}),
         "loaded",
         "2 colours",
         {}},
        {"RLE run past the table", rle8({2, 1, 1, 6, 0, 0, 3, 2, 0, 1}), "loaded", "BI_RLE8", {"index_beyond_table"}},
        {"RLE4 absolute nibble past the table",
         rle4(3, {0, 3, 0x12, 0x30, 0, 1}),
         "loaded",
         "BI_RLE4",
         {"index_beyond_table"}},
        {"RLE4 padding nibble past the table", rle4(3, {0, 3, 0x12, 0x1F, 0, 1}), "loaded", "BI_RLE4", {}},
        {"RLE4 nibble past the table dropped at the line's end",
         rle4(2, {0, 3, 0x12, 0x30, 0, 1}),
         "loaded",
         "BI_RLE4",
         {"rle_past_line_end"}},
    };
    // ASSERT_EQ in the loop leaves the whole test, so after a case with the wrong number of lines
    // the later cases do not run. The EXPECT checks let the loop go on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tool::Result r = run({"check", "--json", dir.write("in.bmp", c.file)});
        // Made a std::string because comparing two char pointers with == would compare addresses,
        // not text.
        const bool loads = std::string(c.stage) == "loaded";
        // The exit code follows loading alone. A file that loads with differences, such as the one
        // with truncated bits, still exits 0.
        EXPECT_EQ(r.status, loads ? 0 : 1) << r.err;
        ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
        const std::string& json = r.out;
        EXPECT_NE(json.find(std::string("\"loads\":") + (loads ? "true" : "false")), std::string::npos) << json;
        EXPECT_NE(json.find(std::string("\"stage\":\"") + c.stage + "\""), std::string::npos) << json;
        EXPECT_NE(json.find(c.rule), std::string::npos) << json;
        EXPECT_EQ(json.find("engine stopped"), std::string::npos) << "the rules here agree with the engine: " << json;
        // Compares whole lists, so a missing, an extra or a reordered difference each fail the
        // case.
        EXPECT_EQ(kinds(json), c.kinds) << json;
    }
}

TEST_F(DibtoolCheck, ReportsTheFieldsAndTheViewersMessage) {
    const std::string v4 = dir.write(
        "v4.bmp", cat({file_header(0), info_header({.width = 3, .height = 2, .bits = 24, .size = 108}), kRows24}));
    const std::string top =
        dir.write("top.bmp", cat({file_header(0), info_header({.width = 3, .height = -2, .bits = 24}), kRows24}));
    // Two files in one run give two lines, in the order of the arguments. The checks on out[0] and
    // out[1] depend on that.
    tool::Result r = run({"check", "--json", v4, top});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NE(out[0].find("\"message\":\"" + v4 + " is not a Legitimate DIB File!\""), std::string::npos) << out[0];
    // The file size is 14 + 108 + 24 = 146: the file header, the V4 header and two rows of 12
    // bytes each.
    EXPECT_NE(out[0].find("\"fields\":{\"file_size\":146,\"bfOffBits\":0,\"biSize\":108}"), std::string::npos)
        << out[0];
    EXPECT_NE(out[1].find("\"biWidth\":3,\"biHeight\":-2,\"biBitCount\":24"), std::string::npos) << out[1];

    // The text form says the same.
    const std::string good = dir.write("good.bmp", picture_file("rle8"));
    // One good file and one refused file: a single refusal is enough to make the status 1 for the
    // whole batch.
    r = run({"check", good, top});
    EXPECT_EQ(r.status, 1);
    // Each text is looked for anywhere in the output, so their order is not checked. Those without
    // a newline at their end match only the start or the middle of a line, and the rest of that
    // line may change freely.
    for (const std::string& line :
         {good + ": loads\n", std::string("  held     whole in memory, with a device bitmap\n"),
          top + ": refused at its header step: " + top + " is not a Legitimate DIB File!\n",
          std::string("  rule     biHeight -2: rows stored top-down"), std::string(" biHeight -2 biBitCount 24 "),
          std::string("  differs  refused_here: common readers open files with top-down rows")}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
    }
    EXPECT_TRUE(r.err.empty()) << "no progress line when standard error is no terminal: " << r.err;

    // Every file loads: 0.
    EXPECT_EQ(run({"check", good, dir.write("good8.bmp", picture_file("8"))}).status, 0);
    // A file that cannot be opened still gets its own report line on standard output, with the
    // stage "open". It counts as a refused file, status 1, and not as wrong usage, status 2.
    const tool::Result missing = run({"check", "--json", "nosuch.bmp"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("\"stage\":\"open\""), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("\"message\":\"Can't open file 'nosuch.bmp'\""), std::string::npos) << missing.out;
    // A folder or a FIFO is reported, never waited on.
    fs::create_directory(dir.file("folder.bmp"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A tool that opened it like a plain file would hang this test.
    ASSERT_EQ(mkfifo(dir.file("fifo.bmp").c_str(), 0600), 0);
    const tool::Result special = run({"check", "--json", "folder.bmp", "fifo.bmp"});
    EXPECT_EQ(special.status, 1);
    for (const std::string& line : lines(special.out)) {
        EXPECT_NE(line.find("\"stage\":\"open\",\"message\":\"not a regular file\""), std::string::npos) << line;
    }
    // The loop above would pass on empty output, so the count makes sure that both names were
    // reported.
    EXPECT_EQ(lines(special.out).size(), 2u);
    // The converter must turn down the FIFO as well, without blocking on it.
    EXPECT_EQ(run({"convert", "--legacy", "fifo.bmp", "out.bmp"}).status, 1);
}

TEST_F(DibtoolCheck, FileNamesOfAnyBytesAreValidJsonStrings) {
    // `json` is the complete encoded string with its outer quotes. Well-formed UTF-8 passes
    // through unchanged, while quotes, backslashes and control characters are escaped. The last
    // two names need a file system that takes names as plain bytes, as the usual Linux ones do.
    struct Case {
        std::string name;
        std::string json;
    } cases[] = {
        {"plain.bmp", "\"plain.bmp\""},
        {"quote\"back\\slash.bmp", "\"quote\\\"back\\\\slash.bmp\""},
        {"tab\tline\nbell\x07.bmp", "\"tab\\tline\\nbell\\u0007.bmp\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.bmp", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.bmp\""},
        // Bytes outside well-formed UTF-8 (a stray byte, a cut sequence, an overlong form, an
        // encoded surrogate) become \udcXX, one per byte.
        {"bad\xff\xc3.bmp", "\"bad\\udcff\\udcc3.bmp\""},
        {"over\xc0\xaf\xed\xa0\x80.bmp", "\"over\\udcc0\\udcaf\\udced\\udca0\\udc80.bmp\""},
    };
    for (const Case& c : cases) {
        // Traces the encoded form, because the raw name may hold a newline, a bell or broken
        // UTF-8.
        SCOPED_TRACE(c.json);
        dir.write(c.name, picture_file("8"));
        // The bare name is passed, not the path from write(), so the "file" value must be exactly
        // the encoded name.
        const tool::Result r = run({"check", "--json", c.name});
        ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
        // rfind with position 0 can match only at the start, so this tests that the line begins
        // with the file name, followed by the "loads" field.
        EXPECT_EQ(r.out.rfind("{\"file\":" + c.json + ",\"loads\":", 0), 0u) << r.out;
    }
}

TEST_F(DibtoolCheck, WrongUsageExitsTwo) {
    // In turn: no arguments, an option but no file, and an unknown option. Status 2 keeps these
    // apart from status 1, which means that a file was refused.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, {"check", "--json"}, {"check", "--yaml", "a.bmp"}}) {
        const tool::Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: dibtool"), std::string::npos);
    }
    // After "--" a name that starts with a dash is a file.
    dir.write("-x.bmp", picture_file("8"));
    // Without the "--" the name would be open to being read as an option, as --yaml is above.
    EXPECT_EQ(run({"check", "--", "-x.bmp"}).status, 0);
}

// dibtool with standard error on a pseudo-terminal: what it wrote there.
std::string run_on_terminal(const fs::path& dir, const std::vector<std::string>& args) {
    // The parent keeps the master side and the child writes to the slave side, so the tool sees a
    // real terminal on descriptor 2. O_NOCTTY keeps the terminal from becoming the controlling one
    // of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The text returned here matches none of the callers' expectations, so a system without
    // pseudo-terminals shows up as a readable failure.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "(no pseudo-terminal)";
    // ptsname returns a static buffer, so the name is copied before the fork.
    const std::string slave_name = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_WRONLY);
        // _exit skips the exit handlers and stdio buffers that the child copied from the test
        // process; a plain exit could print buffered test output twice.
        if (slave < 0 || null < 0 || chdir(dir.c_str()) != 0) _exit(127);
        // Standard output goes to /dev/null, so the report lines do not mix with what is read from
        // the terminal.
        dup2(null, 1);
        dup2(slave, 2);
        // execv wants an array of char pointers ended by a null pointer. The casts only satisfy
        // its signature; the strings belong to `args` and kDibtool, which live until the call.
        std::vector<char*> argv{const_cast<char*>(tool::kDibtool.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool::kDibtool.c_str(), argv.data());
        _exit(127);
    }
    std::string seen;
    char buf[4096];
    int status = 0;
    for (;;) {
        // Reading must come before waitpid. If the parent waited first, a child that filled the
        // terminal's buffer would block on its write and neither would go on. The parent never
        // opens the slave side, so the child's exit closes its last descriptor and ends the loop.
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) {
            seen.append(buf, size_t(n));
            continue;
        }
        break;  // the child closed its end (EIO)
    }
    // Reaps the child so that no zombie is left. The status is not examined; callers judge by the
    // text.
    waitpid(pid, &status, 0);
    close(master);
    return seen;
}

TEST_F(DibtoolCheck, ShowsProgressOnATerminal) {
    const std::string a = dir.write("a.bmp", picture_file("8"));
    const std::string b = dir.write("b.bmp", picture_file("24"));
    const std::string c = dir.write("c.bmp", picture_file("4"));
    // Three files make a batch, so a count is shown. The output must end with a carriage return
    // and ESC [ K, which erases to the end of the line; the size test there keeps the subtraction
    // from wrapping round on short output.
    const std::string seen = run_on_terminal(dir.path(), {"check", a, b, c});
    EXPECT_NE(seen.find("dibtool check: 1 of 3"), std::string::npos) << seen;
    EXPECT_NE(seen.find("dibtool check: 3 of 3"), std::string::npos) << seen;
    // The line is erased at the end.
    EXPECT_EQ(seen.substr(seen.size() >= 4 ? seen.size() - 4 : 0), "\r\033[K") << seen;
    // One file is no batch.
    EXPECT_EQ(run_on_terminal(dir.path(), {"check", a}), "");
}

// Over the corpus: the header rules agree with the engine on every file, good files that
// load show no difference, and the known cases are found where the suite puts them.
TEST(DibtoolCheckCorpus, FindsTheKnownCases) {
    // The environment variable replaces the default folder under the source tree. It is tested
    // first because a path cannot be built from a null pointer.
    const fs::path suite =
        fs::path(std::getenv("WIN16_CORPUS") ? std::getenv("WIN16_CORPUS") : WIN16_SOURCE_DIR "/../shared/corpus") /
        "bmpsuite";
    if (!fs::is_directory(suite)) GTEST_SKIP() << "no corpus at " << suite;
    // `args` and `names` grow together, so file i of the run is names[i] although
    // directory_iterator gives no fixed order. `args` starts with two more entries, the command
    // and its option.
    std::vector<std::string> args{"check", "--json"}, names;
    for (const char* folder : {"g", "q", "b", "x"}) {
        // A corpus without one of the folders is accepted here, but the known files below must
        // still be present.
        if (!fs::is_directory(suite / folder)) continue;
        for (const auto& entry : fs::directory_iterator(suite / folder)) {
            names.push_back(std::string(folder) + "/" + entry.path().filename().string());
            args.push_back(entry.path().string());
        }
    }
    const ScratchDir dir;  // the corpus is only read
    const tool::Result r = tool::run(dir.path(), args);
    EXPECT_EQ(r.status, 1) << "the suite holds files the engine refuses";
    const std::vector<std::string> out = lines(r.out);
    // An ASSERT, because the next loop indexes both lists with the same i.
    ASSERT_EQ(out.size(), names.size());
    std::map<std::string, std::string> by_file;
    for (size_t i = 0; i < out.size(); ++i) {
        by_file[names[i]] = out[i];
        EXPECT_EQ(out[i].find("engine stopped"), std::string::npos) << out[i];
        // Of the four folder names only "g" starts with that letter, so this picks the good files.
        // Those the engine refuses may carry refused_here, so only the loaded ones must be free of
        // differences.
        if (names[i][0] == 'g' && out[i].find("\"loads\":true") != std::string::npos) {
            EXPECT_TRUE(kinds(out[i]).empty()) << out[i];
        }
    }
    const struct {
        const char* file;
        bool loads;
        std::vector<std::string> kinds;
    } known[] = {
        {"g/pal8.bmp", true, {}},
        {"g/pal8v5.bmp", false, {"refused_here"}},
        {"g/pal8topdown.bmp", false, {"refused_here"}},
        {"g/rgb16-565.bmp", false, {"refused_here"}},
        {"q/pal8offs.bmp", true, {"table_long"}},
        {"q/pal8oversizepal.bmp", true, {"table_long"}},
        {"q/pal8os2sp.bmp", true, {"table_short"}},
        {"q/pal8rletrns.bmp", true, {"rle_unwritten"}},
        {"q/rgb24jpeg.bmp", false, {}},
        {"b/badbitssize.bmp", true, {"size_image_long"}},
        {"b/shortfile.bmp", true, {"truncated"}},
        {"b/pal8badindex.bmp", true, {"index_beyond_table"}},
        {"b/badrle.bmp", true, {"rle_past_line_end", "rle_unwritten", "rle_delta_outside"}},
        {"b/reallybig.bmp", false, {}},
    };
    // This file is optional, unlike those in `known`. The pattern holds backslashes because the
    // raw JSON line is searched, where the quotes around BA are escaped.
    if (by_file.count("x/ba-bm.bmp")) {
        EXPECT_NE(by_file["x/ba-bm.bmp"].find("the file begins \\\"BA\\\", an OS/2 bitmap array file"),
                  std::string::npos)
            << by_file["x/ba-bm.bmp"];
    }
    for (const auto& k : known) {
        SCOPED_TRACE(k.file);
        // Checked before the lookup, as operator[] on a map would add an empty line for a missing
        // file and hide the real cause.
        ASSERT_TRUE(by_file.count(k.file));
        const std::string& line = by_file[k.file];
        EXPECT_NE(line.find(std::string("\"loads\":") + (k.loads ? "true" : "false")), std::string::npos) << line;
        EXPECT_EQ(kinds(line), k.kinds) << line;
    }
}

}  // namespace
