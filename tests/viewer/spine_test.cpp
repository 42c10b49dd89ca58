// QUILMET's spine, run as the program on the headless host: start-up (the window, its class
// and menu, the Memory DIBs default, the command line), the window procedure's creation,
// destruction and size messages, the option and Exit commands, and FreeDib's release rules.
// Each run is a fresh child process (spine_fixture.h).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "viewer/drawdib.h"
#include "viewer/quilmet.h"
#include "viewer/spine_fixture.h"

namespace win16::test {
namespace {

HWND main_window() { return FindWindow("Quilmet", nullptr); }

// The last step of most scripts: the Exit command, after which the program must end by
// itself (any further wait would find the script exhausted).
void choose_exit(std::ostream&) { PostMessage(main_window(), WM_COMMAND, IDM_EXIT, 0); }

TEST(QuilmetStart, WindowIsHalfTheScreenTitledQuilmet) {
    struct Case {
        const char* screen;
        const char* expected;
    };
    const Case cases[] = {
        {"1024x768x8", "512x384 Quilmet visible"},
        {"801x601x24", "400x300 Quilmet visible"},  // halves round down
        {"640x480x8", "320x240 Quilmet visible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        QuilmetRun run = run_quilmet({},
                                     {[](std::ostream& out) {
                                          HWND w = main_window();
                                          RECT r;
                                          GetWindowRect(w, &r);
                                          char title[64];
                                          GetWindowText(w, title, sizeof title);
                                          out << r.right - r.left << "x" << r.bottom - r.top << " " << title
                                              << (IsWindowVisible(w) ? " visible" : " hidden");
                                      },
                                      choose_exit},
                                     {{"WIN16_SCREEN", c.screen}});
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(QuilmetStart, ClassAndStyle) {
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) {
                                          HWND w = main_window();
                                          WNDCLASS wc{};
                                          GetClassInfo(hInst, "Quilmet", &wc);
                                          DWORD style = static_cast<DWORD>(GetWindowLong(w, GWL_STYLE));
                                          out << "class style " << wc.style << ", proc " << (wc.lpfnWndProc == WndProc)
                                              << ", icon " << (wc.hIcon && wc.hIcon == LoadIcon(hInst, "QUILICON"))
                                              << ", brush " << wc.hbrBackground.value << ", menu " << wc.lpszMenuName
                                              << ", frame " << ((style & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW)
                                              << ", bars " << ((style & (WS_HSCROLL | WS_VSCROLL)) != 0);
                                      },
                                      choose_exit});
    EXPECT_EQ(run.out, "class style 8, proc 1, icon 1, brush 6, menu Quilmet, frame 1, bars 0");
    EXPECT_EQ(run.exit_code, 0);
}

// The window's menu bar, read back through the menu calls: each pop-up's title and its
// items as id:text (a separator as "-"), and any item that starts checked or grayed.
std::string describe_menu(HMENU bar) {
    std::string text;
    char buffer[64];
    for (INT i = 0; i < GetMenuItemCount(bar); ++i) {
        GetMenuString(bar, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
        text += std::string(buffer) + ":";
        HMENU popup = GetSubMenu(bar, i);
        for (INT j = 0; popup && j < GetMenuItemCount(popup); ++j) {
            UINT state = GetMenuState(popup, static_cast<UINT>(j), MF_BYPOSITION);
            if (state & MF_SEPARATOR) {
                text += " -";
                continue;
            }
            GetMenuString(popup, static_cast<UINT>(j), buffer, sizeof buffer, MF_BYPOSITION);
            text += " " + std::to_string(GetMenuItemID(popup, j)) + ":" + buffer;
            if (state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)) text += "(state " + std::to_string(state) + ")";
        }
        text += "\n";
    }
    return text;
}

TEST(QuilmetStart, MenuBarHasTheThreePopups) {
    QuilmetRun run =
        run_quilmet({}, {[](std::ostream& out) { out << describe_menu(GetMenu(main_window())); }, choose_exit});
    EXPECT_EQ(run.out,
              "&File: 1002:&Open... 1015:&Save As... 1010:&Print - 1003:E&xit - 1004:&About Quilmet ...\n"
              "&Options: 1000:&Update Colors 1006:&Hide Changes 1005:&DIB to Screen 1014:&Memory DIBs "
              "1016:&Transparent - 1020:&Paste DIB 1021:&Paste DDB 1022:&Paste Palette 1012:&Copy\n"
              "&Animate: 1009:Steal Colors 1001:Off 5:5 50:50 100:100 200:200 32000:LongTime\n");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetStart, MemoryDibsFollowTheSystemMode) {
    struct Case {
        const char* real_mode;  // WIN16_REAL_MODE; empty: unset
        const char* expected;
    };
    const Case cases[] = {{"", "memory 1"}, {"1", "memory 0"}, {"0", "memory 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real_mode);
        QuilmetRun run = run_quilmet({}, {[](std::ostream& out) { out << "memory " << bMemoryDIB; }, choose_exit},
                                     {{"WIN16_REAL_MODE", c.real_mode}});
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.exit_code, 0);
    }
}

TEST(QuilmetStart, StateAfterCreation) {
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) {
                                          HLOCAL block = LocalHandle(pLogPal);
                                          out << "work block " << (pLogPal != nullptr) << " " << LocalSize(block)
                                              << ", clip " << IsRectEmpty(&rcClip) << ", image " << bLegitDraw
                                              << hdibCurrent.value << hbiCurrent.value << hpalCurrent.value
                                              << hbmCurrent.value << ", options " << bUpdateColors << bNoUgly
                                              << bDIBToDevice << wTransparent << ", filter " << szBitmapExt << "|"
                                              << szBitmapExt + 8 << "|" << int(szBitmapExt[28]);
                                      },
                                      choose_exit});
    EXPECT_EQ(run.out, "work block 1 1032, clip 1, image 00000, options 1001, filter Bitmaps|*.BMP; *.DIB; *.RLE|0");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetCommandLine, TakenWholeAsTheFileName) {
    // No file by these names exists: the load at window creation reports the whole text as
    // the name it tried, and the program ends with code 3 before it ever waits for input.
    const std::string longest(127, 'n');
    const std::string names[] = {"pics/a.bmp", "two words", longest};
    const std::vector<std::string> args[] = {{"pics/a.bmp"}, {"two", "words"}, {longest}};  // joined with blanks
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].substr(0, 20));
        QuilmetRun run = run_quilmet(args[i], {});
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exit_code, 3);
        // A message longer than 127 characters keeps its start and its end.
        const std::string text = "Can't open file '" + names[i] + "'";
        EXPECT_EQ(run.err,
                  "Error: " + (text.size() <= 127 ? text : text.substr(0, 62) + "..." + text.substr(text.size() - 62)) +
                      "\n");
    }
    // An empty command line loads nothing.
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) { out << "name [" << achFileName << "]"; }, choose_exit});
    EXPECT_EQ(run.out, "name []");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetCommandLine, NameTooLongIsRefusedWithCodeThree) {
    // 128 characters cannot be held; the program ends before it ever waits for input.
    QuilmetRun run = run_quilmet({std::string(128, 'n')}, {});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Error: Can't open file 'nnn"), std::string::npos) << run.err;
}

