// Splitting pixel work over the cores: a large picture's rows are converted or encoded in
// strips, which the calling thread and a pool of worker threads take in turn (or the workers
// alone, while the calling thread gathers the strips' results as they end).  The pool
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
using Meanwhile = void (*)(void* context);
// Runs part(context, 0 .. count - 1) on the pool and this thread; returns once all are done.
// Where the pool is taken (by another caller, or by the strip this thread is running) the
// parts run on this thread alone.  With `meanwhile`, this thread runs meanwhile(its_context)
// instead of taking parts while the workers run them (where the parts run on this thread
// alone, meanwhile runs after them); it must not throw.
void run_parts(uint32_t count, Part part, void* context, Meanwhile meanwhile = nullptr, void* its_context = nullptr);
// Returns once `ended` holds, spinning for a while and then giving up the core between looks.
void wait_for(const std::atomic<bool>& ended);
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

// Runs work(0 .. count - 1) on the pool's workers while this thread runs collect(wait),
// where wait(t) returns once part t has ended: a part's results can be gathered while later
// parts still run.  Where the pool cannot take the job the parts run on this thread first.
// An exception a part or collect throws is thrown here once every part has ended.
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
    auto gather = [&] {
        try {
            collect([&](uint32_t t) { detail::wait_for(ended[t]); });
        } catch (...) {
            collect_failed = std::current_exception();
        }
    };
    detail::run_parts(
        count, [](void* context, uint32_t t) { (*static_cast<decltype(guarded)*>(context))(t); }, &guarded,
        [](void* context) { (*static_cast<decltype(gather)*>(context))(); }, &gather);
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    if (collect_failed) std::rethrow_exception(collect_failed);
}

// The first row of strip t of `count` over `rows` rows.
inline uint32_t strip_start(uint32_t rows, uint32_t t, uint32_t count) { return uint32_t(uint64_t{rows} * t / count); }

}  // namespace win16::gdi
