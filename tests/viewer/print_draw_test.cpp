// Drawing the image on the printer page: BandDIB streaming an image from its file in bands
// (both paths, band sizes under a heap limit, clipping, a file cut short, no memory) and
// PrintDIB placing the image or the selection in the page rectangle.  The printer page is
// a 24-bit surface, so every pixel is exact.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/event_log.h"
#include "kernel/memory.h"
#include "viewer/bmp_fixture.h"
#include "viewer/dib.h"
#include "viewer/drawdib.h"
#include "viewer/print_fixture.h"

namespace win16::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The test image's colour at column x of row y (rows counted from the top); never white.
COLORREF colour_at(int x, int y) { return RGB((x * 37) & 0xFF, y & 0xFF, (y >> 8) * 50 + 5); }

class DrawTest : public PrintTest {
protected:
    void TearDown() override {
        if (m_hdc) DeleteDC(m_hdc);
        if (hdibCurrent) GlobalFree(hdibCurrent);
        if (hbiCurrent) GlobalFree(hbiCurrent);
        if (hpalCurrent) DeleteObject(hpalCurrent);
        reset_viewer_state();
        PrintTest::TearDown();
    }

    // A 24-bit file of width x height; bTruncate cuts it after that many bytes of bits.
    std::string write_image(int width, int height, size_t keep_bits = SIZE_MAX) {
        const uint32_t stride = ((uint32_t(width) * 24 + 31) / 32) * 4;
        fixture::Bytes bits(size_t(stride) * size_t(height), 0);
        for (int row = 0; row < height; ++row)  // bottom line first
            for (int x = 0; x < width; ++x) {
                const COLORREF c = colour_at(x, height - 1 - row);
                uint8_t* p = &bits[size_t(row) * stride + size_t(x) * 3];
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
        fixture::Bytes file;
        fixture::put16(file, 0x4D42);
        fixture::put32(file, uint32_t(14 + 40 + bits.size()));
        fixture::put32(file, 0);
        fixture::put32(file, 14 + 40);
        fixture::Info info;
        info.width = width, info.height = height, info.bits = 24;
        fixture::Bytes header = fixture::info_header(info);
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), bits.begin(), bits.begin() + long(std::min(keep_bits, bits.size())));
        const std::string path = m_scratch / "image.bmp";
        write_file(path, std::string(file.begin(), file.end()));
        return path;
    }

    // Loads the image as the viewer does: the header, the palette, the bits' offset, and the
    // whole DIB only when `in_memory`.
    void load(const std::string& path, bool in_memory) {
        OFSTRUCT of;
        HFILE fh = OpenFile(path.c_str(), &of, OF_READ);
        ASSERT_NE(fh, HFILE_ERROR);
        hbiCurrent = ReadDibBitmapInfo(fh);
        dwOffset = DWORD(_llseek(fh, 0, 1));
        _lclose(fh);
        ASSERT_TRUE(hbiCurrent);
        hpalCurrent = CreateDibPalette(hbiCurrent);
        if (in_memory) hdibCurrent = OpenDIB(path.c_str());
        lstrcpy(achFileName, path.c_str());
        bLegitDraw = TRUE;
    }

    HDC printer() {
        if (!m_hdc) m_hdc = GetPrinterDC();
        return m_hdc;
    }

    // Rows of column x, from the top, that do not show the image's row at device row
    // top + row: the image's rows [first, last) are expected, white elsewhere.
    std::vector<int> wrong_rows(int height, int first, int last, int x = 3) {
        std::vector<int> wrong;
        for (int row = 0; row < height; ++row) {
            const COLORREF want = row >= first && row < last ? colour_at(x, row) : kWhite;
            if (GetPixel(printer(), x, row) != want) wrong.push_back(row);
        }
        return wrong;
    }

    // The global heap may hold what it holds now and `extra` bytes more.
    void limit_heap(uint64_t extra) { m_env.set("WIN16_HEAP_LIMIT", std::to_string(global_live_bytes() + extra)); }

    HDC m_hdc = HDC();
};

constexpr int kWidth = 7;  // 21 bytes of pixels, 24 a line
constexpr DWORD kStride = 24;
// A line of the band buffer, and in the memory path of the band bitmap too (24 bits on the
// printer, rows padded to 16 bits): both count against the heap.
DWORD band_line(BOOL direct) { return direct ? kStride : kStride + 22; }

