// Each driver's output read back: PNG pixel for pixel, PDF through poppler (pages, sheet
// size, colours), PostScript by its DSC comments (and through ghostscript where it is
// installed); and the abort and failure paths, which must leave an earlier file alone.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "printer/printer_fixture.h"
#include "support/fsync_log.h"

namespace win16::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(200, 16, 32);
constexpr COLORREF kBlue = RGB(10, 40, 230);

// A 60 x 40 24-bit DIB of noise: no two rows alike, the hardest case for the row filters.
struct NoiseDib {
    BITMAPINFOHEADER header;
    uint8_t bits[40][60 * 3];
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};

NoiseDib noise_dib(uint32_t seed) {
    NoiseDib dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 60;
    dib.header.biHeight = 40;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    for (auto& row : dib.bits)
        for (uint8_t& b : row) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    return dib;
}

class PrinterOutputTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        set_win_ini("[Test Printer]\ndpi=72\n");  // Letter at 72 dpi: 612 x 792 dots
    }

    HDC open(const char* driver, const std::string& port) {
        return CreateDC(driver, "Test Printer", port.c_str(), nullptr);
    }

    // Two pages: a red bar on the first, a blue one on the second.
    void print_two_pages(HDC hdc) {
        ASSERT_EQ(start_doc(hdc, "two pages"), 1);
        fill(hdc, 100, 200, 300, 260, kRed);
        ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
        fill(hdc, 400, 500, 600, 780, kBlue);
        ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
        ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    }

    // Colour at the centre and just inside the corners of a bar, white just outside it.
    static void expect_bar(const Image& page, INT left, INT top, INT right, INT bottom, COLORREF colour,
                           int tolerance) {
        auto near = [&](int x, int y, COLORREF want) {
            COLORREF got = page.at(x, y);
            for (int shift : {0, 8, 16}) {
                int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
                if (std::abs(a - b) > tolerance) return false;
            }
            return true;
        };
        const POINT inside[] = {{INT((left + right) / 2), INT((top + bottom) / 2)},
                                {INT(left + 2), INT(top + 2)},
                                {INT(right - 3), INT(bottom - 3)}};
        for (POINT p : inside)
            EXPECT_TRUE(near(p.x, p.y, colour)) << p.x << "," << p.y << ": " << std::hex << page.at(p.x, p.y);
        const POINT outside[] = {{INT(left - 3), INT(top + 5)},
                                 {INT(right + 2), INT(bottom - 5)},
                                 {INT(left + 5), INT(top - 3)},
                                 {INT(right - 5), INT(bottom + 2)}};
        for (POINT p : outside)
            EXPECT_TRUE(near(p.x, p.y, kWhite)) << p.x << "," << p.y << ": " << std::hex << page.at(p.x, p.y);
    }
};

