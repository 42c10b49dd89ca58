// The platform's clock: milliseconds since the platform started (GetTickCount, message
// times, timer deadlines).
//
// Normally the real monotonic clock.  The test driver switches it to a virtual clock that
// stands still until the driver advances it, so timers run in tests without waiting and
// without depending on the machine's speed.
#pragma once

#include <cstdint>

namespace win16::host {

enum class ClockMode { Real, Virtual };

uint32_t now_ms();

// Switching to virtual keeps the current reading; switching back resumes the real clock
// from the same reading, so time never runs backwards.
void set_clock_mode(ClockMode mode);

// Moves the virtual clock forward (ignored while the clock is real).
void advance_clock(uint32_t ms);

}  // namespace win16::host