TEST_F(DrawTest, BandsAsLargeAsTheHeapAllows) {
    struct Case {
        int height;
        int lines;  // the heap holds a band of this many lines
        bool drawn;
    } cases[] = {
        {480, 480, true}, {480, 60, true},  // 480, 460, ... 60: eight bands
        {480, 59, false},                   // 40 is never tried
        {470, 50, true},                    // bands of 50, the last (the image's top) of 20
        {30, 30, true},                     // a low image: one try with its whole height
        {30, 29, false},
    };
    for (BOOL direct : {TRUE, FALSE})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.height << " lines, heap " << c.lines << ", direct " << direct);
            load(write_image(kWidth, c.height), false);
            bDIBToDevice = direct;
            fill(printer(), 0, 0, 100, 600, kWhite);
            host::clear_event_log();
            limit_heap(band_line(direct) * DWORD(c.lines));

            BandDIB(HWND(), printer(), 0, 0);
            m_env.set("WIN16_HEAP_LIMIT", std::nullopt);

            EXPECT_EQ(wrong_rows(c.height + 5, 0, c.drawn ? c.height : 0), std::vector<int>{});
            EXPECT_EQ(GetPixel(printer(), kWidth - 1, 0), c.drawn ? colour_at(kWidth - 1, 0) : kWhite);
            // No window has the focus: the failure is only a beep.
            const auto& log = host::event_log();
            const bool beeped = std::any_of(log.begin(), log.end(), [](auto& e) { return e.kind == "beep"; });
            EXPECT_EQ(beeped, !c.drawn);
            GlobalFree(hbiCurrent), DeleteObject(hpalCurrent);
            hbiCurrent = HGLOBAL(), hpalCurrent = HPALETTE();
        }
}

TEST_F(DrawTest, NoMemoryWithTheFocusIsReportedAndThePaintValidated) {
    HWND hwnd = make_window();
    SetFocus(hwnd);
    pump();
    load(write_image(kWidth, 100), false);
    InvalidateRect(hwnd, nullptr, TRUE);
    host::clear_event_log();
    limit_heap(kStride * 49);

    BandDIB(hwnd, printer(), 0, 0);
    m_env.set("WIN16_HEAP_LIMIT", std::nullopt);

    ASSERT_EQ(host::event_log().size(), 1u);
    EXPECT_EQ(host::event_log()[0].kind, "messagebox");
    EXPECT_NE(host::event_log()[0].text.find("No memory available!"), std::string::npos);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(wrong_rows(100, 0, 0), std::vector<int>{});
}

TEST_F(DrawTest, OnlyBandsInTheVisibleAreaAreDrawnFromTheRightPlaceInTheFile) {
    for (BOOL direct : {TRUE, FALSE}) {
        SCOPED_TRACE(direct);
        load(write_image(kWidth, 480), false);
        bDIBToDevice = direct;
        fill(printer(), 0, 0, 100, 600, kWhite);
        limit_heap(band_line(direct) * 60);  // bands of 60 lines: rows 420-479 at the bottom, ... 0-59

        SaveDC(printer());
        IntersectClipRect(printer(), 0, 200, 100, 230);  // inside the band of rows 180-239
        BandDIB(HWND(), printer(), 0, 0);
        RestoreDC(printer(), -1);
        m_env.set("WIN16_HEAP_LIMIT", std::nullopt);

        EXPECT_EQ(wrong_rows(480, 200, 230), std::vector<int>{});
        GlobalFree(hbiCurrent), DeleteObject(hpalCurrent);
        hbiCurrent = HGLOBAL(), hpalCurrent = HPALETTE();
    }
}

