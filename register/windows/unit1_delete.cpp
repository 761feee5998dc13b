// Deleting the current record.
#include "core/cp1251.h"
#include "register/deletion.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"

void TForm1::BitBtn1Click() {
    // Row 0 holds the headers, never a record.
    if (CurrentRow < 1 || StringGrid1->cell(reg::ReceiptNo, CurrentRow).empty()) {
        prompts().message(this, QStringLiteral("В данной строчке нет записей"));
        return;
    }
    if (!prompts().confirm(this, QStringLiteral("Вы действительно хотите удалить данную запись?")))
        return;
    const QString receipt = cp1251::decode(StringGrid1->cell(reg::ReceiptNo, CurrentRow));
    reg::removeRecord(StringGrid1->cells(), CurrentRow);
    StringGrid1->cellsReset();
    --RecordCount;
    Save();
    rc();
    partsOfDeleted(receipt);
}
