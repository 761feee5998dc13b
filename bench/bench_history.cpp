// The history window's two reads of the journal, one record's lines and the deleted records, and
// the window filled with both, on journals of 1 MB, 100 MB and 1 GB, each beside a plain read of
// the bytes of the lines it shows. The journal of each size is made once per run (not counted);
// its pages are in the system's cache, as after the program's own saves.
#include "app/program.h"
#include "benchregister.h"
#include "register/history.h"
#include "register/record.h"
#include "register/windows/unit13.h"
#include "scriptedprompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

const reg::HistoryAuthor kWho{QStringLiteral("kassir"), QStringLiteral("desk-1")};

// A typical record's life: taken in (a line for each field filled), priced and readied, handed
// back; every 97th one deleted later, and every fifth of those brought back.
void addRecordLines(std::vector<reg::HistoryLine>& out, int record, const QString& time) {
    static const QString values[] = {QString(),
                                     QStringLiteral("Иванов Иван Иванович"),
                                     QStringLiteral("+7 900 123-45-67"),
                                     QStringLiteral("Nokia 3310"),
                                     QStringLiteral("351234567890123"),
                                     QStringLiteral("BL-5C"),
                                     QStringLiteral("не включается"),
                                     QStringLiteral("01.03.2025"),
                                     QStringLiteral("500"),
                                     QString(),
                                     QStringLiteral("-"),
                                     QStringLiteral("ТА;АКБ;Зар")};
    const QString receipt = QString::number(record);
    for (int f = 0; f < 12; ++f) {
        const QString value = f == 0 ? receipt : values[f];
        if (!value.isEmpty())
            out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::intake, reg::historyFieldName(f),
                           QString(), value});
    }
    out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::edit, reg::historyFieldName(reg::Readiness),
                   QStringLiteral("-"), QStringLiteral("OK")});
    out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::edit,
                   reg::historyFieldName(reg::PriceCharged), QString(), QStringLiteral("900")});
    out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::edit, reg::historyFieldName(reg::DateIssued),
                   QString(), QStringLiteral("05.03.2025")});
    if (record % 97 == 0) {
        for (int f = 0; f < 12; ++f) {
            const QString value = f == 0 ? receipt : values[f];
            if (!value.isEmpty())
                out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::removal,
                               reg::historyFieldName(f), value, QString()});
        }
    }
    if (record % 485 == 0)
        out.push_back({time, kWho.user, kWho.computer, receipt, reg::action::restoral,
                       reg::historyFieldName(reg::ReceiptNo), receipt, receipt});
}

// One journal per size, made at its first use and kept for the run.
struct Journal {
    QTemporaryDir dir;
    QString path;
    QString receipt;    // the record whose history is read
    QString shownPlain; // a file of the bytes of the lines the window shows, as the old journal held them
    qint64 bytes = 0;
    qint64 lines = 0;
    size_t recordLines = 0;
    size_t deleted = 0;
};

QByteArray csvOf(const reg::HistoryLine& l) {
    return QStringList{l.time, l.user, l.computer, l.receipt, l.action, l.field, l.before, l.after}
               .join(u';')
               .toUtf8() +
           '\n';
}

