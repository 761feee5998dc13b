// The parts' statements on "orlakt.db".
#include "parts/partsfile.h"

#include "register/history.h"
#include "register/journal.h"

#include <QFileInfo>

#include <map>

namespace parts {

namespace {

// Keeps parts and movements in SQLite over one connection that db() opens on first need and then
// reuses. The reading methods and the two record methods do not create a missing database and
// treat it as holding nothing; the other writers create it. Stock changes only through inserted
// movements, whose signed quantity the table's trigger adds to on_hand. Except for takeAll, which
// copies movements already signed, the writers of movements go through moveIn inside a transaction
// they opened, and commit only after every step has succeeded.
const char* const kMovementColumns =
    "id, part, time, user, computer, kind, quantity, price, receipt, note, cause FROM part_movements";

Movement readMovement(const sql::Statement& st) {
    Movement m;
    // The indexes follow the column order in kMovementColumns, so a column added or moved there
    // has to be matched here.
    m.id = st.integer(0);
    m.part = st.integer(1);
    m.time = st.text(2);
    m.user = st.text(3);
    m.computer = st.text(4);
    // The table's CHECK admits just the four known keys, so the fallback is for a key that this
    // program's table of kinds lacks.
    m.kind = kindOfKey(st.text(5)).value_or(Kind::Received);
    m.quantity = st.integer(6);
    m.price = st.integer(7);
    m.receipt = st.text(8);
    m.note = st.text(9);
    m.cause = causeOfKey(st.text(10));
    return m;
}

} // namespace

FileParts::FileParts(QString path, std::function<QDateTime()> clock)
    : m_path(std::move(path)), m_clock(std::move(clock)) {}

// Has three outcomes: a failure, a null pointer for a database that is not there, and a pointer to
// the open one. Callers passing false have to test for null before using it. The pointer refers to
// m_db, so it must not outlive this object.
Result<sql::Database*> FileParts::db(bool create) {
    if (m_db)
        return &*m_db;
    // The absence is not remembered, so a later call looks again and finds a database made in the
    // meantime.
    if (!create && !QFileInfo::exists(m_path))
        return nullptr;
    // The journal's opening makes or upgrades the tables, the parts' among them.
    {
        // The journal lives only in this block and is gone before the parts' own connection is
        // opened below.
        Result<std::optional<reg::Journal>> journal =
            reg::Journal::open(m_path, create ? reg::Journal::Open::Create : reg::Journal::Open::IfThere);
        if (!journal)
            return failure(journal.error());
        if (!*journal)
            return nullptr;
    }
    Result<sql::Database> opened = sql::Database::open(m_path, sql::Database::Open::Existing);
    if (!opened)
        return failure(opened.error());
    // A commit is on the disk when it returns, as the journal's.
    if (Result<void> set = opened->exec("PRAGMA synchronous = EXTRA"); !set)
        return failure(set.error());
    m_db.emplace(std::move(*opened));
    return &*m_db;
}

Result<std::vector<Part>> FileParts::parts() {
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    std::vector<Part> out;
    if (!*d)
        return out;
    // The name column has SQLite's default collation, which compares bytes, so capitals come
    // before small letters. The id settles the order of equal names.
    Result<sql::Statement> st = (*d)->prepare(
        "SELECT id, name, article, price, minimum, on_hand FROM parts ORDER BY name, id");
    if (!st)
        return failure(st.error());
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            return out;
        // The values fill Part by position, so the SELECT list has to keep the order of the
        // struct's fields.
        out.push_back({st->integer(0), st->text(1), st->text(2), st->integer(3), st->integer(4), st->integer(5)});
    }
}

// The id and onHand of `part` are ignored: SQLite assigns the id and on_hand starts at its default
// of 0. Initial stock has to come as a Received movement.
Result<int64_t> FileParts::addPart(const Part& part) {
    Result<sql::Database*> d = db(true);
    if (!d)
        return failure(d.error());
    Result<sql::Statement> st = (*d)->prepare(
        "INSERT INTO parts (name, article, price, minimum) VALUES (?1, ?2, ?3, ?4)");
    if (!st)
        return failure(st.error());
    st->bind(1, part.name).bind(2, part.article).bind(3, part.price).bind(4, part.minimum);
    if (Result<void> r = st->run(); !r)
        return failure(r.error());
    // Has to be read before anything else is inserted on this connection, since SQLite keeps just
    // the latest row id.
    return (*d)->lastInsertId();
}

