// The period report's pass over a million records next to a plain scan of the same cells, and
// "Показать" in the report window over the same register.
#include "benchregister.h"
#include "core/cp1251.h"
#include "reports/report.h"
#include "reports/windows/unit4.h"

#include <QComboBox>
#include <QLabel>

namespace {

using bench::kRecords;

// Every record handed back in 2012, a twelfth of them in each month, with a cost and a price.
void fillRegister(CellStore& cells, int n) {
    cells.reserveRows(n + 2);
    const std::string name = cp1251::encode(QStringLiteral("Иванов Иван Иванович"));
    std::string dates[12];
    for (int m = 0; m < 12; ++m)
        dates[m] = QStringLiteral("15.%1.2012").arg(m + 1, 2, 10, QLatin1Char('0')).toStdString();
    for (int r = 1; r <= n; ++r) {
        const std::string no = std::to_string(r);
        const std::string cost = std::to_string(r % 1000), price = std::to_string(r % 1000 + 350);
        std::string_view t[reg::kColumns] = {no,    name,          "+7 900", "Nokia", "35", "BL",  "",  "01.01.2012",
                                             "500", dates[r % 12], "OK",     "",      cost, price, "+", "",
                                             ""};
        cells.setRow(r, t);
    }
}

const CellStore& sharedCells() {
    return bench::sharedCells<fillRegister>();
}

// A year report: every row matches, so every cost and price cell is converted.
void BM_ReportYear(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const report::Period period = report::periodOf("--", "--", "2012");
    for (auto _ : state)
        benchmark::DoNotOptimize(report::compute(cells, kRecords, period));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A month report: every date is compared, one row in twelve converted.
void BM_ReportMonth(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const report::Period period = report::periodOf("--", "08", "2012");
    for (auto _ : state)
        benchmark::DoNotOptimize(report::compute(cells, kRecords, period));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same three cells of every row read plainly: their lengths added up.
void BM_PlainScanReportCells(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    for (auto _ : state) {
        size_t sum = 0;
        for (int row = 1; row <= kRecords; ++row)
            sum += cells.cell(reg::DateIssued, row).size() + cells.cell(reg::RepairCost, row).size() +
                   cells.cell(reg::PriceCharged, row).size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// "Показать" in the report window, a year report over a million records, labels set.
void BM_ShowYearReport(benchmark::State& state) {
    bench::RegisterProgram p(fillRegister);
    TForm4& d = p.program->form4();
    d.ComboBox2->setCurrentIndex(12);
    d.ComboBox3->setCurrentIndex(4);
    for (auto _ : state)
        d.Button1Click();
    if (d.Label9->text() != QStringLiteral("1000000 шт."))
        state.SkipWithError("wrong count");
}

} // namespace

BENCHMARK(BM_ReportYear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportMonth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScanReportCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowYearReport)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
