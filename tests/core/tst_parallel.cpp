// Work in parallel on the threads kept for it: every part of every job runs once, whether the
// threads are busy, asleep or already running a job, and a failure of the caller's own part
// arrives only once every other part has ended.
#include "core/parallel.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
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
            if (std::this_thread::get_id() == helperId) {
                helped.fetch_add(1);
            } else {
                // The job's own threads wait (a while at most) until the helper has taken a part,
                // so that parts are left for it however late a busy machine runs it.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (helped.load() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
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

    // Items made in parallel and taken in their order: each made once, taken once, in order, one
    // at a time, never more than `ahead` made and not yet taken, whatever order the parts end in.
    void inOrderTakesEveryItemInOrder_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("ahead");
        QTest::newRow("one part") << 50 << 1 << 2;
        QTest::newRow("eight parts, sixteen ahead") << 400 << 8 << 16;
        QTest::newRow("eight parts, one ahead") << 100 << 8 << 1;
        QTest::newRow("more parts than items") << 3 << 8 << 16;
        QTest::newRow("no items") << 0 << 4 << 8;
    }
    void inOrderTakesEveryItemInOrder() {
        QFETCH(int, items);
        QFETCH(int, parts);
        QFETCH(int, ahead);
        std::vector<std::atomic<int>> made(static_cast<size_t>(items));
        std::vector<size_t> taken;
        std::atomic<int> inTake{0}, madeNotTaken{0}, mostAhead{0}, overlapping{0};
        par::inOrder<std::string>(
            size_t(items), size_t(parts), size_t(ahead),
            [&](size_t, size_t item, std::string& out) {
            const int now = madeNotTaken.fetch_add(1) + 1;
            for (int m = mostAhead.load(); now > m && !mostAhead.compare_exchange_weak(m, now);) {
            }
            std::mt19937 random{unsigned(item)};
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            out = std::to_string(item);
            made[item].fetch_add(1);
            },
            [&](size_t item, const std::string& out) {
            if (inTake.fetch_add(1) != 0)
                overlapping.fetch_add(1);
            if (out == std::to_string(item))
                taken.push_back(item);
            madeNotTaken.fetch_sub(1);
            inTake.fetch_sub(1);
        },
            [] { return false; });
        for (const auto& m : made)
            QCOMPARE(m.load(), 1);
        QCOMPARE(int(taken.size()), items);
        for (size_t i = 0; i < taken.size(); ++i)
            QCOMPARE(taken[i], i);
        QCOMPARE(overlapping.load(), 0);
        QVERIFY2(mostAhead.load() <= std::max(ahead, 1), qPrintable(QString::number(mostAhead.load())));
    }

    // A stop takes no more items; a failure of a maker or a taker stops the rest and comes back to
    // the caller once every part has ended, with no item taken after the one that failed.
    void inOrderStopsAndFails_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("stopped") << "stop";
        QTest::newRow("a maker fails") << "make";
        QTest::newRow("a taker fails") << "take";
    }
    void inOrderStopsAndFails() {
        QFETCH(QString, how);
        constexpr size_t kItems = 1000, kAt = 100;
        std::atomic<bool> stop{false};
        std::atomic<int> running{0};
        std::vector<size_t> taken;
        int runningWhenCaught = -1;
        try {
            par::inOrder<int>(
                kItems, 8, 16,
                [&](size_t, size_t item, int& out) {
                running.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                running.fetch_sub(1);
                if (how == QLatin1String("make") && item == kAt)
                    throw std::runtime_error("make");
                out = int(item);
                },
                [&](size_t item, const int&) {
                if (how == QLatin1String("take") && item == kAt)
                    throw std::runtime_error("take");
                taken.push_back(item);
                if (how == QLatin1String("stop") && item == kAt)
                    stop.store(true);
            },
                [&] { return stop.load(); });
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromLatin1(e.what()), how);
            runningWhenCaught = running.load();
        }
        QCOMPARE(runningWhenCaught, how == QLatin1String("stop") ? -1 : 0);
        // The items taken are the first ones, in order: up to the taker that failed, short of the
        // item a maker failed on, and past a stop by no more than were under way.
        for (size_t i = 0; i < taken.size(); ++i)
            QCOMPARE(taken[i], i);
        if (how == QLatin1String("take"))
            QCOMPARE(taken.size(), kAt);
        else if (how == QLatin1String("make"))
            QVERIFY2(taken.size() <= kAt, qPrintable(QString::number(taken.size())));
        else
            QVERIFY2(taken.size() > kAt && taken.size() <= kAt + 8 + 16 + 1,
                     qPrintable(QString::number(taken.size())));
    }
};

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
