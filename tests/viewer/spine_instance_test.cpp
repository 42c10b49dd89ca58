// A second instance of the viewer: it skips registering the window class (the first
// instance's registration stands) and runs like the first.  Both run one after the other
// in one child process, the second given the first's instance as hPrevInstance.
#include <gtest/gtest.h>

#include "support/check.h"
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
        CHECK(d.choose_menu("File", "Exit"));
        // The second instance's window, at half the screen like the first.
        HWND second = FindWindow("Quilmet", nullptr);
        CHECK(second);
        CHECK(!d.finished());
        RECT r;
        GetWindowRect(second, &r);
        CHECK(r.right - r.left == GetSystemMetrics(SM_CXSCREEN) / 2);
        CHECK(d.choose_menu("File", "Exit"));
        CHECK(d.finished());
        CHECK(d.exit_code() == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace win16::test
