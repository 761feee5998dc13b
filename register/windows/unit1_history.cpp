// The main window's ways into a record's history and the deleted records, and bringing one back.
#include "app/program.h"
#include "core/convert.h"
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "register/windows/unit1_serverside.h"
#include "toolkit/prompts.h"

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
    const CellStore& cells = StringGrid1->cells();
    auto held = [&](const std::string& receipt) {
        for (int r = 1; r <= RecordCount; ++r)
            if (cells.cell(reg::ReceiptNo, r) == receipt)
                return true;
        return false;
    };
    const std::string& old = columns[reg::ReceiptNo];
    std::string number = old;
    if (number.empty() || held(number)) {
        do
            number = std::to_string(NextReceiptNo++);
        while (held(number));
    }
    const int row = RecordCount + 1;
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = c == reg::ReceiptNo ? std::string_view(number) : std::string_view(columns[size_t(c)]);
    StringGrid1->cells().setRow(row, texts);
    StringGrid1->cellsReset();
    ++RecordCount;
    if (serverMode()) {
        m_server->sync->restoring(number, old);
    } else {
        m_restored[number] = old;
        NextReceiptNo = reg::counterPast(number, NextReceiptNo); // so that no intake issues it again
    }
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
    return number;
}

void TForm1::tellHistoryFailure(const QString& reason) {
    if (m_historyFailureTold)
        return;
    m_historyFailureTold = true;
    prompts().message(this, QStringLiteral("Не удалось записать историю изменений в файл «orlakt.db» (%1). База "
                                           "сохраняется как обычно, но эти изменения в истории не видны.")
                                .arg(reason));
}

std::vector<reg::HistoryLine> TForm1::recordHistory(const QString& receipt) {
    if (!serverMode())
        return reg::recordHistory(m_program.dataPath(reg::kDatabaseFileName), receipt);
    srv::ServerResult<std::vector<reg::HistoryLine>> lines =
        m_server->sync->link().readHistory(cp1251::encode(receipt), false);
    if (!lines) {
        prompts().message(this,
                          QStringLiteral("Историю записи не удалось прочитать с сервера. ") + lines.error().message);
        return {};
    }
    return std::move(*lines);
}

std::vector<reg::DeletedRecord> TForm1::deletedRecords() {
    if (!serverMode())
        return reg::deletedRecords(m_program.dataPath(reg::kDatabaseFileName));
    const srv::ServerResult<std::vector<reg::HistoryLine>> lines = m_server->sync->link().readHistory({}, true);
    if (!lines) {
        prompts().message(this, QStringLiteral("Удалённые записи не удалось прочитать с сервера. ") +
                                    lines.error().message);
        return reg::deletedFrom({});
    }
    return reg::deletedFrom(*lines);
}
