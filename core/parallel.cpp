// The threads kept for work in parallel.
#include "core/parallel.h"

#include "core/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace par {
namespace {
std::atomic<size_t> mostParts{0};
} // namespace

void limitParts(size_t most) {
    mostParts.store(most, std::memory_order_relaxed);
}

size_t partsLimit() {
    return mostParts.load(std::memory_order_relaxed);
}

} // namespace par

namespace par::detail {
namespace {

// How long a kept thread keeps looking for the next job before it sleeps, and a caller for the last
// part to end: a thread put to sleep takes longer to wake than most parts take to run.
constexpr auto kSpin = std::chrono::microseconds(100);

template <typename Ready>
bool spinUntil(const Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0;; ++i) {
        if (ready())
            return true;
        if ((i & 63) == 63 && std::chrono::steady_clock::now() > until)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause(); // leaves the core to its other thread while this one waits
#endif
    }
}

// Threads started when a job first needs them and kept until the program ends, waiting for the
// next job. One job at a time; each part is taken by whichever thread, kept or calling, comes
// first, with no lock: a thread woken late takes nothing and waits again.
class Crew {
public:
    ~Crew() {
        m_stopping.store(true);
        m_job.fetch_add(1);
        platform::wakeAll(m_job);
        for (std::thread& t : m_threads)
            t.join();
    }

    bool run(size_t parts, PartFn part, const void* work) {
        const std::unique_lock busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock() || parts > kMostParts)
            return false; // another job, or a part of one that itself works in parallel
        if (!enoughThreads(parts - 1))
            return false;
        m_part = part;
        m_work = work;
        m_ended.store(0, std::memory_order_relaxed);
        const uint32_t job = m_job.load(std::memory_order_relaxed) + 1;
        m_ticket.store(ticket(job, parts, 1), std::memory_order_release);
        m_job.store(job, std::memory_order_release);
        platform::wakeAll(m_job);
        std::exception_ptr thrown;
        try {
            part(work, 0);
        } catch (...) {
            thrown = std::current_exception();
        }
        m_ended.fetch_add(1, std::memory_order_release);
        // Parts no kept thread has taken yet are run here rather than waited for.
        runParts(job, &thrown);
        if (!spinUntil([&] { return m_ended.load(std::memory_order_acquire) == parts; }))
            for (uint32_t ended; (ended = m_ended.load(std::memory_order_acquire)) != parts;)
                platform::waitWhile(m_ended, ended);
        if (thrown)
            std::rethrow_exception(thrown);
        return true;
    }

    // Parts of the job under way that no thread has started yet, run here as a kept thread runs
    // them (a part other than the first never throws; one that did would end the program there too).
    void help() noexcept { runParts(m_job.load(std::memory_order_acquire)); }

private:
    static constexpr size_t kMostParts = 0xFFFF;
    // The job's number, its parts and the next part not yet taken, in one word that a thread
    // takes a part from in one step.
    static uint64_t ticket(uint32_t job, size_t parts, size_t next) {
        return uint64_t(job) << 32 | uint64_t(parts) << 16 | uint64_t(next);
    }

    // Up to one thread for each processor besides the caller's: more parts than that are taken
    // in turn by the threads there are.
    bool enoughThreads(size_t wanted) {
        wanted = std::min<size_t>(wanted, std::max(1u, std::thread::hardware_concurrency()) - 1);
        wanted = std::max<size_t>(wanted, 1);
        try {
            // Started before the job is posted, a thread counts it as news however late it runs.
            const uint32_t before = m_job.load(std::memory_order_relaxed);
            while (m_threads.size() < wanted)
                m_threads.emplace_back([this, before] { serve(before); });
        } catch (const std::exception&) {
            // as many as could be had
        }
        return !m_threads.empty();
    }

    // Takes and runs parts of job `job` until none is left. On the caller's thread (`thrown` given)
    // a part that throws still counts as ended, and the first failure is kept for the caller.
    void runParts(uint32_t job, std::exception_ptr* thrown = nullptr) {
        uint64_t t = m_ticket.load(std::memory_order_acquire);
        for (;;) {
            const size_t parts = (t >> 16) & 0xFFFF, next = t & 0xFFFF;
            if (uint32_t(t >> 32) != job || next >= parts)
                return;
            if (!m_ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel))
                continue;
            // The part is ours: the job it belongs to stays posted until it has ended.
            if (!thrown) {
                m_part(m_work, next);
            } else {
                try {
                    m_part(m_work, next);
                } catch (...) {
                    if (!*thrown)
                        *thrown = std::current_exception();
                }
            }
            if (m_ended.fetch_add(1, std::memory_order_release) + 1 == parts)
                platform::wakeOne(m_ended);
            t = m_ticket.load(std::memory_order_acquire);
        }
    }

    void serve(uint32_t seen) {
        for (;;) {
            if (!spinUntil([&] { return m_job.load(std::memory_order_acquire) != seen; }))
                platform::waitWhile(m_job, seen);
            if (m_stopping.load())
                return;
            seen = m_job.load(std::memory_order_acquire);
            runParts(seen);
        }
    }

    std::mutex m_busy; // held by the caller of the job under way
    std::vector<std::thread> m_threads;
    // Set before the job is posted, read by a thread only once it has taken a part of it.
    PartFn m_part = nullptr;
    const void* m_work = nullptr;
    std::atomic<uint64_t> m_ticket{0};
    std::atomic<uint32_t> m_job{0}, m_ended{0};
    std::atomic<bool> m_stopping{false};
};

Crew& crew() {
    static Crew kept;
    return kept;
}

} // namespace

bool runOnKeptThreads(size_t parts, PartFn part, const void* work) {
    return crew().run(parts, part, work);
}

void help() {
    crew().help();
}

} // namespace par::detail

void par::helpWithJobUnderWay() {
    detail::help();
}