Result<void> FileParts::changePart(const Part& part) {
    Result<sql::Database*> d = db(true);
    if (!d)
        return failure(d.error());
    // Leaves on_hand alone, because a value written here would no longer equal the sum of the
    // movements. Earlier movements carry their own price, so a new price does not alter them.
    Result<sql::Statement> st = (*d)->prepare(
        "UPDATE parts SET name = ?2, article = ?3, price = ?4, minimum = ?5 WHERE id = ?1");
    if (!st)
        return failure(st.error());
    st->bind(1, part.id).bind(2, part.name).bind(3, part.article).bind(4, part.price).bind(5, part.minimum);
    return st->run();
}

// Needs a transaction opened by the caller. When the third move is refused the first two are
// already inserted, and only leaving them uncommitted undoes them.
Result<void> FileParts::moveIn(sql::Database& d, const std::vector<Move>& moves) {
    Result<sql::Statement> part = d.prepare("SELECT name, on_hand FROM parts WHERE id = ?1");
    if (!part)
        return failure(part.error());
    Result<sql::Statement> add = d.prepare(
        "INSERT INTO part_movements (part, time, user, computer, kind, quantity, price, receipt, note, cause) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!add)
        return failure(add.error());
    const reg::HistoryAuthor author = reg::thisComputer();
    // Taken once, so all movements of one call carry the same time. An empty m_clock means the
    // system time.
    const QString time = reg::historyTime(m_clock ? m_clock() : QDateTime::currentDateTime());
    for (const Move& m : moves) {
        // Read again for every move, so the stock includes what earlier moves in the list did.
        // With 3 on hand, two moves using 2 each fail at the second, which sees 1.
        part->reset();
        part->bind(1, m.part);
        const Result<bool> found = part->step();
        if (!found)
            return failure(found.error());
        if (!*found)
            return failure(QStringLiteral("Запчасти нет в списке (её номер %1).").arg(m.part));
        const int sign = kindSign(m.kind);
        // Only outgoing kinds are checked. The CHECK on on_hand would stop them too, but this
        // gives a message with the part's name and both numbers.
        if (sign < 0 && part->integer(1) < m.quantity)
            return failure(notEnoughText(part->text(0), part->integer(1), m.quantity));
        add->reset();
        add->bind(1, m.part).bind(2, time).bind(3, author.user).bind(4, author.computer);
        // The count becomes a signed change here: using 3 is stored as -3, and the trigger takes
        // 10 on hand to 7.
        add->bind(5, std::string_view(kindKey(m.kind))).bind(6, sign * m.quantity).bind(7, m.price);
        add->bind(8, m.receipt).bind(9, m.note).bind(10, std::string_view(causeKey(m.cause)));
        if (Result<void> r = add->run(); !r)
            return failure(r.error());
    }
    return {};
}

Result<void> FileParts::move(const std::vector<Move>& moves) {
    Result<sql::Database*> d = db(true);
    if (!d)
        return failure(d.error());
    Result<sql::Transaction> t = sql::Transaction::begin(**d);
    if (!t)
        return failure(t.error());
    if (Result<void> r = moveIn(**d, moves); !r)
        return r;
    return t->commit();
}

Result<std::vector<Movement>> FileParts::movements(int64_t part) {
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    std::vector<Movement> out;
    if (!*d)
        return out;
    Result<sql::Statement> st = (*d)->prepare(std::string("SELECT ") + kMovementColumns +
                                              " WHERE part = ?1 ORDER BY id DESC");
    if (!st)
        return failure(st.error());
    st->bind(1, part);
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            return out;
        out.push_back(readMovement(*st));
    }
}

Result<std::vector<Movement>> FileParts::allMovements() {
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    std::vector<Movement> out;
    if (!*d)
        return out;
    // Oldest first matters to takeAll, which replays the list in the order given and has to keep
    // each part's stock from dipping below zero.
    Result<sql::Statement> st = (*d)->prepare(std::string("SELECT ") + kMovementColumns + " ORDER BY id");
    if (!st)
        return failure(st.error());
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            return out;
        out.push_back(readMovement(*st));
    }
}

