// The intake's evidence in the register's database "orlakt.db".
#include "register/evidencestore.h"

#include "register/journal.h"

#include <QFileInfo>

namespace reg {

namespace {

// A list kept one item a line (no item holds a line break: evidence::keptText).
QString linesText(const QStringList& items) {
    // An empty list and a list holding one empty item both become empty text, so the two can't be
    // told apart once stored; linesOf reads either back as an empty list.
    return items.join(QLatin1Char('\n'));
}

// Splitting empty text would give one empty item, not none, so it is caught first. "a\nb" gives
// two items, "a" and "b".
QStringList linesOf(const QString& text) {
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Gathers a condition from its two tables. A missing row is no error: the fields it would fill
// keep their defaults, so a receipt with nothing kept gives an empty condition.
Result<evidence::Condition> readCondition(sql::Database& db, const QString& receipt) {
    evidence::Condition c;
    Result<sql::Statement> st = db.prepare("SELECT marks, note FROM conditions WHERE receipt = ?1");
    if (!st)
        return failure(st.error());
    st->bind(1, receipt);
    const Result<bool> row = st->step();
    if (!row)
        return failure(row.error());
    if (*row) {
        c.marks = linesOf(st->text(0));
        c.note = st->text(1);
    }
    // Asked for whether or not a conditions row was found: a record with a passcode but no marks
    // or note has a row only here.
    Result<sql::Statement> code = db.prepare("SELECT passcode FROM passcodes WHERE receipt = ?1");
    if (!code)
        return failure(code.error());
    code->bind(1, receipt);
    const Result<bool> given = code->step();
    if (!given)
        return failure(given.error());
    if (*given)
        c.passcode = code->text(0);
    return c;
}

// Makes both tables match `c` for this receipt: a part with something in it replaces its row, an
// empty part deletes it. That takes two statements, so callers run it inside a transaction, or a
// failure of the second would leave the first standing.
Result<void> writeCondition(sql::Database& db, const QString& receipt, const evidence::Condition& c) {
    Result<sql::Statement> st =
        c.marks.isEmpty() && c.note.isEmpty()
            ? db.prepare("DELETE FROM conditions WHERE receipt = ?1")
            : db.prepare("INSERT OR REPLACE INTO conditions (receipt, marks, note) VALUES (?1, ?2, ?3)");
    if (!st)
        return failure(st.error());
    st->bind(1, receipt);
    // The DELETE has ?1 alone; the other two values belong to the INSERT.
    if (!c.marks.isEmpty() || !c.note.isEmpty())
        st->bind(2, linesText(c.marks)).bind(3, c.note);
    if (Result<void> r = st->run(); !r)
        return r;
    Result<sql::Statement> code =
        c.passcode.isEmpty() ? db.prepare("DELETE FROM passcodes WHERE receipt = ?1")
                             : db.prepare("INSERT OR REPLACE INTO passcodes (receipt, passcode) VALUES (?1, ?2)");
    if (!code)
        return failure(code.error());
    code->bind(1, receipt);
    if (!c.passcode.isEmpty())
        code->bind(2, c.passcode);
    return code->run();
}

// The settings are a single row, id 1, so each write replaces the one before.
Result<void> writeSettings(sql::Database& db, const evidence::ActSettings& s) {
    Result<sql::Statement> st = db.prepare("INSERT OR REPLACE INTO act_settings (id, act, hand_back, marks, terms, "
                                           "hand_back_terms) VALUES (1, ?1, ?2, ?3, ?4, ?5)");
    if (!st)
        return failure(st.error());
    st->bind(1, evidence::placeName(s.act))
        .bind(2, evidence::placeName(s.handBack))
        .bind(3, linesText(s.marks))
        .bind(4, linesText(s.terms))
        .bind(5, linesText(s.handBackTerms));
    return st->run();
}

} // namespace

// Turns each difference that evidence::changes finds into one line, all with the same time, author
// and action. No difference gives no lines, which keep() relies on.
std::vector<HistoryLine> evidenceLines(const QString& receipt, const evidence::Condition& before,
                                       const evidence::Condition& after, const QString& action, const QDateTime& when,
                                       const HistoryAuthor& who) {
    std::vector<HistoryLine> lines;
    for (const evidence::Change& c : evidence::changes(before, after))
        lines.push_back(
            HistoryLine{historyTime(when), who.user, who.computer, receipt, action, c.field, c.before, c.after});
    return lines;
}

FileEvidenceStore::FileEvidenceStore(QString databasePath, std::function<QDateTime()> clock)
    : m_path(std::move(databasePath)), m_clock(std::move(clock)) {}

// Defined here, where Journal is a complete type; the header only declares it, and unique_ptr
// needs the whole type to delete it.
FileEvidenceStore::~FileEvidenceStore() = default;

// Three outcomes: an error, null when there is no database to read, or the open journal, which is
// kept for later calls. A null is not remembered, so a later call with `create` can still make the
// database.
Result<Journal*> FileEvidenceStore::journal(bool create) {
    if (m_journal)
        return m_journal.get();
    if (!create && !QFileInfo::exists(m_path))
        return nullptr;
    Result<std::optional<Journal>> opened = Journal::open(m_path,
                                                          create ? Journal::Open::Create : Journal::Open::IfThere);
    if (!opened)
        return failure(opened.error());
    if (!*opened)
        return nullptr;
    // A passcode removed is overwritten in the file, not only unlinked from its page.
    if (Result<void> set = (*opened)->database().exec("PRAGMA secure_delete = ON"); !set)
        return failure(set.error());
    m_journal = std::make_unique<Journal>(std::move(**opened));
    return m_journal.get();
}

Result<evidence::Condition> FileEvidenceStore::condition(const QString& receipt) {
    Result<Journal*> j = journal(false);
    if (!j)
        return failure(j.error());
    if (!*j)
        return evidence::Condition{};
    return readCondition((*j)->database(), receipt);
}

Result<void> FileEvidenceStore::keep(const QString& receipt, const evidence::Condition& condition,
                                     const QString& action) {
    // Clearing what was never kept must not make a database.
    if (condition.empty() && !QFileInfo::exists(m_path))
        return {};
    Result<Journal*> j = journal(true);
    if (!j)
        return failure(j.error());
    Journal& journal = **j;
    const bool intake = action == action::intake;
    // An intake starts from nothing, even if rows are left under its number: its lines then tell
    // of a new record, not of a change to the old one. An edit is compared with what is stored,
    // which must be read before the write replaces it.
    const Result<evidence::Condition> before = intake ? Result<evidence::Condition>(evidence::Condition{})
                                                      : readCondition(journal.database(), receipt);
    if (!before)
        return failure(before.error());
    const std::vector<HistoryLine> lines = evidenceLines(receipt, *before, condition, action, m_clock(),
                                                         thisComputer());
    const auto write = [&](sql::Database& db) { return writeCondition(db, receipt, condition); };
    // An edit that changes nothing ends here. An intake with an empty condition has no lines
    // either, but must still write, to delete any rows left under its number.
    if (lines.empty()) {
        if (!intake)
            return {};
        Result<sql::Transaction> t = sql::Transaction::begin(journal.database());
        if (!t)
            return failure(t.error());
        if (Result<void> w = write(journal.database()); !w)
            return w;
        return t->commit();
    }
    // The lines and the write go to the journal together, so that neither is kept without the
    // other.
    return journal.addDone(lines, write);
}

Result<evidence::ActSettings> FileEvidenceStore::actSettings() {
    if (m_settings)
        return *m_settings;
    evidence::ActSettings s;
    Result<Journal*> j = journal(false);
    if (!j)
        return failure(j.error());
    // These defaults are not cached, so a database made later is still read.
    if (!*j)
        return s;
    Result<sql::Statement> st = (*j)->database().prepare(
        "SELECT act, hand_back, marks, terms, hand_back_terms FROM act_settings WHERE id = 1");
    if (!st)
        return failure(st.error());
    const Result<bool> row = st->step();
    if (!row)
        return failure(row.error());
    if (*row) {
        s.act = evidence::placeOf(st->text(0));
        s.handBack = evidence::placeOf(st->text(1));
        s.marks = linesOf(st->text(2));
        s.terms = linesOf(st->text(3));
        s.handBackTerms = linesOf(st->text(4));
    }
    // Cached even when no row was found; from then on the defaults are answered without a query.
    m_settings = s;
    return s;
}

Result<void> FileEvidenceStore::keepActSettings(const evidence::ActSettings& settings) {
    Result<Journal*> j = journal(true);
    if (!j)
        return failure(j.error());
    if (Result<void> w = writeSettings((*j)->database(), settings); !w)
        return w;
    // Only after the write succeeded, so the cache never holds settings that were refused.
    m_settings = settings;
    return {};
}

Result<EvidenceStore::Everything> FileEvidenceStore::everything() {
    Everything all;
    Result<Journal*> j = journal(false);
    if (!j)
        return failure(j.error());
    if (!*j)
        return all;
    sql::Database& db = (*j)->database();
    // UNION drops duplicates: a receipt in both tables comes once, and one with only a passcode is
    // not missed.
    Result<sql::Statement> st = db.prepare("SELECT receipt FROM conditions UNION SELECT receipt FROM passcodes");
    if (!st)
        return failure(st.error());
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            break;
        const QString receipt = st->text(0);
        Result<evidence::Condition> c = readCondition(db, receipt);
        if (!c)
            return failure(c.error());
        all.conditions.push_back({receipt, std::move(*c)});
    }
    // actSettings() gives defaults when no row exists, so the row itself is looked for; without
    // one `settings` stays unset and the move carries no settings.
    Result<sql::Statement> kept = db.prepare("SELECT 1 FROM act_settings WHERE id = 1");
    if (!kept)
        return failure(kept.error());
    const Result<bool> any = kept->step();
    if (!any)
        return failure(any.error());
    if (*any) {
        Result<evidence::ActSettings> s = actSettings();
        if (!s)
            return failure(s.error());
        all.settings = std::move(*s);
    }
    return all;
}

// Writes no history lines, unlike keep(). With nothing to put in it returns before a database
// could be made.
Result<void> FileEvidenceStore::putIn(const Everything& all) {
    if (all.conditions.empty() && !all.settings)
        return {};
    Result<Journal*> j = journal(true);
    if (!j)
        return failure(j.error());
    sql::Database& db = (*j)->database();
    Result<sql::Transaction> t = sql::Transaction::begin(db);
    if (!t)
        return failure(t.error());
    // A failure returns before the commit, so no part of the set is committed. An empty condition
    // in the list deletes that receipt's rows.
    for (const KeptCondition& k : all.conditions)
        if (Result<void> w = writeCondition(db, k.receipt, k.condition); !w)
            return w;
    if (all.settings)
        if (Result<void> w = writeSettings(db, *all.settings); !w)
            return w;
    if (Result<void> done = t->commit(); !done)
        return done;
    // Dropped only after the commit; the next actSettings() reads the stored row again.
    m_settings.reset();
    return {};
}

} // namespace reg
