// The viewer's palette messages: foreground realization on activation, the background
// realization and its in-place remapping when another window changes the system palette,
// and Hide Changes blacking the window out.  An image is stood in for by a palette in
// hpalCurrent with bLegitDraw set.  Each scenario runs in a child process with the test
// driver and reports a failed check on standard error with its line.
#include <gtest/gtest.h>

#include "support/check.h"
#include "testing/driver.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

// A palette of `n` colours, none of them a static colour of the screen.
HPALETTE make_palette(WORD n, BYTE seed) {
    static BYTE storage[4 + 256 * 4];
    auto* lp = reinterpret_cast<LOGPALETTE*>(storage);
    lp->palVersion = 0x300;
    lp->palNumEntries = n;
    for (WORD i = 0; i < n; ++i)
        lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i * 3 + 1), seed, static_cast<BYTE>(255 - i), 0};
    return CreatePalette(lp);
}

bool whole_client_invalid(HWND w) {
    RECT client, update;
    GetClientRect(w, &client);
    return GetUpdateRect(w, &update, FALSE) && EqualRect(&client, &update);
}

TEST(QuilmetPalette, WithoutAnImageTheMessagesDoNothing) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        ValidateRect(w, nullptr);
        CHECK(SendMessage(w, WM_QUERYNEWPALETTE, 0, 0) == 0);
        CHECK(SendMessage(w, WM_ACTIVATE, WA_ACTIVE, 0) == 0);
        SendMessage(w, WM_PALETTECHANGED, GetDesktopWindow().value, 0);
        RECT update;
        CHECK(!GetUpdateRect(w, &update, FALSE));
        CHECK(UpdateCount == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetPalette, ForegroundRealizationRepaintsWhenColoursChange) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        hpalCurrent = make_palette(64, 7);
        bLegitDraw = TRUE;
        UpdateCount = 5;
        ValidateRect(w, nullptr);
        CHECK(SendMessage(w, WM_QUERYNEWPALETTE, 0, 0) == 1);
        CHECK(UpdateCount == 0);
        CHECK(whole_client_invalid(w));
        // Realized already: nothing new is mapped, nothing is repainted.
        ValidateRect(w, nullptr);
        CHECK(SendMessage(w, WM_ACTIVATE, WA_ACTIVE, 0) == 0);
        RECT update;
        CHECK(!GetUpdateRect(w, &update, FALSE));
        CHECK(SendMessage(w, WM_ACTIVATE, WA_INACTIVE, 0) == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Another window takes the system palette; the viewer's own change is ignored.
TEST(QuilmetPalette, OtherWindowsChangesRemapOrRepaint) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        hpalCurrent = make_palette(200, 7);
        bLegitDraw = TRUE;
        SendMessage(w, WM_QUERYNEWPALETTE, 0, 0);
        d.run_until_idle();

        // The viewer's own realization changed the palette: nothing to do.
        SendMessage(w, WM_PALETTECHANGED, w.value, 0);
        CHECK(UpdateCount == 0);

        // Another palette of 236 colours takes every free entry in the foreground, so the
        // viewer's colours must be mapped anew.
        auto take_the_palette = [](BYTE seed) {
            HDC screen = GetDC(HWND());
            HPALETTE other = make_palette(236, seed);
            HPALETTE old = SelectPalette(screen, other, FALSE);
            UINT mapped = RealizePalette(screen);
            SelectPalette(screen, old, FALSE);
            ReleaseDC(HWND(), screen);
            return mapped;
        };
        HWND other = GetDesktopWindow();
        CHECK(take_the_palette(90) != 0);
        SendMessage(w, WM_PALETTECHANGED, other.value, 0);
        CHECK(UpdateCount == 1);  // Update Colors remapped in place
        take_the_palette(150);
        SendMessage(w, WM_PALETTECHANGED, other.value, 0);
        CHECK(UpdateCount == 2);

        // Update Colors off: a repaint instead.
        SendMessage(w, WM_COMMAND, IDM_UPDATECOL, 0);
        ValidateRect(w, nullptr);
        take_the_palette(200);
        SendMessage(w, WM_PALETTECHANGED, other.value, 0);
        CHECK(UpdateCount == 2);
        CHECK(whole_client_invalid(w));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetPalette, HideChangesBlacksTheWindowOut) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        HWND w = FindWindow("Quilmet", nullptr);
        RECT r;
        GetClientRect(w, &r);
        POINT p{static_cast<INT>(r.right / 2), static_cast<INT>(r.bottom / 2)};
        ClientToScreen(w, &p);
        const COLORREF window_colour = d.pixel(p.x, p.y);
        CHECK(window_colour != RGB(0, 0, 0));

        // Off (the default) and for the viewer's own change: nothing.
        SendMessage(w, WM_PALETTEISCHANGING, GetDesktopWindow().value, 0);
        d.run_until_idle();
        CHECK(d.pixel(p.x, p.y) == window_colour);
        SendMessage(w, WM_COMMAND, IDM_NOUGLY, 0);
        SendMessage(w, WM_PALETTEISCHANGING, w.value, 0);
        d.run_until_idle();
        CHECK(d.pixel(p.x, p.y) == window_colour);

        // On, with no image loaded: black until something repaints it.
        SendMessage(w, WM_PALETTEISCHANGING, GetDesktopWindow().value, 0);
        d.run_until_idle();
        CHECK(d.pixel(p.x, p.y) == RGB(0, 0, 0));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
