// The register's history in file mode: the journal in the register's database "orlakt.db" beside
// "base.dat", one line per changed field per save, only ever added to; what a save changed, found
// against the file it replaces; a record's lines and the deleted records read back.
#pragma once

#include "register/record.h"
#include "register/registerfile.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

class CellStore;

namespace reg {

// The register's database in its folder: the history journal's tables, and those of later data.
constexpr QLatin1String kDatabaseFileName("orlakt.db");

// The receipt counter every record carries, as a field of the journal.
constexpr int kCounterField = kFields;

// What was done to a record, as the journal names it.
namespace action {
inline const QString intake = QStringLiteral("прием");
inline const QString edit = QStringLiteral("изменение");
inline const QString removal = QStringLiteral("удаление");
inline const QString restoral = QStringLiteral("восстановление");
inline const QString settings = QStringLiteral("настройки");
} // namespace action

// One line of the journal. `time` is ISO 8601 with the offset from UTC ("2025-03-07T14:05:09+03:00").
struct HistoryLine {
    QString time;
    QString user;
    QString computer;
    QString receipt; // empty on lines of the settings every record carries
    QString action;
    QString field;
    QString before;
    QString after;
};

// The journal's name of a record field (0 .. kFields - 1, or kCounterField); empty for others.
QString historyFieldName(int field);
// The field a journal name stands for; -1 for none.
int historyFieldOf(const QString& name);

// Who saves: the system user and this computer's name.
struct HistoryAuthor {
    QString user;
    QString computer;
};
HistoryAuthor thisComputer();
QString historyTime(const QDateTime& when);

// The lines a save of `cells` over the register at `registerPath` makes: the rows written since
// `cells` were last saved (its watch) against the records the file holds now, and the record
// settings and the counter against its first record. `restored` names the rows brought back since:
// new receipt -> the receipt the record had when it was deleted. Reads the file; a file that cannot
// be read counts as an empty register.
std::vector<HistoryLine> changesOfSave(const QString& registerPath, const CellStore& cells,
                                       const RecordSettings& recordSettings, std::string_view receiptHeader,
                                       const std::unordered_map<std::string, std::string>& restored,
                                       const QDateTime& when, const HistoryAuthor& who);

// Adds the lines to the journal at `path` (the database, made where it is missing) in one
// transaction, on the disk when it returns. Returns why it could not; the journal's earlier lines
// then stay as they were.
QString appendHistory(const QString& path, const std::vector<HistoryLine>& lines);

// A save with its journal: the lines found, the register written (as saveRegister), and the cells'
// watch started anew. The lines go into the journal beside the register before the new register
// takes its place, pending, and stand once it has: whenever the save is stopped, the journal holds
// the lines of the register that is there (a save still pending is judged by the next save or
// start). `historyError` tells why the lines could not be written; the register is saved all the
// same. A register that could not be written leaves no line standing.
struct HistorySave : Saved {
    QString historyError;
};
Result<HistorySave, SaveFailure> saveWithHistory(const QString& path, CellStore& cells,
                                                 const RecordSettings& settings, RepairRecord& buffer,
                                                 const SaveOptions& options,
                                                 const std::unordered_map<std::string, std::string>& restored,
                                                 const QDateTime& when, const HistoryAuthor& who);

// Judges the saves of the journal at `path` that a stopped program left pending, against the
// register beside it. Nothing is made where there is no journal. Returns why it could not.
QString settleJournal(const QString& path);

// Every line of the journal at `path`, oldest first: the lines of the register's saves, and those
// of a "history.csv" beside it from earlier versions, read in once (damaged lines left out). An
// unreadable or missing journal has none.
std::vector<HistoryLine> readHistory(const QString& path);
// The lines of one receipt, newest first, read through the receipt's index.
std::vector<HistoryLine> recordHistory(const QString& path, const QString& receipt);

// A deleted record that was not brought back since: its columns as they were deleted.
struct DeletedRecord {
    QString receipt;
    QString time;
    QString user;
    QString computer;
    std::array<QString, kColumns> columns;
};
// The deleted records, the last deleted first: of the journal at `path`, or of history lines in the
// order they were written (a deletion's lines follow one another).
std::vector<DeletedRecord> deletedRecords(const QString& path);
std::vector<DeletedRecord> deletedFrom(const std::vector<HistoryLine>& lines);

} // namespace reg
