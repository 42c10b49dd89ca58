// The viewer's message and dialog helpers, driven as a user drives them: ErrMsg's boxes
// and their bound, fDialog's results, and the About box, which only "Ok" and Enter close.
// Every scenario runs in a child process with the test driver and reports a failed check on standard error with its
// line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/check.h"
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
        CHECK(d.choose_menu("File", "About Quilmet ..."));
        HWND about = GetActiveWindow();
        char caption[32] = "";
        GetWindowText(about, caption, sizeof caption);
        CHECK(about != main);
        CHECK(IsWindowVisible(about));
        CHECK(std::string(caption) == "Quilmet");
        CHECK(!IsWindowEnabled(main));  // modal: the owner takes no input

        // Escape and Close on the system menu send IDCANCEL, which the box ignores.
        d.key(VK_ESCAPE);
        CHECK(IsWindowVisible(about));
        PostMessage(about, WM_SYSCOMMAND, SC_CLOSE, 0);
        d.run_until_idle();
        CHECK(IsWindowVisible(about));

        // Enter presses the default button, "Ok".
        d.key(VK_RETURN);
        CHECK(!IsWindow(about));
        CHECK(IsWindowEnabled(main));

        // Opened again, a click on "Ok" closes it.
        CHECK(d.choose_menu("File", "About Quilmet ..."));
        about = GetActiveWindow();
        HWND ok = GetDlgItem(about, IDOK);
        char text[8] = "";
        GetWindowText(ok, text, sizeof text);
        CHECK(ok);
        CHECK(std::string(text) == "Ok");
        CHECK(GetFocus() == ok);
        POINT p = centre(ok);
        d.click(p.x, p.y);
        CHECK(!IsWindow(about));

        CHECK(d.choose_menu("File", "Exit"));
        CHECK(d.finished());
        CHECK(d.exit_code() == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetAbout, ShowsItsTextsButtonAndIcon) {
    int result = run_in_child([] {
        Driver d;
        d.start(win16_module, WinMain);
        CHECK(d.choose_menu("File", "About Quilmet ..."));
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
        CHECK(items == expected);
        CHECK(icon);
        // The icon control holds the program's icon resource.
        HICON shown = handle_cast<HICON>(HANDLE(static_cast<uint16_t>(SendMessage(icon, STM_GETICON, 0, 0))));
        CHECK(shown);
        CHECK(shown == LoadIcon(hInst, "QUILICON"));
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
        CHECK(d.finished());
        CHECK(missing_result == -1);
        CHECK(about_result == TRUE);
        std::vector<std::string> boxes = d.message_boxes();
        CHECK(boxes.size() == 3);
        CHECK(boxes[0] == "Error: Can't open file 'C:\\PICS\\A.BMP' -> 1");
        CHECK(boxes[1] == "Error: No Memory Available! -> 1");
        // 127 characters: the start and the end of the message, joined by "...".
        const std::string text = boxes[2].substr(7, boxes[2].size() - 7 - 5);
        CHECK(text.size() == 127);
        const std::string full = std::string(300, 'n') + " is not a Legitimate DIB File!";
        CHECK(text == full.substr(0, 62) + "..." + full.substr(full.size() - 62));
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(QuilmetHelpers, LongCommandLineNameIsReportedShortened) {
    int result = run_in_child([] {
        Driver d;
        const std::string name = "/pics/" + std::string(200, 'p') + "/last.bmp";
        d.start(win16_module, WinMain, {name});
        CHECK(d.finished());
        CHECK(d.exit_code() == 3);
        std::vector<std::string> boxes = d.message_boxes();
        CHECK(boxes.size() == 1);
        const std::string text = boxes[0].substr(7, boxes[0].size() - 7 - 5);
        CHECK(text.size() == 127);
        CHECK(text.rfind("Can't open file '/pics/ppp", 0) == 0);
        CHECK(text.find("...") != std::string::npos);
        CHECK(text.substr(text.size() - 10) == "/last.bmp'");
        CHECK(!main_window());  // refused before any window
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