const Journal& journalOf(int megabytes) {
    static std::map<int, std::unique_ptr<Journal>> made;
    std::unique_ptr<Journal>& j = made[megabytes];
    if (j)
        return *j;
    j = std::make_unique<Journal>();
    j->path = j->dir.filePath(QString(reg::kDatabaseFileName));
    const qint64 target = qint64(megabytes) << 20;
    const QString time = reg::historyTime(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    int record = 0;
    std::vector<reg::HistoryLine> batch;
    // Batches of a few hundred kilobytes of the journal each, the last one stopping at the size.
    const int perBatch = std::clamp(megabytes * 60, 40, 10000);
    while (QFileInfo(j->path).size() < target) {
        batch.clear();
        for (int i = 0; i < perBatch; ++i)
            addRecordLines(batch, ++record, time);
        j->lines += qint64(batch.size());
        if (!reg::appendHistory(j->path, batch).isEmpty())
            qFatal("cannot write the journal");
    }
    j->bytes = QFileInfo(j->path).size();
    j->receipt = QString::number(record / 2 / 97 * 97); // a record in the middle that was deleted
    QByteArray shown;
    const std::vector<reg::HistoryLine> lines = reg::recordHistory(j->path, j->receipt);
    for (const reg::HistoryLine& l : lines)
        shown += csvOf(l);
    j->recordLines = lines.size();
    const std::vector<reg::DeletedRecord> deleted = reg::deletedRecords(j->path);
    j->deleted = deleted.size();
    for (const reg::DeletedRecord& d : deleted)
        for (int c = 0; c < reg::kColumns; ++c)
            if (!d.columns[size_t(c)].isEmpty())
                shown += csvOf({d.time, d.user, d.computer, d.receipt, reg::action::removal,
                                reg::historyFieldName(reg::fieldOfColumn(c)), d.columns[size_t(c)], QString()});
    j->shownPlain = j->dir.filePath(QStringLiteral("shown.csv"));
    QFile out(j->shownPlain);
    out.open(QIODevice::WriteOnly);
    out.write(shown);
    return *j;
}

// A value of /proc/self/status, in MB ("VmRSS", "VmHWM").
double statusMb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key)) + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The peak of the resident memory while `work` runs, above what was resident before, in MB: the
// heap's free pages given back and the kernel's high-water mark set back first, so that what the
// work takes shows.
template <typename Work>
double peakMb(Work work) {
    ::malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const double before = statusMb("VmRSS:");
    work();
    return statusMb("VmHWM:") - before;
}

void counters(benchmark::State& state, const Journal& j) {
    state.counters["journal_MB"] = double(j.bytes) / 1e6;
    state.counters["journal_lines"] = double(j.lines);
}

void BM_RecordHistoryRead(benchmark::State& state) {
    const Journal& j = journalOf(int(state.range(0)));
    size_t shown = 0;
    for (auto _ : state)
        shown = reg::recordHistory(j.path, j.receipt).size();
    counters(state, j);
    state.counters["lines_shown"] = double(shown);
    state.counters["peak_MB"] = peakMb([&] { benchmark::DoNotOptimize(reg::recordHistory(j.path, j.receipt)); });
}

void BM_DeletedRecordsRead(benchmark::State& state) {
    const Journal& j = journalOf(int(state.range(0)));
    size_t shown = 0;
    for (auto _ : state)
        shown = reg::deletedRecords(j.path).size();
    counters(state, j);
    state.counters["records_shown"] = double(shown);
    state.counters["peak_MB"] = peakMb([&] { benchmark::DoNotOptimize(reg::deletedRecords(j.path)); });
}

// "История записи..." as the program opens it: both reads, and the table filled.
void BM_RecordHistoryWindow(benchmark::State& state) {
    const Journal& j = journalOf(int(state.range(0)));
    ScriptedPrompts prompts;
    Program program(j.dir.path(), prompts);
    TForm13& window = program.form13();
    for (auto _ : state) {
        window.fillRecord(j.receipt);
        benchmark::DoNotOptimize(window.receipt());
    }
    counters(state, j);
    state.counters["peak_MB"] = peakMb([&] { window.fillRecord(j.receipt); });
}

// The baseline: a plain read of the bytes of the lines the window shows (the record's and the
// deleted records'), held in a file of their own.
void BM_ShownLinesPlainRead(benchmark::State& state) {
    const Journal& j = journalOf(int(state.range(0)));
    qint64 got = 0;
    for (auto _ : state) {
        QFile f(j.shownPlain);
        f.open(QIODevice::ReadOnly);
        got = f.readAll().size();
    }
    counters(state, j);
    state.counters["shown_bytes"] = double(got);
    state.counters["lines_shown"] = double(j.recordLines);
    state.counters["records_shown"] = double(j.deleted);
}

} // namespace

BENCHMARK(BM_RecordHistoryRead)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("MB")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_DeletedRecordsRead)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("MB")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_RecordHistoryWindow)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("MB")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ShownLinesPlainRead)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("MB")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
