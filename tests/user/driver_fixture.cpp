// The window of the screen-reading user tests; see driver_fixture.h.
#include "user/driver_fixture.h"

#include <string>
#include <utility>

namespace win16::test {
namespace {

// Runs a window or a modeless dialog as a program under the test driver, so that a test can work
// it from outside. Each open starts a lambda that creates the window, leaves its handle in the
// fixture and stays in a GetMessage loop; the assertion after the start needs that handle to be
// set by then. TearDown posts the closing message and runs the driver until idle, which gives the
// loop its chance to end.
LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

void DriverWindowTest::open(const char* class_name, const char* title, RECT r, std::function<HMENU()> menu) {
    m_window = HWND();
    // class_name and title are captured as plain pointers, and class_name is read again after the
    // loop, so both must outlive this call, as string literals do.
    m_driver.start([this, class_name, title, r, menu = std::move(menu)] {
        WNDCLASS wc{};
        wc.lpfnWndProc = window_proc;
        wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = class_name;
        RegisterClass(&wc);
        m_window = CreateWindow(class_name, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, r.left, r.top,
                                static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top), HWND(),
                                menu ? menu() : HMENU(), HINSTANCE(), nullptr);
        MSG m;
        while (GetMessage(&m, HWND(), 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        // Reached once WM_QUIT ends the loop; the name can then be registered afresh by a later
        // open.
        UnregisterClass(class_name, HINSTANCE());
        return 0;
    });
    ASSERT_TRUE(m_window);
}

void DriverWindowTest::TearDown() {
    if (IsWindow(m_window)) PostMessage(m_window, WM_CLOSE, 0, 0);
    m_driver.run_until_idle();
}

void DriverDialogTest::open(const ModuleDefinition& module, const char* path, const char* name, DLGPROC proc) {
    m_instance = register_module(module, path);
    m_dlg = HWND();
    const HINSTANCE instance = m_instance;
    const std::string dialog = name;
    m_driver.start([this, instance, dialog, proc] {
        m_dlg = CreateDialog(instance, dialog.c_str(), HWND(), proc);
        if (!m_dlg) return 1;
        MSG m;
        while (GetMessage(&m, HWND(), 0, 0))
            if (!IsDialogMessage(m_dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        return 0;
    });
    ASSERT_TRUE(m_dlg);
}

void DriverDialogTest::TearDown() {
    if (IsWindow(m_dlg)) PostMessage(m_dlg, WM_COMMAND, IDCANCEL, 0);
    m_driver.run_until_idle();
    // Comes after the loop has had its chance to end, because the dialog was created from this
    // instance.
    if (m_instance) unregister_module(m_instance);
}

}  // namespace win16::test
