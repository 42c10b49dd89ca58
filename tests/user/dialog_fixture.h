// What the dialog and control tests share: a module with dialog templates, and a scripted
// user: each time the program waits for input with nothing queued, the next step runs
// (it pushes keys or clicks, or looks at the dialog).  A script that runs out while the
// program still waits is a failure (unless m_strict is cleared); the host then acts as
// one without a user, and closes the active window.
#pragma once

#include <deque>
#include <functional>
#include <span>

#include "host/event_log.h"
#include "kernel/loader.h"
#include "user/user_fixture.h"

namespace win16::test {

class DialogTest : public UserTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers a module whose RT_DIALOG resources are `resources`.
    HINSTANCE load_module(std::span<const ModuleResource> resources);

    using Step = std::function<void()>;
    void script(std::initializer_list<Step> steps);

    static void key(WORD vk) {
        push_key(host::InputKind::KeyDown, vk);
        push_key(host::InputKind::KeyUp, vk);
    }
    static void chord(WORD modifier, WORD vk) {
        push_key(host::InputKind::KeyDown, modifier);
        key(vk);
        push_key(host::InputKind::KeyUp, modifier);
    }
    static void type(const char* text);
    // Clicks the middle of a control.
    static void click_on(HWND control);
    static void double_click_on(HWND control);

    // The dialog the program is in (the active window).
    static HWND active() { return GetActiveWindow(); }
    static HWND item(INT id) { return GetDlgItem(GetActiveWindow(), id); }

    HINSTANCE m_instance;
    bool m_strict = true;

private:
    ModuleDefinition m_definition{};
    std::deque<Step> m_steps;
};

}  // namespace win16::test
