// The built quilmet program printing the image named on its command line, as README command
// 1 runs it: a fresh Windows directory (whose WIN.INI names the embedded PDF printer, Letter
// at 300 dpi, port quilmet.pdf in the current folder), the headless host, no user.  What a
// user checks: the exit code, what was said on standard error, and the PDF itself, read back
// with poppler (pdfinfo for the page count, pdftoppm for the pixels).
//
// The page layout: the picture starts half an inch from the left and an inch from the top,
// is the sheet's width less one inch wide (7.5 in), and as high as the image's proportion
// gives.  The tests' pictures are 3 x 2 pixels, so each pixel is a 2.5-inch square.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "viewer/bmp_fixture.h"

namespace {

using win16::test::read_file;
using win16::test::write_file;

namespace fs = std::filesystem;

struct Result {
    int exit_code = -1;
    std::string err;
};

// Runs `argv` in `folder` with exactly the environment `env`; standard output and error go
// to files there.  A non-zero `address_space` caps the program's address space (bytes).
// The exit code, or -1 when the program did not exit (or hung for two minutes).
int run_in(const fs::path& folder, std::vector<std::string> argv, std::vector<std::string> env,
           const std::string& out_name, const std::string& err_name, uint64_t address_space = 0) {
    win16::test::RunOptions options;
    options.dir = folder;
    options.env = std::move(env);
    options.base = win16::test::BaseEnvironment::only;
    options.out_file = folder / out_name;
    options.err_file = folder / err_name;
    options.address_space = address_space;
    return win16::test::run_program(argv, options).exit_code;
}

bool have_tool(const char* path) { return ::access(path, X_OK) == 0; }

// A P6 picture as pdftoppm writes it.
struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
    bool valid() const { return width > 0 && height > 0 && rgb.size() == size_t(width) * height * 3; }
    uint32_t at(int x, int y) const {
        const size_t i = (size_t(y) * width + x) * 3;
        return (uint8_t(rgb[i]) << 16) | (uint8_t(rgb[i + 1]) << 8) | uint8_t(rgb[i + 2]);
    }
};

