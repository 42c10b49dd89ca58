// The viewer's current image under the test driver: loading it in every form and by every
// option (which handles it keeps, the colour table turned into palette indices), the window
// sized and titled after it, painting it (the client area's pixels are the image through its
// palette), the rubber-band selection that inverts and restores, and the Print command's
// page rectangle.  Each scenario runs in a child process, so the viewer's state starts fresh,
// and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/settings.h"
#include "printer/printer.h"
#include "printer/printer_fixture.h"
#include "support/check.h"
#include "testing/driver.h"
#include "user/scrollbar.h"
#include "viewer/bmp_fixture.h"
#include "viewer/commands_fixture.h"
#include "viewer/dib.h"
#include "viewer/drawdib.h"
#include "viewer/print.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

namespace fs = std::filesystem;
using win16::testing::Driver;
using win16::testing::run_in_child;

// A 200 x 100 picture of 16 colours in 10-pixel squares: colour (x / 10 + y / 10) % 16, with
// y counted from the top.  Colour i is (16 i, 255 - 16 i, 8 i).
fixture::Bytes squares_file(int w = 200, int h = 100) {
    fixture::Bytes table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(8 * i), uint8_t(255 - 16 * i), uint8_t(16 * i), 0});
    fixture::Bytes bits;
    for (int row = h - 1; row >= 0; --row)
        for (int x = 0; x < w; ++x) bits.push_back(uint8_t((x / 10 + row / 10) % 16));
    return fixture::cat({fixture::file_header(0),
                         fixture::info_header({.width = w, .height = h, .bits = 8, .clr_used = 16}), table, bits});
}

class QuilmetImage : public ViewerFolder {
protected:
    // In the child: the scratch folder as the Windows directory, the platform's own defaults
    // for the rest (not ViewerFolder's), with further settings.
    void settings(const std::vector<std::pair<const char*, const char*>>& env = {}) const {
        ::setenv("WINDIR", m_folder.c_str(), 1);
        ::unsetenv("WIN16_REAL_MODE");
        ::unsetenv("WIN16_SCREEN");
        for (auto [name, value] : env) ::setenv(name, value, 1);
        reload_settings();
    }
};

POINT client_origin(HWND w) {
    POINT pt{0, 0};
    ClientToScreen(w, &pt);
    return pt;
}

