// Reprinting the receipt of the current record.
#include "register/unit1.h"

#include "app/program.h"
#include "printing/layouts.h"
#include "toolkit/printjob.h"
#include "printing/unit5.h"
#include "toolkit/prompts.h"

#include <QPrinter>

void TForm1::N6Click() {
    const int row = CurrentRow;
    TForm5& prompt = program().form5();
    const printing::Completeness parts = prompt.completenessOf(row);
    if (StringGrid1->cell(reg::ReceiptNo, row).empty()) {
        prompts().message(this, QStringLiteral("Данное поле пустое!"));
        return;
    }
    if (!prompts().confirm(this, QStringLiteral("Вы действительно хотите напечатать квитанцию для данной записи?")))
        return;
    try {
        QPrinter printer(QPrinter::HighResolution);
        if (!prompt.choosePrinter(this, printer))
            return;
        prompt.printReceipt(printer, row, parts);
        StringGrid1->setCell(reg::ReceiptPrinted, row, "+");
    } catch (...) {
        prompts().message(this, printing::receiptFailureText());
    }
}
