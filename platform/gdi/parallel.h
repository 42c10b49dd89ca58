// Splitting pixel work over the cores: a large picture's rows are converted or encoded in
// strips, which the calling thread and a pool of worker threads take in turn.  The pool
// starts on first use, one worker fewer than the cores the process may run on, and its
// workers sleep between jobs.  The work of a strip touches only its own rows, so the strips
// need no locking; what a strip throws reaches the caller once all are done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace win16::gdi {

// The cores this process may run on (asked once).
uint32_t core_count();

// How many strips `items` pixels are worth: one per `per_strip` of them, at most one per core
// and at most `most`, and never more than `rows`.
inline uint32_t strip_count(uint64_t items, uint64_t per_strip, uint32_t rows, uint32_t most = 8) {
    return uint32_t(std::clamp<uint64_t>(std::min({items / per_strip, uint64_t{core_count()}, uint64_t{rows}, uint64_t{most}}),
                                         1, most));
}

namespace detail {
using Part = void (*)(void* context, uint32_t t);
// Runs part(context, 0 .. count - 1) on the pool and this thread; returns once all are done.
// Where the pool is taken (by another caller, or by the strip this thread is running) the
// parts run on this thread alone.
void run_parts(uint32_t count, Part part, void* context);
}  // namespace detail

// Runs work(0 .. count - 1), spread over the cores.  An exception a part throws is thrown
// here once every part is done.
template <class Work>
void run_strips(uint32_t count, Work work) {
    std::vector<std::exception_ptr> failed(count);
    auto guarded = [&](uint32_t t) {
        try {
            work(t);
        } catch (...) {
            failed[t] = std::current_exception();
        }
    };
    if (count == 1) {
        guarded(0);
    } else if (count > 1) {
        detail::run_parts(count, [](void* context, uint32_t t) { (*static_cast<decltype(guarded)*>(context))(t); },
                          &guarded);
    }
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// The first row of strip t of `count` over `rows` rows.
inline uint32_t strip_start(uint32_t rows, uint32_t t, uint32_t count) { return uint32_t(uint64_t{rows} * t / count); }

}  // namespace win16::gdi
