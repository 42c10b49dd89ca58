// Splitting pixel work over a few cores: a large picture's rows are converted or encoded in
// strips, each on a thread of its own.  The work of a strip touches only its own rows, so
// the strips need no locking; what a strip throws reaches the caller once all are done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace win16::gdi {

// How many strips `items` pixels are worth: one per `per_strip` of them, at most one per core
// and at most `most`, and never more than `rows`.
inline uint32_t strip_count(uint64_t items, uint64_t per_strip, uint32_t rows, uint32_t most = 8) {
    static const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());  // asked once: it reads a file
    return uint32_t(std::clamp<uint64_t>(std::min({items / per_strip, cores, uint64_t{rows}, uint64_t{most}}), 1, most));
}

// Runs work(0 .. count - 1), each part but the first on a thread of its own; a part no
// thread can be had for runs on this one.  An exception a part throws is thrown here once
// every part is done.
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
    std::vector<std::thread> threads;
    std::vector<uint32_t> here = {0};
    for (uint32_t t = 1; t < count; ++t) {
        try {
            threads.emplace_back(guarded, t);
        } catch (const std::system_error&) {
            here.push_back(t);
        }
    }
    for (uint32_t t : here) guarded(t);
    for (std::thread& th : threads) th.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// The first row of strip t of `count` over `rows` rows.
inline uint32_t strip_start(uint32_t rows, uint32_t t, uint32_t count) { return uint32_t(uint64_t{rows} * t / count); }

}  // namespace win16::gdi
