// The journal's tables and statements.
#include "register/journal.h"

#include "core/bytes.h"
#include "core/osfile.h"
#include "parts/partstables.h"
#include "register/historycsv.h"
#include "register/registerfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

namespace reg {

namespace {

// "ORLK" in the database header: the file is this program's.
constexpr int64_t kApplicationId = 0x4F524C4B;
constexpr int64_t kSchemaVersion = 4;

// Version 1. A save is "pending" from the moment its lines are written until its register is in
// place ("done"), or known not to be ("not done"); a register is named by its file's identity
// (device:inode:size:seconds.nanoseconds of its last change).
const char* const kSchema = R"(
CREATE TABLE saves (
    id INTEGER PRIMARY KEY,
    state TEXT NOT NULL CHECK (state IN ('pending', 'done', 'not done')),
    time TEXT NOT NULL,
    register_before TEXT,
    register_after TEXT
);
CREATE INDEX saves_pending ON saves (id) WHERE state = 'pending';
CREATE TABLE history (
    id INTEGER PRIMARY KEY,
    save INTEGER NOT NULL REFERENCES saves (id),
    time TEXT NOT NULL,
    user TEXT NOT NULL,
    computer TEXT NOT NULL,
    receipt TEXT NOT NULL,
    action TEXT NOT NULL,
    field TEXT NOT NULL,
    before TEXT NOT NULL,
    after TEXT NOT NULL
);
CREATE INDEX history_receipt ON history (receipt);
CREATE INDEX history_action ON history (action);
CREATE TABLE history_imports (
    save INTEGER PRIMARY KEY REFERENCES saves (id),
    file TEXT NOT NULL,
    file_identity TEXT NOT NULL,
    lines INTEGER NOT NULL,
    damaged INTEGER NOT NULL
);
PRAGMA application_id = 1330793547;
PRAGMA user_version = 1;
)";

static_assert(kApplicationId == 1330793547);

// Version 2: the barcode and label settings. The shop's (one row: the barcode on the receipt and
// the warranty card), and the desk's (one row: its label's size and the printer it goes to).
const char* const kCodeSettingsStep = R"(
CREATE TABLE shop_print_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    page_barcode INTEGER NOT NULL CHECK (page_barcode IN (0, 1))
);
CREATE TABLE desk_label_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    width_mm INTEGER NOT NULL CHECK (width_mm BETWEEN 10 AND 300),
    height_mm INTEGER NOT NULL CHECK (height_mm BETWEEN 10 AND 300),
    printer TEXT NOT NULL
);
PRAGMA user_version = 2;
)";

// ---- Version 3: the intake's evidence (intake/evidence.h), tied to records by receipt number. ----
// The phone's condition as handed in; the passcode in a table of its own, its row deleted (and,
// with secure_delete, overwritten in the file) at hand-back; the shop's settings of the act, one row.
const char* const kEvidenceSchema = R"(
CREATE TABLE conditions (
    receipt TEXT PRIMARY KEY,
    marks TEXT NOT NULL,
    note TEXT NOT NULL
);
CREATE TABLE passcodes (
    receipt TEXT PRIMARY KEY,
    passcode TEXT NOT NULL CHECK (passcode <> '')
);
CREATE TABLE act_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    act TEXT NOT NULL CHECK (act IN ('off', 'after', 'below')),
    hand_back TEXT NOT NULL CHECK (hand_back IN ('off', 'after', 'below')),
    marks TEXT NOT NULL,
    terms TEXT NOT NULL,
    hand_back_terms TEXT NOT NULL
);
PRAGMA user_version = 3;
)";
// ---- end of version 3 ----

// Version 4: the parts in stock and their movements (parts/partstables.h).

// Each takes the database from version i to i + 1 (its user_version set after it).
const char* const kSteps[kSchemaVersion] = {kSchema, kCodeSettingsStep, kEvidenceSchema, parts::kTablesSql};

// Whether the register now (?1, its identity, NULL for none) is the one a pending save wrote: the
// file it put in place, or, written in place, a file other than the one it replaced.
std::string held(const char* s) {
    return std::string("(CASE WHEN ") + s + "register_after IS NOT NULL THEN " + s +
           "register_after = ?1 ELSE ?1 IS NOT NULL AND ?1 IS NOT " + s + "register_before END)";
}