// Used rows are negative, so the sum is negated: -3 and +1 give 2 still in use. Parts given back
// completely are dropped by HAVING. The price is that of the latest "used" row, and parts come in
// the order they were first moved. It takes the connection as an argument so that it can run
// inside a caller's transaction.
Result<std::vector<UsedPart>> FileParts::usedIn(sql::Database& d, const QString& receipt) {
    Result<sql::Statement> st = d.prepare(
        "SELECT m.part, p.name, -SUM(m.quantity), (SELECT u.price FROM part_movements u WHERE u.receipt = ?1 AND "
        "u.part = m.part AND u.kind = 'used' ORDER BY u.id DESC LIMIT 1) FROM part_movements m JOIN parts p ON "
        "p.id = m.part WHERE m.receipt = ?1 GROUP BY m.part HAVING -SUM(m.quantity) > 0 ORDER BY MIN(m.id)");
    if (!st)
        return failure(st.error());
    st->bind(1, receipt);
    std::vector<UsedPart> out;
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            return out;
        out.push_back({st->integer(0), st->text(1), st->integer(2), st->integer(3)});
    }
}

Result<std::vector<UsedPart>> FileParts::usedOn(const QString& receipt) {
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    if (!*d)
        return std::vector<UsedPart>();
    return usedIn(**d, receipt);
}

// `wanted` is the complete list, not an addition: a part missing from it is returned in full. If
// the repair uses 2 of a part and 5 are wanted at the same price, one movement of 3 is made; equal
// lists make none.
Result<void> FileParts::setUsed(const QString& receipt, const std::vector<UsedPart>& wanted) {
    Result<sql::Database*> d = db(true);
    if (!d)
        return failure(d.error());
    Result<sql::Transaction> t = sql::Transaction::begin(**d);
    if (!t)
        return failure(t.error());
    const Result<std::vector<UsedPart>> now = usedIn(**d, receipt);
    if (!now)
        return failure(now.error());
    if (Result<void> r = moveIn(**d, movesBetween(*now, wanted, receipt)); !r)
        return r;
    return t->commit();
}

Result<void> FileParts::recordDeleted(const QString& receipt) {
    // A register that never had parts has nothing to give back, and gets no database for it.
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    if (!*d)
        return {};
    Result<sql::Transaction> t = sql::Transaction::begin(**d);
    if (!t)
        return failure(t.error());
    const Result<std::vector<UsedPart>> used = usedIn(**d, receipt);
    if (!used)
        return failure(used.error());
    // Also covers a second call for the same receipt: the first one brought the net quantity to
    // zero, so nothing is returned twice.
    if (used->empty())
        return {};
    // The cause and the receipt set here are what recordRestored searches by, so these moves must
    // keep both.
    std::vector<Move> moves;
    for (const UsedPart& u : *used)
        moves.push_back(
            {u.part, Kind::Returned, u.quantity, u.price, receipt, deletedNote(receipt), Cause::RecordDeleted});
    if (Result<void> r = moveIn(**d, moves); !r)
        return r;
    return t->commit();
}

