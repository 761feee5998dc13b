// What the benchmarks share: a million-record register filled straight into
// cells, alone or in the grid of a whole program, and the benchmark program's entry.
#pragma once

#include "app/program.h"
#include "register/record.h"
#include "register/unit1.h"
#include "core/cellstore.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

namespace bench {

constexpr int kRecords = 1000000;

using Fill = void (*)(CellStore& cells, int records);

// One register per filling, made at its first use and kept for every benchmark of the run.
template <Fill fill>
const CellStore& sharedCells() {
    static const CellStore cells = [] {
        CellStore c(reg::kColumns);
        fill(c, kRecords);
        return c;
    }();
    return cells;
}

// The program started on an empty register whose grid then holds `fill`'s records, counted.
struct RegisterProgram {
    QTemporaryDir dir;
    ScriptedPrompts prompts;
    std::optional<Program> program;

    explicit RegisterProgram(Fill fill) {
        QFile(dir.filePath(QStringLiteral("base.dat"))).open(QIODevice::WriteOnly);
        program.emplace(dir.path(), prompts);
        TForm1& m = main();
        fill(m.StringGrid1->cells(), kRecords);
        m.RecordCount = kRecords;
        m.rc();
        m.StringGrid1->cellsReset();
    }
    TForm1& main() { return program->form1(); }
};

inline int run(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
