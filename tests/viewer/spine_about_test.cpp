// The viewer's message and dialog helpers, driven as a user drives them: ErrMsg's boxes
// and their bound, fDialog's results, and the About box, which only "Ok" and Enter close.
// Every scenario runs in a child process with the test driver; a scenario returns 0 when
// all is as expected, else the number of the first check that failed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/driver.h"
#include "viewer/drawdib.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

HWND main_window() { return FindWindow("Quilmet", nullptr); }

// The centre of a window, in screen coordinates.
POINT centre(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{static_cast<INT>((r.left + r.right) / 2), static_cast<INT>((r.top + r.bottom) / 2)};
}

TEST(QuilmetAbout, OpensFromTheFileMenuAndClosesOnlyWithOkOrEnter) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        HWND main = main_window();
        if (!d.choose_menu("File", "About Quilmet ...")) return 1;
        HWND about = GetActiveWindow();
        char caption[32] = "";
        GetWindowText(about, caption, sizeof caption);
        if (about == main || !IsWindowVisible(about) || std::string(caption) != "Quilmet") return 2;
        if (IsWindowEnabled(main)) return 3;  // modal: the owner takes no input

        // Escape and Close on the system menu send IDCANCEL, which the box ignores.
        d.key(VK_ESCAPE);
        if (!IsWindowVisible(about)) return 4;
        PostMessage(about, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.run_until_idle();
        if (!IsWindowVisible(about)) return 5;

        // Enter presses the default button, "Ok".
        d.key(VK_RETURN);
        if (IsWindow(about) || !IsWindowEnabled(main)) return 6;

        // Opened again, a click on "Ok" closes it.
        if (!d.choose_menu("File", "About Quilmet ...")) return 7;
        about = GetActiveWindow();
        HWND ok = GetDlgItem(about, IDOK);
        char text[8] = "";
        GetWindowText(ok, text, sizeof text);
        if (!ok || std::string(text) != "Ok" || GetFocus() != ok) return 8;
        POINT p = centre(ok);
        d.click(p.x, p.y);
        if (IsWindow(about)) return 9;

        if (!d.choose_menu("File", "Exit")) return 10;
        if (!d.finished() || d.exit_code() != 0) return 11;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetAbout, ShowsItsTextsButtonAndIcon) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        if (!d.choose_menu("File", "About Quilmet ...")) return 1;
        HWND about = GetActiveWindow();
        // The controls, as id:text in window order (whichever way the platform stacks them).
        std::set<std::string> items;
        char buffer[64];
        HWND icon;
        for (HWND child = GetWindow(about, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            GetWindowText(child, buffer, sizeof buffer);
            items.insert(std::to_string(GetDlgCtrlID(child)) + ":" + buffer);
            if (std::string(buffer) == "QUILICON") icon = child;
        }
        const std::set<std::string> expected{"-1:Win16 platform version 3.1", "-1:Quilmet Application", "1:Ok",
                                             "-1:QUILICON"};
        if (items != expected || !icon) return 2;
        // The icon control holds the program's icon resource.
        HICON shown = handle_cast<HICON>(HANDLE(static_cast<uint16_t>(SendMessage(icon, STM_GETICON, 0, 0))));
        if (!shown || shown != LoadIcon(hInst, "QUILICON")) return 3;
        d.key(VK_RETURN);
        return IsWindow(about) ? 5 : 0;
    });
    EXPECT_EQ(result, 0);
}

// fDialog and ErrMsg from a program of the test's own, with the viewer's module.
TEST(QuilmetHelpers, DialogResultsAndMessages) {
    int result = run_in_child([] {
        Driver d;
        static INT about_result = 0, missing_result = 0;
        d.start([] {
            HINSTANCE inst = register_module(win16_module, "quilmet");
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.hInstance = inst;
            wc.lpszClassName = "HelperOwner";
            RegisterClass(&wc);
            HWND owner = CreateWindow("HelperOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                      HWND(), HMENU(), inst, nullptr);
            missing_result = fDialog(4321, owner, reinterpret_cast<FARPROC>(AppAbout));
            about_result = fDialog(kAboutDialog, owner, reinterpret_cast<FARPROC>(AppAbout));
            ErrMsg("Can't open file '%ls'", "C:\\PICS\\A.BMP");
            ErrMsg("No Memory Available!");
            ErrMsg("%ls is not a Legitimate DIB File!", std::string(300, 'n').c_str());
            return 0;
        });
        // The program now waits in the About box.
        d.key(VK_RETURN);
        if (!d.finished()) return 1;
        if (missing_result != -1) return 2;
        if (about_result != TRUE) return 3;
        std::vector<std::string> boxes = d.message_boxes();
        if (boxes.size() != 3) return 4;
        if (boxes[0] != "Error: Can't open file 'C:\\PICS\\A.BMP' -> 1") return 5;
        if (boxes[1] != "Error: No Memory Available! -> 1") return 6;
        // 127 characters: the start and the end of the message, joined by "...".
        const std::string text = boxes[2].substr(7, boxes[2].size() - 7 - 5);
        if (text.size() != 127) return 7;
        const std::string full = std::string(300, 'n') + " is not a Legitimate DIB File!";
        if (text != full.substr(0, 62) + "..." + full.substr(full.size() - 62)) return 8;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetHelpers, LongCommandLineNameIsReportedShortened) {
    int result = run_in_child([] {
        Driver d;
        const std::string name = "/pics/" + std::string(200, 'p') + "/last.bmp";
        d.start(win16_module, WinMain, {name});
        if (!d.finished() || d.exit_code() != 3) return 1;
        std::vector<std::string> boxes = d.message_boxes();
        if (boxes.size() != 1) return 2;
        const std::string text = boxes[0].substr(7, boxes[0].size() - 7 - 5);
        if (text.size() != 127) return 3;
        if (text.rfind("Can't open file '/pics/ppp", 0) != 0) return 4;
        if (text.find("...") == std::string::npos) return 5;
        if (text.substr(text.size() - 10) != "/last.bmp'") return 6;
        if (main_window()) return 7;  // refused before any window
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
