// One keystroke's search over a million records next to a plain scan of the same cells, and a
// keystroke in the search field to the painted hit.
#include "benchregister.h"
#include "core/cp1251.h"
#include "register/earlier.h"
#include "register/search.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

using bench::kRecords;

// A register of `n` records whose names all start alike; the last two names are the only ones
// starting with "Я", so a search for them looks at every row.
void fillRegister(CellStore& cells, int n) {
    cells.reserveRows(n + 2);
    const std::string last1 = w("Яковлев"), last2 = w("Ярцев");
    for (int r = 1; r <= n; ++r)
        bench::setTypicalRecord(cells, r, r, r == n - 1 ? last1 : r == n ? last2 : std::string_view());
}

const CellStore& sharedCells() {
    return bench::sharedCells<fillRegister>();
}

// The search of one keystroke whose hit is the last row: every row's name is compared.
void BM_SearchKeystroke(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::string text = w("Яр");
    for (auto _ : state)
        benchmark::DoNotOptimize(reg::findPrefix(cells, reg::ClientName, text, 1, kRecords));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The exact client search, no hit: every row.
void BM_SearchClient(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::string text = w("Яковлева");
    for (auto _ : state)
        benchmark::DoNotOptimize(reg::findClient(cells, text, kRecords));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same cells read plainly: each name's first byte.
void BM_PlainScanNames(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    for (auto _ : state) {
        unsigned sum = 0;
        for (int row = 1; row <= kRecords; ++row) {
            const std::string_view c = cells.cell(reg::ClientName, row);
            sum += c.empty() ? 0u : static_cast<unsigned char>(c[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A keystroke in the search field of the main window holding a million records, to the hit
// painted: the text changes, the search runs, the grid moves to the hit and the grid repaints.
// The two texts alternate between the last two rows, so each keystroke scans the register and
// moves the hit.
void BM_KeystrokeToPaintedHit(benchmark::State& state) {
    bench::RegisterProgram p(fillRegister);
    TForm1& m = p.main();
    m.ComboBox1->setCurrentIndex(1); // Ф.И.О.
    m.show();
    QCoreApplication::processEvents();
    const QString texts[2] = {QStringLiteral("Яко"), QStringLiteral("Яр")};
    int k = 0;
    for (auto _ : state) {
        m.Edit1->setText(texts[k ^= 1]);
        m.StringGrid1->viewport()->repaint();
    }
    if (m.CurrentRow < kRecords - 1 || !p.prompts.messages().isEmpty())
        state.SkipWithError("the hit was not found");
}

// The earlier receipts of a number at intake. Every record carries the same number, so each row's
// digits are compared to the end and every row counts: the slowest case.
void BM_EarlierRepairsAllMatch(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::string key = earlier::numberKey("+7 900 123-45-67");
    for (auto _ : state)
        benchmark::DoNotOptimize(earlier::find(cells, kRecords, key));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// A new client whose number differs from everyone's only in its last digit.
void BM_EarlierRepairsNoHit(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::string key = earlier::numberKey("+7 900 123-45-68");
    for (auto _ : state)
        benchmark::DoNotOptimize(earlier::find(cells, kRecords, key));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The same cells read plainly: each phone compared whole with one text.
void BM_PlainScanPhones(benchmark::State& state) {
    const CellStore& cells = sharedCells();
    const std::string_view text = "+7 900 123-45-68";
    for (auto _ : state) {
        int same = 0;
        for (int row = 1; row <= kRecords; ++row)
            same += cells.cell(reg::ClientPhone, row) == text;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchClient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScanNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeystrokeToPaintedHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EarlierRepairsAllMatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EarlierRepairsNoHit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainScanPhones)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
