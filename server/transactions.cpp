// The register's changes: one transaction per save, and whether one whose answer was lost took.
#include "core/convert.h"
#include "server/tables.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace srv {

using namespace tables;

namespace {

std::string decimal(qint64 n) {
    return std::to_string(n);
}

} // namespace

// Ends the transaction first, then tests the connection with a trivial query. PostgreSQL refuses
// every statement in a failed transaction until it is rolled back, so without that order a live
// connection would look broken.
tl::unexpected<Failure> ServerRegister::failure(const QString& what, bool committing) {
    // The driver counts a connection libpq has found broken as closed.
    if (m_db.isOpen())
        m_db.rollback();
    QSqlQuery probe(m_db);
    if (!m_db.isOpen() || !probe.exec("select 1")) {
        // Closing makes isOpen() false, so a later apply() or committed() answers notConnected()
        // until the connection is opened again. `committing` travels in the failure, because only
        // a lost COMMIT leaves the outcome unknown.
        m_db.close();
        Failure out{Status::Lost, QStringLiteral("Связь с сервером базы потеряна."), {}, committing, {}, {}};
        if (committing)
            out.message += QStringLiteral(" Неизвестно, успел ли сервер сохранить изменение.");
        return tl::unexpected(std::move(out));
    }
    return serverFailure(Status::Failed, QStringLiteral("Сервер базы не выполнил запрос: %1").arg(what));
}

tl::unexpected<Failure> ServerRegister::failure(const QSqlError& error, bool committing) {
    // A lock another session holds too long, or a statement the server gives up on: nothing of the
    // transaction stays, and the change goes again later, as after a lost connection.
    const QString code = error.nativeErrorCode();
    // 55P03 is PostgreSQL's code for a lock not available, 57014 for a cancelled statement. During
    // a COMMIT neither is taken as "nothing stayed": the error goes to the general overload with
    // the flag kept.
    if (!committing && (code == QLatin1String("55P03") || code == QLatin1String("57014"))) {
        if (m_db.isOpen())
            m_db.rollback();
        return serverFailure(Status::Lost,
                             QStringLiteral(
                                 "Сервер базы не ответил за %1 с: запись занята другим подключением или сервер "
                                 "перегружен.")
                                 .arg(kStatementSeconds));
    }
    return failure(error.databaseText(), committing);
}

// PostgreSQL delivers a notification only when its transaction commits, so a save that is rolled
// back announces nothing. The payload is a letter, with the receipt for a record: "s", "i 120", "u
// 120", "d 120". On false the error waits in m_lastError for the caller.
bool ServerRegister::notify(const std::string& payload) {
    QSqlQuery q(m_db);
    q.prepare("select pg_notify(?, ?)");
    q.addBindValue(QLatin1String(kChannel));
    q.addBindValue(text(payload));
    if (q.exec())
        return true;
    m_lastError = q.lastError();
    return false;
}