TEST(QuilmetCommands, OptionsToggleAndExclude) {
    // Each row: the command sent, its WM_COMMAND result, then the options as
    // Update Colors, Hide Changes, DIB to Screen, Memory DIBs, Transparent.
    QuilmetRun run =
        run_quilmet({}, {[](std::ostream& out) {
                             HWND w = main_window();
                             const WORD commands[] = {IDM_NOUGLY,      IDM_NOUGLY,    IDM_UPDATECOL, IDM_NOUGLY,
                                                      IDM_UPDATECOL,   IDM_UPDATECOL, IDM_NOUGLY,    IDM_TRANSPARENT,
                                                      IDM_TRANSPARENT, IDM_MEMORYDIB, IDM_DIBSCREEN, IDM_COPY,
                                                      IDM_ANIMATE20,   4242};
                             for (WORD id : commands) {
                                 LRESULT result = SendMessage(w, WM_COMMAND, id, 0);
                                 out << id << "=" << result << ":" << bUpdateColors << bNoUgly << bDIBToDevice
                                     << bMemoryDIB << wTransparent << "\n";
                             }
                         },
                         choose_exit});
    EXPECT_EQ(run.out,
              "1006=1:01011\n"  // Hide Changes on turns Update Colors off
              "1006=1:00011\n"  // and off again leaves it off
              "1000=1:10011\n"
              "1006=1:01011\n"
              "1000=1:10011\n"  // Update Colors on turns Hide Changes off
              "1000=1:00011\n"  // both may be off together
              "1006=1:01011\n"
              "1016=1:01012\n"  // Transparent: OPAQUE, then TRANSPARENT again
              "1016=1:01011\n"
              "1014=1:01001\n"
              "1005=1:01101\n"
              "1012=0:01101\n"  // Copy with no image fails
              "20=1:01101\n"    // commands without a menu item, or unknown, are accepted
              "4242=1:01101\n");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetCommands, DibToScreenRepaintsTheWholeWindow) {
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) {
                                          HWND w = main_window();
                                          RECT client, update;
                                          GetClientRect(w, &client);
                                          ValidateRect(w, nullptr);
                                          SendMessage(w, WM_COMMAND, IDM_DIBSCREEN, 0);
                                          GetUpdateRect(w, &update, FALSE);
                                          out << EqualRect(&client, &update);
                                      },
                                      choose_exit});
    EXPECT_EQ(run.out, "1");
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetCommands, ExitClosesTheWindowAndEndsWithZero) {
    // After Exit, nothing may be left to wait for: the script has no further step.
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) {
                                     LRESULT result = SendMessage(main_window(), WM_COMMAND, IDM_EXIT, 0);
                                     out << "result " << result << ", still there " << IsWindow(main_window());
                                 }});
    EXPECT_EQ(run.out, "result 1, still there 1");  // the close is posted, not done at once
    EXPECT_EQ(run.exit_code, 0);
}

