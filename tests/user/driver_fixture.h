// What the user-layer tests that read the screen share: one window, or one dialog of a test
// module, run by a message loop of its own under the test driver.  Apart from user_fixture.h, whose tests call the window
// manager directly and know `testing` as the test framework's namespace.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "kernel/loader.h"
#include "testing/driver.h"
#include "win16/windows.h"

namespace win16::test {

// One overlapped window of a class of its own, made and run by a message loop under the test
// driver; the loop ends when the window is destroyed, which TearDown brings about.
class DriverWindowTest : public ::testing::Test {
protected:
    // Registers `class_name` and opens the window at `r` (screen coordinates); `menu`, when
    // given, makes the window's menu on the program's side.
    void open(const char* class_name, const char* title, RECT r, std::function<HMENU()> menu = {});
    void TearDown() override;

    RECT window_rect() const {
        RECT r;
        GetWindowRect(m_window, &r);
        return r;
    }

    testing::Driver m_driver;
    HWND m_window{};
};

// A modeless dialog from a test module's resources, run by an IsDialogMessage loop under the
// test driver.  TearDown cancels it (its procedure ends the loop on IDCANCEL) and
// unregisters the module.
class DriverDialogTest : public ::testing::Test {
protected:
    // Registers `module` as the program at `path` and opens its dialog `name`.
    void open(const ModuleDefinition& module, const char* path, const char* name, DLGPROC proc);
    void TearDown() override;

    testing::Driver m_driver;
    HINSTANCE m_instance{};
    HWND m_dlg{};
};

}  // namespace win16::test
