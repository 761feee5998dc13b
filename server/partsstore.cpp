// The parts' statements on the server.
#include "server/partsstore.h"

#include "parts/partsfile.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace srv {

namespace {

// Turns kopecks into the decimal text that the statements cast to numeric: 12305 gives 123.05, the
// remainder 5 being padded to two digits. Going through text keeps the amount exact, where a
// double could round it. Reading goes the other way with (price * 100)::bigint. It expects an
// amount of zero or more.
QString priceText(int64_t kopecks) {
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// Qt's driver sends a null string as NULL; the columns hold an empty text instead.
QString given(const QString& text) {
    // An empty literal is not null to Qt, so it is sent as ''. A NULL sent explicitly would not be
    // replaced by the column's default and would break its "not null".
    return text.isNull() ? QStringLiteral("") : text;
}

QString failed(const QSqlQuery& q) {
    return QStringLiteral("Запчасти на сервере: %1").arg(q.lastError().databaseText().trimmed());
}

// readMovements takes these columns by position, so their order and its indexes 0 to 10 must
// change together. The trailing space separates the text from the condition appended to it.
const char* const kMovementColumns =
    "select id, part, to_char(at, 'YYYY-MM-DD\"T\"HH24:MI:SSOF'), db_user, desk, kind, quantity, "
    "(price * 100)::bigint, receipt_no, note, cause from orlakt_part_movement ";

// Counts up for the whole process, and atomically, so that objects created on different threads
// still get different connection names. Qt would replace an existing connection if a name were
// used again.
std::atomic<int> connections{0};

} // namespace

ServerParts::ServerParts(ConnectionSettings settings)
    : m_settings(std::move(settings)), m_name(QStringLiteral("orlakt-parts-%1").arg(++connections)) {}

// Qt wants no QSqlDatabase handle left when a connection is removed, so the member is emptied
// before removeDatabase. An object that was not used has no valid handle and nothing to remove.
ServerParts::~ServerParts() {
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
}

// Opens the connection at first use and again after an error path has closed it, so a caller can
// simply try once more. The pointer leads to the member and is good only as long as this object
// lives.
Result<QSqlDatabase*> ServerParts::db() {
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    QSqlDatabase& held = m_db;
    if (!held.isOpen()) {
        if (Result<> opened = openConnection(held, m_settings); !opened)
            return failure(opened.error());
        QSqlQuery q(held);
        // Checked at each opening rather than each call. A missing table, an empty one or a
        // version below 5 closes the connection again, so the next call repeats the check and
        // succeeds once the tables have been made, without a restart.
        if (!q.exec("select version from orlakt_schema") || !q.next() || q.value(0).toInt() < 5) {
            held.close();
            return failure(QStringLiteral("На сервере ещё нет таблиц запчастей: запустите программу один раз от "
                                          "имени владельца базы."));
        }
    }
    return &m_db;
}

// Commits if the work succeeds and rolls back if it returns a failure, passing that failure on
// unchanged. The work must use the connection it is given and must not call move() or setUsed(),
// which would try to begin another transaction on the same connection.
Result<void> ServerParts::inTransaction(const std::function<Result<void>(QSqlDatabase&)>& work) {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    QSqlDatabase& conn = **d;
    // A transaction that cannot even begin suggests a dead connection. The reason is read first,
    // then the connection is closed so that db() opens a new one next time.
    if (!conn.transaction()) {
        const QString why = describeConnectionError(conn.lastError(), m_settings);
        conn.close();
        return failure(why);
    }
    Result<void> done = work(conn);
    if (!done) {
        // If the rollback cannot be sent, closing ends the session, and the server then drops the
        // unfinished transaction by itself.
        if (!conn.rollback())
            conn.close();
        return done;
    }
    // When the connection breaks at this point, the failure does not tell whether the server had
    // already committed.
    if (!conn.commit()) {
        const QString why = describeConnectionError(conn.lastError(), m_settings);
        conn.close();
        return failure(why);
    }
    return {};
}

Result<std::vector<parts::Part>> ServerParts::parts() {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    QSqlQuery q(**d);
    q.setForwardOnly(true);
    if (!q.exec("select id, name, article, (price * 100)::bigint, minimum, on_hand from orlakt_part "
                "order by name, id")) {
        const QString why = failed(q);
        (*d)->close();
        return failure(why);
    }
    std::vector<parts::Part> out;
    // Filled by position: the select list and the order of the fields in parts::Part must stay in
    // step.
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
                       q.value(4).toLongLong(), q.value(5).toLongLong()});
    return out;
}