// Runs inside the transaction apply() opened and neither commits nor rolls back. On false the
// caller passes m_lastError to failure(), which does.
bool ServerRegister::insertRecord(const Columns& columns, Applied& applied, bool restoral) {
    QSqlQuery q(m_db);
    // The counter's row lock makes the intakes of all desks take their numbers one after another.
    if (!q.exec("select next_receipt_no from orlakt_settings where id = 1 for update") || !q.next()) {
        m_lastError = q.lastError();
        return false;
    }
    // A null, zero or negative counter counts as 1.
    qint64 n = std::max<qint64>(q.value(0).toLongLong(), 1);
    // The number shown, read as the program reads numbers everywhere.
    // A record brought back keeps its old number when no record holds it, below the counter too.
    if (int wished = 0; tryStrToInt(columns[reg::ReceiptNo], wished))
        n = restoral && wished > 0 ? qint64(wished) : std::max(n, qint64(wished));
    QSqlQuery taken(m_db);
    taken.prepare("select 1 from orlakt_record where receipt_no = ?");
    // Steps past numbers already held: if 120 and 121 exist, the record gets 122. A restored
    // record whose old number is taken moves up the same way.
    for (;; ++n) {
        taken.addBindValue(text(decimal(n)));
        if (!taken.exec()) {
            m_lastError = taken.lastError();
            return false;
        }
        if (!taken.next())
            break;
    }
    applied.receipt = decimal(n);

    QString names, values;
    // Names and values grow in one loop so that both lists keep the same order. Settings fields
    // are read from the settings row, the others get a placeholder.
    for (int f = 0; f < reg::kFields; ++f) {
        names += (f ? ", " : "") + fieldColumn(f);
        values += f ? ", " : "";
        values += reg::isRecordSetting(f) ? "s." + fieldColumn(f) : QStringLiteral("?");
    }
    QSqlQuery ins(m_db);
    // Selecting from the settings row gives the record its settings copies and their version from
    // one state. Without that row nothing is inserted and next() is false.
    ins.prepare("insert into orlakt_record (" + names + ", settings_version) select " + values +
                ", s.settings_version from orlakt_settings s where s.id = 1 returning version");
    // Must skip the same fields as the loop that wrote the placeholders, or the values shift into
    // the wrong columns.
    for (int f = 0; f < reg::kFields; ++f) {
        if (reg::isRecordSetting(f))
            continue;
        ins.addBindValue(f == reg::ReceiptNo ? text(applied.receipt)
                                             : text(reg::cutToField(columns[size_t(reg::columnOfField(f))])));
    }
    if (!ins.exec() || !ins.next()) {
        m_lastError = ins.lastError();
        return false;
    }
    applied.version = ins.value(0).toLongLong();
    QSqlQuery counter(m_db);
    // greatest() keeps the counter from going back: restoring 90 while it stands at 120 offers 91
    // and leaves 120.
    counter.prepare("update orlakt_settings set next_receipt_no = greatest(next_receipt_no, ?) where id = 1");
    // The sum is made in 64 bits and capped, so a record numbered 2147483647 leaves the counter at
    // 2147483647.
    counter.addBindValue(n + 1 > INT32_MAX ? qint64(INT32_MAX) : n + 1);
    if (!counter.exec()) {
        m_lastError = counter.lastError();
        return false;
    }
    return notify("i " + applied.receipt);
}

