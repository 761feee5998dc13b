// Work in parallel: a large job cut into parts, each on a thread of its own, all ended before the
// call returns. Where no thread can be had the part runs on the calling thread instead, so the work
// is always done; only its speed depends on the threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace par {

// How many parts `count` items make at `perPart` items or more each: at least one, at most `most`
// and at most the processors there are.
inline size_t partsFor(size_t count, size_t perPart, size_t most) {
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(count / std::max<size_t>(perPart, 1), 1, std::max<size_t>(1, std::min(hardware, most)));
}

// Runs work(i) for every part i from 0 to parts - 1: part 0 on this thread, each other part on a
// thread of its own; a part no thread can be had for runs on this thread after part 0.
template <typename Work>
void runInParallel(size_t parts, const Work& work) {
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
    if (parts > 0)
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

} // namespace par
