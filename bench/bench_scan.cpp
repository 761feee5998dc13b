// A barcode scanner at the search field of the main window holding a million records: the scan (its
// digits and Enter, a few milliseconds apart as a scanner types them) to the record's editing window
// shown and painted, next to one keystroke's own search of the same register, and the plain look-up
// of the number alone.
#include "benchregister.h"
#include "register/search.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace {

using bench::kRecords;

void fillRegister(CellStore& cells, int n) {
    cells.reserveRows(n);
    for (int r = 1; r <= n; ++r)
        bench::setTypicalRecord(cells, r, r);
}

// The number of the last record: each of its prefixes is found, the last only at the last row.
const QString kScanned = QString::number(kRecords);

void BM_ScanToOpenedRecord(benchmark::State& state) {
    bench::RegisterProgram p(fillRegister);
    TForm1& m = p.main();
    m.show();
    m.Edit1->setFocus();
    QCoreApplication::processEvents();
    bool shown = true;
    for (auto _ : state) {
        p.prompts.answerExec([&](QDialog* d) {
            d->repaint();
            shown = shown && d->objectName() == QLatin1String("Form3") && m.CurrentRow == kRecords;
        });
        QTest::keyClicks(m.Edit1, kScanned);
        QTest::keyClick(m.Edit1, Qt::Key_Return);
    }
    if (!shown || !p.prompts.allAnswered() || !p.prompts.messages().isEmpty())
        state.SkipWithError("the scan did not open the record");
}

// The scan's Enter alone, its digits typed before it: from the last key the scanner sends to the
// editing window shown.
void BM_ScanEnterToOpenedRecord(benchmark::State& state) {
    bench::RegisterProgram p(fillRegister);
    TForm1& m = p.main();
    m.show();
    m.Edit1->setFocus();
    QCoreApplication::processEvents();
    bool shown = true;
    for (auto _ : state) {
        state.PauseTiming();
        p.prompts.answerExec([&](QDialog* d) {
            d->repaint();
            shown = shown && d->objectName() == QLatin1String("Form3") && m.CurrentRow == kRecords;
        });
        QTest::keyClicks(m.Edit1, kScanned);
        state.ResumeTiming();
        QTest::keyClick(m.Edit1, Qt::Key_Return);
    }
    if (!shown || !p.prompts.allAnswered() || !p.prompts.messages().isEmpty())
        state.SkipWithError("the scan did not open the record");
}

// The baseline: one key typed into the field, its search to the hit (the number's last digit,
// whose hit is the last row: every row is looked at), as a person's keystroke costs.
void BM_OneKeystroke(benchmark::State& state) {
    bench::RegisterProgram p(fillRegister);
    TForm1& m = p.main();
    m.show();
    m.Edit1->setFocus();
    QCoreApplication::processEvents();
    const QString head = kScanned.chopped(1);
    const Qt::Key last = Qt::Key(Qt::Key_0 + kScanned.back().digitValue());
    for (auto _ : state) {
        state.PauseTiming();
        m.Edit1->setText(head);
        state.ResumeTiming();
        QTest::keyClick(m.Edit1, last);
    }
    if (m.CurrentRow != kRecords)
        state.SkipWithError("the hit was not found");
}

// The look-up of the scanned number alone, every row compared.
void BM_FindReceipt(benchmark::State& state) {
    const CellStore& cells = bench::sharedCells<fillRegister>();
    const std::string number = kScanned.toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(reg::findReceipt(cells, number, kRecords));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_ScanToOpenedRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanEnterToOpenedRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindReceipt)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
