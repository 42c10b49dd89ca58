// Splitting pixel work over the cores: a large picture's rows are converted or encoded in
// strips, which the calling thread and a pool of worker threads take in turn (the calling
// thread may gather the strips' results as they end, between the strips it takes).  The pool
// starts on first use, one worker fewer than the cores the process may run on, and its
// workers sleep between jobs.  The work of a strip touches only its own rows, so the strips
// need no locking; what a strip throws reaches the caller once all are done.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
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
using Meanwhile = void (*)(void* context, bool to_the_end);
// Runs part(context, 0 .. count - 1) on the pool and this thread; returns once all are done.
// Where the pool is taken (by another caller, or by the strip this thread is running) the
// parts run on this thread alone.  This thread calls meanwhile(its_context, false) after
// each part it runs, and meanwhile(its_context, true) once no part is left to take (where
// the parts run on this thread alone: after them all); meanwhile must not throw.
void run_parts(uint32_t count, Part part, void* context, Meanwhile meanwhile, void* its_context);
// Returns once `ended` holds, spinning for a while and then giving up the core between looks.
void wait_for(const std::atomic<bool>& ended);
}  // namespace detail

// Runs work(0 .. count - 1), spread over the cores, and collect(t) on this thread for t = 0 ..
// count - 1 in order, each once part t has ended: between the parts this thread takes it
// collects those that have ended, and once none is left to take it waits for the rest, so
// that the parts' results are gathered while later parts still run.  An exception a part
// or collect throws is thrown here once every part has ended (collect is not called again
// after it threw).
template <class Work, class Collect>
void run_strips_collecting(uint32_t count, Work work, Collect collect) {
    std::vector<std::exception_ptr> failed(count);
    std::exception_ptr collect_failed;
    const std::unique_ptr<std::atomic<bool>[]> ended(new std::atomic<bool>[count]);
    for (uint32_t t = 0; t < count; ++t) ended[t].store(false, std::memory_order_relaxed);
    auto guarded = [&](uint32_t t) {
        try {
            work(t);
        } catch (...) {
            failed[t] = std::current_exception();
        }
        ended[t].store(true, std::memory_order_release);
    };
    uint32_t next = 0;  // the next part to collect
    auto gather = [&](bool to_the_end) {
        if (collect_failed) return;
        try {
            for (; next < count; ++next) {
                if (!ended[next].load(std::memory_order_acquire)) {
                    if (!to_the_end) return;
                    detail::wait_for(ended[next]);
                }
                collect(next);
            }
        } catch (...) {
            collect_failed = std::current_exception();
        }
    };
    detail::run_parts(
        count, [](void* context, uint32_t t) { (*static_cast<decltype(guarded)*>(context))(t); }, &guarded,
        [](void* context, bool to_the_end) { (*static_cast<decltype(gather)*>(context))(to_the_end); }, &gather);
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    if (collect_failed) std::rethrow_exception(collect_failed);
}

// Runs work(0 .. count - 1), spread over the cores.  An exception a part throws is thrown
// here once every part has ended.
template <class Work>
void run_strips(uint32_t count, Work work) {
    run_strips_collecting(count, work, [](uint32_t) {});
}

// The first row of strip t of `count` over `rows` rows.
inline uint32_t strip_start(uint32_t rows, uint32_t t, uint32_t count) { return uint32_t(uint64_t{rows} * t / count); }

}  // namespace win16::gdi