Ppm parse_ppm(const std::string& data) {
    Ppm p;
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    if (magic != "P6" || maxval != 255) return Ppm{};
    in.get();  // the one blank after the header
    p.rgb = data.substr(static_cast<size_t>(in.tellg()));
    return p;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift : {16, 8, 0}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

class QuilmetPrint : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quilmet-print-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    Result quilmet(const std::string& file, const std::vector<std::string>& env = {}, uint64_t address_space = 0) {
        std::vector<std::string> e{"WINDIR=" + (m_folder / "windows").string(), "WIN16_HOST=headless",
                                   "PAPERCONF=" + (m_folder / "papersize").string(), "PATH=/usr/bin:/bin"};
        e.insert(e.end(), env.begin(), env.end());
        Result r;
        r.exit_code = run_in(m_folder, {std::string(WIN16_BINARY_DIR) + "/viewer/quilmet", file}, e, "stdout", "stderr",
                             address_space);
        r.err = read_file(m_folder / "stderr");
        return r;
    }

    void write_picture(const std::string& name, const fixture::Bytes& bytes) {
        write_file(m_folder / name, std::string(bytes.begin(), bytes.end()));
    }

    // The page count pdfinfo reports, or -1.
    int pdf_pages(const fs::path& pdf) {
        if (run_in(m_folder, {"/usr/bin/pdfinfo", pdf.string()}, {"PATH=/usr/bin:/bin"}, "info", "info-err") != 0)
            return -1;
        std::istringstream in(read_file(m_folder / "info"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
        return -1;
    }

    // The first page rendered at `dpi` by pdftoppm.
    Ppm render(const fs::path& pdf, int dpi) {
        if (run_in(m_folder, {"/usr/bin/pdftoppm", "-r", std::to_string(dpi), "-f", "1", "-l", "1", pdf.string()},
                   {"PATH=/usr/bin:/bin"}, "page.ppm", "render-err") != 0)
            return Ppm{};
        return parse_ppm(read_file(m_folder / "page.ppm"));
    }

    fs::path m_folder;
};

// Each form of the 3 x 2 picture, held whole in memory (protected mode) and, uncompressed,
// streamed from the file in bands (real mode: Memory DIBs off).  Every pixel lands in its
// 2.5-inch square; the sheet around the picture stays white.
TEST_F(QuilmetPrint, EachFormPrintsOnePageWithTheImagesColoursInItsPlace) {
    if (!have_tool("/usr/bin/pdfinfo") || !have_tool("/usr/bin/pdftoppm")) GTEST_SKIP() << "poppler-utils absent";

    struct Case {
        const char* form;
        const char* mode;
    };
    const Case cases[] = {
        {"8", "WIN16_REAL_MODE=0"},    {"8", "WIN16_REAL_MODE=1"},    {"4", "WIN16_REAL_MODE=1"},
        {"24", "WIN16_REAL_MODE=0"},   {"24", "WIN16_REAL_MODE=1"},   {"rle8", "WIN16_REAL_MODE=1"},
        {"rle4", "WIN16_REAL_MODE=0"}, {"core", "WIN16_REAL_MODE=0"},
    };
    // The picture's pixels, top row first (fixture::picture_rgb).
    const fixture::Bytes rgb = fixture::picture_rgb();

    constexpr int kDpi = 24;                      // one picture pixel: 60 x 60 rendered pixels
    constexpr int kLeft = kDpi / 2, kTop = kDpi;  // half an inch, an inch
    constexpr int kCell = kDpi * 5 / 2;

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.mode);
        const std::string name = std::string("PIC") + c.form + ".BMP";
        write_picture(name, fixture::picture_file(c.form));
        fs::remove(m_folder / "quilmet.pdf");

        Result r = quilmet(name, {c.mode});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(fs::exists(m_folder / "quilmet.pdf"));
        EXPECT_EQ(pdf_pages(m_folder / "quilmet.pdf"), 1);

        Ppm page = render(m_folder / "quilmet.pdf", kDpi);
        ASSERT_TRUE(page.valid());
        ASSERT_EQ(page.width, kDpi * 17 / 2);  // Letter: 8.5 x 11 in
        ASSERT_EQ(page.height, kDpi * 11);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col) {
                const size_t i = size_t(row * 3 + col) * 3;
                const uint32_t want = (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
                const int x = kLeft + col * kCell + kCell / 2, y = kTop + row * kCell + kCell / 2;
                EXPECT_TRUE(near(page.at(x, y), want))
                    << "pixel " << col << "," << row << ": " << std::hex << page.at(x, y) << " not " << want;
                // A few rendered pixels inside the cell's corners: the cell is filled whole.
                EXPECT_TRUE(near(page.at(x - kCell / 2 + 3, y - kCell / 2 + 3), want));
                EXPECT_TRUE(near(page.at(x + kCell / 2 - 3, y + kCell / 2 - 3), want));
            }
        // White left of, above, right of and below the picture.
        for (auto [x, y] :
             {std::pair{kLeft - 3, kTop + kCell}, std::pair{kLeft + kCell, kTop - 3},
              std::pair{kLeft + 3 * kCell + 3, kTop + kCell}, std::pair{kLeft + kCell, kTop + 2 * kCell + 3}})
            EXPECT_TRUE(near(page.at(x, y), 0xFFFFFF)) << x << "," << y << ": " << std::hex << page.at(x, y);
    }
}

