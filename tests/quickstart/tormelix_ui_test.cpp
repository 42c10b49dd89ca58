// TORMELIX's template frame under the test driver: the frame the program never makes, made
// here through File New, answers its accelerators and its menu as a user would use them,
// and its Help menu runs the About box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <win16/framework.h>
#include <win16/windows.h>

#include "kernel/loader.h"
#include "support/check.h"
#include "testing/driver.h"

namespace fs = std::filesystem;

namespace {

TEST(TormelixFrame, AcceleratorsAndMenuReachTheCommandMaps) {
    char pattern[] = "/tmp/tormelix-ui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path windir = pattern;

    int status = win16::testing::run_in_child([&windir] {
        setenv("WINDIR", windir.c_str(), 1);
        win16::testing::Driver driver;
        CDocument* doc = nullptr;
        driver.start([&doc]() -> int {
            HINSTANCE instance = win16::register_module(win16_module, "tormelix");
            win16::set_current_instance(instance);
            char cmd[] = "";
            CWinApp* app = AfxGetApp();
            CHECK(AfxWinInit(instance, HINSTANCE(), cmd, SW_SHOWNORMAL));
            CHECK(app->InitInstance());
            app->OnCmdMsg(ID_FILE_NEW, 0);
            CHECK(app->m_pMainWnd != nullptr);
            doc = static_cast<CFrameWnd*>(app->m_pMainWnd)->GetActiveDocument();
            doc->SetModifiedFlag(TRUE);
            return app->Run();
        });
        if (driver.finished()) return 10 + driver.exit_code() % 100;

        // Ctrl+N is File New, which asks about the changes (No: drop them) and starts the
        // one document afresh.
        driver.answer_message_box(IDNO);
        driver.key_down(VK_CONTROL);
        driver.key('N');
        driver.key_up(VK_CONTROL);
        CHECK(doc != nullptr);
        CHECK(!doc->IsModified());
        std::vector<std::string> boxes = driver.message_boxes();
        if (boxes.size() != 1 || boxes[0].find("Save changes to Tormel?") == std::string::npos) return 20;

        // Help About runs the About box modally over the frame; Enter presses its OK.
        HWND frame = GetActiveWindow();
        CHECK(driver.choose_menu("Help", "About Tormelix..."));
        HWND about = GetActiveWindow();
        char text[64] = "";
        GetWindowText(about, text, sizeof text);
        CHECK(about != frame);
        CHECK(std::string(text) == "About Tormelix");
        bool version_line = false;
        for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            GetWindowText(c, text, sizeof text);
            version_line |= std::string(text) == "Tormelix Application Version 1.0";
        }
        CHECK(version_line);
        CHECK(!IsWindowEnabled(frame));
        driver.key(VK_RETURN);
        CHECK(!IsWindow(about));
        CHECK(GetActiveWindow() == frame);
        CHECK(IsWindowEnabled(frame));

        // A greyed item does nothing; File Exit ends the program with code 0.
        driver.choose_menu("File", "Recent File");
        CHECK(!driver.finished());
        CHECK(driver.choose_menu("&File", "E&xit"));
        driver.run_until_idle();
        CHECK(driver.finished());
        return driver.exit_code();
    });
    EXPECT_EQ(status, 0);
    fs::remove_all(windir);
}

}  // namespace