// Finds the rows the deletion left under `deletedAs`, takes from stock what still suffices and
// books it under `receipt`, which may be a different number. Shortages are not failures: they are
// collected as messages while the other parts go ahead.
Result<QStringList> FileParts::recordRestored(const QString& deletedAs, const QString& receipt) {
    Result<sql::Database*> d = db(false);
    if (!d)
        return failure(d.error());
    QStringList told;
    if (!*d)
        return told;
    Result<sql::Transaction> t = sql::Transaction::begin(**d);
    if (!t)
        return failure(t.error());
    // What the record's last deletion gave back: its movements after the last one of anything else,
    // unless a restoration took them already.
    Result<sql::Statement> st = (*d)->prepare(
        "SELECT m.part, p.name, p.on_hand, SUM(m.quantity), m.price FROM part_movements m JOIN parts p ON p.id = "
        "m.part WHERE m.receipt = ?1 AND m.cause = 'deleted' AND m.id > coalesce((SELECT max(o.id) FROM "
        "part_movements o WHERE o.receipt = ?1 AND o.cause <> 'deleted'), 0) AND m.id > coalesce((SELECT "
        "max(r.id) FROM part_movements r WHERE r.cause = 'restored' AND r.note = ?2), 0) GROUP BY m.part, m.price "
        "ORDER BY MIN(m.id)");
    if (!st)
        return failure(st.error());
    // The note is a search key as well as text. A restoration may be booked under another receipt,
    // where the first limit in the query cannot see it. If 15 was deleted by row 11 and came back
    // as 20 by row 12, the note naming 15 sets the limit at 12, and a repeated call takes nothing.
    st->bind(1, deletedAs).bind(2, restoredNote(deletedAs));
    std::vector<Move> moves;
    // What this call has already claimed of each part. The query groups by price too, so a part
    // can come in several rows, all showing the same on_hand. With 3 in stock and two rows of 2,
    // the second finds 1 left and is refused.
    std::map<int64_t, int64_t> taken;
    for (;;) {
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        if (!*row)
            break;
        const int64_t part = st->integer(0);
        const int64_t quantity = st->integer(3);
        const int64_t onHand = st->integer(2) - taken[part];
        // A row is taken whole or not at all; the stock that is there is not used for a part of
        // it.
        if (onHand < quantity) {
            told << notEnoughText(st->text(1), onHand, quantity);
            continue;
        }
        taken[part] += quantity;
        moves.push_back(
            {part, Kind::Used, quantity, st->integer(4), receipt, restoredNote(deletedAs), Cause::RecordRestored});
    }
    if (moves.empty())
        return told;
    if (Result<void> r = moveIn(**d, moves); !r)
        return failure(r.error());
    if (Result<void> c = t->commit(); !c)
        return failure(c.error());
    return told;
}

Result<int64_t> FileParts::takeAll(const std::vector<Part>& list, const std::vector<Movement>& moves) {
    Result<sql::Database*> d = db(true);
    if (!d)
        return failure(d.error());
    Result<sql::Transaction> t = sql::Transaction::begin(**d);
    if (!t)
        return failure(t.error());
    Result<sql::Statement> any = (*d)->prepare("SELECT count(*) FROM parts");
    if (!any)
        return failure(any.error());
    // count(*) gives one row even for an empty table, so only a failed step needs handling.
    if (const Result<bool> row = any->step(); !row)
        return failure(row.error());
    if (any->integer(0) > 0)
        return failure(QStringLiteral("В «%1» уже есть запчасти; запчасти не перенесены.").arg(m_path));
    // Ids are kept because the movements refer to them. on_hand is left out: it starts at 0 and
    // the trigger rebuilds it from the movements, so copying it as well would count the stock
    // twice.
    Result<sql::Statement> part = (*d)->prepare(
        "INSERT INTO parts (id, name, article, price, minimum) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (!part)
        return failure(part.error());
    // Parts go in before movements, since the trigger aborts a movement whose part does not exist.
    for (const Part& p : list) {
        part->reset();
        part->bind(1, p.id).bind(2, p.name).bind(3, p.article).bind(4, p.price).bind(5, p.minimum);
        if (Result<void> r = part->run(); !r)
            return failure(r.error());
    }
    Result<sql::Statement> add = (*d)->prepare(
        "INSERT INTO part_movements (part, time, user, computer, kind, quantity, price, receipt, note, cause) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    if (!add)
        return failure(add.error());
    // Movements get new ids in list order, so the order decides which counts as newer. It also has
    // to be playable: +5 then -3 loads, while -3 then +5 breaks the CHECK on on_hand at the first
    // row.
    for (const Movement& m : moves) {
        add->reset();
        add->bind(1, m.part).bind(2, m.time).bind(3, m.user).bind(4, m.computer);
        // The quantity is already signed in a Movement, so it is stored as it is, without the
        // kindSign factor that moveIn applies.
        add->bind(5, std::string_view(kindKey(m.kind))).bind(6, m.quantity).bind(7, m.price);
        add->bind(8, m.receipt).bind(9, m.note).bind(10, std::string_view(causeKey(m.cause)));
        if (Result<void> r = add->run(); !r)
            return failure(r.error());
    }
    if (Result<void> c = t->commit(); !c)
        return failure(c.error());
    // Counts the parts alone, not the movements.
    return int64_t(list.size());
}

} // namespace parts
