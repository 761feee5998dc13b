// What the benchmarks share: a million-record register filled straight into
// cells, alone or in the grid of a whole program, and the benchmark program's entry.
#pragma once

#include "app/program.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <string_view>

namespace bench {

constexpr int kRecords = 1000000;

// Sets `row` of `cells` to the typical record numbered `no`, every third one handed back; its client
// is `client`, or the typical name where that is empty.
inline void setTypicalRecord(CellStore& cells, int row, int no, std::string_view client = {}) {
    static const auto cp = [](const char* utf8) { return cp1251::encode(QString::fromUtf8(utf8)); };
    static const std::string name = cp("Иванов Иван Иванович"), model = cp("Nokia 3310"), fault = cp("не вкл."),
                             kit = cp("ТА;АКБ;Зар"), warranty = cp("3 месяца"), work = cp("замена шлейфа");
    const std::string number = std::to_string(no);
    std::string_view t[reg::kColumns] = {number,
                                         client.empty() ? std::string_view(name) : client,
                                         "+7 900 123-45-67",
                                         model,
                                         "351234567890123",
                                         "BL-5C",
                                         fault,
                                         "01.03.2025",
                                         "500",
                                         (no % 3) ? "" : "05.03.2025",
                                         "OK",
                                         kit,
                                         "200",
                                         "900",
                                         "+",
                                         warranty,
                                         work};
    cells.setRow(row, t);
}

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