TEST_F(DrawTest, FileCutShortDrawsWhatItLacksAsZeros) {
    // 100 of the 480 lines and a third of the next: the image's bottom rows; the rest of the
    // bits are zeros, as the whole DIB read into memory would have them.  In one band, and
    // in bands of 60 lines, five of which lie wholly past the end of the file.
    for (BOOL direct : {TRUE, FALSE})
        for (bool banded : {false, true}) {
            SCOPED_TRACE(testing::Message() << "direct " << direct << ", banded " << banded);
            const std::string path = write_image(kWidth, 480);
            load(path, false);
            write_image(kWidth, 480, kStride * 100 + 8);  // the file shrinks after the load
            bDIBToDevice = direct;
            fill(printer(), 0, 0, 100, 600, kWhite);
            if (banded) limit_heap(band_line(direct) * 60);

            BandDIB(HWND(), printer(), 0, 0);
            m_env.set("WIN16_HEAP_LIMIT", std::nullopt);

            for (int row = 0; row < 379; ++row) ASSERT_EQ(GetPixel(printer(), 3, row), RGB(0, 0, 0)) << row;
            EXPECT_EQ(GetPixel(printer(), 1, 379), colour_at(1, 379)) << "the partial line's whole pixels";
            EXPECT_EQ(GetPixel(printer(), 3, 379), RGB(0, 0, 0)) << "the rest zero";
            for (int row = 380; row < 480; ++row) ASSERT_EQ(GetPixel(printer(), 3, row), colour_at(3, row)) << row;
            GlobalFree(hbiCurrent), DeleteObject(hpalCurrent);
            hbiCurrent = HGLOBAL(), hpalCurrent = HPALETTE();
        }

    // A file that is gone draws nothing, and says nothing.
    load(write_image(kWidth, 20), false);
    std::filesystem::remove(achFileName);
    fill(printer(), 0, 0, 100, 600, kWhite);
    host::clear_event_log();
    BandDIB(HWND(), printer(), 0, 0);
    EXPECT_EQ(wrong_rows(30, 0, 0), std::vector<int>{});
    EXPECT_TRUE(host::event_log().empty());
}

TEST_F(DrawTest, PrintDibPlacesTheImageOrTheSelectionInTheRectangle) {
    // A 7 x 40 image into 70 x 400 dots at (20, 30): every image pixel is 10 x 10 dots.
    struct Case {
        bool in_memory;
        RECT selection;
        int first_row, rows;  // the image rows expected in the rectangle
    } cases[] = {
        {true, {0, 0, 0, 0}, 0, 40},    {true, {0, 10, 7, 30}, 10, 20},  // rows 10..29 stretched to the whole height
        {true, {0, 20, 7, 40}, 20, 20},                                  // down to the image's last row
        {false, {0, 0, 0, 0}, 0, 40},   {false, {0, 10, 7, 30}, 0, 40},  // from the file: always the whole image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_memory << " " << c.selection.top << "-" << c.selection.bottom);
        load(write_image(kWidth, 40), c.in_memory);
        rcClip = c.selection;
        DeleteDC(printer());
        m_hdc = HDC();
        PrintDIB(HWND(), printer(), 20, 30, 70, 400);
        // The banded path leaves the page mapped onto the rectangle; read it in dots.
        SetMapMode(printer(), MM_TEXT);
        SetViewportOrg(printer(), 0, 0);
        SetWindowOrg(printer(), 0, 0);

        const int scale = 400 / c.rows;
        for (int dot = 0; dot < 400; dot += 5)
            ASSERT_EQ(GetPixel(printer(), 20 + 35, 30 + dot), colour_at(3, c.first_row + dot / scale)) << dot;
        EXPECT_EQ(GetPixel(printer(), 20 + 5, 30 + 395), colour_at(0, c.first_row + c.rows - 1));
        EXPECT_EQ(GetPixel(printer(), 19, 100), kWhite);
        EXPECT_EQ(GetPixel(printer(), 90, 100), kWhite);
        EXPECT_EQ(GetPixel(printer(), 50, 29), kWhite);
        EXPECT_EQ(GetPixel(printer(), 50, 430), kWhite);
        if (hdibCurrent) GlobalFree(hdibCurrent);
        GlobalFree(hbiCurrent), DeleteObject(hpalCurrent);
        hdibCurrent = hbiCurrent = HGLOBAL(), hpalCurrent = HPALETTE();
        SetRectEmpty(&rcClip);
    }
}

TEST_F(DrawTest, PrintDibDrawsNothingWithoutAnImage) {
    load(write_image(kWidth, 40), true);
    bLegitDraw = FALSE;  // released
    PrintDIB(HWND(), printer(), 0, 0, 70, 400);
    EXPECT_EQ(wrong_rows(400, 0, 0), std::vector<int>{});

    bLegitDraw = TRUE;  // neither in memory nor in a file
    GlobalFree(hdibCurrent);
    hdibCurrent = HGLOBAL();
    achFileName[0] = '\0';
    PrintDIB(HWND(), printer(), 0, 0, 70, 400);
    EXPECT_EQ(wrong_rows(400, 0, 0), std::vector<int>{});
}

