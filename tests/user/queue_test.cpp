// The message queue: the order of posted, input, quit, paint and timer messages, filters,
// PeekMessage, timers, translation, and the close of a program no one can reach.
#include "user/user_fixture.h"

namespace win16::test {
namespace {

// The order and lifetime of queued messages are checked by filling the queue from several sources
// and reading it back one message at a time. Most tests first pump away the messages of window
// creation, then post, inject input or set timers, and compare what comes out. Time is virtual and
// moves through advance_clock, so timer periods can be checked to the millisecond without real
// waiting.
class QueueTest : public UserTest {};

TEST_F(QueueTest, PostedThenInputThenQuitThenPaintThenTimer) {
    HWND w = make_window();
    pump();  // creation's paint and activation
    SetTimer(w, 7, 100, nullptr);
    // The 100 ms timer is already due before the first message is read, so its last place comes
    // from priority and not from timing.
    host::advance_clock(150);
    InvalidateRect(w, nullptr, TRUE);
    // The default window covers 100,100 to 500,400, so this point lies in its client area and
    // gives WM_MOUSEMOVE.
    push_mouse(host::InputKind::MouseMove, 200, 200);
    PostMessage(w, WM_USER + 1, 0, 0);
    // Quit is posted between the two user messages, yet is expected after both of them and after
    // the mouse move.
    PostQuitMessage(5);
    PostMessage(w, WM_USER + 2, 0, 0);

    std::vector<UINT> order;
    MSG m;
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        if (m.message == WM_QUIT) {
            EXPECT_EQ(m.wParam, 5);
            // WM_QUIT belongs to no window, so it is not dispatched; the loop goes on to see what
            // comes after it.
            continue;
        }
        // Dispatching is needed for the paint: until the window procedure validates the window,
        // WM_PAINT would keep coming back and the timer would never be reached.
        DispatchMessage(&m);
        if (m.message == WM_TIMER) break;
    }
    std::vector<UINT> expected{WM_USER + 1, WM_USER + 2, WM_MOUSEMOVE, WM_QUIT, WM_PAINT, WM_TIMER};
    EXPECT_EQ(order, expected);
}

TEST_F(QueueTest, FilteredGetLeavesOtherMessagesQueued) {
    HWND a = make_window();
    HWND b = make_window();
    pump();
    // The wParam values number the messages in posting order. The filters below take them out as
    // 3, 2, 1, and then the quit.
    PostMessage(a, WM_USER, 1, 0);
    PostMessage(b, WM_USER, 2, 0);
    PostMessage(a, WM_COMMAND, 3, 0);
    PostQuitMessage(0);

    MSG m;
    // A range filter skips the earlier message out of range, and never takes WM_QUIT.
    ASSERT_TRUE(GetMessage(&m, HWND(), WM_COMMAND, WM_COMMAND));
    EXPECT_EQ(m.wParam, 3);
    // A window filter takes only that window's messages.
    ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2);
    EXPECT_FALSE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
    // What is left comes out in order, the quit message last.
    ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(m.wParam, 1);
    // GetMessage returns FALSE for WM_QUIT but still fills in the message.
    EXPECT_FALSE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(QueueTest, PeekNoRemoveLeavesTheMessage) {
    HWND w = make_window();
    pump();
    PostMessage(w, WM_USER, 9, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE));
    // The second look would fail if the first had removed the message.
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 9);
    EXPECT_FALSE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, PaintIsNotRemovedUntilValidated) {
    HWND w = make_window();
    pump();
    InvalidateRect(w, nullptr, FALSE);
    MSG m;
    // WM_PAINT stands for a window that needs painting, so PM_REMOVE does not use it up. Nothing
    // is dispatched here, so it comes again until ValidateRect empties the update region.
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_PAINT);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, TimersCoalesceRestartAndStop) {
    HWND w = make_window();
    pump();
    ASSERT_EQ(SetTimer(w, 1, 250, nullptr), 1);
    MSG m;
    host::advance_clock(200);
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    // A second SetTimer with the same id starts the period again.
    ASSERT_EQ(SetTimer(w, 1, 250, nullptr), 1);
    // 400 ms have passed since the first SetTimer but only 200 since the second, so nothing is
    // due. The 50 ms that follow complete the new period of 250.
    host::advance_clock(200);
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    host::advance_clock(50);
    ASSERT_TRUE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.wParam, 1);
    // Four periods late still gives one WM_TIMER.
    host::advance_clock(1000);
    EXPECT_TRUE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_TRUE(KillTimer(w, 1));
    // The timer is already gone, so stopping it again fails.
    EXPECT_FALSE(KillTimer(w, 1));
    host::advance_clock(1000);
    EXPECT_FALSE(PeekMessage(&m, HWND(), WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(QueueTest, GetMessageWaitsForTheNextTimer) {
    HWND w = make_window();
    pump();
    SetTimer(w, 3, 250, nullptr);
    // The headless host has no user; with a driver's idle handler the clock moves on.
    host::headless_state().m_idle_handler = [](int32_t timeout) {
        // The handler is given the time left to wait and moves the clock by just that much, so
        // GetMessage finds the timer due. The handler stays in shared state until the next SetUp
        // clears it.
        EXPECT_GT(timeout, 0);
        host::advance_clock(static_cast<uint32_t>(timeout));
        return true;
    };
    uint32_t start = host::now_ms();
    MSG m;
    ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    // Virtual time moves only by the waits the handler was given, so they must add up to exactly
    // one period.
    EXPECT_EQ(host::now_ms() - start, 250u);
}

TEST_F(QueueTest, TimerFaultAndWindowlessTimers) {
    // With no room for timers SetTimer reports failure as 0. The limit is raised again at once
    // because the rest of the test needs a timer.
    set_timer_limit(0);
    EXPECT_EQ(SetTimer(HWND(), 0, 10, nullptr), 0);
    set_timer_limit(32);
    // A lambda passed as a plain function pointer cannot capture, so the counter is static. It is
    // set to 0 separately because a static keeps its value if the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    UINT id = SetTimer(HWND(), 0, 10, [](HWND, UINT, UINT, DWORD) { ++calls; });
    ASSERT_NE(id, 0);
    host::advance_clock(10);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    // The message has no window, so dispatching it calls the timer's own function.
    DispatchMessage(&m);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(KillTimer(HWND(), id));
}

TEST_F(QueueTest, DestroyedWindowLosesItsMessagesAndTimers) {
    HWND w = make_window();
    pump();
    PostMessage(w, WM_USER, 0, 0);
    SetTimer(w, 1, 10, nullptr);
    // The window dies with one message queued and a timer running. The clock then passes the
    // timer's period, so a leftover of either kind would show up in the loop.
    DestroyWindow(w);
    host::advance_clock(20);
    MSG m;
    while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
        EXPECT_NE(m.hwnd, w);
        DispatchMessage(&m);
    }
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(QueueTest, SendIsADirectCallAndTranslatePostsChars) {
    HWND w = make_window();
    pump();
    SetFocus(w);
    clear();
    set_handler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
        if (msg != WM_USER) return false;
        r = 42;
        return true;
    });
    // Nothing is pumped between the send and the checks, so the single record proves that the
    // procedure ran inside SendMessage.
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 42);
    EXPECT_EQ(recorded().size(), 1u);

    push_key(host::InputKind::KeyDown, VK_SHIFT);
    push_key(host::InputKind::KeyDown, 'A');
    push_key(host::InputKind::KeyUp, 'A');
    push_key(host::InputKind::KeyUp, VK_SHIFT);
    push_key(host::InputKind::KeyDown, '1');
    pump();
    std::vector<Recorded> chars = got(w, WM_CHAR);
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, 'A');
    EXPECT_EQ(chars[1].wParam, '1');
    // The character comes right after its key-down, before the key-up.
    std::vector<UINT> keys;
    for (const Recorded& r : got(w, 0xFFFF))
        if (r.msg >= WM_KEYFIRST && r.msg <= WM_KEYLAST) keys.push_back(r.msg);
    // In order: Shift down, A down with its character, A up, Shift up, then 1 down with its
    // character. The 1 is never released, so no third key-up follows.
    std::vector<UINT> expected{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYUP, WM_KEYDOWN, WM_CHAR};
    EXPECT_EQ(keys, expected);
}