// Neither the id nor the stock in the given part is sent: the server numbers the row and starts it
// at 0. Being a single statement, it needs no transaction of its own.
Result<int64_t> ServerParts::addPart(const parts::Part& part) {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    QSqlQuery q(**d);
    q.prepare("insert into orlakt_part (name, article, price, minimum) values (?, ?, ?::numeric, ?) returning id");
    q.addBindValue(given(part.name));
    q.addBindValue(given(part.article));
    q.addBindValue(priceText(part.price));
    q.addBindValue(qlonglong(part.minimum));
    if (!q.exec() || !q.next())
        return failure(failed(q));
    return q.value(0).toLongLong();
}

// Overwrites the four editable columns with what the caller holds, so of two desks changing one
// part the later wins; the history trigger records just the values that differ. An id unknown to
// the server changes no row and is not reported as an error.
Result<void> ServerParts::changePart(const parts::Part& part) {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    QSqlQuery q(**d);
    q.prepare("update orlakt_part set name = ?, article = ?, price = ?::numeric, minimum = ? where id = ?");
    q.addBindValue(given(part.name));
    q.addBindValue(given(part.article));
    q.addBindValue(priceText(part.price));
    q.addBindValue(qlonglong(part.minimum));
    q.addBindValue(qlonglong(part.id));
    if (!q.exec())
        return failure(failed(q));
    return {};
}

// Works inside the caller's transaction and stops at the first move that fails; undoing the
// earlier ones is left to the caller's rollback or savepoint.
Result<void> ServerParts::moveIn(QSqlDatabase& conn, const std::vector<parts::Move>& moves) {
    for (const parts::Move& m : moves) {
        // The part's row locked until the commit: another desk taking from it waits, then reads what is left.
        QSqlQuery lock(conn);
        // This lock makes other takers wait but does not hold up foreign key checks on the part.
        // PostgreSQL asks for the update right on at least one column for it, which the desks have
        // through name, article, price and minimum.
        lock.prepare("select name, on_hand from orlakt_part where id = ? for no key update");
        lock.addBindValue(qlonglong(m.part));
        if (!lock.exec())
            return failure(failed(lock));
        if (!lock.next())
            return failure(QStringLiteral("Запчасти нет в списке (её номер %1).").arg(m.part));
        const int sign = parts::kindSign(m.kind);
        // Refuses with a text naming the part before the table's check would fail with a raw
        // server message. Moves of one part in the same list see each other: with 5 in stock and
        // two uses of 3, the first leaves 2 and the second is refused.
        if (sign < 0 && lock.value(1).toLongLong() < m.quantity)
            return failure(parts::notEnoughText(lock.value(0).toString(), lock.value(1).toLongLong(), m.quantity));
        QSqlQuery add(conn);
        add.prepare("insert into orlakt_part_movement (part, kind, quantity, price, receipt_no, note, cause) "
                    "values (?, ?, ?, ?::numeric, ?, ?, ?)");
        add.addBindValue(qlonglong(m.part));
        add.addBindValue(QLatin1String(parts::kindKey(m.kind)));
        // A move carries a plain count and its kind gives the direction, so a use of 3 is stored
        // as -3, as the table's check demands.
        add.addBindValue(qlonglong(sign * m.quantity));
        add.addBindValue(priceText(m.price));
        add.addBindValue(given(m.receipt));
        add.addBindValue(given(m.note));
        add.addBindValue(QLatin1String(parts::causeKey(m.cause)));
        if (!add.exec())
            return failure(failed(add));
    }
    return {};
}