// Every form, held by each option: the handles the load keeps, the title, the colour table
// turned into palette indices, and the picture on the screen through the image's palette.
TEST_F(QuilmetImage, EveryFormLoadsAndShowsItsColours) {
    struct Case {
        const char* form;
        bool real_mode;
        bool screen24;  // a 24-bit image needs a true-colour screen to show exact colours
        bool dib, ddb, pal_colors;
        const char* title;
    };
    const Case cases[] = {
        {"8", false, false, true, true, true, "Quilmet (PIC.BMP 3x2x8 RGB)"},
        {"8", true, false, false, false, true, "Quilmet (PIC.BMP 3x2x8 RGB)"},
        {"4", true, false, false, false, true, "Quilmet (PIC.BMP 3x2x4 RGB)"},
        {"rle8", true, false, true, false, true, "Quilmet (PIC.BMP 3x2x8 RLE8)"},
        {"rle4", false, false, true, true, true, "Quilmet (PIC.BMP 3x2x4 RLE4)"},
        {"core", false, false, true, true, true, "Quilmet (PIC.BMP 3x2x8 RGB)"},
        {"24", false, true, true, true, false, "Quilmet (PIC.BMP 3x2x24 RGB)"},
        {"24", true, true, false, false, false, "Quilmet (PIC.BMP 3x2x24 RGB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + (c.real_mode ? " real mode" : " protected mode"));
        write("PIC.BMP", fixture::picture_file(c.form));
        const int result = run_in_child([&] {
            settings({{"WIN16_REAL_MODE", c.real_mode ? "1" : "0"},
                      {"WIN16_SCREEN", c.screen24 ? "640x480x24" : "640x480x8"}});
            Driver d;
            d.start(win16_module, WinMain, {path("PIC.BMP")});
            CHECK(!d.finished());
            HWND w = FindWindow("Quilmet", nullptr);
            CHECK(bLegitDraw);
            CHECK(hbiCurrent);
            CHECK(hpalCurrent);
            CHECK(bool(hdibCurrent) == c.dib);
            CHECK(bool(hbmCurrent) == c.ddb);
            CHECK(bool(fPalColors) == c.pal_colors);
            char title[80];
            GetWindowText(w, title, sizeof title);
            if (std::strcmp(title, c.title) != 0) {
                std::fprintf(stderr, "title %s\n", title);
                return 4;
            }
            if (c.pal_colors) {
                // The table now holds the WORD indices 0, 1, 2, ... into hpalCurrent.
                const BYTE* block = static_cast<const BYTE*>(GlobalLock(hbiCurrent));
                const DWORD used = reinterpret_cast<const BITMAPINFOHEADER*>(block)->biClrUsed;
                for (WORD i = 0; i < used; ++i) CHECK(fixture::get16(block + 40 + 2 * i) == i);
                GlobalUnlock(hbiCurrent);
            }

            // The three ways of painting, where the load made them possible: the device
            // bitmap, the DIB (DIB to Screen), and the file (no DIB in memory).  The window
            // fitted to the tiny picture is narrower than its menu bar: widened, the bar
            // takes one line and leaves the picture in sight.
            SetWindowPos(w, HWND(), 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) MenuCommand(w, IDM_DIBSCREEN);
                UpdateWindow(w);
                d.run_until_idle();
                const POINT o = client_origin(w);
                const fixture::Bytes rgb = fixture::picture_rgb();
                for (int i = 0; i < 6; ++i) {
                    const COLORREF want = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
                    const COLORREF got = d.pixel(o.x + i % 3, o.y + i / 3);
                    if (got != want) {
                        std::fprintf(stderr, "pass %d pixel %d: %06x not %06x\n", pass, i, unsigned(got),
                                     unsigned(want));
                        return 10 + pass;
                    }
                }
            }
            // DIB to Screen at the load itself: no device bitmap is made.
            CHECK(InitDIB(w));
            CHECK(!hbmCurrent);
            CHECK(bool(hdibCurrent) == c.dib);
            return 0;
        });
        EXPECT_EQ(result, 0);
    }
}

// Loads that fail: one message each, no current image left, the commands that need one see
// bLegitDraw FALSE.  At window creation the failure ends the program with code 3.
TEST_F(QuilmetImage, AFailedLoadLeavesNoImage) {
    write("PIC.BMP", fixture::picture_file("8"));
    write("TEXT.BMP", std::string("not a bitmap at all, only some words of text"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        CHECK(bLegitDraw);
        lstrcpy(achFileName, path("TEXT.BMP").c_str());
        CHECK(!InitDIB(w));
        CHECK(!bLegitDraw);
        CHECK(!hbiCurrent);
        CHECK(!hpalCurrent);
        CHECK(!hdibCurrent);
        CHECK(!hbmCurrent);
        lstrcpy(achFileName, path("NONE.BMP").c_str());
        CHECK(!InitDIB(w));
        CHECK(!bLegitDraw);
        const std::vector<std::string> boxes = d.message_boxes();
        CHECK(boxes.size() == 2);
        CHECK(boxes[0].find("TEXT.BMP is not a Legitimate DIB File!") != std::string::npos);
        CHECK(boxes[1].find("Can't open file '" + path("NONE.BMP") + "'") != std::string::npos);
        return 0;
    });
    EXPECT_EQ(result, 0);

    const int at_start = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("TEXT.BMP")});
        d.run_until_idle();
        return d.finished() ? d.exit_code() : 99;
    });
    EXPECT_EQ(at_start, 3);
}

