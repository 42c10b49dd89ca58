// Turning the host's input events into mouse and keyboard messages (input.cpp).
//
// A message is made when the queue reads the event, from the state of that moment:
// capture, the window under the pointer and its hit-test code, focus, the keys held.
// input_to_message has no lasting effect, so the queue can try an event against a filter
// and leave it queued; input_commit makes the effects of taking it (key state, double-click
// memory, activation on a click, WM_SETCURSOR).
#pragma once

#include <optional>

#include "host/host.h"
#include "win16/user.h"

namespace win16 {

std::optional<MSG> input_to_message(const host::InputEvent& e);
MSG input_commit(const host::InputEvent& e, const MSG& m);
void input_discard(const host::InputEvent& e);
// The physical state, updated as events arrive from the host.
void input_note_event(const host::InputEvent& e);
// Queues the release of every mouse button held (for the idle close); false if none.
bool input_release_buttons();
void input_reset();

// The key (and whether Shift goes with it) that types `c` on the platform's keyboard
// layout; false for a character no key types.
bool key_for_char(char c, WORD& vk, bool& shift);

}  // namespace win16
