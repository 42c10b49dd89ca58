// A second instance of the viewer: it skips registering the window class (the first
// instance's registration stands) and runs like the first.  Both run one after the other
// in one child process, the second given the first's instance as hPrevInstance.
#include <gtest/gtest.h>

#include "testing/driver.h"
#include "viewer/quilmet.h"

namespace win16::test {
namespace {

using win16::testing::Driver;
using win16::testing::run_in_child;

TEST(QuilmetInstances, SecondInstanceUsesTheRegisteredClass) {
    int result = run_in_child([] {
        Driver d;
        d.start([] {
            HINSTANCE first = register_module(win16_module, "quilmet");
            set_current_instance(first);
            char empty[] = "";
            INT a = WinMain(first, HINSTANCE(), empty, SW_SHOWNORMAL);
            INT b = WinMain(first, first, empty, SW_SHOWNORMAL);
            return a * 10 + b;
        });
        if (!d.choose_menu("File", "Exit")) return 1;
        // The second instance's window, at half the screen like the first.
        HWND second = FindWindow("Quilmet", nullptr);
        if (!second || d.finished()) return 2;
        RECT r;
        GetWindowRect(second, &r);
        if (r.right - r.left != GetSystemMetrics(SM_CXSCREEN) / 2) return 3;
        if (!d.choose_menu("File", "Exit")) return 4;
        if (!d.finished() || d.exit_code() != 0) return 5;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
