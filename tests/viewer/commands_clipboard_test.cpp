// The menu set-up and the clipboard commands: checks and grays each time the menu opens,
// Copy offering the formats that are made only when another program asks (from the
// selection of that moment), and the three pastes with the copies they take.  The other
// program is played by the test itself, on the same clipboard.  Each scenario runs in a
// child process and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/check.h"
#include "viewer/commands_fixture.h"
#include "viewer/dib.h"
#include "viewer/drawdib.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

class QuilmetClipboard : public ViewerFolder {};

// Puts data on the clipboard as another program would: emptied first, then each format.
void put_on_clipboard(std::initializer_list<std::pair<UINT, HANDLE>> data) {
    OpenClipboard(HWND());
    EmptyClipboard();
    for (auto [cf, h] : data) SetClipboardData(cf, h);
    CloseClipboard();
}

HANDLE take_from_clipboard(UINT cf) {
    OpenClipboard(HWND());
    HANDLE h = GetClipboardData(cf);
    CloseClipboard();
    return h;
}

HPALETTE three_colour_palette() {
    BYTE storage[4 + 3 * 4];
    auto* lp = reinterpret_cast<LOGPALETTE*>(storage);
    lp->palVersion = 0x300;
    lp->palNumEntries = 3;
    lp->palPalEntry[0] = {10, 20, 30, 0};
    lp->palPalEntry[1] = {40, 50, 60, 0};
    lp->palPalEntry[2] = {70, 80, 90, 0};
    return CreatePalette(lp);
}

WORD entry_count(HPALETTE hpal) {
    WORD n = 0;
    GetObject(hpal, sizeof n, &n);
    return n;
}