TEST(QuilmetImage, FreeDibReleasesEachHandleOnce) {
    QuilmetRun run = run_quilmet(
        {}, {[](std::ostream& out) {
                 // A pasted image: one block is both the header and the whole DIB.
                 HGLOBAL shared = GlobalAlloc(GHND, 64);
                 hdibCurrent = hbiCurrent = shared;
                 LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
                 hpalCurrent = CreatePalette(&lp);
                 HPALETTE pal = hpalCurrent;
                 bLegitDraw = fPalColors = TRUE;
                 SetRect(&rcClip, 1, 2, 3, 4);
                 lstrcpy(achFileName, "<Clipboard>");
                 FreeDib();
                 out << "shared " << GlobalSize(shared) << ", palette " << GetObject(pal, 0, nullptr) << ", handles "
                     << hdibCurrent.value << hbiCurrent.value << hpalCurrent.value << ", flags " << bLegitDraw
                     << fPalColors << ", clip " << IsRectEmpty(&rcClip) << ", name " << achFileName << "\n";

                 // A loaded image: a header block of its own, and the stock palette (which
                 // the release must leave usable).
                 hbiCurrent = GlobalAlloc(GHND, 40);
                 hdibCurrent = GlobalAlloc(GHND, 80);
                 HGLOBAL header = hbiCurrent, whole = hdibCurrent;
                 hpalCurrent = handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
                 FreeDib();
                 PALETTEENTRY entries[20];
                 out << "header " << GlobalSize(header) << ", whole " << GlobalSize(whole) << ", stock "
                     << GetPaletteEntries(handle_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, entries);
             },
             choose_exit});
    EXPECT_EQ(run.out,
              "shared 0, palette 0, handles 000, flags 00, clip 1, name <Clipboard>\n"
              "header 0, whole 0, stock 20");
    EXPECT_EQ(run.exit_code, 0);
}

