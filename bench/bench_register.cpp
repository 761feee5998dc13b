// Save and Open of the register next to a plain write and read of the same bytes, the memory the
// grid's cells take per record, and the start to a painted main window next to a bare Qt window.
#include "app/program.h"
#include "benchregister.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/parallel.h"
#include "core/platform.h"
#include "register/deletion.h"
#include "register/history.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

// A register of `n` typical records.
CellStore makeCells(int n) {
    CellStore cells(reg::kColumns);
    cells.reserveRows(n + 2);
    for (int r = 1; r <= n; ++r)
        bench::setTypicalRecord(cells, r, r);
    return cells;
}

reg::RecordSettings settings(int n) {
    reg::RecordSettings s;
    s.firmInfo = w("ООО Ремонт, ул. Ленина 1");
    s.masterName = w("Кузнецов");
    s.masterContact = w("8-800-000");
    s.currencyName = w("руб.");
    s.nextReceiptNo = n + 1;
    return s;
}

void plainWrite(const QString& path, const std::vector<char>& chunk, qint64 total, bool sync = false) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (qint64 done = 0; done < total;) {
        const qint64 n = std::min<qint64>(qint64(chunk.size()), total - done);
        f.write(chunk.data(), n);
        done += n;
    }
    f.flush();
    if (sync)
        ::fsync(f.handle());
}

void BM_Save(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const CellStore cells = makeCells(n);
    const reg::RecordSettings s = settings(n);
    reg::RepairRecord buffer;
    const QString path = dir.filePath("base.dat");
    for (auto _ : state)
        reg::saveRegister(path, cells, s, buffer);
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
}

// One change and its save, as the program makes it: an edit of one row (state.range(1) == 0), or a
// deletion and an intake, either saved alone (state.range(2) == 0) or with its history journaled.
void BM_SaveAfterChange(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool deletion = state.range(1) != 0;
    const bool journal = state.range(2) != 0;
    QTemporaryDir dir;
    CellStore cells = makeCells(n);
    const reg::RecordSettings s = settings(n);
    reg::RepairRecord buffer;
    const QString path = dir.filePath("base.dat");
    reg::saveRegister(path, cells, s, buffer);
    cells.watch(reg::ReceiptNo);
    const reg::HistoryAuthor who = reg::thisComputer();
    const QDateTime when = QDateTime::currentDateTime();
    int i = 0;
    int next = n + 1;
    for (auto _ : state) {
        ++i;
        if (deletion) {
            reg::removeRecord(cells, 1 + (i * 7919) % (n - 1));
            bench::setTypicalRecord(cells, n, next++);
        } else {
            cells.setCell(reg::PriceCharged, 1 + (i * 7919) % n, std::to_string(i));
        }
        if (journal)
            reg::saveWithHistory(path, cells, s, buffer, {}, {}, when, who);
        else {
            reg::saveRegister(path, cells, s, buffer);
            cells.forgetTouched();
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
}

// The journal's lines of one deletion at `n` records, found against the file the save replaces,
// without the deletion from the grid or the save itself (neither is timed); beside it, its
// baseline: the file opened and two records read, the first (the record settings) and the deleted one.
void BM_DeletionLines(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    CellStore cells = makeCells(n);
    const reg::RecordSettings s = settings(n);
    reg::RepairRecord buffer;
    const QString path = dir.filePath("base.dat");
    reg::saveRegister(path, cells, s, buffer);
    cells.watch(reg::ReceiptNo);
    const reg::HistoryAuthor who = reg::thisComputer();
    const QDateTime when = QDateTime::currentDateTime();
    int i = 0;
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++i;
        reg::removeRecord(cells, 1 + (i * 7919) % (n - i));
        state.ResumeTiming();
        lines = reg::changesOfSave(path, cells, s, {}, {}, when, who).size();
        state.PauseTiming();
        reg::saveRegister(path, cells, s, buffer);
        cells.forgetTouched();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(lines);
}

void BM_ReadTwoRecords(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("base.dat");
    reg::RepairRecord buffer;
    reg::saveRegister(path, makeCells(n), settings(n), buffer);
    char record[reg::kRecordSize];
    int i = 0;
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::pread(fd, record, sizeof record, 0));
        benchmark::DoNotOptimize(
            ::pread(fd, record, sizeof record, off_t((++i * 7919) % (n - 1)) * reg::kRecordSize));
        ::close(fd);
    }
}