TEST_F(DrawTest, BandedPrintJobWritesTheImageOnThePage) {
    // The whole job as the Print command runs it, with the bits streamed from the file.
    load(write_image(kWidth, 40), false);
    HWND hwnd = make_window();
    ASSERT_TRUE(printer());
    const RECT bounds = {36, 72, 36 + 70, 72 + 400};
    Escape(printer(), SET_BOUNDS, sizeof bounds, reinterpret_cast<LPCSTR>(&bounds), nullptr);
    ASSERT_TRUE(InitPrinting(printer(), hwnd, m_instance, "Quilmet - image.bmp"));
    PrintDIB(hwnd, printer(), 36, 72, 70, 400);
    Escape(printer(), NEWFRAME, 0, nullptr, nullptr);
    TermPrinting(printer());

    EXPECT_EQ(escape_codes(), (std::vector<INT>{SET_BOUNDS, SETABORTPROC, STARTDOC, NEWFRAME, ENDDOC}));
    Image page = read_png(page_file(1));
    ASSERT_EQ(page.width, 612);  // Letter at 72 dpi
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(page.at(36 + 10 * x + 5, 72 + 10 * y + 5), colour_at(x, y)) << x << "," << y;
    EXPECT_EQ(page.at(35, 100), kWhite);
    EXPECT_EQ(page.at(36 + 70, 100), kWhite);
    EXPECT_EQ(page.at(50, 72 + 400), kWhite);
}

// The page PrintDIB makes of the loaded image at 20, 30, 70 x 400 dots on a fresh page, read
// back in dots: from the whole DIB in memory, or from the file by either banded path.
std::vector<COLORREF> printed_page(HDC hdc) {
    SetMapMode(hdc, MM_TEXT);
    SetViewportOrg(hdc, 0, 0);
    SetWindowOrg(hdc, 0, 0);
    std::vector<COLORREF> dots;
    for (int y = 25; y < 435; ++y)
        for (int x = 15; x < 95; ++x) dots.push_back(GetPixel(hdc, x, y));
    return dots;
}

// Drawn from the file, the page is the page of the image in memory, for every file the
// viewer loads: one with more colour-table entries than its bit count indexes, and one that
// ends inside its bits (the in-memory image has zeros there; a band's short read gives the
// same zeros, with no message, also when the page's mapping scales the bands).
TEST_F(DrawTest, FromTheFileThePageIsThatOfTheImageInMemory) {
    // 7 x 40, 8 bits, 300 colours in the table; pixel (x, row) is index (x + row) % 256.
    fixture::Bytes bits;
    for (int row = 0; row < 40; ++row)
        for (int x = 0; x < 8; ++x) bits.push_back(uint8_t(x < kWidth ? (x * 37 + row) % 256 : 0));
    const fixture::Bytes oversize = fixture::cat(
        {fixture::file_header(0), fixture::info_header({.width = kWidth, .height = 40, .bits = 8, .clr_used = 300}),
         fixture::colour_table(300, 4), bits});
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"300 colours", m_scratch / "oversize.bmp"},
        {"ends inside its bits", write_image(kWidth, 40, kStride * 10 + 8)},
    };
    write_file(cases[0].path, std::string(oversize.begin(), oversize.end()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<COLORREF> pages[3];
        for (int way = 0; way < 3; ++way) {
            load(c.path, way == 0);
            bDIBToDevice = way == 1;
            DeleteDC(printer());
            m_hdc = HDC();
            host::clear_event_log();
            PrintDIB(HWND(), printer(), 20, 30, 70, 400);
            EXPECT_TRUE(host::event_log().empty()) << "way " << way << ": " << host::event_log()[0].text;
            pages[way] = printed_page(printer());
            if (hdibCurrent) GlobalFree(hdibCurrent);
            GlobalFree(hbiCurrent), DeleteObject(hpalCurrent);
            hdibCurrent = hbiCurrent = HGLOBAL(), hpalCurrent = HPALETTE();
        }
        EXPECT_NE(std::count(pages[0].begin(), pages[0].end(), kWhite), long(pages[0].size())) << "a picture";
        EXPECT_EQ(pages[1], pages[0]) << "direct path";
        EXPECT_EQ(pages[2], pages[0]) << "memory path";
    }
}

}  // namespace
}  // namespace win16::test