TEST_F(QuilmetClipboard, TheMenuShowsTheOptionsTheClipboardAndTheImage) {
    write("PIC.BMP", fixture::picture_file("8"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        HMENU m = GetMenu(w);
        auto grayed = [m](WORD id) { return (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
        auto checked = [m](WORD id) { return (GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
        const WORD image_commands[] = {IDM_PRINT,     IDM_SAVE,       IDM_COPY,       IDM_ANIMATE0,     IDM_ANIMATE5,
                                       IDM_ANIMATE50, IDM_ANIMATE100, IDM_ANIMATE200, IDM_ANIMATE32000, IDM_STEALCOL};
        const WORD always[] = {IDM_OPEN,   IDM_EXIT,      IDM_ABOUT,     IDM_UPDATECOL,
                               IDM_NOUGLY, IDM_DIBSCREEN, IDM_MEMORYDIB, IDM_TRANSPARENT};

        // No image, only a palette on the clipboard.
        put_on_clipboard({{CF_PALETTE, three_colour_palette()}});
        SendMessage(w, WM_INITMENU, m.value, 0);
        for (WORD id : image_commands) CHECK(grayed(id));
        for (WORD id : always) CHECK(!grayed(id));
        CHECK(grayed(IDM_PASTEDIB));
        CHECK(grayed(IDM_PASTEDDB));
        CHECK(!grayed(IDM_PASTEPAL));
        CHECK(checked(IDM_UPDATECOL));
        CHECK(checked(IDM_TRANSPARENT));
        CHECK(checked(IDM_MEMORYDIB));
        CHECK(!checked(IDM_NOUGLY));
        CHECK(!checked(IDM_DIBSCREEN));

        // The options turned over, an image, a DIB on the clipboard.
        for (WORD id : {IDM_NOUGLY, IDM_DIBSCREEN, IDM_MEMORYDIB, IDM_TRANSPARENT}) MenuCommand(w, id);
        lstrcpy(achFileName, path("PIC.BMP").c_str());
        CHECK(InitDIB(w));
        d.run_until_idle();
        put_on_clipboard({{CF_DIB, OpenDIB(path("PIC.BMP").c_str())}});
        SendMessage(w, WM_INITMENU, m.value, 0);
        for (WORD id : image_commands) CHECK(!grayed(id));
        CHECK(!grayed(IDM_PASTEDIB));
        CHECK(grayed(IDM_PASTEDDB));
        CHECK(grayed(IDM_PASTEPAL));
        CHECK(!checked(IDM_UPDATECOL));
        CHECK(!checked(IDM_TRANSPARENT));
        CHECK(!checked(IDM_MEMORYDIB));
        CHECK(checked(IDM_NOUGLY));
        CHECK(checked(IDM_DIBSCREEN));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Copy offers the three formats; each is made when asked, from the selection of that
// moment.  At the window's end the formats not yet asked for are rendered; without an
// image, nothing is.
TEST_F(QuilmetClipboard, CopyRendersOnRequestFromTheStateOfThatMoment) {
    write("PIC.BMP", fixture::picture_file("8"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("PIC.BMP")});
        HWND w = FindWindow("Quilmet", nullptr);
        CHECK(MenuCommand(w, IDM_COPY) == TRUE);
        CHECK(GetClipboardOwner() == w);
        for (UINT cf : {CF_DIB, CF_BITMAP, CF_PALETTE}) CHECK(IsClipboardFormatAvailable(cf));

        rcClip = {1, 0, 3, 2};  // chosen after the Copy
        BITMAPINFOHEADER bi{};
        CHECK(DibInfo(take_from_clipboard(CF_DIB), &bi));
        CHECK(bi.biWidth == 2);
        CHECK(bi.biHeight == 2);
        CHECK(entry_count(handle_cast<HPALETTE>(take_from_clipboard(CF_PALETTE))) == 6);

        // The image released: CF_BITMAP, not asked for yet, gets nothing at the end.
        FreeDib();
        SendMessage(w, WM_RENDERALLFORMATS, 0, 0);
        CHECK(!take_from_clipboard(CF_BITMAP));

        // Copy without an image: FALSE, and the clipboard stays as it was.
        put_on_clipboard({{CF_PALETTE, three_colour_palette()}});
        CHECK(MenuCommand(w, IDM_COPY) == FALSE);
        CHECK(GetClipboardOwner() != w);
        CHECK(!IsClipboardFormatAvailable(CF_DIB));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Paste DIB takes a copy of the DIB and of the palette (or makes one); Paste DDB a DIB of
// the bitmap, with the default palette's colours when the clipboard has none and a device
// bitmap only with Memory DIBs on; Paste Palette replaces the palette and makes the device
// bitmap again, without a repaint.
TEST_F(QuilmetClipboard, ThePastesTakeCopies) {
    write("PIC.BMP", fixture::picture_file("4"));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        char title[80];

        HGLOBAL dib = OpenDIB(path("PIC.BMP").c_str());
        put_on_clipboard({{CF_DIB, dib}});
        MenuCommand(w, IDM_PASTEDIB);
        CHECK(bLegitDraw);
        CHECK(hdibCurrent == hbiCurrent);
        CHECK(hdibCurrent);
        CHECK(hdibCurrent != dib);
        CHECK(!hbmCurrent);
        CHECK(std::strcmp(achFileName, "<Clipboard>") == 0);
        CHECK(entry_count(hpalCurrent) == 16);
        CHECK(!fPalColors);
        GetWindowText(w, title, sizeof title);
        CHECK(std::strcmp(title, "Quilmet (<Clipboard> 3x2x4 RGB)") == 0);

        HPALETTE pal = three_colour_palette();
        put_on_clipboard({{CF_DIB, OpenDIB(path("PIC.BMP").c_str())}, {CF_PALETTE, pal}});
        MenuCommand(w, IDM_PASTEDIB);
        CHECK(entry_count(hpalCurrent) == 3);
        CHECK(hpalCurrent != pal);

        // A bitmap with no palette: the default palette's colours.  Memory DIBs off.
        MenuCommand(w, IDM_MEMORYDIB);
        HDC screen = GetDC(HWND());
        HBITMAP bm = CreateCompatibleBitmap(screen, 5, 4);
        ReleaseDC(HWND(), screen);
        put_on_clipboard({{CF_BITMAP, bm}});
        MenuCommand(w, IDM_PASTEDDB);
        BITMAPINFOHEADER bi{};
        CHECK(bLegitDraw);
        CHECK(hdibCurrent == hbiCurrent);
        CHECK(DibInfo(hdibCurrent, &bi));
        CHECK(bi.biWidth == 5);
        const HPALETTE stock = handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        CHECK(!hbmCurrent);
        CHECK(entry_count(hpalCurrent) == entry_count(stock));

        // With Memory DIBs on, a device bitmap; then a pasted palette makes it again.
        MenuCommand(w, IDM_MEMORYDIB);
        MenuCommand(w, IDM_PASTEDDB);
        CHECK(hbmCurrent);
        put_on_clipboard({{CF_PALETTE, three_colour_palette()}});
        d.run_until_idle();
        ValidateRect(w, nullptr);
        MenuCommand(w, IDM_PASTEPAL);
        RECT update;
        CHECK(entry_count(hpalCurrent) == 3);
        CHECK(hbmCurrent);
        CHECK(!GetUpdateRect(w, &update, FALSE));

        // No memory for the copy: reported, and no image is left.
        put_on_clipboard({{CF_DIB, OpenDIB(path("PIC.BMP").c_str())}});
        d.fail_nth_allocation(1);
        MenuCommand(w, IDM_PASTEDIB);
        CHECK(!bLegitDraw);
        CHECK(!d.message_boxes().empty());
        CHECK(d.message_boxes().back().find("No Memory Available!") != std::string::npos);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