TEST_F(QueueTest, AutoRepeatSetsThePreviousStateBit) {
    HWND w = make_window();
    pump();
    SetFocus(w);
    clear();
    push_key(host::InputKind::KeyDown, VK_DOWN);
    push_key(host::InputKind::KeyDown, VK_DOWN);
    push_key(host::InputKind::KeyUp, VK_DOWN);
    pump();
    std::vector<Recorded> downs = got(w, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    // Bit 30 of lParam tells whether the key was already down, so it is clear on the first press
    // and set on the repeat.
    EXPECT_FALSE(downs[0].lParam & (1 << 30));
    EXPECT_TRUE(downs[1].lParam & (1 << 30));
    ASSERT_EQ(got(w, WM_KEYUP).size(), 1u);
    // Bit 31 is set on a release. It is the sign bit, hence the cast to an unsigned type.
    EXPECT_TRUE(static_cast<DWORD>(got(w, WM_KEYUP)[0].lParam) & 0x80000000u);
}

TEST_F(QueueTest, IdleProgramWithoutUserIsClosedLikeAUserWould) {
    HWND w = make_window();
    // Returning false lets DefWindowProc go on with the close. The chain is SC_CLOSE, WM_CLOSE,
    // WM_DESTROY and then the quit with code 4.
    set_handler([](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
        if (msg == WM_DESTROY) PostQuitMessage(4);
        return false;
    });
    MSG m;
    // The guard ends the loop after 1000 messages if the close never comes.
    int guard = 0;
    while (GetMessage(&m, HWND(), 0, 0) && ++guard < 1000) DispatchMessage(&m);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 4);
    EXPECT_FALSE(IsWindow(w));
    std::vector<Recorded> sys = got(w, WM_SYSCOMMAND);
    ASSERT_EQ(sys.size(), 1u);
    EXPECT_EQ(sys[0].wParam, SC_CLOSE);
}

TEST_F(QueueTest, ProgramWithoutWindowsNeverWaitsForAHost) {
    // What a windowless program does: post to itself, quit, and never touch a display.
    host::reset_host_choice();
    PostMessage(HWND(), WM_USER, 0, 0);
    PostQuitMessage(0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, HWND(), 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_FALSE(GetMessage(&m, HWND(), 0, 0));
    // Both messages were ready when asked for, so GetMessage never had to wait. The reset at the
    // start drops any choice made earlier, which would otherwise make this check fail.
    EXPECT_FALSE(host::display_chosen());
}

}  // namespace
}  // namespace win16::test