std::string visible() {
    return "(s.state = 'done' OR (s.state = 'pending' AND " + held("s.") + "))";
}

const char* const kLineColumns = "h.id, h.time, h.user, h.computer, h.receipt, h.action, h.field, h.before, h.after";

QString identityText(const FileIdentity& id) {
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(id.device)
        .arg(id.inode)
        .arg(id.size)
        .arg(id.modifiedSec)
        .arg(id.modifiedNsec, 9, 10, QLatin1Char('0'));
}

void bindIdentity(sql::Statement& st, int index, const std::optional<FileIdentity>& id) {
    if (id)
        st.bind(index, identityText(*id));
    else
        st.bindNull(index);
}

Result<int64_t> single(sql::Database& db, const char* query) {
    Result<sql::Statement> st = db.prepare(query);
    if (!st)
        return failure(st.error());
    const Result<bool> row = st->step();
    if (!row)
        return failure(row.error());
    return *row ? st->integer(0) : 0;
}

// The old journal, once read in, under a name of its own beside the database, never over another
// file, and its owner's only like everything the program makes.
void keepAside(const QString& csvPath) {
    os::keepToOwner(csvPath);
    for (int n = 1; n < 100; ++n) {
        QString to = csvPath + QStringLiteral(".imported");
        if (n > 1)
            to += QStringLiteral("-%1").arg(n);
        const int err = os::renameNoReplace(csvPath, to);
        if (err == 0) {
            syncFolder(QFile::encodeName(QFileInfo(csvPath).absolutePath()).toStdString());
            return;
        }
        if (err != EEXIST)
            return;
    }
}

} // namespace

Result<std::optional<Journal>> Journal::open(const QString& path, Open how) {
    const QFileInfo info(path);
    const QString csvPath = info.dir().filePath(kOldHistoryFileName);
    const bool csv = QFileInfo(csvPath).isFile();
    if (how == Open::IfThere && !csv && !info.exists())
        return std::optional<Journal>();
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Create);
    if (!db)
        return failure(db.error());
    // A commit is on the disk when it returns, the journal file's removal included.
    if (Result<void> set = db->exec("PRAGMA synchronous = EXTRA"); !set)
        return failure(set.error());
    if (Result<void> made = makeTables(*db); !made)
        return failure(made.error());
    Journal journal(std::move(*db), info.dir().filePath(kRegisterFileName));
    if (csv)
        (void)journal.bringInOldFile(csvPath); // an old journal that cannot be read stays for the next time
    return std::optional<Journal>(std::move(journal));
}

Result<void> makeTables(sql::Database& db) {
    const Result<int64_t> app = single(db, "PRAGMA application_id");
    if (!app)
        return failure(app.error());
    if (*app != 0 && *app != kApplicationId)
        return failure(
            QStringLiteral("\"%1\" is not a database of this program").arg(QDir::toNativeSeparators(db.path())));
    const Result<int64_t> version = single(db, "PRAGMA user_version");
    if (!version)
        return failure(version.error());
    if (*version >= kSchemaVersion)
        return {};
    Result<sql::Transaction> t = sql::Transaction::begin(db);
    if (!t)
        return failure(t.error());
    // Another program may have made them meanwhile.
    const Result<int64_t> again = single(db, "PRAGMA user_version");
    if (!again)
        return failure(again.error());
    for (int64_t v = std::max<int64_t>(*again, 0); v < kSchemaVersion; ++v) {
        if (Result<void> made = db.exec(kSteps[v]); !made)
            return failure(made.error());
        const std::string version = "PRAGMA user_version = " + std::to_string(v + 1);
        if (Result<void> set = db.exec(version.c_str()); !set)
            return failure(set.error());
    }
    return t->commit();
}