// All or nothing: each error path after the transaction opens rolls back the settings and every
// change before it. On success `applied` has one entry per change, in the order of `changes`.
ServerResult<Stored> ServerRegister::apply(const std::vector<Change>& changes,
                                           const std::optional<RecordSettings>& recordSettings,
                                           const BeforeCommit& beforeCommit) {
    std::vector<Applied> applied;
    if (!m_db.isOpen())
        return notConnected();
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    // Its number tells afterwards whether a COMMIT whose answer never came took.
    Transaction transaction;
    {
        QSqlQuery id(m_db);
        // Asked before any write, since after a lost COMMIT this connection can no longer tell.
        // committed() needs both numbers.
        if (!id.exec("select txid_current(), pg_backend_pid()") || !id.next())
            return failure(id.lastError());
        transaction = {id.value(0).toLongLong(), id.value(1).toInt()};
    }

    // Settings go before the records, because the inserts and updates below copy their settings
    // fields from this row and must see the new values.
    if (recordSettings) {
        QSqlQuery s(m_db);
        s.prepare(
            "update orlakt_settings set " + settingsColumns(QStringLiteral("%1 = ?")) +
            ", next_receipt_no = greatest(next_receipt_no, ?), settings_version = settings_version + 1 where id = 1");
        // The records' copies are not rewritten: from now on they read as these (see recordFields).
        const QStringList values = settingsValues(*recordSettings);
        for (const QString& v : values)
            s.addBindValue(v);
        s.addBindValue(recordSettings->nextReceiptNo);
        if (!s.exec())
            return failure(s.lastError());
        if (!notify("s"))
            return failure(m_lastError);
    }

    QString setList;
    // Field 0 is left out, so an update never sets it. The list is built once for all updates, and
    // the binding loop below must start at 1 and skip the settings fields too.
    for (int f = 1; f < reg::kFields; ++f) {
        const QString c = fieldColumn(f);
        setList += (f > 1 ? ", " : "") + c + " = " + (reg::isRecordSetting(f) ? "s." + c : QStringLiteral("?"));
    }
    setList += QStringLiteral(", settings_version = s.settings_version");
    for (const Change& change : changes) {
        Applied done;
        if (change.kind == Change::Insert) {
            const bool restoral = !change.restoredFrom.empty();
            if (restoral && !markRestored(change.restoredFrom))
                return failure(m_lastError);
            if (!insertRecord(change.columns, done, restoral) || (restoral && !markRestored({})))
                return failure(m_lastError);
            applied.push_back(done);
            continue;
        }
        QSqlQuery q(m_db);
        if (change.kind == Change::Update) {
            // The version in the condition detects other desks' writes. A change made on version 4
            // matches a record still at 4 and returns 5; if the record is already at 5, no row
            // comes back.
            q.prepare("update orlakt_record r set " + setList +
                      ", version = r.version + 1 from orlakt_settings s where s.id = 1 and r.receipt_no = ? "
                      "and r.version = ? returning r.version");
            for (int f = 1; f < reg::kFields; ++f) {
                if (reg::isRecordSetting(f))
                    continue;
                q.addBindValue(text(reg::cutToField(change.columns[size_t(reg::columnOfField(f))])));
            }
        } else {
            // "returning 0" gives a deletion a result row too, so next() tells a hit from a miss
            // for both kinds, and a deletion's applied version is 0.
            q.prepare("delete from orlakt_record where receipt_no = ? and version = ? returning 0");
        }
        // These two placeholders come last in both statements, so they are bound after the field
        // values.
        q.addBindValue(text(change.receipt));
        q.addBindValue(change.version);
        if (!q.exec())
            return failure(q.lastError());
        if (!q.next()) {
            // Nothing matched: the record moved on or is gone. Either way nothing of this save stays.
            QSqlQuery still(m_db);
            still.prepare("select 1 from orlakt_record where receipt_no = ?");
            still.addBindValue(text(change.receipt));
            const bool exists = still.exec() && still.next();
            m_db.rollback();
            const QString no = text(change.receipt);
            if (exists)
                return serverFailure(Status::Conflict,
                                     QStringLiteral(
                                         "Запись квитанции №%1 изменена на другом рабочем месте. Ваши изменения "
                                         "не сохранены; показана запись, сохранённая там.")
                                         .arg(no),
                                     change.receipt);
            return serverFailure(Status::Gone,
                                 QStringLiteral(
                                     "Запись квитанции №%1 удалена на другом рабочем месте. Ваши изменения не "
                                     "сохранены.")
                                     .arg(no),
                                 change.receipt);
        }
        done.receipt = change.receipt;
        done.version = q.value(0).toLongLong();
        if (!notify((change.kind == Change::Update ? "u " : "d ") + change.receipt))
            return failure(m_lastError);
        applied.push_back(done);
    }
    if (beforeCommit) {
        // The callback sees the final numbers and versions while everything can still be undone;
        // its error cancels the whole save.
        Stored ready{applied, transaction};
        if (Result<> kept = beforeCommit(ready); !kept) {
            m_db.rollback();
            return serverFailure(Status::Failed, kept.error());
        }
    }
    if (!m_db.commit()) {
        tl::unexpected<Failure> out = failure(m_db.lastError(), true);
        // The caller gets what it needs to ask committed() later and, if the COMMIT took, the
        // numbers and versions it produced.
        out.value().transaction = transaction;
        out.value().applied = std::move(applied);
        return out;
    }
    return Stored{std::move(applied), transaction};
}

// Answers true or false once the server knows the outcome, and an empty optional when it cannot be
// told: the status is too old to be kept, or still in progress after three seconds.
ServerResult<std::optional<bool>> ServerRegister::committed(const Transaction& transaction) {
    if (!m_db.isOpen())
        return notConnected();
    QSqlQuery status(m_db);
    status.prepare("select txid_status(?)");
    // Only that process, while it still runs that transaction (its 32 low bits), not one that
    // got its number since.
    QSqlQuery end(m_db);
    end.prepare("select pg_terminate_backend(pid) from pg_stat_activity where pid = ? and backend_xid::text = ?");
    const QDeadlineTimer deadline(3000);
    for (bool ended = false;; QThread::msleep(10)) {
        status.addBindValue(transaction.number);
        if (!status.exec() || !status.next())
            return failure(status.lastError());
        const QString s = status.value(0).toString();
        if (s == QLatin1String("committed") || s == QLatin1String("aborted"))
            return std::optional<bool>(s == QLatin1String("committed"));
        // The deadline is checked after the status, so an outcome that arrives late is still
        // reported.
        if (s != QLatin1String("in progress") || deadline.hasExpired())
            return std::optional<bool>();
        // The old session is told to end once, since it could otherwise hold the transaction open.
        // Termination is only a signal, so the loop goes on asking every 10 ms.
        if (!ended) {
            end.addBindValue(transaction.backend);
            // backend_xid has 32 bits while the transaction's number has 64: 4294967301 is
            // compared as 5.
            end.addBindValue(QString::number(transaction.number & 0xffffffff));
            if (!end.exec())
                return failure(end.lastError());
            ended = true;
        }
    }
}

} // namespace srv
