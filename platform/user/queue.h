// The message queue's controls for tests and the test driver (queue.cpp has the rules).
#pragma once

#include <cstddef>

namespace win16 {

// Forgets every posted message, input, timer and the quit flag.
void queue_reset();
// Tests: destroys every window and forgets the queue, focus, capture and input state.
void user_reset();
// How many timers SetTimer may hold at once; beyond it SetTimer fails (fault injection).
void set_timer_limit(size_t limit);

}  // namespace win16
