// The dialog tests' fixture; see dialog_fixture.h.
#include "user/dialog_fixture.h"

#include <cctype>

namespace win16::test {

// Box answers, logged events and steps are emptied so that nothing from an earlier test leaks in.
void DialogTest::SetUp() {
    UserTest::SetUp();
    host::headless_state().m_box_answers.clear();
    host::clear_event_log();
    m_steps.clear();
    // True tells the host that a step ran and the wait can go on.
    host::headless_state().m_idle_handler = [this](int32_t) {
        if (!m_steps.empty()) {
            // The step leaves the queue before it runs, so it may call script() without destroying
            // itself.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step();
            return true;
        }
        if (m_strict) ADD_FAILURE() << "the program waits for input the script does not give";
        return false;  // as with no user: the active window is closed
    };
}

// The handler captures this fixture, so it goes first; the module is unregistered after the base
// class has cleaned up.
void DialogTest::TearDown() {
    host::headless_state().m_idle_handler = nullptr;
    UserTest::TearDown();
    if (m_instance) unregister_module(m_instance);
    m_instance = HINSTANCE();
}

HINSTANCE DialogTest::load_module(std::span<const ModuleResource> resources) {
    // The definition is a member so that it outlives this call; the resources behind the span must
    // last as long too.
    m_definition = ModuleDefinition{"DLGTEST", "dialog tests", 4096, 8192, {}, resources};
    m_instance = register_module(m_definition, "/tmp/dlgtest");
    return m_instance;
}

// Replaces any steps left over.
void DialogTest::script(std::initializer_list<Step> steps) { m_steps.assign(steps.begin(), steps.end()); }

// Letter keys are named by their capitals: 'a' presses A, 'A' presses Shift+A. A character missing
// from the table below presses nothing.
void DialogTest::type(const char* text) {
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c)) {
            chord(VK_SHIFT, c);
        } else if (std::islower(c)) {
            key(static_cast<WORD>(std::toupper(c)));
        } else if (std::isdigit(c) || c == ' ') {
            key(c);
        } else {
            static const struct {
                char ch;
                WORD vk;
                bool shift;
            } kPunct[] = {
                {'.', 0xBE, false}, {'/', 0xBF, false}, {'*', VK_MULTIPLY, false}, {'?', 0xBF, true},
                {';', 0xBA, false}, {'-', 0xBD, false}, {'_', 0xBD, true},         {'\\', 0xDC, false},
            };
            for (const auto& k : kPunct)
                if (k.ch == *p) k.shift ? chord(VK_SHIFT, k.vk) : key(k.vk);
        }
    }
}

// Window rectangles are in screen coordinates, as click expects.
void DialogTest::click_on(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void DialogTest::double_click_on(HWND control) {
    click_on(control);
    click_on(control);
}

}  // namespace win16::test
