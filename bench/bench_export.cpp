// The register written as a spreadsheet file (CSV and Excel workbook), each next to a plain write of
// the same bytes.
#include "benchregister.h"
#include "core/cp1251.h"
#include "core/sheetfile.h"
#include "core/tablefile.h"
#include "register/columns.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

using bench::kRecords;

// Typical records; the phone starts with "+", so every row has a guarded field, and the kit holds
// ";", so every row has a quoted one.
void fillRegister(CellStore& cells, int n) {
    cells.reserveRows(n + 2);
    for (int c = 0; c < reg::kColumns; ++c)
        cells.setCell(c, 0, cp1251::encode(reg::header(c)));
    for (int r = 1; r <= n; ++r)
        bench::setTypicalRecord(cells, r, r);
}

const CellStore& sharedCells() {
    return bench::sharedCells<fillRegister>();
}

void BM_ExportRegister(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::vector<int> rows = table::registerRows(kRecords);
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    for (auto _ : state)
        table::write(path, cells, rows);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

// The same bytes, built once, written plainly and synced as the export's replacing write does.
void BM_PlainWriteSameBytes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.csv");
    table::write(path, sharedCells(), table::registerRows(kRecords));
    QFile built(path);
    built.open(QIODevice::ReadOnly);
    const QByteArray bytes = built.readAll();
    for (auto _ : state) {
        QFile f(dir.filePath("plain.csv"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qsizetype done = 0; done < bytes.size(); done += 1 << 20)
            f.write(bytes.constData() + done, std::min<qsizetype>(1 << 20, bytes.size() - done));
        f.flush();
        ::fsync(f.handle());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Building the lines alone, without the file.
void BM_ExportLinesOnly(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    std::string out;
    for (auto _ : state) {
        size_t total = 0;
        for (int row = 0; row <= kRecords; ++row) {
            table::appendRow(out, cells, row);
            if (out.size() >= (1 << 20)) {
                total += out.size();
                out.clear();
            }
        }
        benchmark::DoNotOptimize(total += out.size());
        out.clear();
    }
}

// The same register as an Excel workbook: numbers and dates typed, the rest as text, the file read
// back once to check its sheet, then renamed into place.
void BM_ExportWorkbook(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::vector<int> rows = table::registerRows(kRecords);
    const std::vector<sheet::Column> columns = reg::sheetColumns();
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    for (auto _ : state)
        sheet::write(path, cells, rows, columns);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}

// The writer alone, as a plain function: the sheet made and deflated in pieces on up to `threads`
// threads at zlib level `level`, the archive written straight to a file, with no temporary file, no
// read-back and no sync. Its best configuration is the fastest correct writer the export is measured
// against.
void BM_WorkbookWriter(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::vector<int> rows = table::registerRows(kRecords);
    const std::vector<sheet::Column> columns = reg::sheetColumns();
    const sheet::Deflation deflation{int(state.range(0)), int(state.range(1))};
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("w.xlsx"));
    uint64_t size = 0;
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const Result<uint64_t> written = sheet::writeBytes(fd, cells, rows, columns, deflation);
        ::close(fd);
        if (!written) {
            state.SkipWithError(qPrintable(written.error()));
            break;
        }
        size = *written;
    }
    state.SetBytesProcessed(int64_t(state.iterations() * size));
    state.counters["file_MB"] = double(size) / 1e6;
}

// The whole road a person takes, from "Действия": the export item triggered, the file named, the
// export on its own thread with its progress window (shown after 100 ms) until the count of rows is
// told. The program's grid holds the same register.
void exportFromMenu(benchmark::State& state, const char* fileName, bool workbook) {
    static bench::RegisterProgram p(fillRegister);
    TForm1& m = p.main();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(fileName));
    for (auto _ : state) {
        p.prompts.answerSaveFile(path);
        (workbook ? m.N18 : m.N17)->trigger();
        if (p.prompts.messages().value(0) != QStringLiteral("Записано строк: %1").arg(kRecords)) {
            state.SkipWithError(qPrintable(p.prompts.messages().join(QLatin1Char(' '))));
            break;
        }
        p.prompts.clearCalls();
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
void BM_ExportRegisterFromMenu(benchmark::State& state) {
    exportFromMenu(state, "r.csv", false);
}
void BM_ExportWorkbookFromMenu(benchmark::State& state) {
    exportFromMenu(state, "r.xlsx", true);
}

// The workbook's bytes, written once by the export, written plainly and synced.
void BM_PlainWriteSameWorkbookBytes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    sheet::write(path, sharedCells(), table::registerRows(kRecords), reg::sheetColumns());
    QFile built(path);
    built.open(QIODevice::ReadOnly);
    const QByteArray bytes = built.readAll();
    for (auto _ : state) {
        QFile f(dir.filePath("plain.xlsx"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (qsizetype done = 0; done < bytes.size(); done += 1 << 20)
            f.write(bytes.constData() + done, std::min<qsizetype>(1 << 20, bytes.size() - done));
        f.flush();
        ::fsync(f.handle());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_ExportRegister)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportRegisterFromMenu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportWorkbookFromMenu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSameWorkbookBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
// Level and threads: zlib's fastest and its default, on one thread and on eight.
BENCHMARK(BM_WorkbookWriter)
    ->ArgNames({"level", "threads"})
    ->Args({1, 8})
    ->Args({6, 8})
    ->Args({1, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