Result<void> Journal::bringInOldFile(const QString& csvPath) {
    const std::optional<FileIdentity> id = identityOf(csvPath);
    if (!id)
        return failure(cannotRead(csvPath, errno));
    const QString identity = identityText(*id);
    Result<sql::Transaction> t = sql::Transaction::begin(m_db);
    if (!t)
        return failure(t.error());
    // Read in already, by a program that was stopped before it could move the file.
    Result<sql::Statement> seen = m_db.prepare("SELECT 1 FROM history_imports WHERE file_identity = ?1");
    if (!seen)
        return failure(seen.error());
    seen->bind(1, identity);
    const Result<bool> found = seen->step();
    if (!found)
        return failure(found.error());
    if (!*found) {
        Result<sql::Statement> save = m_db.prepare("INSERT INTO saves (state, time) VALUES ('done', ?1)");
        if (!save)
            return failure(save.error());
        save->bind(1, historyTime(QDateTime::currentDateTime()));
        if (Result<void> r = save->run(); !r)
            return failure(r.error());
        const int64_t saveId = m_db.lastInsertId();
        Result<sql::Statement> line = m_db.prepare(
            "INSERT INTO history (save, time, user, computer, receipt, action, field, before, after) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        if (!line)
            return failure(line.error());
        const Result<CsvRead> read = readHistoryCsvFile(csvPath, [&](HistoryLine&& l) -> Result<void> {
            line->reset();
            line->bind(1, saveId)
                .bind(2, l.time)
                .bind(3, l.user)
                .bind(4, l.computer)
                .bind(5, l.receipt)
                .bind(6, l.action)
                .bind(7, l.field)
                .bind(8, l.before)
                .bind(9, l.after);
            return line->run();
        });
        if (!read)
            return failure(read.error());
        Result<sql::Statement> note = m_db.prepare(
            "INSERT INTO history_imports (save, file, file_identity, lines, damaged) VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!note)
            return failure(note.error());
        note->bind(1, saveId)
            .bind(2, QString(kOldHistoryFileName))
            .bind(3, identity)
            .bind(4, read->lines)
            .bind(5, read->damaged);
        if (Result<void> r = note->run(); !r)
            return failure(r.error());
    }
    if (Result<void> done = t->commit(); !done)
        return done;
    keepAside(csvPath);
    return {};
}

Result<int64_t> Journal::addSave(const char* state, const std::vector<HistoryLine>& lines,
                                 const std::optional<FileIdentity>& before, const std::optional<FileIdentity>& after,
                                 const Alongside& alongside) {
    Result<sql::Transaction> t = sql::Transaction::begin(m_db);
    if (!t)
        return failure(t.error());
    if (alongside)
        if (Result<void> done = alongside(m_db); !done)
            return failure(done.error());
    Result<sql::Statement> save = m_db.prepare(
        "INSERT INTO saves (state, time, register_before, register_after) VALUES (?1, ?2, ?3, ?4)");
    if (!save)
        return failure(save.error());
    save->bind(1, std::string_view(state)).bind(2, lines.empty() ? QString() : lines.front().time);
    bindIdentity(*save, 3, before);
    bindIdentity(*save, 4, after);
    if (Result<void> r = save->run(); !r)
        return failure(r.error());
    const int64_t saveId = m_db.lastInsertId();
    Result<sql::Statement> line = m_db.prepare(
        "INSERT INTO history (save, time, user, computer, receipt, action, field, before, after) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    if (!line)
        return failure(line.error());
    for (const HistoryLine& l : lines) {
        line->reset();
        line->bind(1, saveId)
            .bind(2, l.time)
            .bind(3, l.user)
            .bind(4, l.computer)
            .bind(5, l.receipt)
            .bind(6, l.action)
            .bind(7, l.field)
            .bind(8, l.before)
            .bind(9, l.after);
        if (Result<void> r = line->run(); !r)
            return failure(r.error());
    }
    if (Result<void> done = t->commit(); !done)
        return failure(done.error());
    return saveId;
}

Result<int64_t> Journal::addPending(const std::vector<HistoryLine>& lines, const std::optional<FileIdentity>& before,
                                    const std::optional<FileIdentity>& after) {
    return addSave("pending", lines, before, after);
}

Result<void> Journal::addDone(const std::vector<HistoryLine>& lines, const Alongside& alongside) {
    const Result<int64_t> added = addSave("done", lines, std::nullopt, std::nullopt, alongside);
    if (!added)
        return failure(added.error());
    return {};
}

Result<void> Journal::confirm(int64_t save) {
    Result<sql::Statement> st = m_db.prepare("UPDATE saves SET state = 'done' WHERE id = ?1 AND state = 'pending'");
    if (!st)
        return failure(st.error());
    st->bind(1, save);
    return st->run();
}

Result<void> Journal::judge(std::optional<int64_t> save) {
    // A rollback journal SQLite had only begun when its program was stopped holds nothing to roll
    // back, and SQLite leaves it until the next change: one is made here, so that a stopped save
    // leaves nothing behind.
    if (!save && QFileInfo::exists(m_db.path() + QStringLiteral("-journal"))) {
        Result<sql::Transaction> t = sql::Transaction::begin(m_db);
        if (!t)
            return failure(t.error());
        if (Result<void> touched = m_db.exec("PRAGMA application_id = 1330793547"); !touched)
            return touched;
        if (Result<void> done = t->commit(); !done)
            return done;
    }
    // Looked for first: a journal with nothing pending is not written to.
    Result<sql::Statement> any = m_db.prepare(save ? "SELECT 1 FROM saves WHERE state = 'pending' AND id = ?1"
                                                   : "SELECT 1 FROM saves WHERE state = 'pending' LIMIT 1");
    if (!any)
        return failure(any.error());
    if (save)
        any->bind(1, *save);
    const Result<bool> pending = any->step();
    if (!pending)
        return failure(pending.error());
    if (!*pending)
        return {};
    const std::string update = "UPDATE saves SET state = CASE WHEN " + held("") +
                               " THEN 'done' ELSE 'not done' END WHERE state = 'pending'" +
                               (save ? " AND id = ?2" : "");
    Result<sql::Statement> st = m_db.prepare(update);
    if (!st)
        return failure(st.error());
    bindIdentity(*st, 1, identityOf(m_registerPath));
    if (save)
        st->bind(2, *save);
    return st->run();
}

Result<void> Journal::read(Lines which, const QString& receipt,
                           const std::function<void(int64_t place, HistoryLine&& line)>& take) {
    const std::string select = std::string("SELECT ") + kLineColumns +
                               " FROM history AS h JOIN saves AS s ON s.id = h.save WHERE ";
    const std::optional<FileIdentity> now = identityOf(m_registerPath);
    auto prepare = [&](const std::string& where) -> Result<sql::Statement> {
        Result<sql::Statement> st = m_db.prepare(select + where);
        if (st)
            bindIdentity(*st, 1, now);
        return st;
    };
    auto lineAt = [](const sql::Statement& st) {
        return HistoryLine{st.text(1), st.text(2), st.text(3), st.text(4),
                           st.text(5), st.text(6), st.text(7), st.text(8)};
    };
    if (which != Lines::Deletions) {
        // Through the receipt's index, in the order of the journal: no sort.
        Result<sql::Statement> st = which == Lines::All
                                        ? prepare(visible() + " ORDER BY h.id")
                                        : prepare("h.receipt = ?2 AND " + visible() + " ORDER BY h.id DESC");
        if (!st)
            return failure(st.error());
        if (which == Lines::OfReceipt)
            st->bind(2, receipt);
        for (;;) {
            const Result<bool> row = st->step();
            if (!row)
                return failure(row.error());
            if (!*row)
                return {};
            take(st->integer(0), lineAt(*st));
        }
    }
    // The deletions' lines and the restorations' receipt lines, each through the action's index in
    // the order of the journal, merged: no sort, and nothing held but the line at hand.
    Result<sql::Statement> removals = prepare("h.action = ?2 AND " + visible() + " ORDER BY h.id");
    Result<sql::Statement> restorals = prepare("h.action = ?2 AND h.field = ?3 AND " + visible() + " ORDER BY h.id");
    if (!removals)
        return failure(removals.error());
    if (!restorals)
        return failure(restorals.error());
    removals->bind(2, action::removal);
    restorals->bind(2, action::restoral).bind(3, historyFieldName(ReceiptNo));
    Result<bool> a = removals->step(), b = restorals->step();
    for (;;) {
        if (!a)
            return failure(a.error());
        if (!b)
            return failure(b.error());
        if (!*a && !*b)
            return {};
        sql::Statement& from = !*b || (*a && removals->integer(0) < restorals->integer(0)) ? *removals : *restorals;
        take(from.integer(0), lineAt(from));
        (&from == &*removals ? a : b) = from.step();
    }
}

} // namespace reg