// On a machine whose papersize is A4 the default printer's page is A4, and the picture spans
// its width less an inch, half an inch from the left and an inch from the top.
TEST_F(QuilmetPrint, OnTheSystemsA4PaperThePictureSpansTheA4Page) {
    if (!have_tool("/usr/bin/pdfinfo") || !have_tool("/usr/bin/pdftoppm")) GTEST_SKIP() << "poppler-utils absent";
    write_file(m_folder / "papersize", "a4\n");
    write_picture("PIC8.BMP", fixture::picture_file("8"));
    Result r = quilmet("PIC8.BMP");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(pdf_pages(m_folder / "quilmet.pdf"), 1);
    EXPECT_NE(read_file(m_folder / "info").find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
        << read_file(m_folder / "info");

    constexpr int kDpi = 48;
    Ppm page = render(m_folder / "quilmet.pdf", kDpi);
    ASSERT_TRUE(page.valid());
    EXPECT_NEAR(page.width, 210.0 / 25.4 * kDpi, 1.0);
    EXPECT_NEAR(page.height, 297.0 / 25.4 * kDpi, 1.0);
    const fixture::Bytes rgb = fixture::picture_rgb();
    const double cell = (2480.0 - 300.0) / 3 / 300 * kDpi;  // the width less an inch, at 300 dpi
    const double left = kDpi / 2.0, top = kDpi;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            const size_t i = size_t(row * 3 + col) * 3;
            const uint32_t want = (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
            for (double fx : {0.1, 0.5, 0.9}) {
                const int x = int(left + (col + fx) * cell), y = int(top + (row + fx) * cell);
                EXPECT_TRUE(near(page.at(x, y), want)) << col << "," << row << " at " << x << "," << y << ": "
                                                       << std::hex << page.at(x, y) << " not " << want;
            }
        }
    for (auto [x, y] : {std::pair{left - 3, top + cell}, std::pair{left + cell, top - 3},
                        std::pair{left + 3 * cell + 3, top + cell}, std::pair{left + cell, top + 2 * cell + 3}})
        EXPECT_TRUE(near(page.at(int(x), int(y)), 0xFFFFFF))
            << x << "," << y << ": " << std::hex << page.at(int(x), int(y));
}

// The bundled sample, as README command 1 prints it: one page titled after the window.
TEST_F(QuilmetPrint, TheSampleIsPrintedUnderTheWindowsTitle) {
    if (!have_tool("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils absent";
    Result r = quilmet(std::string(WIN16_SOURCE_DIR) + "/samples/sample.bmp");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pdf_pages(m_folder / "quilmet.pdf"), 1);
    EXPECT_NE(read_file(m_folder / "info").find("Title:           Quilmet (sample.bmp 160x120x8 RGB)"),
              std::string::npos)
        << read_file(m_folder / "info");
}

// A file that cannot be loaded: its message on standard error, exit code 3, nothing
// printed (and an earlier PDF at the port left as it was).
TEST_F(QuilmetPrint, AFileThatCannotBeLoadedEndsWithThreeAndPrintsNothing) {
    write_file(m_folder / "quilmet.pdf", "earlier job");
    write_file(m_folder / "TEXT.BMP", "this is not a bitmap, just some text that is long enough");
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"MISSING.BMP", "Error: Can't open file 'MISSING.BMP'\n"},
        {"TEXT.BMP", "Error: TEXT.BMP is not a Legitimate DIB File!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = quilmet(c.file);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(read_file(m_folder / "quilmet.pdf") == "earlier job");
    }
}

// A print job that fails prints nothing, says why on standard error (one line naming the
// document, the printer and the reason) and ends the run with exit code 4, where the
// viewer's own rules (a silent session, the quit message's 0) would say it printed.
TEST_F(QuilmetPrint, AFailedPrintJobSaysWhyAndEndsWithFour) {
    fs::create_directories(m_folder / "folder.pdf");
    fs::create_directories(m_folder / "locked");
    fs::permissions(m_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // root may write into a read-only folder: that case then says nothing about us.
    const int probe = ::open((m_folder / "locked" / "probe").c_str(), O_WRONLY | O_CREAT, 0600);
    const bool locked_is_read_only = probe < 0;
    if (probe >= 0) ::close(probe);
    write_picture("PIC.BMP", fixture::picture_file("8"));

    struct Case {
        const char* device;
        const char* reason;
        bool applies;
    };
    const Case cases[] = {
        {"PDF Printer,PDF,missing/quilmet.pdf", "failed: the output folder does not exist", true},
        {"PS Printer,PS,missing/quilmet.ps", "failed: the output folder does not exist", true},
        {"PDF Printer,PDF,folder.pdf", "failed: cannot create the output file: Is a directory", true},
        {"PNG Printer,PNG,locked/page.png", "failed: cannot create the output file: Permission denied",
         locked_is_read_only},
        {"Queue,CUPS,office", "failed: the CUPS server did not take the job for office: ", true},
    };
    const std::string nowhere = "CUPS_SERVER=" + (m_folder / "no-server.sock").string();
    for (const Case& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.device);
        fs::create_directories(m_folder / "windows");
        write_file(m_folder / "windows" / "WIN.INI", std::string("[windows]\r\ndevice=") + c.device + "\r\n");
        Result r = quilmet("PIC.BMP", {nowhere});
        EXPECT_EQ(r.exit_code, 4);
        const std::string device(c.device);
        const std::string port = device.substr(device.rfind(',') + 1);
        const std::string start = "quilmet: printing \"Quilmet (PIC.BMP 3x2x8 RGB)\" on " +
                                  device.substr(0, device.find(',')) + " (" + port + ") ";
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const char* left : {"quilmet.pdf", "missing", "locked/page-1.png"})
            EXPECT_FALSE(fs::exists(m_folder / left)) << left;
        EXPECT_TRUE(fs::is_empty(m_folder / "folder.pdf"));
    }
}