// The scroll ranges follow ptSize and the client area on every WM_SIZE.
TEST(QuilmetScrollRanges, FollowTheImageAndTheClientArea) {
    QuilmetRun run = run_quilmet({}, {[](std::ostream& out) {
                                          HWND w = main_window();
                                          RECT rc;
                                          GetClientRect(w, &rc);  // no bars yet
                                          const INT cw = rc.right, ch = rc.bottom;
                                          const INT bar_w = static_cast<INT>(GetSystemMetrics(SM_CXVSCROLL));
                                          auto ranges = [&](const char* name) {
                                              INT hmin, hmax, vmin, vmax;
                                              GetScrollRange(w, SB_HORZ, &hmin, &hmax);
                                              GetScrollRange(w, SB_VERT, &vmin, &vmax);
                                              DWORD style = static_cast<DWORD>(GetWindowLong(w, GWL_STYLE));
                                              out << name << ": h " << hmin << ".." << hmax
                                                  << (style & WS_HSCROLL ? " shown" : " hidden") << ", v " << vmin
                                                  << ".." << vmax << (style & WS_VSCROLL ? " shown" : " hidden")
                                                  << ", pos " << GetScrollPos(w, SB_HORZ) << ","
                                                  << GetScrollPos(w, SB_VERT) << "\n";
                                          };
                                          auto size_message = [&] { SendMessage(w, WM_SIZE, SIZE_RESTORED, 0); };

                                          ptSize = {10, 10};
                                          size_message();
                                          ranges("fits");

                                          // One column short of needing no bar while taller than the window: the
                                          // vertical bar narrows the client area and so brings the horizontal one.
                                          ptSize = {static_cast<INT>(cw - 5), static_cast<INT>(ch + 50)};
                                          size_message();
                                          ranges("narrow");
                                          out << "expected h max " << bar_w - 5 << "\n";

                                          // Scrolled to the end, the image narrows: the position follows the maximum
                                          // and the whole window is to be drawn again from the new origin.
                                          ptSize = {static_cast<INT>(cw + 100), 10};
                                          size_message();
                                          SetScrollPos(w, SB_HORZ, 100, TRUE);
                                          ValidateRect(w, nullptr);
                                          ptSize = {static_cast<INT>(cw + 40), 10};
                                          size_message();
                                          RECT client, update;
                                          GetClientRect(w, &client);
                                          GetUpdateRect(w, &update, FALSE);
                                          ranges("narrower");
                                          out << "whole window invalid " << EqualRect(&client, &update) << "\n";
                                          GetRealClientRect(w, &rc);
                                          out << "real client " << (rc.right == cw && rc.bottom == ch) << "\n";
                                      },
                                      choose_exit});
    std::istringstream lines(run.out);
    std::string fits, narrow, expected, narrower, invalid, real;
    std::getline(lines, fits);
    std::getline(lines, narrow);
    std::getline(lines, expected);
    std::getline(lines, narrower);
    std::getline(lines, invalid);
    std::getline(lines, real);
    EXPECT_EQ(fits, "fits: h 0..0 hidden, v 0..0 hidden, pos 0,0");
    const std::string h_max = expected.substr(std::string("expected h max ").size());
    EXPECT_EQ(narrow, "narrow: h 0.." + h_max + " shown, v 0..50 shown, pos 0,0");
    EXPECT_EQ(narrower, "narrower: h 0..40 shown, v 0..0 hidden, pos 40,0");
    EXPECT_EQ(invalid, "whole window invalid 1");
    EXPECT_EQ(real, "real client 1");
    EXPECT_EQ(run.exit_code, 0);
}

}  // namespace
}  // namespace win16::test