Result<void> ServerParts::move(const std::vector<parts::Move>& moves) {
    return inTransaction([&](QSqlDatabase& conn) { return moveIn(conn, moves); });
}

// The condition is joined to the SQL as text, so it must be fixed text from the code; a value
// belongs in the bound parameter. An invalid QVariant means that the condition has no placeholder.
Result<std::vector<parts::Movement>> ServerParts::readMovements(const QString& where, const QVariant& value) {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    QSqlQuery q(**d);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kMovementColumns) + where);
    if (value.isValid())
        q.addBindValue(value);
    if (!q.exec())
        return failure(failed(q));
    std::vector<parts::Movement> out;
    while (q.next()) {
        parts::Movement m;
        m.id = q.value(0).toLongLong();
        m.part = q.value(1).toLongLong();
        m.time = q.value(2).toString();
        // The server shortens a whole-hour offset: 2024-05-01T12:30:00+03 has 22 characters and
        // gets ":00" added. An offset with minutes, such as +05:30, makes 25 and stays as it is.
        if (m.time.size() == 22) // "+03" as "+03:00"
            m.time += QStringLiteral(":00");
        m.user = q.value(3).toString();
        m.computer = q.value(4).toString();
        m.kind = parts::kindOfKey(q.value(5).toString()).value_or(parts::Kind::Received);
        // Signed as stored, negative for parts leaving the stock, unlike the count in a
        // parts::Move.
        m.quantity = q.value(6).toLongLong();
        m.price = q.value(7).toLongLong();
        m.receipt = q.value(8).toString();
        m.note = q.value(9).toString();
        m.cause = parts::causeOfKey(q.value(10).toString());
        out.push_back(std::move(m));
    }
    return out;
}

// Newest first by id, the order in which the server took the movements, and not by their time.
Result<std::vector<parts::Movement>> ServerParts::movements(int64_t part) {
    return readMovements(QStringLiteral("where part = ? order by id desc"), qlonglong(part));
}

// Nets the movements of a receipt: 3 used and 1 returned show as 2, and a part returned in full
// drops out. The price is that of the latest use, the same choice as in orlakt_record_parts_back.
// It takes the connection as an argument so that setUsed can read within its own transaction.
Result<std::vector<parts::UsedPart>> ServerParts::usedIn(QSqlDatabase& conn, const QString& receipt) {
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    q.prepare("select m.part, p.name, -sum(m.quantity), (select (u.price * 100)::bigint from orlakt_part_movement u "
              "where u.receipt_no = m.receipt_no and u.part = m.part and u.kind = 'used' order by u.id desc limit 1) "
              "from orlakt_part_movement m join orlakt_part p on p.id = m.part where m.receipt_no = ? "
              "group by m.part, p.name, m.receipt_no having -sum(m.quantity) > 0 order by min(m.id)");
    q.addBindValue(receipt);
    if (!q.exec())
        return failure(failed(q));
    std::vector<parts::UsedPart> out;
    while (q.next())
        out.push_back(
            {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3).toLongLong()});
    return out;
}

Result<std::vector<parts::UsedPart>> ServerParts::usedOn(const QString& receipt) {
    Result<QSqlDatabase*> d = db();
    if (!d)
        return failure(d.error());
    return usedIn(**d, receipt);
}

namespace {

// One repair's parts change on one desk at a time: the others wait for it, then read what it left.
bool lockReceipt(QSqlDatabase& conn, const QString& receipt, QString& why) {
    QSqlQuery q(conn);
    // A receipt without movements has no row to lock, so a number hashed from its text stands in
    // for one. Two receipts with the same hash would merely wait for each other. The lock ends by
    // itself at commit or rollback, so it must be taken inside a transaction.
    q.prepare("select pg_advisory_xact_lock(hashtextextended('orlakt_part ' || ?, 0))");
    q.addBindValue(receipt);
    if (q.exec())
        return true;
    why = failed(q);
    return false;
}

} // namespace