// A default printer entry that cannot be opened (an unknown driver, an entry that is not
// "device name,driver,port") leaves the viewer without a printer, as before, but the run
// says which entry and why on standard error and ends with the failed job's 4.
TEST_F(QuilmetPrint, AnUnusablePrinterEntrySaysWhichAndEndsWithFour) {
    write_picture("PIC.BMP", fixture::picture_file("8"));
    struct Case {
        const char* device;
        const char* message;
    };
    const Case cases[] = {
        {"Foo,NOSUCH,x.pdf", "quilmet: cannot open printer \"Foo\" (x.pdf): unknown driver \"NOSUCH\"\n"},
        {"PDF Printer",
         "quilmet: cannot open the default printer \"device=PDF Printer\" in WIN.INI: it is not \"device "
         "name,driver,port\"\n"},
        {",PDF,x.pdf",
         "quilmet: cannot open the default printer \"device=,PDF,x.pdf\" in WIN.INI: the device name is empty\n"},
        {"P,,x.pdf", "quilmet: cannot open the default printer \"device=P,,x.pdf\" in WIN.INI: the driver is empty\n"},
        {"P,PDF, ", "quilmet: cannot open the default printer \"device=P,PDF,\" in WIN.INI: the port is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        fs::create_directories(m_folder / "windows");
        write_file(m_folder / "windows" / "WIN.INI", std::string("[windows]\r\ndevice=") + c.device + "\r\n");
        Result r = quilmet("PIC.BMP");
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(fs::exists(m_folder / "x.pdf"));
    }
}

// No printer in WIN.INI: the Print command finds none, the viewer stays open, and the
// headless host, with no user to wait for, closes it: exit code 0, no PDF.
TEST_F(QuilmetPrint, WithoutAPrinterTheViewerStaysUntilClosed) {
    fs::create_directories(m_folder / "windows");
    write_file(m_folder / "windows" / "WIN.INI", "[windows]\r\nload=\r\n");
    write_picture("PIC.BMP", fixture::picture_file("8"));
    Result r = quilmet("PIC.BMP");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(m_folder / "quilmet.pdf"));
}

// Small files that claim huge pictures end at once: refused with the viewer's message, or
// loaded and printed with what the heap's budget holds.  Outside the sanitizer build (whose
// shadow memory needs terabytes of address space) each run is walled in at 1 GiB of address
// space, which the gigabyte buffers such files used to get broke through.
TEST_F(QuilmetPrint, SmallFilesClaimingHugePicturesEndAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr uint64_t kWall = 0;
#else
    constexpr uint64_t kWall = uint64_t(1) << 30;
#endif
    using fixture::cat, fixture::colour_table, fixture::file_header, fixture::info_header;
    const fixture::Bytes wide1 = cat({file_header(0), info_header({.width = 0x7FFFFFFF, .height = 1, .bits = 1}),
                                      colour_table(2, 4), fixture::Bytes(16, 0)});
    const fixture::Bytes wide8 = cat({file_header(0), info_header({.width = 0x20000001, .height = 1, .bits = 8}),
                                      colour_table(256, 4), fixture::Bytes(8, 0)});
    const fixture::Bytes rle = cat(
        {file_header(0),
         info_header({.width = 32767, .height = 32767, .bits = 8, .compression = 1, .size_image = 2, .clr_used = 1}),
         colour_table(1, 4), fixture::Bytes{0, 1}});
    ASSERT_EQ(wide1.size(), 78u);
    ASSERT_EQ(rle.size(), 60u);
    struct Case {
        const char* name;
        const fixture::Bytes* file;
        const char* mode;
        int exit_code;
        std::string err;
    } cases[] = {
        {"WIDE1.BMP", &wide1, "WIN16_REAL_MODE=0", 3, "Error: WIDE1.BMP is not a Legitimate DIB File!\n"},
        {"WIDE8.BMP", &wide8, "WIN16_REAL_MODE=1", 3, "Error: WIDE8.BMP is not a Legitimate DIB File!\n"},
        // Held whole, the stream is small, but its device bitmap would take a gigabyte.
        {"HUGE.RLE", &rle, "WIN16_REAL_MODE=0", 3, "Error: Could not create bitmap!\n"},
        // Without a device bitmap it loads; printing it needs more than the heap holds and
        // leaves the page blank.
        {"HUGE.RLE", &rle, "WIN16_REAL_MODE=1", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        write_picture(c.name, *c.file);
        fs::remove(m_folder / "quilmet.pdf");
        Result r = quilmet(c.name, {c.mode}, kWall);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(fs::exists(m_folder / "quilmet.pdf"), c.exit_code == 0);
    }
}

}  // namespace