// The window fits the image: a client area one pixel larger each way; a maximized window
// keeps its size and its scroll ranges make the rest reachable, where a selection counts
// in image coordinates.
TEST_F(QuilmetImage, TheWindowFitsTheImage) {
    write("SQUARES.BMP", squares_file());
    fixture::Bytes big = fixture::cat({fixture::file_header(0),
                                       fixture::info_header({.width = 1500, .height = 1000, .bits = 8, .clr_used = 2}),
                                       fixture::Bytes(8, 0), fixture::Bytes(1500 * 1000, 1)});
    write("BIG.BMP", big);
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("SQUARES.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        RECT rc;
        GetClientRect(w, &rc);
        if (rc.right != 201 || rc.bottom != 101) {
            std::fprintf(stderr, "client %dx%d\n", rc.right, rc.bottom);
            return 1;
        }
        CHECK(ptSize.x == 200);
        CHECK(ptSize.y == 100);
        INT lo, hi;
        GetScrollRange(w, SB_HORZ, &lo, &hi);
        CHECK(hi == 0);

        ShowWindow(w, SW_MAXIMIZE);
        d.run_until_idle();
        RECT before, after;
        GetWindowRect(w, &before);
        lstrcpy(achFileName, path("BIG.BMP").c_str());
        CHECK(InitDIB(w));
        d.run_until_idle();
        GetWindowRect(w, &after);
        CHECK(EqualRect(&before, &after));
        GetClientRect(w, &rc);
        GetScrollRange(w, SB_HORZ, &lo, &hi);
        if (hi != 1500 - rc.right) {
            std::fprintf(stderr, "client %dx%d, range %d..%d\n", rc.right, rc.bottom, lo, hi);
            return 6;
        }
        GetScrollRange(w, SB_VERT, &lo, &hi);
        CHECK(hi == 1000 - rc.bottom);

        // Scrolled, a selection is held in image coordinates: the press point plus the
        // scroll position.
        SendMessage(w, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(100, 0));
        SendMessage(w, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(50, 0));
        d.run_until_idle();
        const POINT o = client_origin(w);
        d.drag(o.x + 60, o.y + 40, o.x + 10, o.y + 10);
        CHECK(rcClip.left == 110);
        CHECK(rcClip.top == 60);
        CHECK(rcClip.right == 160);
        CHECK(rcClip.bottom == 90);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The title: the file-name part after the last `\`, `:` or `/`, the size and depth, the
// compression; a name too long for the 60-character title gives way at its start.
TEST_F(QuilmetImage, TheTitleNamesTheFileAndTheFormat) {
    write("PIC.BMP", fixture::picture_file("8"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        const std::string long_name = "A" + std::string(70, 'b') + "Z.BMP";
        struct Case {
            std::string name;
            DWORD compression;
            std::string title;
        };
        const Case cases[] = {
            {"C:\\PICS\\SUNSET.BMP", 0, "Quilmet (SUNSET.BMP 3x2x8 RGB)"},
            {"A:PICTURE.BMP", 1, "Quilmet (PICTURE.BMP 3x2x8 RLE8)"},
            {"pics/holiday/beach.bmp", 2, "Quilmet (beach.bmp 3x2x8 RLE4)"},
            {"PLAIN.BMP", 7, "Quilmet (PLAIN.BMP 3x2x8 RLE4)"},
            {"<Clipboard>", 0, "Quilmet (<Clipboard> 3x2x8 RGB)"},
            {"", 0, "Quilmet ( 3x2x8 RGB)"},
            {long_name, 0, "Quilmet (..." + long_name.substr(long_name.size() - 36) + " 3x2x8 RGB)"},
        };
        int check = 1;
        for (const Case& c : cases) {
            lstrcpy(achFileName, c.name.c_str());
            auto* bi = static_cast<BITMAPINFOHEADER*>(GlobalLock(hbiCurrent));
            bi->biCompression = c.compression;
            GlobalUnlock(hbiCurrent);
            SizeWindow(w);
            char title[80];
            GetWindowText(w, title, sizeof title);
            if (title != c.title) {
                std::fprintf(stderr, "%s: \"%s\"\n", c.name.c_str(), title);
                return check;
            }
            ++check;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The selection: the frame and label are inverted pixels, so they show while the mouse
// drags and go without a trace; any drag direction gives the same normalized rectangle, in
// image coordinates whatever the scroll position.
TEST_F(QuilmetImage, TheSelectionInvertsAndRestores) {
    write("SQUARES.BMP", squares_file());
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("SQUARES.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        const POINT o = client_origin(w);
        auto grab = [&] {
            std::vector<uint8_t> px;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) px.push_back(d.screen_index(o.x + x, o.y + y));
            return px;
        };
        const std::vector<uint8_t> image = grab();

        d.drag(o.x + 20, o.y + 10, o.x + 120, o.y + 70);
        CHECK(rcClip.left == 20);
        CHECK(rcClip.top == 10);
        CHECK(rcClip.right == 120);
        CHECK(rcClip.bottom == 70);
        const std::vector<uint8_t> framed = grab();
        auto at = [](const std::vector<uint8_t>& px, int x, int y) { return px[size_t(y) * 200 + x]; };
        // The frame's four edges inverted; inside and outside, away from the label, not.
        for (auto [x, y] : {std::pair{50, 10}, std::pair{20, 40}, std::pair{119, 40}, std::pair{50, 69}})
            CHECK(at(framed, x, y) == uint8_t(~at(image, x, y)));
        for (auto [x, y] : {std::pair{25, 15}, std::pair{50, 9}, std::pair{121, 40}, std::pair{50, 70}})
            CHECK(at(framed, x, y) == at(image, x, y));
        // The "100x60" label, centred: some pixels near (70, 40) inverted.
        int label = 0;
        for (int y = 30; y < 50; ++y)
            for (int x = 45; x < 95; ++x) label += at(framed, x, y) != at(image, x, y);
        CHECK(label != 0);

        // A partial repaint (the image, then the frame) leaves the frame as it was.
        RECT strip = {0, 35, 201, 45};
        InvalidateRect(w, &strip, TRUE);
        d.run_until_idle();
        CHECK(grab() == framed);

        // Dragging up and to the left from the far corner: the same rectangle.
        d.drag(o.x + 120, o.y + 70, o.x + 20, o.y + 10);
        CHECK(rcClip.left == 20);
        CHECK(rcClip.top == 10);
        CHECK(rcClip.right == 120);
        CHECK(rcClip.bottom == 70);
        CHECK(grab() == framed);

        // A click without movement: no selection, and the screen is the image again.
        d.click(o.x + 150, o.y + 80);
        CHECK(IsRectEmpty(&rcClip));
        CHECK(grab() == image);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Scrolling with the mouse held: the strips that each scroll uncovers are painted while the
// button is still down, so a picture taken mid-drag equals a full repaint at that position;
// the dragged thumb stays under the pointer.
TEST_F(QuilmetImage, ScrollingWithTheMouseHeldPaintsAsItGoes) {
    write("WIDE.BMP", squares_file(1500, 1200));
    enum class Grip { VerticalThumb, HorizontalThumb, DownArrow };
    for (Grip grip : {Grip::VerticalThumb, Grip::HorizontalThumb, Grip::DownArrow}) {
        SCOPED_TRACE(static_cast<int>(grip));
        const int result = run_in_child([&] {
            settings({{"WIN16_SCREEN", "640x480x8"}});
            Driver d;
            d.start(win16_module, WinMain, {path("WIDE.BMP")});
            HWND w = FindWindow("Quilmet", nullptr);
            const POINT o = client_origin(w);
            RECT rc;
            GetClientRect(w, &rc);
            auto grab = [&] {
                std::vector<COLORREF> px;
                for (int y = 0; y < rc.bottom; y += 3)
                    for (int x = 0; x < rc.right; x += 3) px.push_back(d.pixel(o.x + x, o.y + y));
                return px;
            };
            Window* win = window_from(w);
            const INT bar = grip == Grip::HorizontalThumb ? SB_HORZ : SB_VERT;
            const ScrollBarParts parts = scroll_bar_parts(win, bar);
            CHECK(!rect_empty(parts.thumb));
            const RECT held = grip == Grip::DownArrow ? parts.arrow_down : parts.thumb;
            const POINT at{static_cast<INT>(win->m_rect.left + (held.left + held.right) / 2),
                           static_cast<INT>(win->m_rect.top + (held.top + held.bottom) / 2)};
            d.press(at.x, at.y);
            INT moved = 0;
            if (grip == Grip::DownArrow) {
                d.advance(1000);  // the arrow repeats while held
            } else {
                // Two moves, so that the second scrolls a window that has been scrolled once.
                const INT dx = grip == Grip::HorizontalThumb ? 40 : 0, dy = grip == Grip::VerticalThumb ? 40 : 0;
                d.move_to(at.x + dx / 2, at.y + dy / 2);
                d.move_to(at.x + dx, at.y + dy);
                const ScrollBarParts now = scroll_bar_parts(window_from(w), bar);
                moved = bar == SB_VERT ? static_cast<INT>(now.thumb.top - parts.thumb.top)
                                       : static_cast<INT>(now.thumb.left - parts.thumb.left);
            }
            CHECK(GetScrollPos(w, bar) != 0);
            const std::vector<COLORREF> mid_drag = grab();
            const INT pos = GetScrollPos(w, bar);
            d.release(at.x + (grip == Grip::HorizontalThumb ? 40 : 0), at.y + (grip == Grip::VerticalThumb ? 40 : 0));
            CHECK(GetScrollPos(w, bar) == pos);
            InvalidateRect(w, nullptr, TRUE);
            d.run_until_idle();
            CHECK(grab() == mid_drag);
            if (grip != Grip::DownArrow && moved != 40) {
                std::fprintf(stderr, "thumb moved %d of 40\n", moved);
                return 6;
            }
            return 0;
        });
        EXPECT_EQ(result, 0);
    }
}

// The page rectangle: half an inch in, an inch down, an inch narrower than the printable
// width, in the proportion of the image or of the selection.  At 72 dpi on Letter the
// printable width is 612 dots.
TEST_F(QuilmetImage, PrintPlacesThePictureByTheImageOrTheSelection) {
    write("PIC.BMP", fixture::picture_file("8"));
    struct Case {
        RECT clip;
        RECT bounds;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {36, 72, 576, 432}},   // 3 x 2: 540 x 360
        {{1, 0, 2, 2}, {36, 72, 576, 1152}},  // 1 x 2: 540 x 1080, taller than the page
        {{0, 0, 3, 1}, {36, 72, 576, 252}},   // 3 x 1: 540 x 180
        // 1 x 100 would be 54000 dots high: held where the 16-bit bottom edge ends.
        {{0, 0, 1, 100}, {36, 72, 576, 0x7FFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.right);
        write("WIN.INI", "[windows]\r\nload=\r\n");
        const int result = run_in_child([&] {
            settings();
            Driver d;
            d.start(win16_module, WinMain, {path("PIC.BMP")});
            HWND w = FindWindow("Quilmet", nullptr);
            CHECK(!d.finished());  // no printer yet: the posted Print did nothing
            std::ofstream(m_folder / "WIN.INI")
                << "[windows]\r\ndevice=Page,PNG," << path("page.png") << "\r\n[Page]\r\ndpi=72\r\n";
            printer::clear_escape_log();
            rcClip = c.clip;
            PostMessage(w, WM_COMMAND, IDM_PRINT, 0);
            d.run_until_idle();
            CHECK(d.finished());
            CHECK(d.exit_code() == 0);  // a job that starts ends the viewer
            for (const printer::EscapeRecord& r : printer::escape_log())
                if (r.code == SET_BOUNDS) {
                    if (!EqualRect(&r.bounds, &c.bounds)) {
                        std::fprintf(stderr, "bounds %d,%d,%d,%d\n", r.bounds.left, r.bounds.top, r.bounds.right,
                                     r.bounds.bottom);
                        return 3;
                    }
                    return fs::exists(m_folder / "page-1.png") ? 0 : 4;
                }
            return 5;
        });
        EXPECT_EQ(result, 0);
    }
}

// Cancel Printing in the middle of a large page: the click on Cancel (or Escape, or Enter on
// the default button) arrives while the printer encodes the page, and the job stops there:
// no file is written, the earlier one at the port stays as it was, NEWFRAME reports the
// abort and the job is aborted, and the viewer ends with 0 as after any cancel.
TEST_F(QuilmetImage, CancelWhileThePageIsEncodedStopsTheJob) {
    // 2000 x 2500 of 24-bit noise: on a 600 dpi sheet a page that takes a while to encode
    // (every one of its rows is a row of noise to deflate; the page's repeats cost nothing).
    constexpr int kW = 2000, kH = 2500;
    fixture::Bytes bits(size_t(kW) * 3 * kH);
    uint32_t seed = 99;
    for (uint8_t& b : bits) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    write("NOISE.BMP", fixture::cat({fixture::file_header(54),
                                     fixture::info_header({.width = kW, .height = kH, .bits = 24}), bits}));
    enum class Gesture { Click, Escape, Enter };
    for (Gesture gesture : {Gesture::Click, Gesture::Escape, Gesture::Enter}) {
        SCOPED_TRACE(int(gesture));
        std::ofstream(m_folder / "quilmet.pdf") << "earlier job";
        std::ofstream(m_folder / "WIN.INI")
            << "[windows]\r\ndevice=Fine,PDF," << path("quilmet.pdf") << "\r\n[Fine]\r\ndpi=600\r\n";
        const int result = run_in_child([&] {
            settings();
            printer::clear_escape_log();
            Driver d;
            bool sent = false;
            d.on_poll([&] {
                if (sent || !printer::page_encoding() || !hDlgPrint) return;
                sent = true;
                RECT button;
                GetWindowRect(GetDlgItem(hDlgPrint, IDCANCEL), &button);
                switch (gesture) {
                    case Gesture::Click:
                        d.queue_click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
                        break;
                    case Gesture::Escape: d.queue_key(VK_ESCAPE); break;
                    case Gesture::Enter: d.queue_key(VK_RETURN); break;
                }
            });
            d.start(win16_module, WinMain, {path("NOISE.BMP")});
            CHECK(sent);
            CHECK(d.finished());
            CHECK(d.exit_code() == 0);
            std::vector<INT> codes;
            INT frame = 0;
            for (const printer::EscapeRecord& r : printer::escape_log()) {
                codes.push_back(r.code);
                if (r.code == NEWFRAME) frame = r.result;
            }
            CHECK(frame == SP_APPABORT);
            CHECK(!codes.empty());
            CHECK(codes.back() == ABORTDOC);
            return 0;
        });
        EXPECT_EQ(result, 0);
        std::ifstream in(m_folder / "quilmet.pdf");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "earlier job");
        for (const auto& entry : fs::directory_iterator(m_folder))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// A selection dragged out of the window upwards and to the left reaches past the image's top
// and left edges; the page shows the part that lies inside, each image pixel where the
// selection puts it, and nothing where the selection holds no image.
TEST_F(QuilmetImage, PrintOfASelectionPastTheTopLeftShowsTheImagePart) {
    write("SQUARES.BMP", squares_file());
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("SQUARES.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        CHECK(!d.finished());
        const POINT o = client_origin(w);
        d.drag(o.x + 60, o.y + 40, o.x - 30, o.y - 20);
        if (rcClip.left != -30 || rcClip.top != -20 || rcClip.right != 60 || rcClip.bottom != 40) {
            std::fprintf(stderr, "selection %d,%d,%d,%d\n", rcClip.left, rcClip.top, rcClip.right, rcClip.bottom);
            return 2;
        }
        std::ofstream(m_folder / "WIN.INI")
            << "[windows]\r\ndevice=Page,PNG," << path("page.png") << "\r\n[Page]\r\ndpi=72\r\n";
        PostMessage(w, WM_COMMAND, IDM_PRINT, 0);
        d.run_until_idle();
        CHECK(d.finished());
        // 90 x 60 selection onto 540 x 360 dots at (36, 72): six dots an image pixel.
        const Image page = read_png(path("page-1.png"));
        CHECK(page.width == 612);
        for (int sy = 0; sy < 60; ++sy)
            for (int sx = 0; sx < 90; ++sx) {
                const int x = sx - 30, y = sy - 20, i = (x / 10 + y / 10) % 16;
                const COLORREF want = x < 0 || y < 0 ? RGB(255, 255, 255) : RGB(16 * i, 255 - 16 * i, 8 * i);
                const COLORREF got = page.at(36 + 6 * sx + 3, 72 + 6 * sy + 3);
                if (got != want) {
                    std::fprintf(stderr, "image %d,%d: %06x, not %06x\n", x, y, unsigned(got), unsigned(want));
                    return 5;
                }
            }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A 54-byte file that claims a 16000 x 16000 24-bit picture: whole, it would take 768 MB,
// beyond the default heap, so the load keeps only its header and the image is drawn from
// the file, as with Memory DIBs off; no device bitmap is made.
TEST_F(QuilmetImage, APictureBeyondTheHeapIsDrawnFromItsFile) {
    write("HUGE.BMP",
          fixture::cat({fixture::file_header(0), fixture::info_header({.width = 16000, .height = 16000, .bits = 24})}));
    const int result = run_in_child([&] {
        settings({{"WIN16_SCREEN", "320x200x8"}});
        Driver d;
        d.start(win16_module, WinMain, {path("HUGE.BMP")});
        CHECK(!d.finished());
        CHECK(bLegitDraw);
        CHECK(hbiCurrent);
        CHECK(!hdibCurrent);
        CHECK(!hbmCurrent);
        CHECK(ptSize.x == 16000);
        CHECK(ptSize.y == 16000);
        CHECK(d.log().empty());  // no message
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A pasted block whose header DibInfo refuses (sides beyond the coordinates, never sized) is
// no image: the window takes no size from it, nothing is painted, and Print gives an empty
// picture, where the old code read an uninitialised header and multiplied past 32 bits.
TEST_F(QuilmetImage, APastedHeaderThatDibInfoRefusesIsNoImage) {
    struct Case {
        const char* name;
        int32_t width, height;
    } cases[] = {{"unsized 0x7FFFFFFF square", 0x7FFFFFFF, 0x7FFFFFFF}, {"1 x 1000000", 1, 1000000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("WIN.INI", "[windows]\r\nload=\r\n");
        const int result = run_in_child([&] {
            settings();
            Driver d;
            d.start(win16_module, WinMain);
            HWND w = FindWindow("Quilmet", nullptr);
            const fixture::Bytes block =
                fixture::cat({fixture::info_header({.width = c.width, .height = c.height, .bits = 8}),
                              fixture::colour_table(256, 4)});
            HGLOBAL h = GlobalAlloc(GHND, DWORD(block.size()));
            std::memcpy(GlobalLock(h), block.data(), block.size());
            GlobalUnlock(h);
            OpenClipboard(HWND());
            EmptyClipboard();
            SetClipboardData(CF_DIB, h);
            CloseClipboard();
            MenuCommand(w, IDM_PASTEDIB);
            char title[80];
            GetWindowText(w, title, sizeof title);
            if (std::strcmp(title, "Quilmet (<Clipboard> 0x0x0 RGB)") != 0) {
                std::fprintf(stderr, "title %s\n", title);
                return 1;
            }
            CHECK(ptSize.x == 0);
            CHECK(ptSize.y == 0);
            InvalidateRect(w, nullptr, TRUE);
            d.run_until_idle();

            std::ofstream(m_folder / "WIN.INI")
                << "[windows]\r\ndevice=Page,PNG," << path("page.png") << "\r\n[Page]\r\ndpi=72\r\n";
            printer::clear_escape_log();
            MenuCommand(w, IDM_PRINT);
            d.run_until_idle();
            for (const printer::EscapeRecord& r : printer::escape_log())
                if (r.code == SET_BOUNDS) return r.bounds.top == 72 && r.bounds.bottom == 72 ? 0 : 3;
            return 4;
        });
        EXPECT_EQ(result, 0);
    }
}

}  // namespace
}  // namespace win16::test