// Takes the complete list the repair should end up with, not a difference, and books what
// separates it from the present state.
Result<void> ServerParts::setUsed(const QString& receipt, const std::vector<parts::UsedPart>& wanted) {
    return inTransaction([&](QSqlDatabase& conn) -> Result<void> {
        QString why;
        if (!lockReceipt(conn, receipt, why))
            return failure(why);
        // Must come after the lock. If two desks both set a part from 0 to 2 and read at once,
        // each would book 2 and the repair would hold 4; with the lock, the second reads 2 and
        // finds nothing left to book.
        const Result<std::vector<parts::UsedPart>> now = usedIn(conn, receipt);
        if (!now)
            return failure(now.error());
        return moveIn(conn, parts::movesBetween(*now, wanted, receipt));
    });
}

Result<void> ServerParts::recordDeleted(const QString&) {
    // The server gives the parts back itself, in the deletion's transaction (orlakt_record_parts_back):
    // also when the deletion waited in this desk's outbox.
    return {};
}

// Books the parts of a deleted record as used again, under the number the record now has. A part
// that cannot be taken does not fail the call: its reason goes into the returned list, while a
// failure means that nothing was booked.
Result<QStringList> ServerParts::recordRestored(const QString& deletedAs, const QString& receipt) {
    QStringList told;
    const Result<void> done = inTransaction([&](QSqlDatabase& conn) -> Result<void> {
        QString why;
        if (!lockReceipt(conn, deletedAs, why) || (receipt != deletedAs && !lockReceipt(conn, receipt, why)))
            return failure(why);
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        // Picks what the last deletion returned, once. With a use at id 10 and the deletion's
        // return at 11, 11 is above the last other movement and counts. A restore under the same
        // number adds 12, and 11 no longer passes. A restore under a new number is not found by
        // receipt, so the second bound finds it by its note, which must therefore be the same text
        // that the moves below carry.
        q.prepare("select m.part, p.name, sum(m.quantity), (m.price * 100)::bigint from orlakt_part_movement m "
                  "join orlakt_part p on p.id = m.part where m.receipt_no = ? and m.cause = 'deleted' and m.id > "
                  "coalesce((select max(o.id) from orlakt_part_movement o where o.receipt_no = m.receipt_no and "
                  "o.cause <> 'deleted'), 0) and m.id > coalesce((select max(r.id) from orlakt_part_movement r "
                  "where r.cause = 'restored' and r.note = ?), 0) group by m.part, p.name, m.price "
                  "order by min(m.id)");
        q.addBindValue(deletedAs);
        q.addBindValue(parts::restoredNote(deletedAs));
        if (!q.exec())
            return failure(failed(q));
        std::vector<parts::Move> wanted;
        while (q.next())
            wanted.push_back({q.value(0).toLongLong(), parts::Kind::Used, q.value(2).toLongLong(),
                              q.value(3).toLongLong(), receipt, parts::restoredNote(deletedAs),
                              parts::Cause::RecordRestored});
        // Each part that is still in stock is taken; the others are told.
        for (const parts::Move& m : wanted) {
            // After a failed statement PostgreSQL refuses further ones until a rollback. The
            // savepoint confines that to one part, so those already taken stay booked and the loop
            // can go on.
            QSqlQuery save(conn);
            if (!save.exec("savepoint orlakt_part_restore"))
                return failure(failed(save));
            if (Result<void> r = moveIn(conn, {m}); !r) {
                told << r.error();
                if (!save.exec("rollback to savepoint orlakt_part_restore"))
                    return failure(failed(save));
            } else if (!save.exec("release savepoint orlakt_part_restore")) {
                return failure(failed(save));
            }
        }
        return {};
    });
    if (!done)
        return failure(done.error());
    return told;
}

