// Palette animation on a loaded image: the colours rotate one index per 250 ms step
// without a repaint, the saved palette comes back after the last step or at Off, Steal
// Colors only reserves, a restart saves the palette of its moment, and the device bitmap
// follows the palette.  Each scenario runs in a child process and reports a
// failed check on standard error with its line.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/check.h"
#include "viewer/commands_fixture.h"
#include "viewer/drawdib.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

class QuilmetAnimation : public ViewerFolder {};

// True when square k of the strip shows colour (k + shift) mod n, for every k.
bool strip_shows(Driver& d, HWND w, int n, int shift) {
    for (int k = 0; k < n; ++k) {
        const POINT p = on_screen(w, 10 * k + 5, 5);
        const COLORREF want = strip_colour((k + shift) % n);
        if (d.pixel(p.x, p.y) != want) {
            std::fprintf(stderr, "square %d shift %d: %06x not %06x\n", k, shift, unsigned(d.pixel(p.x, p.y)),
                         unsigned(want));
            return false;
        }
    }
    return true;
}

// The window fitted to a strip is narrower than its menu bar, which then takes two or three
// lines and leaves the strip partly hidden: widened, the bar takes one and the strip shows
// whole.
HWND widened(Driver& d, HWND w) {
    SetWindowPos(w, HWND(), 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
    d.run_until_idle();
    return w;
}

// Stops the animation timer when a scenario ends, passed or failed: with a timer pending the
// program never waits with nothing to do, and the driver could not let it close.
struct StopTimer {
    HWND w;
    ~StopTimer() { KillTimer(w, 1); }
};

bool update_pending(HWND w) {
    RECT r;
    return GetUpdateRect(w, &r, FALSE) != FALSE;
}

BYTE entry_flags(HPALETTE hpal, UINT i) {
    PALETTEENTRY pe{};
    GetPaletteEntries(hpal, i, 1, &pe);
    return pe.peFlags;
}

TEST_F(QuilmetAnimation, FiveStepsRotateThenTheSavedPaletteReturns) {
    write("STRIP.BMP", strip_file(16));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("STRIP.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        CHECK(strip_shows(d, w, 16, 0));

        SendMessage(w, WM_COMMAND, IDM_ANIMATE5, 0);
        CHECK(nAnimating == 5);
        CHECK(hpalSave);
        CHECK(entry_flags(hpalCurrent, 15) == PC_RESERVED);
        CHECK(entry_flags(hpalSave, 0) == 0);  // the copy from before the reservation
        d.run_until_idle();
        CHECK(strip_shows(d, w, 16, 0));

        for (int step = 1; step <= 4; ++step) {
            d.advance(250);
            CHECK(nAnimating == 5 - step);
            CHECK(!update_pending(w));  // no repaint
            CHECK(strip_shows(d, w, 16, step));
        }
        d.advance(249);
        CHECK(nAnimating == 1);
        // The fifth step posts Off: the saved palette is the image's again, repainted.
        d.advance(1);
        CHECK(nAnimating == 0);
        CHECK(!hpalSave);
        CHECK(entry_flags(hpalCurrent, 0) == 0);
        CHECK(strip_shows(d, w, 16, 0));
        d.advance(1000);  // the timer is gone
        CHECK(nAnimating == 0);
        CHECK(strip_shows(d, w, 16, 0));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Drawn from the file with palette indices (real mode), the screen shows the palette's
// entries as they are, so a restart and its Off show which palette was saved.  (A device
// bitmap is made again by matching colours, and shows the image unrotated after each.)
TEST_F(QuilmetAnimation, ALongAnimationCyclesBackToTheStartingOrder) {
    write("STRIP.BMP", strip_file(7));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true);
        Driver d;
        d.start(win16_module, WinMain, {path("STRIP.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        MenuCommand(w, IDM_ANIMATE32000);
        d.run_until_idle();
        for (int step = 1; step <= 7; ++step) d.advance(250);
        CHECK(nAnimating == 32000 - 7);
        CHECK(strip_shows(d, w, 7, 0));
        // Steps do not pile up: each period that passes gives one.
        d.advance(3 * 250);
        CHECK(nAnimating == 32000 - 8);
        CHECK(strip_shows(d, w, 7, 1));
        d.advance(250);
        d.advance(250);
        CHECK(strip_shows(d, w, 7, 3));

        // A restart saves the palette of this moment, rotated and reserved; Off brings
        // that one back.
        MenuCommand(w, IDM_ANIMATE50);
        CHECK(nAnimating == 50);
        CHECK(entry_flags(hpalSave, 0) == PC_RESERVED);
        d.advance(250);
        CHECK(nAnimating == 49);  // the timer was set again, not doubled
        MenuCommand(w, IDM_ANIMATE0);
        d.run_until_idle();
        CHECK(!hpalSave);
        CHECK(nAnimating == 0);
        CHECK(strip_shows(d, w, 7, 3));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(QuilmetAnimation, StealColorsReservesAndNothingMoves) {
    write("STRIP.BMP", strip_file(16));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("STRIP.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        CHECK(hbmCurrent);

        // Off with nothing started: nothing, not even a repaint.
        ValidateRect(w, nullptr);
        MenuCommand(w, IDM_ANIMATE0);
        CHECK(!update_pending(w));

        CHECK(MenuCommand(w, IDM_STEALCOL) == TRUE);
        CHECK(update_pending(w));
        CHECK(nAnimating == 0);
        CHECK(hpalSave);
        for (UINT i = 0; i < 16; ++i) CHECK(entry_flags(hpalCurrent, i) == PC_RESERVED);
        // The device bitmap was made again with the reserved palette: it paints right.
        d.run_until_idle();
        CHECK(hbmCurrent);
        CHECK(strip_shows(d, w, 16, 0));
        d.advance(2000);
        CHECK(strip_shows(d, w, 16, 0));
        CHECK(!update_pending(w));

        MenuCommand(w, IDM_ANIMATE0);
        CHECK(update_pending(w));
        CHECK(!hpalSave);
        CHECK(entry_flags(hpalCurrent, 3) == 0);
        d.run_until_idle();
        CHECK(hbmCurrent);
        CHECK(strip_shows(d, w, 16, 0));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Steal Colors while the timer runs leaves the count at 0: the next step wraps it and the
// colours go on cycling until Off.
TEST_F(QuilmetAnimation, StealColorsDuringARunKeepsTheTimer) {
    write("STRIP.BMP", strip_file(5));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true);
        Driver d;
        d.start(win16_module, WinMain, {path("STRIP.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        MenuCommand(w, IDM_ANIMATE5);
        d.advance(250);
        MenuCommand(w, IDM_STEALCOL);
        CHECK(nAnimating == 0);
        d.run_until_idle();
        d.advance(250);
        CHECK(nAnimating == 65535);
        CHECK(strip_shows(d, w, 5, 2));
        MenuCommand(w, IDM_ANIMATE0);
        d.advance(1000);
        CHECK(nAnimating == 0);
        CHECK(strip_shows(d, w, 5, 1));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// Without the DIB in memory no device bitmap is made; a timer that cannot be set leaves
// the entries reserved and still; with no image nothing starts.
TEST_F(QuilmetAnimation, NoDeviceBitmapNoTimerNoImage) {
    write("STRIP.BMP", strip_file(4));
    const int result = run_in_child([&] {
        settings(/*real_mode=*/true);
        Driver d;
        d.start(win16_module, WinMain, {path("STRIP.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        CHECK(!hdibCurrent);
        CHECK(!hbmCurrent);

        d.limit_timers(0);
        MenuCommand(w, IDM_ANIMATE100);
        CHECK(nAnimating == 0);
        CHECK(hpalSave);
        CHECK(!hbmCurrent);
        CHECK(entry_flags(hpalCurrent, 2) == PC_RESERVED);
        d.advance(1000);
        CHECK(strip_shows(d, w, 4, 0));
        MenuCommand(w, IDM_ANIMATE0);
        CHECK(!hpalSave);
        CHECK(!hbmCurrent);

        FreeDib();
        MenuCommand(w, IDM_ANIMATE20);
        CHECK(!hpalSave);
        CHECK(nAnimating == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A new image loaded while the colours rotate: the run goes on with the new image's colours,
// and Off gives it back its own palette, not the one saved from the image before it.
TEST_F(QuilmetAnimation, ANewImageDuringARunKeepsItsOwnPalette) {
    write("SIXTEEN.BMP", strip_file(16));
    write("SIX.BMP", strip_file(6));
    const int result = run_in_child([&] {
        settings();
        Driver d;
        d.start(win16_module, WinMain, {path("SIXTEEN.BMP")});
        HWND w = widened(d, FindWindow("Quilmet", nullptr));
        StopTimer stop{w};
        SendMessage(w, WM_COMMAND, IDM_ANIMATE50, 0);
        d.advance(250);
        d.advance(250);
        CHECK(strip_shows(d, w, 16, 2));

        lstrcpy(achFileName, path("SIX.BMP").c_str());
        CHECK(InitDIB(w));
        widened(d, w);  // fitted to the new image, the window is narrower than its menu bar again
        CHECK(nAnimating == 48);
        CHECK(hpalSave);
        CHECK(entry_flags(hpalCurrent, 5) == PC_RESERVED);
        CHECK(strip_shows(d, w, 6, 0));
        d.advance(250);
        CHECK(strip_shows(d, w, 6, 1));

        MenuCommand(w, IDM_ANIMATE0);
        d.run_until_idle();
        WORD entries = 0;
        GetObject(hpalCurrent, sizeof entries, &entries);
        CHECK(entries == 6);
        CHECK(!hpalSave);
        CHECK(entry_flags(hpalCurrent, 0) == 0);
        CHECK(strip_shows(d, w, 6, 0));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
