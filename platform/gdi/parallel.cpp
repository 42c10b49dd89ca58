// The worker pool behind run_strips() (parallel.h).
//
// One job at a time: the caller publishes it (its part function, context and count) under a
// new generation, wakes the workers and takes parts itself; every thread claims the next
// part by a compare-and-swap on a ticket holding the job's generation beside the part's
// index, so a worker that wakes late for a job already done cannot claim a part of the next.
// The caller returns when the count of unfinished parts reaches zero.  Having run out of
// parts, workers and caller watch for a while before they sleep (kWatch), yielding their
// core between looks, so that the next job of a series, or the last part of this one, finds
// them awake: waking a sleeping thread can take longer than a whole job.  The pool is never
// destroyed (its threads may still sleep on it while the process ends), and a forked child,
// which has none of the workers, runs its parts alone.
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
    bool run(uint32_t count, Part part, void* context) {
        if (m_workers == 0 || getpid() != m_pid) return false;
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        Job job;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job = m_job = {part, context, count, m_job.generation + 1};
            m_left.store(count);
            m_ticket.store(uint64_t{job.generation} << 32);
        }
        m_wake.notify_all();
        take_parts(job);
        if (!watch([&] { return m_left.load() == 0; })) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_done.wait(lock, [&] { return m_left.load() == 0; });
        }
        return true;
    }

private:
    struct Job {
        Part part = nullptr;
        void* context = nullptr;
        uint32_t count = 0;
        uint32_t generation = 0;
    };

    // Runs parts of `job` while it has unclaimed ones.
    void take_parts(const Job& job) {
        uint64_t ticket = m_ticket.load();
        for (;;) {
            if (uint32_t(ticket >> 32) != job.generation || uint32_t(ticket) >= job.count) return;
            if (!m_ticket.compare_exchange_weak(ticket, ticket + 1)) continue;
            job.part(job.context, uint32_t(ticket));
            if (m_left.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done.notify_all();
            }
            ticket = m_ticket.load();
        }
    }

    void serve() {
        uint32_t seen = 0;
        for (;;) {
            Job job;
            watch([&] { return uint32_t(m_ticket.load() >> 32) != seen; });
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_job.generation != seen; });
                job = m_job;
                seen = job.generation;
            }
            take_parts(job);
        }
    }

    const pid_t m_pid;
    uint32_t m_workers = 0;
    std::mutex m_busy;  // held by the caller whose job runs
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    Job m_job;
    std::atomic<uint64_t> m_ticket{0};  // generation << 32 | the next part
    std::atomic<uint32_t> m_left{0};    // parts not yet finished
};

}  // namespace

void run_parts(uint32_t count, Part part, void* context) {
    static Pool* const pool = new Pool;  // never destroyed: see the top of the file
    if (pool->run(count, part, context)) return;
    for (uint32_t t = 0; t < count; ++t) part(context, t);
}

}  // namespace detail
}  // namespace win16::gdi
