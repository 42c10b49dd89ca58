// The shared fixture of the user-layer tests; see user_fixture.h.
#include "user/user_fixture.h"

namespace win16::test {
namespace {
// Each test gets a reset window manager, and the messages its windows receive go into one log
// shared by the whole process. Input pushed here enters the headless host's list and becomes
// messages when pump() runs, which brings them to recording_proc. That procedure logs first, then
// offers the message to the test's handler, and falls back to DefWindowProc.
Handler g_handler;
}

std::vector<Recorded>& recorded() {
    static std::vector<Recorded> r;
    return r;
}

void set_handler(Handler handler) { g_handler = std::move(handler); }

LRESULT recording_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Logging comes first, so a message is recorded even when the handler answers it, and messages
    // sent from within the handler follow it in the log.
    recorded().push_back(Recorded{hwnd, msg, wParam, lParam});
    LRESULT result = 0;
    if (g_handler && g_handler(hwnd, msg, wParam, lParam, result)) return result;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

void UserTest::SetUp() {
    host::set_clock_mode(host::ClockMode::Virtual);
    host::headless_state().m_input.clear();
    host::headless_state().m_idle_handler = nullptr;
    user_reset();
    recorded().clear();
    g_handler = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "Rec";
    // A class may give a system color plus one in place of a brush; the one keeps color 0 apart
    // from no brush.
    wc.hbrBackground = HBRUSH(static_cast<uint16_t>(COLOR_WINDOW + 1));
    RegisterClass(&wc);
    WNDCLASS dbl = wc;
    dbl.style = CS_DBLCLKS;
    dbl.lpszClassName = "RecDbl";
    RegisterClass(&dbl);
    pump();  // the desktop repaints what earlier tests left
}

void UserTest::TearDown() {
    // The handler may hold references to locals of the finished test body, so it is dropped before
    // the reset can cause more messages.
    g_handler = nullptr;
    user_reset();
    UnregisterClass("Rec", HINSTANCE());
    UnregisterClass("RecDbl", HINSTANCE());
    recorded().clear();
}

HWND UserTest::make_window(DWORD style, RECT r, HWND parent, UINT class_style) {
    // Only CS_DBLCLKS counts in class_style; it picks between the two registered classes.
    return CreateWindow(class_style & CS_DBLCLKS ? "RecDbl" : "Rec", "Test", style, r.left, r.top,
                        static_cast<INT>(r.right - r.left), static_cast<INT>(r.bottom - r.top), parent, HMENU(),
                        HINSTANCE(), nullptr);
}

std::vector<Recorded> UserTest::got(HWND hwnd, UINT msg) const {
    std::vector<Recorded> out;
    for (const Recorded& r : recorded())
        if (r.hwnd == hwnd && (msg == 0xFFFF || r.msg == msg)) out.push_back(r);
    return out;
}

void UserTest::pump() {
    MSG m;
    for (int guard = 0; guard < 10000 && PeekMessage(&m, HWND(), 0, 0, PM_REMOVE); ++guard) {
        if (m.message == WM_QUIT) {
            // The quit is posted again so that the test can still read it, and the loop must stop
            // or it would fetch it forever.
            PostQuitMessage(static_cast<INT>(m.wParam));
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

void UserTest::push_mouse(host::InputKind kind, int x, int y, host::MouseButton b) {
    host::InputEvent e;
    e.kind = kind;
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.button = kind == host::InputKind::MouseMove ? host::MouseButton::None : b;
    host::headless_state().m_input.push_back(e);
}

void UserTest::push_key(host::InputKind kind, WORD vk) {
    host::InputEvent e;
    e.kind = kind;
    e.vk = vk;
    host::headless_state().m_input.push_back(e);
}

}  // namespace win16::test