void BM_PlainWrite(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const std::vector<char> chunk(1 << 20, 'x');
    const QString path = dir.filePath("plain.dat");
    for (auto _ : state)
        plainWrite(path, chunk, qint64(n) * reg::kRecordSize);
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
}

// The same bytes made durable, as a save that must survive a power loss does.
void BM_PlainWriteSynced(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const std::vector<char> chunk(1 << 20, 'x');
    const QString path = dir.filePath("plain.dat");
    for (auto _ : state)
        plainWrite(path, chunk, qint64(n) * reg::kRecordSize, true);
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
}

// Leaves the program idle for a few milliseconds, not counted: long enough for the threads that
// load in parallel to fall asleep and the processor to cool, as before a start.
void idleUncounted(benchmark::State& state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    state.ResumeTiming();
}

// Open of `n` records one after another (state.range(1) == 0), or each after the program has been
// idle for a few milliseconds.
void BM_Open(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool idle = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath("base.dat");
    {
        const CellStore cells = makeCells(n);
        reg::RepairRecord buffer;
        reg::saveRegister(path, cells, settings(n), buffer);
    }
    size_t bytes = 0;
    for (auto _ : state) {
        if (idle)
            idleUncounted(state);
        CellStore cells(reg::kColumns);
        reg::RepairRecord buffer;
        const reg::OpenResult r = reg::openRegister(path, cells, 1, buffer);
        benchmark::DoNotOptimize(r);
        bytes = cells.heapBytes();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
    state.counters["bytes_per_record"] = double(bytes) / n;
}

// The same bytes read into one buffer used again, one read after another or each after the
// same idle time as Open's.
void BM_PlainRead(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool idle = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.dat");
    plainWrite(path, std::vector<char>(1 << 20, 'x'), qint64(n) * reg::kRecordSize);
    std::vector<char> chunk(size_t(4096) * reg::kRecordSize);
    for (auto _ : state) {
        if (idle)
            idleUncounted(state);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        qint64 total = 0;
        for (qint64 got; (got = f.read(chunk.data(), qint64(chunk.size()))) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n) * reg::kRecordSize);
}

// Median, lowest and highest of `v`.
struct Spread {
    double median, low, high;
};
Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return {n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

// Eight threads read the file as Open does, in 64 KiB pieces on each thread's stack, and put as
// many bytes as the grid's cells take, `kept` in all, into memory fresh for the round (its pages
// touched for the first time, as the cells' are at a start, and huge pages as the grid's row table
// is): the least the same work can cost.
void eightThreadRead(const QString& path, qint64 records, size_t kept) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    constexpr size_t kHuge = size_t(2) << 20;
    const size_t rounded = (kept + kHuge - 1) / kHuge * kHuge;
    const std::unique_ptr<char, void (*)(void*)> fresh(static_cast<char*>(platform::allocateAligned(kHuge, rounded)),
                                                       platform::freeAligned);
    const size_t perRecord = kept / size_t(records);
    par::runInParallel(8, [&](size_t i) {
        constexpr qint64 kPiece = 56; // records, about 64 KiB
        char piece[kPiece * reg::kRecordSize];
        const qint64 from = records * qint64(i) / 8, to = records * qint64(i + 1) / 8;
        char* out = fresh.get() + size_t(from) * perRecord;
        for (qint64 r = from; r < to; r += kPiece) {
            const qint64 n = std::min(kPiece, to - r);
            if (::pread(fd, piece, size_t(n) * reg::kRecordSize, off_t(r) * reg::kRecordSize) <= 0)
                break;
            for (qint64 k = 0; k < n; ++k, out += perRecord)
                std::memcpy(out, piece + k * reg::kRecordSize, perRecord);
        }
    });
    benchmark::DoNotOptimize(fresh.get()[kept - 1]);
    ::close(fd);
}

// Open of `records` records and its baseline, eightThreadRead, alternated round by round, each
// after the program has been idle for a few milliseconds (its threads asleep, as at a start) and
// into memory given back to the system before (its pages new, as at a start). Open runs on as many
// threads as it chooses (threads == 0: up to eight) or on `threads` at most. The counters are
// the medians of the rounds, and of the round-by-round ratios with their lowest and highest.
void BM_OpenRounds(benchmark::State& state) {
    const int n = int(state.range(0));
    const size_t threads = size_t(state.range(1));
    QTemporaryDir dir;
    const QString path = dir.filePath("base.dat");
    {
        const CellStore cells = makeCells(n);
        reg::RepairRecord buffer;
        reg::saveRegister(path, cells, settings(n), buffer);
    }
    size_t kept = 0;
    {
        CellStore cells(reg::kColumns);
        reg::RepairRecord buffer;
        benchmark::DoNotOptimize(reg::openRegister(path, cells, 1, buffer));
        kept = cells.heapBytes();
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> open, base, ratio;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        par::limitParts(threads);
        {
            const auto t0 = Clock::now();
            CellStore cells(reg::kColumns);
            reg::RepairRecord buffer;
            benchmark::DoNotOptimize(reg::openRegister(path, cells, 1, buffer));
            open.push_back(ms(Clock::now() - t0)); // the cells' freeing is not counted
        }
        ::malloc_trim(0); // the next round's cells in fresh memory, as at a start
        par::limitParts(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const auto t1 = Clock::now();
        eightThreadRead(path, n, kept);
        base.push_back(ms(Clock::now() - t1));
        ratio.push_back(open.back() / base.back());
    }
    const Spread o = spreadOf(open), b = spreadOf(base), r = spreadOf(ratio);
    state.counters["open_ms"] = o.median;
    state.counters["open_lo"] = o.low;
    state.counters["open_hi"] = o.high;
    state.counters["base_ms"] = b.median;
    state.counters["base_lo"] = b.low;
    state.counters["base_hi"] = b.high;
    state.counters["ratio"] = r.median;
    state.counters["ratio_lo"] = r.low;
    state.counters["ratio_hi"] = r.high;
}

// Whole start: the main window made, the register loaded, the window shown and painted (offscreen),
// the register read on as many threads as the program chooses (state.range(1) == 0) or on that many
// at most, as on a busy machine (bench/startup.sh STARTUP_LOAD=18 ... times the program itself).
void BM_StartToPaintedWindow(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    {
        const CellStore cells = makeCells(n);
        reg::RepairRecord buffer;
        reg::saveRegister(dir.filePath("base.dat"), cells, settings(n), buffer);
    }
    par::limitParts(size_t(state.range(1)));
    ScriptedPrompts prompts;
    for (auto _ : state) {
        auto program = std::make_unique<Program>(dir.path(), prompts);
        program->form1().show();
        QCoreApplication::processEvents();
        program->form1().repaint();
        benchmark::DoNotOptimize(program->form1().RecordCount);
        state.PauseTiming();
        program.reset(); // the program's end is not counted
        state.ResumeTiming();
    }
    par::limitParts(0);
}

void BM_BareWindowPainted(benchmark::State& state) {
    for (auto _ : state) {
        QMainWindow window;
        window.resize(1030, 672);
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
    }
}

// Scrolling a million rows: one page down, painted.
void BM_ScrollPage(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    {
        const CellStore cells = makeCells(n);
        reg::RepairRecord buffer;
        reg::saveRegister(dir.filePath("base.dat"), cells, settings(n), buffer);
    }
    ScriptedPrompts prompts;
    Program program(dir.path(), prompts);
    TForm1& m = program.form1();
    m.show();
    QCoreApplication::processEvents();
    int row = 1;
    for (auto _ : state) {
        row = (row + 19) % n + 1;
        m.StringGrid1->scrollTo(m.StringGrid1->model()->index(row - 1, 0), QAbstractItemView::PositionAtTop);
        m.StringGrid1->viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_Save)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveAfterChange)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}, {0, 1}})
    ->ArgNames({"records", "deletion", "journal"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DeletionLines)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadTwoRecords)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSynced)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Open)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"records", "idle"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainRead)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"records", "idle"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenRounds)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"records", "threads"})
    ->Iterations(31)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StartToPaintedWindow)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->ArgNames({"records", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareWindowPainted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollPage)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
