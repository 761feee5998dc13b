// The main window's ways into a record's history and the deleted records, and bringing one back.
#include "app/program.h"
#include "core/cp1251.h"
#include "register/registerstore.h"
#include "register/search.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "toolkit/busycursor.h"
#include "toolkit/prompts.h"

// Two handlers fill form13 before showing it modally, with either one receipt's history or the
// deleted records. The two fetch methods get those lists from the store and turn a failure into a
// message and an empty list. restoreRecord goes the other way: it settles a receipt number,
// appends the row, tells the store, saves, and only then reports the number and takes the parts
// out of stock.
void TForm1::N22Click() {
    CurrentRow = StringGrid1->selectionBottom();
    const std::string_view receipt = StringGrid1->cell(reg::ReceiptNo, CurrentRow);
    if (CurrentRow < 1 || receipt.empty()) {
        prompts().message(this, QStringLiteral("В данной строчке нет записей"));
        return;
    }
    TForm13& d = m_program.form13();
    d.fillRecord(cp1251::decode(receipt));
    d.showModal();
}

void TForm1::N23Click() {
    TForm13& d = m_program.form13();
    d.fillDeleted();
    d.showModal();
}

std::string TForm1::restoreRecord(const std::array<std::string, reg::kColumns>& columns) {
    auto held = [this](const std::string& receipt) {
        return reg::findReceipt(StringGrid1->cells(), receipt, RecordCount) > 0;
    };
    const std::string& old = columns[reg::ReceiptNo];
    std::string number = old;
    // The old number is kept if it is free, and the counter is then untouched. Otherwise, with
    // "57" held and NextReceiptNo at 58, "58" is tried; if that is held too, "59" is used and the
    // counter is left at 60.
    if (number.empty() || held(number)) {
        do
            number = std::to_string(NextReceiptNo++);
        while (held(number));
    }
    // Records fill rows 1 to RecordCount, so this is the first row behind them.
    const int row = RecordCount + 1;
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = c == reg::ReceiptNo ? std::string_view(number) : std::string_view(columns[size_t(c)]);
    StringGrid1->cells().setRow(row, texts);
    StringGrid1->cellsReset();
    ++RecordCount;
    // Comes after RecordCount has grown, so the grid handed over counts the new row, and before
    // Save().
    m_store.restoring(grid(), number, old);
    rc();
    Save();
    // On a server another desk may have taken the number meanwhile: the record has the one it got.
    number = std::string(StringGrid1->cell(reg::ReceiptNo, row));
    StringGrid1->setRow(row);
    CurrentRow = row;
    if (number != old)
        prompts().message(this, QStringLiteral("Запись №%1 восстановлена в конце реестра под номером №%2: номер "
                                               "№%1 занят другой записью.")
                                    .arg(cp1251::decode(old), cp1251::decode(number)));
    else
        prompts().message(this, QStringLiteral("Запись №%1 восстановлена в конце реестра.").arg(cp1251::decode(old)));
    partsOfRestored(cp1251::decode(old), cp1251::decode(number));
    return number;
}

std::vector<reg::HistoryLine> TForm1::recordHistory(const QString& receipt) {
    Result<std::vector<reg::HistoryLine>> lines;
    {
        // The inner block ends the busy cursor before an error message can open.
        const BusyCursor busy;
        lines = m_store.recordHistory(receipt);
    }
    if (!lines) {
        prompts().message(this, lines.error());
        return {};
    }
    // Moves the list out of the local result; returning *lines plainly would copy it.
    return std::move(*lines);
}

std::vector<reg::DeletedRecord> TForm1::deletedRecords() {
    Result<std::vector<reg::DeletedRecord>> deleted;
    {
        const BusyCursor busy;
        deleted = m_store.deletedRecords();
    }
    if (!deleted) {
        prompts().message(this, deleted.error());
        return {};
    }
    return std::move(*deleted);
}
