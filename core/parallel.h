// Work in parallel: a large job cut into parts, all ended before the call returns. The parts run on
// threads the program keeps for them, so a small job does not pay for starting threads; where those
// are busy with another job, on threads of their own, and where no thread can be had, on the calling
// thread, so the work is always done and only its speed depends on the threads.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace par {

// The most parts partsFor gives from now on, 0 for no limit: for comparing a job on fewer threads.
void limitParts(size_t most);
size_t partsLimit();

// How many parts `count` items make at `perPart` items or more each: at least one, at most `most`
// and at most the processors there are.
inline size_t partsFor(size_t count, size_t perPart, size_t most) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    if (const size_t limit = partsLimit(); limit > 0)
        most = std::min(most, limit);
    return std::clamp<size_t>(count / std::max<size_t>(perPart, 1), 1, std::max<size_t>(1, std::min(hardware, most)));
}

// Runs on the calling thread the parts of the job under way on the kept threads that no thread has
// started yet, until none is left; returns at once where there are none. A thread about to wait for
// such a job's end (on a busy machine the kept threads may not have had their turn) does its work
// instead. The job's end is still the one its own caller sees.
void helpWithJobUnderWay();

namespace detail {
using PartFn = void (*)(const void* work, size_t part);
// Runs part(work, i) for i = 1 .. parts - 1 on the kept threads while the caller runs part 0 (and
// then takes parts no kept thread has started); returns false, having run nothing, where the kept
// threads are busy with another job or none could be started. Rethrows the first failure of a part
// run on the calling thread, once every part has ended.
bool runOnKeptThreads(size_t parts, PartFn part, const void* work);
} // namespace detail

// Runs work(i) for every part i from 0 to parts - 1: part 0 on this thread, the others in parallel
// with it; only part 0 may throw.
template <typename Work>
void runInParallel(size_t parts, const Work& work) {
    if (parts <= 1) {
        if (parts == 1)
            work(size_t(0));
        return;
    }
    const detail::PartFn part = [](const void* w, size_t i) { (*static_cast<const Work*>(w))(i); };
    if (detail::runOnKeptThreads(parts, part, &work))
        return;
    std::vector<std::thread> workers;
    size_t started = 1;
    for (; started < parts; ++started) {
        try {
            workers.emplace_back([&work, started] { work(started); });
        } catch (const std::exception&) {
            break;
        }
    }
    struct Joined {
        std::vector<std::thread>& threads;
        ~Joined() {
            for (std::thread& t : threads)
                t.join();
        }
    } joined{workers};
    work(size_t(0));
    for (size_t i = started; i < parts; ++i)
        work(i);
}

// The start of part i of `parts` over `count` items: the parts differ in size by one at most.
inline size_t partStart(size_t count, size_t parts, size_t i) {
    return count * i / parts;
}

// Runs work(part, from, to) over the items 0 to count - 1, in partsFor(count, perPart, most) parts
// in parallel, as runInParallel does. Returns the number of parts.
template <typename Work>
size_t parallelFor(size_t count, size_t perPart, size_t most, const Work& work) {
    const size_t parts = partsFor(count, perPart, most);
    runInParallel(parts, [&](size_t i) { work(i, partStart(count, parts, i), partStart(count, parts, i + 1)); });
    return parts;
}

// Makes the items 0 to count - 1 on `parts` parts in parallel, each part taking the next item not
// yet taken: make(part, item, out) fills `out`; and hands them, in item order, to take(item, out),
// one at a time, on whichever part has made the item next in line, while the others go on. At most
// `ahead` items are made before they are taken (at least one). A part takes no more items once
// `stopped()` is true. The first failure of make or take (an exception) stops the rest and is
// rethrown here once every part has ended. An `Out` is used again for a later item once taken.
template <typename Out, typename Make, typename Take, typename Stopped>
void inOrder(size_t count, size_t parts, size_t ahead, const Make& make, const Take& take, const Stopped& stopped) {
    ahead = std::max<size_t>(ahead, 1);
    std::mutex mutex;
    std::condition_variable moved;
    std::vector<Out*> ready(count, nullptr);
    std::deque<Out> outs; // stays where it is: the items point into it
    std::vector<Out*> spare;
    spare.reserve(ahead + parts); // never more than that are made and not yet taken
    size_t nextItem = 0, nextTaken = 0;
    bool taking = false;
    std::exception_ptr failure;
    runInParallel(std::max<size_t>(parts, 1), [&](size_t part) {
        std::unique_lock lock(mutex);
        auto fail = [&] {
            if (!failure)
                failure = std::current_exception();
            moved.notify_all();
        };
        for (;;) {
            moved.wait(lock, [&] { return failure || nextItem >= count || nextItem < nextTaken + ahead; });
            if (failure || nextItem >= count || stopped())
                break;
            const size_t item = nextItem++;
            Out* out = nullptr;
            try {
                if (spare.empty())
                    out = &outs.emplace_back();
                else {
                    out = spare.back();
                    spare.pop_back();
                }
                lock.unlock();
                make(part, item, *out);
                lock.lock();
            } catch (...) {
                if (!lock.owns_lock())
                    lock.lock();
                fail();
                break;
            }
            ready[item] = out;
            if (taking)
                continue;
            taking = true;
            while (!failure && nextTaken < count && ready[nextTaken]) {
                const size_t next = nextTaken;
                Out* const made = ready[next];
                lock.unlock();
                try {
                    take(next, *made);
                    lock.lock();
                } catch (...) {
                    lock.lock();
                    fail();
                    break;
                }
                ready[next] = nullptr;
                spare.push_back(made);
                ++nextTaken;
                moved.notify_all();
            }
            taking = false;
        }
        moved.notify_all();
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace par
