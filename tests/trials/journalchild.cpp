// The child the journal's crash trials kill: it opens FOLDER/base.dat, makes one change of KIND in
// the grid's cells as the program's windows would, and saves it with its history through the
// program's own save.
//
//   trial_journal_child FOLDER KIND [--stop]
//
// KIND is one of: edit (record 7's client and price), deletion (record 9), intake (a record under
// the next receipt number), restore (record 5 as the journal holds it deleted), settings (the
// firm's name), setup (deletes record 5: the folder the trials start from); or import, which saves
// nothing and reads the journal, bringing in the "history.csv" the folder holds.
// It writes one byte to its standard output just before the save starts (with --stop it then
// stops itself, SIGSTOP, so that a tracer can count the save's system calls from there), and
// another once the save is done.
#include "core/cellstore.h"
#include "register/deletion.h"
#include "register/history.h"
#include "register/record.h"
#include "register/registerfile.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int rowOf(const CellStore& cells, const char* receipt) {
    for (int r = 1; !cells.cell(reg::ReceiptNo, r).empty(); ++r)
        if (cells.cell(reg::ReceiptNo, r) == receipt)
            return r;
    return -1;
}

int lastRow(const CellStore& cells) {
    int r = 0;
    while (!cells.cell(reg::ReceiptNo, r + 1).empty())
        ++r;
    return r;
}

void putRecord(CellStore& cells, int row, const std::string& receipt, const char* client) {
    const std::string_view t[reg::kColumns] = {receipt, client,  "+7 900 000", "Nokia 3310", "351234567890123",
                                               "BL-5C", "fault", "07.03.2025", "500",        "",
                                               "-",     "TA",    "",           "",           "+",
                                               "",      ""};
    cells.setRow(row, t);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER KIND\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/base.dat");
    const std::string kind = argv[2];
    const bool stop = argc > 3 && std::strcmp(argv[3], "--stop") == 0;
    auto started = [stop] {
        if (::write(STDOUT_FILENO, "s", 1) != 1)
            return false;
        if (stop)
            std::raise(SIGSTOP);
        return true;
    };
    if (kind == "import") {
        if (!started())
            return 3;
        if (reg::readHistory(QString::fromLocal8Bit(argv[1]) + QStringLiteral("/orlakt.db")).empty())
            return 1;
        return ::write(STDOUT_FILENO, "e", 1) == 1 ? 0 : 3;
    }

    CellStore cells(reg::kColumns);
    reg::RepairRecord buffer;
    if (!reg::openRegister(path, cells, 1, buffer)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 3;
    }
    cells.watch(reg::ReceiptNo);
    reg::RecordSettings settings;
    settings.firmInfo = std::string(buffer.field(reg::FirmInfoField));
    settings.masterName = std::string(buffer.field(reg::MasterNameField));
    settings.masterContact = std::string(buffer.field(reg::MasterContactField));
    settings.currencyName = std::string(buffer.field(reg::CurrencyNameField));
    settings.nextReceiptNo = buffer.nextReceiptNo();
    std::unordered_map<std::string, std::string> restored;

    if (kind == "edit") {
        const int row = rowOf(cells, "7");
        cells.setCell(reg::ClientName, row, "Edited client");
        cells.setCell(reg::PriceCharged, row, "1500");
    } else if (kind == "deletion" || kind == "setup") {
        const int row = rowOf(cells, kind == "setup" ? "5" : "9");
        if (row < 0)
            return 4;
        reg::removeRecord(cells, row);
    } else if (kind == "intake") {
        putRecord(cells, lastRow(cells) + 1, std::to_string(settings.nextReceiptNo), "New client");
        ++settings.nextReceiptNo;
    } else if (kind == "restore") {
        putRecord(cells, lastRow(cells) + 1, "5", "Client 5");
        restored["5"] = "5";
    } else if (kind == "settings") {
        settings.firmInfo = "Another firm";
    } else {
        std::fprintf(stderr, "no such kind: %s\n", kind.c_str());
        return 2;
    }

    const QDateTime when(QDate(2025, 3, 7), QTime(14, 5, 9));
    const reg::HistoryAuthor who{QStringLiteral("trial"), QStringLiteral("desk")};
    if (!started())
        return 3;
    const auto saved = reg::saveWithHistory(path, cells, settings, buffer, {}, restored, when, who);
    if (!saved) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error().message));
        return 1;
    }
    if (!saved->historyError.isEmpty()) {
        std::fprintf(stderr, "history not written: %s\n", qPrintable(saved->historyError));
        return 1;
    }
    return ::write(STDOUT_FILENO, "e", 1) == 1 ? 0 : 3;
}
