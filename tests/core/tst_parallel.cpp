// Work in parallel on the threads kept for it: every part of every job runs once, whether the
// threads are busy, asleep or already running a job, and a failure of the caller's own part
// arrives only once every other part has ended.
#include "core/parallel.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Runs `jobs` jobs of `parts` parts one after another, each part counting itself; true when every
// part of every job ran exactly once and part 0 on the calling thread.
bool everyPartOnce(size_t parts, int jobs, std::chrono::milliseconds pause = {}) {
    std::vector<std::atomic<int>> runs(parts);
    bool zeroHere = true;
    for (int j = 0; j < jobs; ++j) {
        for (auto& r : runs)
            r.store(0);
        const std::thread::id caller = std::this_thread::get_id();
        par::runInParallel(parts, [&](size_t i) {
            if (i == 0 && std::this_thread::get_id() != caller)
                zeroHere = false;
            runs[i].fetch_add(1);
        });
        for (auto& r : runs)
            if (r.load() != 1)
                return false;
        if (pause.count() > 0)
            std::this_thread::sleep_for(pause);
    }
    return zeroHere;
}

} // namespace

class TestParallel : public QObject {
    Q_OBJECT
private slots:
    // Jobs back to back catch a thread that takes a part of the job before, or none of this one.
    void everyPartRunsOnce_data() {
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("one part") << 1 << 10 << 0;
        QTest::newRow("two parts, back to back") << 2 << 2000 << 0;
        QTest::newRow("eight parts, back to back") << 8 << 2000 << 0;
        QTest::newRow("more parts than processors") << int(2 * std::thread::hardware_concurrency() + 3) << 300 << 0;
        QTest::newRow("eight parts, threads asleep between jobs") << 8 << 10 << 5;
    }
    void everyPartRunsOnce() {
        QFETCH(int, parts);
        QFETCH(int, jobs);
        QFETCH(int, pauseMs);
        QVERIFY(everyPartOnce(size_t(parts), jobs, std::chrono::milliseconds(pauseMs)));
    }

    // Two callers at once, and parts that themselves work in parallel: the kept threads serve one
    // job, the others run on threads of their own, and nothing waits for ever.
    void callersAtOnceAndPartsInParallel() {
        std::atomic<int> leaves{0};
        const auto job = [&] {
            for (int j = 0; j < 100; ++j)
                par::runInParallel(4, [&](size_t) { par::runInParallel(3, [&](size_t) { leaves.fetch_add(1); }); });
        };
        std::thread other(job);
        job();
        other.join();
        QCOMPARE(leaves.load(), 2 * 100 * 4 * 3);
    }

    // The caller's part fails while the others still run: the failure comes back to the caller,
    // and only after they have all ended, since their work lies on its stack.
    void aFailureOfPartZeroWaitsForTheOthers() {
        for (int j = 0; j < 50; ++j) {
            std::atomic<int> ended{0};
            int endedWhenCaught = -1;
            try {
                par::runInParallel(6, [&](size_t i) {
                    if (i == 0)
                        throw std::runtime_error("part 0");
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    ended.fetch_add(1);
                });
            } catch (const std::runtime_error&) {
                endedWhenCaught = ended.load();
            }
            QCOMPARE(endedWhenCaught, 5);
        }
        QVERIFY(everyPartOnce(6, 10)); // the threads serve the next job as before
    }

    // A thread waiting for a job under way takes the parts no thread has begun: every part still runs
    // once, the helper's among them; with no job under way it returns at once.
    void aWaitingThreadHelps() {
        par::helpWithJobUnderWay();
        constexpr size_t kParts = 64;
        std::vector<std::atomic<int>> runs(kParts);
        std::atomic<bool> begun{false};
        std::atomic<int> helped{0};
        std::thread helper([&] {
            while (!begun.load())
                std::this_thread::yield();
            par::helpWithJobUnderWay();
        });
        const std::thread::id helperId = helper.get_id();
        par::runInParallel(kParts, [&](size_t i) {
            begun.store(true);
            if (std::this_thread::get_id() == helperId)
                helped.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            runs[i].fetch_add(1);
        });
        helper.join();
        for (auto& r : runs)
            QCOMPARE(r.load(), 1);
        QVERIFY(helped.load() > 0);
        QVERIFY(everyPartOnce(8, 10)); // the kept threads serve the next job as before
    }

    // A limit on the parts (a benchmark comparing a job on fewer threads) cuts every job into no more
    // parts than it allows, one part doing all the work alone, until it is lifted.
    void aLimitOnTheParts() {
        const size_t most = std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
        QCOMPARE(par::partsFor(100000, 1000, 8), most);
        par::limitParts(1);
        QCOMPARE(par::partsFor(100000, 1000, 8), size_t(1));
        std::atomic<int> items{0};
        QCOMPARE(par::parallelFor(100000, 1000, 8, [&](size_t, size_t from, size_t to) { items += int(to - from); }),
                 size_t(1));
        QCOMPARE(items.load(), 100000);
        par::limitParts(3);
        QCOMPARE(par::partsFor(100000, 1000, 8), std::min<size_t>(3, most));
        QCOMPARE(par::partsFor(100000, 1000, 2), std::min<size_t>(2, most));
        par::limitParts(0);
        QCOMPARE(par::partsFor(100000, 1000, 8), most);
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
