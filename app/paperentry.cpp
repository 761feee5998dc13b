// The entry of the module that carries the windows of app/paper.h (orlakt-paper.so).
#include "app/paper.h"
#include "printing/windows/actprint.h"
#include "printing/windows/unit14.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "reports/windows/unit12.h"
#include "toolkit/prompts.h"

namespace {

// Fills the table through which the program reaches the module's windows: the loader resolves the
// exported function, compares size and version, then calls through these pointers. The lambdas
// capture nothing, so they convert to plain function pointers. Initialisation is by position, so
// the order must follow paper::Entry; swapping reprintReceipt and previewReceipt, whose types are
// equal, would still compile.
const paper::Entry kEntry{
    sizeof(paper::Entry),
    ORLAKT_VERSION,
    [](Program& program) { return paper::newForm5(program); },
    [](TForm5& form, int row) { form.reprintReceipt(row); },
    [](TForm5& form, int row) { form.previewReceipt(row); },
    [](Program& program) { return paper::newForm8(program); },
    [](TForm8& form, const std::optional<QString>& kept) { return form.showAfterEdit(kept); },
    [](TForm8& form, int row) { form.previewCard(row); },
    [](Program& program) { return paper::newForm12(program); },
    [](TForm12& form, const QString& year) { form.setYear(year); },
    [](QtPrompts& prompts, QWidget* parent, QPrinter& printer) { return prompts.QtPrompts::print(parent, printer); },
    [](Program& program) { return paper::newForm14(program); },
    [](TForm14& form, QWidget* parent, const std::vector<int>& rows) { return form.printLabels(parent, rows); },
    [](Program& program, QWidget* parent, int row) { printing::offerIntakeAct(program, parent, row); },
    [](Program& program, QWidget* parent, int row) { printing::offerHandBack(program, parent, row); },
};

} // namespace

// C linkage keeps the name unmangled, so it must stay spelled exactly as paper::kEntryFunction,
// which the loader resolves at run time.
extern "C" Q_DECL_EXPORT const paper::Entry* orlakt_paper_entry() {
    // The table has static storage, so the pointer stays valid while the module is loaded.
    return &kEntry;
}
