// The history journal in file mode, in the register's database "orlakt.db" beside "base.dat": its
// tables, the old "history.csv" brought in once, the lines of a save written before its register
// and confirmed after it, and the lines read back by receipt or by action through their indexes.
#pragma once

#include "core/atomicfile.h"
#include "core/result.h"
#include "core/sqlite.h"
#include "register/history.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace reg {

// Makes the tables of the register's database "orlakt.db" where they are missing (the journal's
// and those of the other settings it keeps), upgrading an older one step by step; fails on a
// database of another program.
Result<void> makeTables(sql::Database& db);

class Journal {
public:
    enum class Open {
        IfThere, // nothing, and no file made, where neither the database nor a "history.csv" is there
        Create
    };
    // Opens the journal at `path`, the database in the register's folder: its tables made where
    // they are missing, and a "history.csv" beside it brought in first, once.
    static Result<std::optional<Journal>> open(const QString& path, Open how);

    // Which lines are read back.
    enum class Lines {
        All,       // oldest first
        OfReceipt, // one receipt's, newest first
        Deletions  // the deletions' lines and the restorations' receipt lines, oldest first
    };
    // The lines shown, each with its place in the journal: those of the saves done, and of the
    // saves still pending whose register is the one beside the journal now.
    Result<void> read(Lines which, const QString& receipt,
                      const std::function<void(int64_t place, HistoryLine&& line)>& take);

    // A save's lines, written before its register: pending, with the register it replaces
    // (nothing: none) and the one it will put in place (nothing: the file is written in place).
    Result<int64_t> addPending(const std::vector<HistoryLine>& lines, const std::optional<FileIdentity>& before,
                               const std::optional<FileIdentity>& after);
    // The register is in place: the save's lines stand.
    Result<void> confirm(int64_t save);
    // Judges the saves still pending (or only `save`) against the register beside the journal
    // now: done where it is the one the save wrote, not done otherwise.
    Result<void> judge(std::optional<int64_t> save = std::nullopt);
    // Changes of the database's other tables, made in the transaction that writes their lines.
    using Alongside = std::function<Result<void>(sql::Database& db)>;
    // Lines of a save that is done with them; `alongside` (if any) in the same transaction.
    Result<void> addDone(const std::vector<HistoryLine>& lines, const Alongside& alongside = {});
    // The database itself, for the reads of its other tables.
    sql::Database& database() { return m_db; }

private:
    explicit Journal(sql::Database db, QString registerPath)
        : m_db(std::move(db)), m_registerPath(std::move(registerPath)) {}
    Result<void> bringInOldFile(const QString& csvPath);
    Result<int64_t> addSave(const char* state, const std::vector<HistoryLine>& lines,
                            const std::optional<FileIdentity>& before, const std::optional<FileIdentity>& after,
                            const Alongside& alongside = {});

    sql::Database m_db;
    QString m_registerPath;
};

} // namespace reg
