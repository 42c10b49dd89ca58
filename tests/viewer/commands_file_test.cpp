// The Open and Save As commands through the common file dialogs, played by the test
// driver: the chosen file becomes the image, the image is written in its own format, and
// a save that fails is reported and leaves the image named after its own file.  Each
// scenario runs in a child process and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <win16/commdlg.h>

#include "support/check.h"
#include "viewer/commands_fixture.h"
#include "viewer/dib.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

class QuilmetFiles : public ViewerFolder {
protected:
    fixture::Bytes read(const std::string& name) const {
        std::ifstream in(m_folder / name, std::ios::binary);
        return fixture::Bytes(std::istreambuf_iterator<char>(in), {});
    }
};

// Chooses a command from the window and, in the file dialog it opens, enters `name`.
// False when no dialog came up.
bool choose_file(Driver& d, HWND w, WORD id, const std::string& name) {
    PostMessage(w, WM_COMMAND, id, 0);
    d.run_until_idle();
    HWND dlg = GetActiveWindow();
    if (dlg == w || !GetDlgItem(dlg, edt1)) return false;
    SetWindowText(GetDlgItem(dlg, edt1), name.c_str());
    d.key(VK_RETURN);
    return GetActiveWindow() == w;
}

TEST_F(QuilmetFiles, OpenLoadsTheChosenFileAndCancelChangesNothing) {
    write("A.BMP", fixture::picture_file("8"));
    write("B.BMP", fixture::picture_file("rle4"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("A.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        CHECK(choose_file(d, w, IDM_OPEN, path("B.BMP")));
        char title[80];
        GetWindowText(w, title, sizeof title);
        CHECK(std::strcmp(title, "Quilmet (B.BMP 3x2x4 RLE4)") == 0);
        CHECK(bLegitDraw);
        CHECK(std::strcmp(achFileName, path("B.BMP").c_str()) == 0);

        // Cancelled: the image and its name stay.
        PostMessage(w, WM_COMMAND, IDM_OPEN, 0);
        d.run_until_idle();
        d.key(VK_ESCAPE);
        CHECK(GetActiveWindow() == w);
        CHECK(bLegitDraw);
        CHECK(std::strcmp(achFileName, path("B.BMP").c_str()) == 0);

        // A file that is no bitmap: reported, and no image is left.
        write("TEXT.BMP", std::string("only words"));
        CHECK(choose_file(d, w, IDM_OPEN, path("TEXT.BMP")));
        CHECK(!bLegitDraw);
        CHECK(!d.message_boxes().empty());
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// The image is saved in its own format: an RLE8 image as RLE8 (the bits as they were
// compressed), and an image held only as its header with the bits of the file it came
// from.  Afterwards the image is named after the file written.
TEST_F(QuilmetFiles, SaveAsWritesTheImageInItsOwnFormat) {
    struct Case {
        const char* form;
        bool real_mode;
    };
    for (const Case c : {Case{"rle8", false}, Case{"8", true}, Case{"24", false}}) {
        SCOPED_TRACE(c.form);
        write("PIC.BMP", fixture::picture_file(c.form));
        const int result = run_in_child([&] {
            settings(c.real_mode);
            Driver d;
            d.start(win16_module, WinMain, {path("PIC.BMP")});
            HWND w = FindWindow("Quilmet", nullptr);
            const std::string out = path(std::string("OUT-") + c.form + ".BMP");
            const BITMAPINFOHEADER before = [] {
                BITMAPINFOHEADER bi{};
                DibInfo(hbiCurrent, &bi);
                return bi;
            }();
            CHECK(choose_file(d, w, IDM_SAVE, out));
            CHECK(std::strcmp(achFileName, out.c_str()) == 0);
            CHECK(hdibCurrent);
            CHECK(d.message_boxes().empty());
            HGLOBAL back = OpenDIB(out.c_str());
            HGLOBAL orig = OpenDIB(path("PIC.BMP").c_str());
            BITMAPINFOHEADER bi{};
            CHECK(back);
            CHECK(DibInfo(back, &bi));
            CHECK(bi.biCompression == before.biCompression);
            CHECK(bi.biBitCount == before.biBitCount);
            // The same pixels as the source file: the same bits after the header.
            const fixture::Bytes a = fixture::block_bytes(back), b = fixture::block_bytes(orig);
            const size_t bits = 40 + PaletteSize(GlobalLock(back));
            GlobalUnlock(back);
            const size_t image = bi.biSizeImage ? bi.biSizeImage : 3 * 2 * 4;
            CHECK(a.size() >= bits + image);
            CHECK(b.size() >= bits + image);
            CHECK(std::equal(a.begin() + bits, a.begin() + bits + std::min(image, size_t(8)), b.begin() + bits));
            return 0;
        });
        EXPECT_EQ(result, 0);
    }
}

// A write that fails: the one message, no file, and the image keeps its own file's name
// (painting from a header-only image reads that file).
TEST_F(QuilmetFiles, AFailedSaveIsReportedAndKeepsTheName) {
    write("PIC.BMP", fixture::picture_file("8"));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true);
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        d.fail_nth_file_write(1);
        CHECK(choose_file(d, w, IDM_SAVE, path("OUT.BMP")));
        const std::vector<std::string> boxes = d.message_boxes();
        CHECK(boxes.size() == 1);
        CHECK(boxes[0].find("Unable to save the specified file") != std::string::npos);
        CHECK(std::strcmp(achFileName, path("PIC.BMP").c_str()) == 0);
        CHECK(!std::ifstream(path("OUT.BMP")).good());
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A selection does not cut what Save As writes: an image held only as its header (real
// mode) is written whole in its own format, as one held in memory is, and it stays the
// current image, drawn as before under its title.
TEST_F(QuilmetFiles, SaveAsWithASelectionWritesTheWholeImage) {
    write("PIC.BMP", fixture::picture_file("24"));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true, "640x480x8");
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        CHECK(!hdibCurrent);
        rcClip = RECT{1, 0, 3, 1};
        CHECK(choose_file(d, w, IDM_SAVE, path("OUT.BMP")));
        CHECK(d.message_boxes().empty());
        HGLOBAL back = OpenDIB(path("OUT.BMP").c_str());
        BITMAPINFOHEADER bi{};
        CHECK(back);
        CHECK(DibInfo(back, &bi));
        if (bi.biWidth != 3 || bi.biHeight != 2 || bi.biBitCount != 24 || bi.biCompression != BI_RGB) {
            std::fprintf(stderr, "written %dx%dx%d\n", int(bi.biWidth), int(bi.biHeight), int(bi.biBitCount));
            return 5;
        }
        CHECK(fixture::block_bytes(back) == fixture::block_bytes(OpenDIB(path("PIC.BMP").c_str())));
        // The current image is still the whole picture.
        BITMAPINFOHEADER held{};
        CHECK(hdibCurrent);
        CHECK(DibInfo(hdibCurrent, &held));
        CHECK(held.biWidth == 3);
        CHECK(held.biHeight == 2);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
