// The worker pool behind run_strips() (parallel.h).
//
// One job at a time, handed out without a lock: the caller closes the ticket (the job's
// generation beside the next part's index) under a new generation, writes the job (its part
// function, context and count) and opens the ticket; every thread claims the next part by a
// compare-and-swap on the ticket it read before the job, so a thread that read a job being
// rewritten, or woke late for a job already done, claims nothing.  The caller returns when
// the count of unfinished parts reaches zero.  Having run out of parts, workers and caller
// watch for a while before they sleep (kWatch), yielding their core between looks, so that
// the next job of a series, or the last part of this one, finds them awake: waking a
// sleeping thread can take longer than a whole job, and so can threads taking a lock in turn
// as they wake.  The pool is never destroyed (its threads may still sleep on it while the
// process ends), and a forked child, which has none of the workers, runs its parts alone.
#include "gdi/parallel.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace win16::gdi {

uint32_t core_count() {
    static const uint32_t cores = [] {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return uint32_t(CPU_COUNT(&set));
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cores;
}

namespace detail {

namespace {

// How long a thread out of work watches before it sleeps: the first kSpin by spinning, the
// rest giving its core to any other thread that wants it between looks.
constexpr std::chrono::microseconds kSpin{20};
constexpr std::chrono::microseconds kWatch{1000};

// Waits until done() holds or kWatch has passed; returns done().
template <class Done>
bool watch(Done done) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t spins = 0;; ++spins) {
        if (done()) return true;
        if ((spins & 63) == 63) {
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= kWatch) return done();
            if (waited >= kSpin) {
                sched_yield();
                continue;
            }
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

class Pool {
public:
    Pool() : m_pid(getpid()) {
        for (uint32_t i = 1; i < core_count(); ++i) {
            try {
                std::thread(&Pool::serve, this).detach();
                ++m_workers;
            } catch (const std::system_error&) {
                break;  // as many as the system gives
            }
        }
    }

    // False where the pool cannot take the job: it runs another, or this is a forked child.
    bool run(uint32_t count, Part part, void* context, Meanwhile meanwhile, void* its_context) {
        if (m_workers == 0 || getpid() != m_pid) return false;
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        const uint64_t generation = (m_ticket.load(std::memory_order_relaxed) >> 32) + 1;
        // Closing the ticket first fails every claim made on what the job's fields held before.
        m_ticket.store(generation << 32 | kClosed, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_part.store(part, std::memory_order_relaxed);
        m_context.store(context, std::memory_order_relaxed);
        m_count.store(count, std::memory_order_relaxed);
        m_left.store(count, std::memory_order_relaxed);
        m_ticket.store(generation << 32, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.notify_all();
        }
        while (take_part(generation)) meanwhile(its_context, false);
        meanwhile(its_context, true);
        if (!watch([&] { return m_left.load(std::memory_order_acquire) == 0; })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_caller_sleeps.store(true, std::memory_order_seq_cst);
            m_done.wait(lock, [&] { return m_left.load(std::memory_order_seq_cst) == 0; });
            m_caller_sleeps.store(false, std::memory_order_relaxed);
        }
        return true;
    }

private:
    static constexpr uint64_t kClosed = 0xFFFFFFFF;  // the index of a ticket whose job is being written

    // Claims and runs a part of job `generation`; false where it has none left to claim.
    bool take_part(uint64_t generation) {
        for (;;) {
            uint64_t ticket = m_ticket.load(std::memory_order_acquire);
            if (ticket >> 32 != generation) return false;
            if ((ticket & kClosed) == kClosed) {  // opens within a few stores
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
                continue;
            }
            const Part part = m_part.load(std::memory_order_relaxed);
            void* const context = m_context.load(std::memory_order_relaxed);
            const uint32_t count = m_count.load(std::memory_order_relaxed);
            // What was read above is this job's if the ticket is still the one read before it.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (uint32_t(ticket) >= count) return false;
            if (!m_ticket.compare_exchange_strong(ticket, ticket + 1, std::memory_order_acq_rel)) continue;
            part(context, uint32_t(ticket));
            if (m_left.fetch_sub(1, std::memory_order_seq_cst) == 1 && m_caller_sleeps.load(std::memory_order_seq_cst)) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done.notify_all();
            }
            return true;
        }
    }

    void serve() {
        uint64_t seen = 0;
        for (;;) {
            auto next = [&] { return m_ticket.load(std::memory_order_seq_cst) >> 32 != seen; };
            if (!watch(next)) {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_sleepers.fetch_add(1, std::memory_order_seq_cst);
                m_wake.wait(lock, next);
                m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            }
            seen = m_ticket.load(std::memory_order_acquire) >> 32;
            while (take_part(seen)) continue;
        }
    }

    const pid_t m_pid;
    uint32_t m_workers = 0;
    std::mutex m_busy;  // held by the caller whose job runs
    // The job, written only while the ticket is closed.
    std::atomic<Part> m_part{nullptr};
    std::atomic<void*> m_context{nullptr};
    std::atomic<uint32_t> m_count{0};
    std::atomic<uint64_t> m_ticket{0};  // generation << 32 | the next part (kClosed while written)
    std::atomic<uint32_t> m_left{0};    // parts not yet finished
    // Sleeping: workers out of jobs, and the caller waiting for the last part.
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<bool> m_caller_sleeps{false};
};

}  // namespace

void run_parts(uint32_t count, Part part, void* context, Meanwhile meanwhile, void* its_context) {
    static Pool* const pool = new Pool;  // never destroyed: see the top of the file
    if (count > 1 && pool->run(count, part, context, meanwhile, its_context)) return;
    for (uint32_t t = 0; t < count; ++t) part(context, t);
    meanwhile(its_context, true);
}

void wait_for(const std::atomic<bool>& ended) {
    while (!watch([&] { return ended.load(std::memory_order_acquire); })) sched_yield();
}

}  // namespace detail
}  // namespace win16::gdi
