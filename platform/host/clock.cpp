// Real and virtual milliseconds; see clock.h.
#include "host/clock.h"

#include <chrono>

namespace win16::host {
namespace {

struct ClockState {
    ClockMode m_mode = ClockMode::Real;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    uint64_t m_offset = 0;   // added to the real reading (after a virtual period)
    uint64_t m_virtual = 0;  // the reading while virtual
};

// Created on first use, which is the moment the real reading counts from.
ClockState& state() {
    static ClockState s;
    return s;
}

uint64_t real_reading(const ClockState& s) {
    auto elapsed = std::chrono::steady_clock::now() - s.m_start;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + s.m_offset;
}

}  // namespace

uint32_t now_ms() {
    const ClockState& s = state();
    // The state is 64-bit but the result wraps to 0 after 2^32 ms, about 49.7 days, so callers
    // should compare differences.
    return static_cast<uint32_t>(s.m_mode == ClockMode::Virtual ? s.m_virtual : real_reading(s));
}

void set_clock_mode(ClockMode mode) {
    ClockState& s = state();
    if (mode == s.m_mode) return;
    if (mode == ClockMode::Virtual) {
        s.m_virtual = real_reading(s);
    } else {
        s.m_offset = 0;
        // Elapsed time restarts at zero and the offset carries the virtual reading: 20 ms after a
        // switch at 5000 the clock shows 5020.
        s.m_start = std::chrono::steady_clock::now();
        s.m_offset = s.m_virtual;
    }
    s.m_mode = mode;
}

void advance_clock(uint32_t ms) {
    ClockState& s = state();
    if (s.m_mode == ClockMode::Virtual) s.m_virtual += ms;
}

}  // namespace win16::host