// Every pixel of a page: white but for one bar.
void expect_exact_page(const Image& page, RECT bar, COLORREF colour) {
    ASSERT_EQ(page.width, 612);
    ASSERT_EQ(page.height, 792);
    int wrong = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            bool in = x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom;
            if (page.at(x, y) != (in ? colour : kWhite)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrinterOutputTest, PngWritesEachPageExactly) {
    HDC hdc = open("PNG", path("job.png"));
    ASSERT_TRUE(hdc);
    print_two_pages(hdc);
    DeleteDC(hdc);
    EXPECT_EQ(files_starting("job"), (std::vector<std::string>{"job-1.png", "job-2.png"}));
    expect_exact_page(read_png(path("job-1.png")), {100, 200, 300, 260}, kRed);
    // NEWFRAME started a fresh white page: the red bar is not on page 2.
    expect_exact_page(read_png(path("job-2.png")), {400, 500, 600, 780}, kBlue);
}

TEST_F(PrinterOutputTest, DibsLandOnThePageStretchedAndInBands) {
    // A 2 x 2 24-bit DIB, bottom-up: bottom row red, blue; top row green, black.
    struct {
        BITMAPINFOHEADER header;
        uint8_t bits[2][8];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 2;
    dib.header.biHeight = 2;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    const uint8_t rows[2][8] = {{0, 0, 255, 255, 0, 0, 0, 0}, {0, 255, 0, 0, 0, 0, 0, 0}};
    std::memcpy(dib.bits, rows, sizeof rows);
    auto* info = reinterpret_cast<const BITMAPINFO*>(&dib.header);

    HDC hdc = open("PNG", path("dib.png"));
    ASSERT_TRUE(hdc);
    ASSERT_EQ(start_doc(hdc, "dib"), 1);
    // Stretched: each DIB pixel becomes 50 x 40 dots at (100, 100).
    EXPECT_EQ(StretchDIBits(hdc, 100, 100, 100, 80, 0, 0, 2, 2, dib.bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    // In bands of one scan line each, the header keeping the full height, at (300, 400).
    for (UINT band = 0; band < 2; ++band)
        EXPECT_EQ(SetDIBitsToDevice(hdc, 300, 400, 2, 2, 0, 0, band, 1, dib.bits[band], info, DIB_RGB_COLORS), 1);
    ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);

    Image page = read_png(path("dib-1.png"));
    ASSERT_EQ(page.width, 612);
    const std::tuple<int, int, COLORREF> expected[] = {
        {125, 120, RGB(0, 255, 0)}, {175, 120, RGB(0, 0, 0)},    // top row
        {125, 160, RGB(255, 0, 0)}, {175, 160, RGB(0, 0, 255)},  // bottom row
        {100, 100, RGB(0, 255, 0)}, {199, 179, RGB(0, 0, 255)}, {200, 180, kWhite},         {99, 99, kWhite},
        {300, 400, RGB(0, 255, 0)}, {301, 400, RGB(0, 0, 0)},   {300, 401, RGB(255, 0, 0)}, {301, 401, RGB(0, 0, 255)},
        {302, 401, kWhite},         {300, 402, kWhite},
    };
    for (auto [x, y, colour] : expected) EXPECT_EQ(page.at(x, y), colour) << x << "," << y;
}

TEST_F(PrinterOutputTest, PdfReadsBackWithPagesSizeAndColours) {
    if (!have_tool("pdfinfo") || !have_tool("pdftoppm")) GTEST_SKIP() << "poppler-utils is not installed";
    set_win_ini("[Test Printer]\ndpi=72\n[A4 Printer]\ndpi=72\npaper=A4\n");
    HDC hdc = open("PDF", path("job.pdf"));
    ASSERT_TRUE(hdc);
    print_two_pages(hdc);
    DeleteDC(hdc);
    EXPECT_EQ(files_starting("job"), std::vector<std::string>{"job.pdf"});

    std::string info = run("pdfinfo '" + path("job.pdf") + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           two pages"), std::string::npos) << info;
    for (int page = 1; page <= 2; ++page) {
        std::string prefix = path("page" + std::to_string(page));
        run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" +
            path("job.pdf") + "' '" + prefix + "'");
        Image image = read_ppm(prefix + ".ppm");
        ASSERT_EQ(image.width, 612);
        ASSERT_EQ(image.height, 792);
        if (page == 1) expect_bar(image, 100, 200, 300, 260, kRed, 0);
        else expect_bar(image, 400, 500, 600, 780, kBlue, 0);
        if (page == 2) {
            EXPECT_EQ(image.at(200, 230), kWhite);  // page 1's bar is not repeated
        }
    }

    hdc = CreateDC("PDF", "A4 Printer", path("a4.pdf").c_str(), nullptr);
    ASSERT_TRUE(hdc);
    ASSERT_EQ(start_doc(hdc, "a4"), 1);
    ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);
    info = run("pdfinfo '" + path("a4.pdf") + "'");
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
}

TEST_F(PrinterOutputTest, PostScriptHasDscHeaderAndPages) {
    HDC hdc = open("PS", path("job.ps"));
    ASSERT_TRUE(hdc);
    print_two_pages(hdc);
    DeleteDC(hdc);
    std::string ps = read_file(path("job.ps"));
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
    EXPECT_NE(ps.find("\n%%Pages: 2"), std::string::npos);
    EXPECT_NE(ps.find("\n%%Title: two pages"), std::string::npos);
    EXPECT_NE(ps.find("\n%%DocumentMedia: Letter 612 792 "), std::string::npos) << ps.substr(0, 800);
    EXPECT_NE(ps.find("\n%%BoundingBox: 0 0 612 792\n"), std::string::npos);
    size_t pages = 0;
    for (size_t at = ps.find("\n%%Page: "); at != std::string::npos; at = ps.find("\n%%Page: ", at + 1)) ++pages;
    EXPECT_EQ(pages, 2u);
    EXPECT_NE(ps.find("\n%%EOF"), std::string::npos);

    if (!have_tool("gs")) return;  // ghostscript is optional
    run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dFirstPage=1 -dLastPage=1 -sOutputFile='" +
        path("ps1.ppm") + "' '" + path("job.ps") + "'");
    Image image = read_ppm(path("ps1.ppm"));
    ASSERT_EQ(image.width, 612);
    ASSERT_EQ(image.height, 792);
    expect_bar(image, 100, 200, 300, 260, kRed, 2);
}

// The same page through each driver: the PDF rendered by poppler (its cairo back end; the
// Splash one of pdftoppm smooths the edges of an image's pixels) and the PostScript by
// ghostscript at the page's resolution give every pixel of the PNG driver's page, which is
// the page surface itself.  The page holds a stretched DIB of noise (no two rows alike, the
// hardest case for the row filters) and a bar, with white paper between and around them.
TEST_F(PrinterOutputTest, EveryDriverPrintsThePagesPixelsExactly) {
    if (!have_tool("pdftocairo")) GTEST_SKIP() << "poppler-utils is not installed";
    const NoiseDib dib = noise_dib(7);
    const BITMAPINFO* info = dib.info();
    for (const char* driver : {"PNG", "PDF", "PS"}) {
        HDC hdc = open(driver, path(std::string("same.") + driver));
        ASSERT_TRUE(hdc);
        ASSERT_EQ(start_doc(hdc, "same"), 1);
        StretchDIBits(hdc, 37, 51, 181, 97, 0, 0, 60, 40, dib.bits, info, DIB_RGB_COLORS, SRCCOPY);
        fill(hdc, 300, 500, 611, 791, kBlue);  // to the sheet's last row and column
        ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
        ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
        DeleteDC(hdc);
    }
    const Image want = read_png(path("same-1.png"));
    ASSERT_EQ(want.width, 612);
    EXPECT_EQ(want.at(37, 51), RGB(dib.bits[39][2], dib.bits[39][1], dib.bits[39][0]));
    EXPECT_EQ(want.at(610, 790), kBlue);
    EXPECT_EQ(want.at(611, 791), kWhite);

    if (have_tool("qpdf")) {
        int status = 0;
        run("qpdf --check '" + path("same.PDF") + "'", &status);
        EXPECT_EQ(status, 0) << run("qpdf --check '" + path("same.PDF") + "'");
    }
    std::vector<std::pair<const char*, std::string>> renders = {
        {"PDF", "pdftocairo -png -r 72 -singlefile '" + path("same.PDF") + "' '" + path("same-pdf") + "'"}};
    if (have_tool("gs"))
        renders.push_back({"PS", "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile='" +
                                     path("same-ps.ppm") + "' '" + path("same.PS") + "'"});
    for (const auto& [driver, command] : renders) {
        SCOPED_TRACE(driver);
        run(command);
        Image got = driver[1] == 'D' ? read_png(path("same-pdf.png")) : read_ppm(path("same-ps.ppm"));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        int wrong = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                if (got.at(x, y) != want.at(x, y) && wrong++ < 5)
                    ADD_FAILURE() << x << "," << y << ": " << std::hex << got.at(x, y) << " not " << want.at(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// A DIB larger than one working chunk (1000 rows of 24 bits are three), stretched onto the
// page: shrunk with BLACKONWHITE (each page pixel the AND of the DIB pixels it covers), shrunk
// upside down, and enlarged with COLORONCOLOR; every page pixel is the one the rule gives,
// whichever chunk its DIB rows were converted in.
TEST_F(PrinterOutputTest, StretchedDibsLargerThanAChunkLandExactly) {
    constexpr int kN = 1000;
    std::vector<uint8_t> bits(size_t(kN) * kN * 3);
    uint32_t seed = 5;
    for (uint8_t& b : bits) b = uint8_t(((seed = seed * 1103515245 + 12345) >> 16) | 0x11);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = header.biHeight = kN;
    header.biPlanes = 1;
    header.biBitCount = 24;
    auto* info = reinterpret_cast<const BITMAPINFO*>(&header);
    // The DIB pixel at column x, row y counted from the top, as a COLORREF.
    auto at = [&](int x, int y) {
        const uint8_t* p = &bits[(size_t(kN - 1 - y) * kN + size_t(x)) * 3];
        return RGB(p[2], p[1], p[0]);
    };
    HDC hdc = open("PNG", path("chunks.png"));
    ASSERT_TRUE(hdc);
    ASSERT_EQ(start_doc(hdc, "chunks"), 1);
    EXPECT_EQ(StretchDIBits(hdc, 10, 10, 300, 300, 0, 0, kN, kN, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), kN);
    EXPECT_EQ(StretchDIBits(hdc, 310, 310, 300, -300, 0, 0, kN, kN, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), kN);
    SetStretchBltMode(hdc, COLORONCOLOR);
    // Rows 900 to 999 from the top (DIB rows 0 to 99), doubled: 200 x 200 page dots.
    EXPECT_EQ(StretchDIBits(hdc, 10, 400, 200, 200, 0, 0, 100, 100, bits.data(), info, DIB_RGB_COLORS, SRCCOPY), kN);
    ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);
    const Image page = read_png(path("chunks-1.png"));
    ASSERT_EQ(page.width, 612);
    int wrong = 0;
    auto expect = [&](int x, int y, COLORREF want) {
        if (page.at(x, y) != want && wrong++ < 5)
            ADD_FAILURE() << x << "," << y << ": " << std::hex << page.at(x, y) << " not " << want;
    };
    // Page row i of a shrunk picture merges the DIB rows [i kN / 300, (i + 1) kN / 300); upside
    // down, the rows [kN - (i + 1) kN / 300, kN - i kN / 300).
    auto merged = [&](int y0, int y1, int j) {
        COLORREF v = 0xFFFFFF;
        for (int y = y0; y < y1; ++y)
            for (int x = j * kN / 300; x < (j + 1) * kN / 300; ++x) v &= at(x, y);
        return v;
    };
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j) {
            expect(10 + j, 10 + i, merged(i * kN / 300, (i + 1) * kN / 300, j));
            expect(310 + j, 10 + i, merged(kN - (i + 1) * kN / 300, kN - i * kN / 300, j));
        }
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) expect(10 + j, 400 + i, at(j / 2, 900 + i / 2));
    EXPECT_EQ(wrong, 0);
}

// A page keeps a picture stretched over blank paper as the picture, and makes its pixels
// only when a call needs them.  Each case is printed twice, once as it comes and once with
// the page's pixels made first (GetPixel), so that every picture is drawn at once: both
// pages are the same, dot for dot, whatever is drawn after the picture or around it.  The
// kept picture also reads back from the PDF driver's page as the PNG driver wrote it.
TEST_F(PrinterOutputTest, APictureKeptByThePagePrintsAsIfDrawnAtOnce) {
    const NoiseDib dib = noise_dib(11);
    const BITMAPINFO* info = dib.info();
    auto stretch = [&](HDC hdc, INT x, INT y, INT w, INT h) {
        return StretchDIBits(hdc, x, y, w, h, 0, 0, 60, 40, dib.bits, info, DIB_RGB_COLORS, SRCCOPY);
    };
    struct Case {
        const char* name;
        std::function<void(HDC)> draw;
    };
    const Case cases[] = {
        {"enlarged by a fraction", [&](HDC hdc) { stretch(hdc, 37, 51, 181, 97); }},
        {"mirrored both ways", [&](HDC hdc) { stretch(hdc, 400, 300, -137, -251); }},
        {"through a clip rectangle",
         [&](HDC hdc) {
             IntersectClipRect(hdc, 50, 60, 150, 400);
             stretch(hdc, 20, 20, 300, 500);
         }},
        {"past the sheet's edges", [&](HDC hdc) { stretch(hdc, -50, 700, 800, 300); }},
        {"side by side, then one over both",
         [&](HDC hdc) {
             stretch(hdc, 10, 10, 200, 150);
             stretch(hdc, 210, 10, 200, 150);
             stretch(hdc, 100, 100, 250, 90);
         }},
        {"then drawn over",
         [&](HDC hdc) {
             stretch(hdc, 37, 51, 181, 97);
             fill(hdc, 100, 80, 400, 120, kBlue);
             stretch(hdc, 300, 300, 250, 250);
         }},
        {"through two clip rectangles",
         [&](HDC hdc) {
             HRGN a = CreateRectRgn(0, 0, 100, 100), b = CreateRectRgn(200, 150, 300, 300);
             CombineRgn(a, a, b, RGN_OR);
             SelectClipRgn(hdc, a);
             stretch(hdc, 20, 20, 300, 300);
             DeleteObject(a);
             DeleteObject(b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* form : {"kept", "drawn"}) {
            HDC hdc = open("PNG", path(std::string(form) + ".png"));
            ASSERT_TRUE(hdc);
            ASSERT_EQ(start_doc(hdc, form), 1);
            if (form[0] == 'd') {
                EXPECT_EQ(GetPixel(hdc, 0, 0), kWhite);
            }
            c.draw(hdc);
            ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
            // The next page starts blank again, and keeps its own picture.
            stretch(hdc, 5, 5, 90, 60);
            ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
            ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
            DeleteDC(hdc);
        }
        for (const char* page : {"-1.png", "-2.png"}) {
            const Image kept = read_png(path(std::string("kept") + page));
            const Image drawn = read_png(path(std::string("drawn") + page));
            ASSERT_EQ(kept.width, 612);
            EXPECT_TRUE(kept.rgb == drawn.rgb) << page;
        }
    }
    // The picture on a page of its own, through the PDF driver and poppler.
    if (!have_tool("pdftocairo")) return;
    for (const char* driver : {"PNG", "PDF"}) {
        HDC hdc = open(driver, path(std::string("single.") + driver));
        ASSERT_TRUE(hdc);
        ASSERT_EQ(start_doc(hdc, "single"), 1);
        stretch(hdc, 37, 51, 181, 97);
        ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
        ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
        DeleteDC(hdc);
    }
    run("pdftocairo -png -r 72 -singlefile '" + path("single.PDF") + "' '" + path("single-pdf") + "'");
    const Image rendered = read_png(path("single-pdf.png"));
    const Image want = read_png(path("single-1.png"));
    ASSERT_EQ(rendered.width, 612);
    EXPECT_EQ(want.at(37, 51), RGB(dib.bits[39][2], dib.bits[39][1], dib.bits[39][0]));
    EXPECT_TRUE(rendered.rgb == want.rgb);
}

TEST_F(PrinterOutputTest, RelativePortIsInTheCurrentFolder) {
    std::string old_cwd = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(m_scratch.path().c_str()), 0);
    HDC hdc = open("PNG", "relative.png");
    EXPECT_TRUE(hdc);
    if (hdc) print_two_pages(hdc);
    DeleteDC(hdc);
    ASSERT_EQ(::chdir(old_cwd.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(path("relative-1.png")));
    EXPECT_TRUE(std::filesystem::exists(path("relative-2.png")));
}

// The abort procedure of the tests: counts its calls and answers from a flag.
int g_abort_calls = 0;
BOOL g_keep_going = TRUE;
HDC g_abort_dc;
BOOL CountingAbortProc(HDC hdc, INT code) {
    ++g_abort_calls;
    g_abort_dc = hdc;
    EXPECT_EQ(code, 0);
    return g_keep_going;
}

INT set_abort_proc(HDC hdc) {
    g_abort_calls = 0;
    g_keep_going = TRUE;
    return Escape(hdc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CountingAbortProc), nullptr);
}

TEST_F(PrinterOutputTest, AbortProcIsCalledWhileThePageIsProduced) {
    HDC hdc = open("PNG", path("calls.png"));
    ASSERT_TRUE(hdc);
    ASSERT_EQ(set_abort_proc(hdc), 1);
    fill(hdc, 0, 0, 10, 10, kRed);
    EXPECT_EQ(g_abort_calls, 0);  // no job yet
    ASSERT_EQ(start_doc(hdc, "calls"), 1);
    fill(hdc, 0, 0, 10, 10, kRed);
    EXPECT_EQ(g_abort_calls, 1);
    EXPECT_EQ(g_abort_dc, hdc);
    // Many small calls in quick succession do not each pump.
    for (int i = 0; i < 200; ++i) fill(hdc, INT(i), 20, INT(i + 1), 21, kBlue);
    EXPECT_LT(g_abort_calls, 100);
    int before = g_abort_calls;
    ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    EXPECT_GE(g_abort_calls, before + 1);  // and again while the page is encoded, if that takes long
    before = g_abort_calls;
    fill(hdc, 0, 0, 10, 10, kRed);  // first call on the new page
    EXPECT_EQ(g_abort_calls, before + 1);
    ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(hdc);
}

// The abort procedure of a cancel in the middle of the encoding: it is asked while the page
// is encoded (the page cannot be drawn on then) and cancels at once.
int g_encoding_calls = 0;
BOOL CancelWhileEncoding(HDC hdc, INT) {
    const bool encoding = !PatBlt(hdc, 0, 0, 1, 1, WHITENESS);
    if (encoding) ++g_encoding_calls;
    return encoding ? FALSE : TRUE;
}

// A large page (600 dpi, noise all over) cancelled while it is encoded: NEWFRAME reports
// the abort, the job is gone (ENDDOC fails, ABORTDOC ends it), nothing is reported as a
// failure, and each driver leaves the earlier file at its port as it was.
TEST_F(PrinterOutputTest, ACancelWhileThePageIsEncodedStopsTheJob) {
    set_win_ini("[Fine Printer]\ndpi=600\n");
    // A band of noise as wide as the sheet, put down band after band at its own size: no
    // row repeats the one above, so every row is deflated, and the page takes far longer
    // to encode than the encoder waits between two calls of the abort procedure.
    static struct {
        BITMAPINFOHEADER header;
        uint8_t bits[64][5100 * 3];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 5100;
    dib.header.biHeight = 64;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    uint32_t seed = 3;
    for (auto& row : dib.bits)
        for (uint8_t& b : row) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    struct Case {
        const char* driver;
        const char* port;
        const char* written;  // the file an earlier job left
    };
    const Case cases[] = {
        {"PDF", "fine.pdf", "fine.pdf"}, {"PS", "fine.ps", "fine.ps"}, {"PNG", "fine.png", "fine-1.png"}};
    for (auto [driver, port, written] : cases) {
        SCOPED_TRACE(driver);
        write_file(path(written), "earlier output");
        FailureReports reports;
        HDC hdc = CreateDC(driver, "Fine Printer", path(port).c_str(), nullptr);
        ASSERT_TRUE(hdc);
        g_encoding_calls = 0;
        ASSERT_EQ(Escape(hdc, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&CancelWhileEncoding), nullptr), 1);
        ASSERT_EQ(start_doc(hdc, "fine"), 1);
        for (INT y = 0; y < 6600; y += 64)
            SetDIBitsToDevice(hdc, 0, y, 5100, 64, 0, 0, 0, 64, dib.bits,
                              reinterpret_cast<const BITMAPINFO*>(&dib.header), DIB_RGB_COLORS);
        EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
        EXPECT_EQ(g_encoding_calls, 1);
        EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
        EXPECT_EQ(Escape(hdc, ABORTDOC, 0, nullptr, nullptr), 1);
        DeleteDC(hdc);
        EXPECT_EQ(read_file(path(written)), "earlier output");
        EXPECT_EQ(files_starting("fine"), std::vector<std::string>{written});
        EXPECT_TRUE(reports.lines.empty());
        std::filesystem::remove(path(written));
    }
}

// The ways a job can end without output, for each file driver.  Each leaves the file an
// earlier job wrote exactly as it was, and no temporary file behind; only the write fault is
// a failure of the job that is reported, a cancel or a DeleteDC is the program's choice.
enum class Ending { AbortProcOnDraw, AbortProcOnNewFrame, AbortDoc, WriteFault, DeleteDc };

TEST_F(PrinterOutputTest, EndingsWithoutOutputKeepTheEarlierFile) {
    struct Driver {
        const char* name;
        const char* port;
        const char* written;  // the file the earlier job left
        const char* prefix;   // of every file the driver may leave
    };
    const Driver drivers[] = {{"PDF", "oldpdf.pdf", "oldpdf.pdf", "oldpdf"},
                              {"PS", "oldps.ps", "oldps.ps", "oldps"},
                              {"PNG", "oldpng.png", "oldpng-1.png", "oldpng"}};
    const std::pair<Ending, const char*> endings[] = {
        {Ending::AbortProcOnDraw, "abort proc on a drawing call"},
        {Ending::AbortProcOnNewFrame, "abort proc in NEWFRAME"},
        {Ending::AbortDoc, "ABORTDOC"},
        {Ending::WriteFault, "write fault"},
        {Ending::DeleteDc, "DeleteDC mid-job"},
    };
    for (const Driver& d : drivers) {
        for (auto [ending, what] : endings) {
            SCOPED_TRACE(std::string(d.name) + ": " + what);
            write_file(path(d.written), "earlier output");
            FailureReports reports;
            HDC hdc = open(d.name, path(d.port));
            ASSERT_TRUE(hdc);
            ASSERT_EQ(set_abort_proc(hdc), 1);
            ASSERT_EQ(start_doc(hdc, "doomed"), 1);
            fill(hdc, 10, 10, 50, 50, kRed);
            ASSERT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), 1);  // one page done
            switch (ending) {
                case Ending::AbortProcOnDraw:
                    g_keep_going = FALSE;
                    fill(hdc, 10, 10, 50, 50, kBlue);  // first call on the page asks
                    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
                    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);
                    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
                    EXPECT_EQ(Escape(hdc, ABORTDOC, 0, nullptr, nullptr), 1);
                    break;
                case Ending::AbortProcOnNewFrame:
                    g_keep_going = FALSE;
                    EXPECT_EQ(Escape(hdc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
                    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
                    break;
                case Ending::AbortDoc:
                    EXPECT_EQ(Escape(hdc, ABORTDOC, 0, nullptr, nullptr), 1);
                    EXPECT_EQ(Escape(hdc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
                    break;
                case Ending::WriteFault: {
                    fail_nth_file_write(1);
                    INT frame = Escape(hdc, NEWFRAME, 0, nullptr, nullptr);
                    INT end = Escape(hdc, ENDDOC, 0, nullptr, nullptr);
                    // The write fails at the page or at the end, as the driver buffers.
                    EXPECT_TRUE(frame == SP_OUTOFDISK || (frame == 1 && end == SP_OUTOFDISK)) << frame << " " << end;
                    if (frame == SP_OUTOFDISK) {
                        EXPECT_EQ(end, SP_ERROR);
                    }
                    clear_faults();
                    break;
                }
                case Ending::DeleteDc: break;
            }
            DeleteDC(hdc);
            EXPECT_EQ(read_file(path(d.written)), "earlier output");
            EXPECT_EQ(files_starting(d.prefix), std::vector<std::string>{d.written});
            EXPECT_EQ(reports.lines.size(), ending == Ending::WriteFault ? 1u : 0u);
        }
    }
}

// A job's file reaches the disk whole before it takes the port's name, whether the port is
// new or holds an earlier file; only over an earlier file is the folder synced as well (so
// the earlier file cannot come back after a crash), and a new port waits for nothing more.
TEST_F(PrinterOutputTest, AJobsFileIsSyncedBeforeItsNameAndItsFolderOnlyOverAnEarlierFile) {
    const std::vector<std::string> kNew = {"file"}, kReplaced = {"file", "folder"};
    for (const char* driver : {"PDF", "PS"}) {
        for (bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(driver) + (earlier ? " over an earlier file" : " to a new port"));
            const std::string port = path(std::string("synced-") + driver + (earlier ? "-again" : "-new"));
            if (earlier) write_file(port, "earlier output");
            HDC hdc = open(driver, port);
            ASSERT_TRUE(hdc);
            const std::vector<std::string> calls = fsyncs_during([&] { print_two_pages(hdc); });
            DeleteDC(hdc);
            EXPECT_EQ(calls, earlier ? kReplaced : kNew);
            const std::string written = read_file(port);
            EXPECT_EQ(written.rfind(std::string(driver) == "PDF" ? "%PDF-" : "%!PS-", 0), 0u);
            EXPECT_NE(written.find("%%EOF", written.size() - 8), std::string::npos) << "the file is not whole";
        }
    }
    EXPECT_EQ(files_starting("synced-"),
              (std::vector<std::string>{"synced-PDF-again", "synced-PDF-new", "synced-PS-again", "synced-PS-new"}))
        << "no temporary file left";
}

TEST_F(PrinterOutputTest, CompletedJobReplacesTheEarlierFile) {
    write_file(path("again.pdf"), "earlier output");
    HDC hdc = open("PDF", path("again.pdf"));
    ASSERT_TRUE(hdc);
    print_two_pages(hdc);
    DeleteDC(hdc);
    EXPECT_EQ(read_file(path("again.pdf")).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(files_starting("again"), std::vector<std::string>{"again.pdf"});
}

// A finished job replaces the port's file as the kernel replaces one: its mode and its
// symbolic link kept; a read-only file is refused, the job fails and the file stays.
TEST_F(PrinterOutputTest, TheJobKeepsTheModeAndLinkOfTheFileItReplaces) {
    namespace fs = std::filesystem;
    using fs::perms;
    struct Driver {
        const char* name;
        const char* port;
        const char* written;
    };
    const Driver drivers[] = {
        {"PDF", "kept.pdf", "kept.pdf"}, {"PS", "kept.ps", "kept.ps"}, {"PNG", "kept.png", "kept-1.png"}};
    auto one_page = [&](const Driver& d, const std::string& port) {
        HDC hdc = open(d.name, path(port));
        if (!hdc) return false;
        bool ok = start_doc(hdc, "one page") == 1;
        fill(hdc, 10, 10, 50, 50, kRed);
        ok = Escape(hdc, NEWFRAME, 0, nullptr, nullptr) == 1 && ok;
        ok = Escape(hdc, ENDDOC, 0, nullptr, nullptr) == 1 && ok;
        DeleteDC(hdc);
        return ok;
    };
    const perms kPrivate = perms::owner_read | perms::owner_write;
    const perms kReadOnly = perms::owner_read | perms::group_read | perms::others_read;
    for (const Driver& d : drivers) {
        SCOPED_TRACE(d.name);
        write_file(path(d.written), "earlier output");
        fs::permissions(path(d.written), kPrivate);
        EXPECT_TRUE(one_page(d, d.port));
        EXPECT_NE(read_file(path(d.written)), "earlier output");
        EXPECT_EQ(fs::status(path(d.written)).permissions(), kPrivate);

        write_file(path(d.written), "earlier output");
        fs::permissions(path(d.written), kReadOnly);
        EXPECT_FALSE(one_page(d, d.port)) << "a read-only file is not replaced";
        EXPECT_EQ(read_file(path(d.written)), "earlier output");
        EXPECT_EQ(fs::status(path(d.written)).permissions(), kReadOnly);
        EXPECT_EQ(files_starting("kept"), std::vector<std::string>{d.written});
        fs::permissions(path(d.written), perms::owner_all);
        fs::remove(path(d.written));

        const std::string real = std::string("real-") + d.written;
        write_file(path(real), "earlier output");
        fs::create_symlink(real, path(d.written));
        EXPECT_TRUE(one_page(d, d.port));
        EXPECT_TRUE(fs::is_symlink(path(d.written)));
        EXPECT_NE(read_file(path(real)), "earlier output");
        fs::remove(path(d.written));
        fs::remove(path(real));
    }
}

}  // namespace
}  // namespace win16::test
