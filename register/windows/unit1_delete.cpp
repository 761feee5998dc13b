// Deleting the current record.
#include "app/program.h"
#include "register/deletion.h"
#include "register/evidencestore.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

// A deleted record's phone is no longer the shop's to unlock: its code goes (the condition stays,
// for the record brought back). Where the evidence cannot be reached, the deletion is done all the
// same; the code goes when the record is handed back.
static void forgetPasscode(reg::EvidenceStore& store, const QString& receipt) {
    Result<evidence::Condition> kept = store.condition(receipt);
    if (!kept || kept->passcode.isEmpty())
        return;
    kept->passcode.clear();
    (void)store.keep(receipt, *kept, reg::action::edit);
}

void TForm1::BitBtn1Click() {
    // Row 0 holds the headers, never a record.
    if (CurrentRow < 1 || StringGrid1->cell(reg::ReceiptNo, CurrentRow).empty()) {
        prompts().message(this, QStringLiteral("В данной строчке нет записей"));
        return;
    }
    if (!prompts().confirm(this, QStringLiteral("Вы действительно хотите удалить данную запись?")))
        return;
    const QString receipt = StringGrid1->cellText(reg::ReceiptNo, CurrentRow);
    reg::removeRecord(StringGrid1->cells(), CurrentRow);
    StringGrid1->cellsReset();
    --RecordCount;
    Save();
    rc();
    if (m_program.holdFolder().isEmpty())
        forgetPasscode(m_program.evidence(), receipt);
    partsOfDeleted(receipt);
}
