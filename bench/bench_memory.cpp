// The memory a whole start on a register of a million records takes: the resident size once the
// main window is shown, and the peak on the way there (the register read into the grid's cells).
// A program of its own, so that nothing measured before is in its figures.
#include "app/program.h"
#include "benchregister.h"
#include "core/atomicfile.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Written record by record, so that the register costs this process no memory of its own.
void writeRegister(const QString& path, int n) {
    CellStore row(reg::kColumns);
    reg::RecordSettings s;
    s.firmInfo = w("ООО Ремонт, ул. Ленина 1");
    s.masterName = w("Кузнецов");
    s.currencyName = w("руб.");
    s.nextReceiptNo = n + 1;
    reg::RepairRecord record;
    ReplacingFile file(path);
    for (int r = 1; r <= n; ++r) {
        bench::setTypicalRecord(row, 1, r);
        reg::rowToRecord(row, 1, s, record);
        file.write(std::string_view(reinterpret_cast<const char*>(record.bytes.data()), reg::kRecordSize));
    }
    file.commit();
}

void BM_MemoryAtStart(benchmark::State& state) {
    const int n = int(state.range(0));
    QTemporaryDir dir;
    writeRegister(dir.filePath(QStringLiteral("base.dat")), n);
    malloc_trim(0);
    double before = 0, after = 0, peak = 0;
    for (auto _ : state) {
        // The peak from here on (the kernel's high-water mark starts again at the current size).
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
        clear.close();
        before = statusMb("VmRSS");
        ScriptedPrompts prompts;
        Program program(dir.path(), prompts);
        program.form1().show();
        QCoreApplication::processEvents();
        program.aboutBox(); // the dialogs too, made after the first paint
        after = statusMb("VmRSS");
        peak = statusMb("VmHWM");
        benchmark::DoNotOptimize(program.form1().RecordCount);
    }
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_start_MB"] = after;
    state.counters["peak_during_start_MB"] = peak;
}

} // namespace

BENCHMARK(BM_MemoryAtStart)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
