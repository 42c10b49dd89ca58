// Tests of run_strips() (gdi/parallel.h): every part runs once per job, however jobs follow
// one another, nest, come from several threads at once or find the workers asleep, and what
// a part throws reaches the caller after the others are done.
#include "gdi/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace win16::gdi {
namespace {

// Runs `jobs` jobs of varied sizes and checks that each part of each ran exactly once.
void run_jobs_checking_each_part(int jobs, uint32_t salt) {
    for (int j = 0; j < jobs; ++j) {
        const uint32_t count = 1 + (uint32_t(j) * 7 + salt) % 61;
        std::vector<std::atomic<int>> runs(count);
        run_strips(count, [&](uint32_t t) { runs[t].fetch_add(1); });
        for (uint32_t t = 0; t < count; ++t) ASSERT_EQ(runs[t].load(), 1) << "job " << j << " part " << t;
    }
}

TEST(RunStrips, EveryPartRunsOnceInJobAfterJob) { run_jobs_checking_each_part(3000, 0); }

TEST(RunStrips, JobsAfterThePoolHasFallenAsleepRunEveryPart) {
    // Longer than the workers watch for the next job, so each job wakes sleeping workers,
    // and parts long enough that the caller sleeps waiting for the last of them.
    for (int j = 0; j < 4; ++j) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::vector<std::atomic<int>> runs(40);
        run_strips(40, [&](uint32_t t) {
            if (t % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            runs[t].fetch_add(1);
        });
        for (const std::atomic<int>& r : runs) ASSERT_EQ(r.load(), 1) << "job " << j;
    }
}

TEST(RunStrips, JobsFromSeveralThreadsAndNestedJobsEachRunEveryPart) {
    std::vector<std::thread> callers;
    for (uint32_t c = 0; c < 4; ++c) callers.emplace_back([c] { run_jobs_checking_each_part(500, c); });
    for (std::thread& t : callers) t.join();

    std::vector<std::atomic<int>> inner(8 * 8);
    run_strips(8, [&](uint32_t outer) { run_strips(8, [&](uint32_t t) { inner[outer * 8 + t].fetch_add(1); }); });
    for (const std::atomic<int>& runs : inner) EXPECT_EQ(runs.load(), 1);
}

TEST(RunStrips, APartsExceptionReachesTheCallerAfterEveryPartRan) {
    std::atomic<int> ran{0};
    EXPECT_THROW(run_strips(20,
                            [&](uint32_t t) {
                                ran.fetch_add(1);
                                if (t == 3) throw std::runtime_error("part 3");
                            }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
}

// collect(t) runs in order, once for each part, after the part has ended, on the pool and
// where the pool is taken (a collecting job inside a part).
TEST(RunStripsCollecting, CollectsEachPartInOrderAfterItEnded) {
    auto run_job = [](uint32_t count) {
        std::vector<std::atomic<uint32_t>> results(count);
        std::vector<uint32_t> seen;
        run_strips_collecting(
            count,
            [&](uint32_t t) {
                if (t % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                results[t].store(t * 3 + 1);
            },
            [&](uint32_t t) {
                EXPECT_EQ(t, seen.size());
                seen.push_back(results[t].load());
            });
        ASSERT_EQ(seen.size(), count);
        for (uint32_t t = 0; t < count; ++t) EXPECT_EQ(seen[t], t * 3 + 1) << "part " << t << " of " << count;
    };
    for (uint32_t count : {0u, 1u, 2u, 24u, 61u}) run_job(count);
    run_strips(4, [&](uint32_t) { run_job(9); });
}

TEST(RunStripsCollecting, APartsOrCollectsExceptionReachesTheCallerAfterEveryPartEnded) {
    std::atomic<int> ran{0};
    int collected = 0;
    EXPECT_THROW(run_strips_collecting(
                     20,
                     [&](uint32_t t) {
                         ran.fetch_add(1);
                         if (t == 3) throw std::runtime_error("part 3");
                     },
                     [&](uint32_t) { ++collected; }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(collected, 20);

    ran = 0;
    collected = 0;
    EXPECT_THROW(run_strips_collecting(
                     20,
                     [&](uint32_t) {
                         std::this_thread::sleep_for(std::chrono::microseconds(100));
                         ran.fetch_add(1);
                     },
                     [&](uint32_t t) {
                         ++collected;
                         if (t == 2) throw std::runtime_error("collect");
                     }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(collected, 3);
}

}  // namespace
}  // namespace win16::gdi
