// The barcode and label settings in the register's database.
#include "printing/codesettings.h"

#include "core/sqlite.h"
#include "register/history.h"
#include "register/journal.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace printing {

namespace {

// The database where it is there and holds `table`; nothing where either is missing, so that a
// folder that never had these settings is read without a file made or changed.
Result<std::optional<sql::Database>> openToRead(const QString& path, const char* table) {
    // A missing file is an empty optional and not an error, so the callers can answer with their
    // defaults.
    if (!QFileInfo::exists(path))
        return std::optional<sql::Database>();
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return failure(db.error());
    // A database may exist without this table, and preparing a SELECT on a missing table fails in
    // SQLite; asking sqlite_master first turns that case into "no settings" as well.
    Result<sql::Statement> st = db->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!st)
        return failure(st.error());
    st->bind(1, std::string_view(table));
    const Result<bool> found = st->step();
    if (!found)
        return failure(found.error());
    if (!*found)
        return std::optional<sql::Database>();
    // The open database is moved out to the caller, which runs its own SELECT on it.
    return std::optional<sql::Database>(std::move(*db));
}

// Runs `statement` (one row's INSERT OR REPLACE, its values bound by `bind`) in a transaction of its
// own, on the database made or upgraded first.
template <class Bind>
Result<void> writeRow(const QString& path, std::string_view statement, const Bind& bind) {
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Create);
    if (!db)
        return failure(db.error());
    // The tables have to be there before the statement is prepared, because SQLite checks table
    // names at that point.
    if (Result<void> made = reg::makeTables(*db); !made)
        return failure(made.error());
    Result<sql::Transaction> t = sql::Transaction::begin(*db);
    if (!t)
        return failure(t.error());
    Result<sql::Statement> st = db->prepare(statement);
    if (!st)
        return failure(st.error());
    bind(*st);
    if (Result<void> r = st->run(); !r)
        return failure(r.error());
    // Reached only when the row was written. The commit's own result is returned, so a commit that
    // fails is also told as not saved.
    return t->commit();
}

QString notSaved(const QString& why) {
    return QStringLiteral("Настройки штрихкода и этикеток не сохранены: %1").arg(why);
}

} // namespace

// Built once and kept for the whole run, so the returned reference stays valid.
const std::vector<LabelSize>& labelSizes() {
    static const std::vector<LabelSize> sizes{{58, 40}, {62, 29}, {57, 32}, {58, 30}, {40, 30}, {100, 50}};
    return sizes;
}

// A size of 58 by 40 reads as "58 × 40 мм".
QString labelSizeText(LabelSize size) {
    return QStringLiteral("%1 × %2 мм").arg(size.widthMm).arg(size.heightMm);
}

// Reading and writing both take the path from here, so they meet in the same file.
QString CodeSettings::databasePath() const {
    return QDir(m_dataDir).filePath(reg::kDatabaseFileName);
}

Result<DeskLabel> CodeSettings::deskLabel() const {
    Result<std::optional<sql::Database>> db = openToRead(databasePath(), "desk_label_settings");
    if (!db)
        return failure(db.error());
    // The defaults of DeskLabel are the answer when the file, the table or the row is missing; a
    // failure comes back only when the database could not be read.
    DeskLabel label;
    if (!*db)
        return label;
    Result<sql::Statement> st = (*db)->prepare("SELECT width_mm, height_mm, printer FROM desk_label_settings");
    if (!st)
        return failure(st.error());
    const Result<bool> row = st->step();
    if (!row)
        return failure(row.error());
    if (*row) {
        // Result columns count from 0 in the order of the SELECT, while bound values count from 1;
        // a change to the column list has to be followed here.
        label.size = {int(st->integer(0)), int(st->integer(1))};
        label.printer = st->text(2);
    }
    return label;
}

// The id is fixed at 1, so each save aims at the same row, and deskLabel can select without a
// condition.
Result<void> CodeSettings::setDeskLabel(const DeskLabel& label) {
    const Result<void> written = writeRow(databasePath(),
                                          "INSERT OR REPLACE INTO desk_label_settings (id, width_mm, height_mm, "
                                          "printer) VALUES (1, ?1, ?2, ?3)",
                                          [&](sql::Statement& st) {
        st.bind(1, int64_t(label.size.widthMm)).bind(2, int64_t(label.size.heightMm)).bind(3, label.printer);
    });
    if (!written)
        return failure(notSaved(written.error()));
    return {};
}

Result<bool> FileCodeSettings::pageBarcode() {
    Result<std::optional<sql::Database>> db = openToRead(databasePath(), "shop_print_settings");
    if (!db)
        return failure(db.error());
    if (!*db)
        return false;
    Result<sql::Statement> st = (*db)->prepare("SELECT page_barcode FROM shop_print_settings");
    if (!st)
        return failure(st.error());
    const Result<bool> row = st->step();
    if (!row)
        return failure(row.error());
    // The column is read only when a row was found. No row means off, and so does a stored value
    // other than 1.
    return *row && st->integer(0) == 1;
}

// Stores exactly 1 or 0, to match the comparison with 1 in pageBarcode.
Result<void> FileCodeSettings::setPageBarcode(bool on) {
    const Result<void> written =
        writeRow(databasePath(), "INSERT OR REPLACE INTO shop_print_settings (id, page_barcode) VALUES (1, ?1)",
                 [&](sql::Statement& st) { st.bind(1, int64_t(on ? 1 : 0)); });
    if (!written)
        return failure(notSaved(written.error()));
    return {};
}

} // namespace printing
