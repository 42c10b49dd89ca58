// The headless host: the screen lives in memory and input comes from the test driver.
//
// What it implements of host.h:
//   present        copies the dirty rectangle into its own RGB frame, converting 8-bit
//                  indices through the system palette as a monitor would; only while a
//                  test driver watches (m_watched): a run from a script has no monitor, and
//                  keeps no frame
//   wait_input     gives events the driver pushed; with a driver attached, an empty queue
//                  hands control to the driver's idle handler; without one it sleeps until
//                  the timeout, and an unlimited wait reports Never (no one can ever type)
//   beep           logs "beep"
//   set_cursor     keeps the image (tests read it)
//   message_box    writes "caption: text" to standard error, logs it, and answers with the
//                  driver's queued answer or else the box's default button
//   clipboard      keeps the offered formats; "another program" is what the driver puts in
//                  m_foreign_clipboard (an offer of the program's own takes it back)
//
// Start reading at HeadlessState.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "host/host.h"

namespace win16::host {

struct HeadlessState {
    int m_width = 0;  // of the frame, set by the first present
    int m_height = 0;
    bool m_watched = false;          // set by the test driver, which reads the frame
    std::vector<uint32_t> m_frame;   // 0x00RRGGBB, what a monitor would show
    std::deque<InputEvent> m_input;  // pushed by the driver
    // Set by the driver: called when the program waits with nothing queued; returns when
    // the driver lets the program go on.  The argument is the program's timeout (-1 none).
    // False: the driver has let go, and the host behaves as if it had none.
    std::function<bool(int32_t)> m_idle_handler;
    // Called when the program polls for input without waiting and none is queued (a
    // PeekMessage loop inside long work): the test driver's on_poll hook.
    std::function<void()> m_poll_handler;
    std::deque<INT> m_box_answers;  // answers for the next message boxes
    CursorImage m_cursor{};
    bool m_cursor_set = false;
    std::vector<UINT> m_clipboard_offer;
    // Set by the driver: another program holds the system clipboard with these formats and
    // bytes.  The program's next offer clears it.
    bool m_foreign_clipboard_held = false;
    std::map<UINT, std::vector<uint8_t>> m_foreign_clipboard;
};

HeadlessState& headless_state();
std::unique_ptr<Host> make_headless_host();

}  // namespace win16::host
