// What the user-layer tests share: a clean window manager per test, a window class whose
// procedure records every message, and injection of host input.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_host.h"
#include "user/internal.h"
#include "user/queue.h"
#include "win16/windows.h"

namespace win16::test {

struct Recorded {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The messages of every recording window, in the order they arrived.
std::vector<Recorded>& recorded();
// Runs for every message before it is recorded; may return a result to skip DefWindowProc.
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
void set_handler(Handler handler);

LRESULT recording_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class UserTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A registered class "Rec" with the recording procedure.
    HWND make_window(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT r = {100, 100, 500, 400},
                     HWND parent = HWND(), UINT class_style = 0);
    // Messages of one kind (or all) that one window got.
    std::vector<Recorded> got(HWND hwnd, UINT msg) const;
    void clear() { recorded().clear(); }

    // Dispatches everything queued, paints included, without waiting.
    void pump();

    static void push_mouse(host::InputKind kind, int x, int y, host::MouseButton b = host::MouseButton::Left);
    static void push_key(host::InputKind kind, WORD vk);
    static void click(int x, int y) {
        push_mouse(host::InputKind::ButtonDown, x, y);
        push_mouse(host::InputKind::ButtonUp, x, y);
    }
};

}  // namespace win16::test