// Copies the parts and movements of a file to a server that has no parts yet, in one transaction,
// and returns the number of parts. An empty file gives 0 without contacting the server.
Result<int64_t> ServerParts::takeFrom(parts::FileParts& file) {
    const Result<std::vector<parts::Part>> list = file.parts();
    if (!list)
        return failure(list.error());
    if (list->empty())
        return 0;
    const Result<std::vector<parts::Movement>> moves = file.allMovements();
    if (!moves)
        return failure(moves.error());
    const Result<void> done = inTransaction([&](QSqlDatabase& conn) -> Result<void> {
        QSqlQuery q(conn);
        // The lock lets other desks read but not write, so a count of zero still holds when the
        // rows go in.
        if (!q.exec("lock table orlakt_part in exclusive mode") || !q.exec("select count(*) from orlakt_part") ||
            !q.next())
            return failure(failed(q));
        if (q.value(0).toLongLong() > 0)
            return failure(QStringLiteral("На сервере уже есть запчасти; запчасти не перенесены."));
        QSqlQuery part(conn);
        // The ids are kept because the movements refer to them. The stock is not sent: it starts
        // at 0 and is built up by the movements inserted below.
        part.prepare("insert into orlakt_part (id, name, article, price, minimum) values (?, ?, ?, ?::numeric, ?)");
        for (const parts::Part& p : *list) {
            part.addBindValue(qlonglong(p.id));
            part.addBindValue(given(p.name));
            part.addBindValue(given(p.article));
            part.addBindValue(priceText(p.price));
            part.addBindValue(qlonglong(p.minimum));
            if (!part.exec())
                return failure(failed(part));
        }
        // Inserting explicit ids does not advance the sequence. With 40 as the highest id the next
        // new part gets 41; without this step it could collide with a copied one.
        if (!q.exec("select setval('orlakt_part_id_seq', (select max(id) from orlakt_part))"))
            return failure(failed(q));
        QSqlQuery add(conn);
        // The movements get new ids in the order of the list, which must run from oldest to
        // newest: a use of 3 placed before the arrival of 5 would take the stock below zero and be
        // refused. Time, user and desk survive only if the login belongs to the role owning the
        // table; otherwise the trigger puts its own in.
        add.prepare("insert into orlakt_part_movement (part, at, db_user, desk, kind, quantity, price, receipt_no, "
                    "note, cause) values (?, ?::timestamptz, ?, ?, ?, ?, ?::numeric, ?, ?, ?)");
        for (const parts::Movement& m : *moves) {
            add.addBindValue(qlonglong(m.part));
            add.addBindValue(given(m.time));
            add.addBindValue(given(m.user));
            add.addBindValue(given(m.computer));
            add.addBindValue(QLatin1String(parts::kindKey(m.kind)));
            // Already signed, so unlike in moveIn no sign is applied.
            add.addBindValue(qlonglong(m.quantity));
            add.addBindValue(priceText(m.price));
            add.addBindValue(given(m.receipt));
            add.addBindValue(given(m.note));
            add.addBindValue(QLatin1String(parts::causeKey(m.cause)));
            if (!add.exec())
                return failure(failed(add));
        }
        return {};
    });
    if (!done)
        return failure(done.error());
    return int64_t(list->size());
}

// The way back, from the server to a file. The movements are read in ascending id, the order they
// were made in, unlike the newest-first list of movements(). With no parts on the server it
// returns 0 and leaves the file untouched.
Result<int64_t> ServerParts::giveTo(parts::FileParts& file) {
    const Result<std::vector<parts::Part>> list = parts();
    if (!list)
        return failure(list.error());
    if (list->empty())
        return 0;
    const Result<std::vector<parts::Movement>> moves = readMovements(QStringLiteral("order by id"), QVariant());
    if (!moves)
        return failure(moves.error());
    return file.takeAll(*list, *moves);
}

} // namespace srv
