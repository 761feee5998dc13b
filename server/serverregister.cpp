// The shared register on PostgreSQL: the connection, the notices of other desks, single records,
// and moving a register file in and out. Every statement takes what it is given as bound values.
#include "server/serverregister.h"

#include "core/convert.h"
#include "register/registerfile.h"
#include "server/tables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <cstring>

namespace srv {

using namespace tables;

// Holds one named PostgreSQL connection and runs the shared register's traffic over it. connect()
// opens it, brings the schema up to date and subscribes to the other desks' notices; until then
// the calls that fetch or move records answer notConnected(). Incoming notices are checked and
// gathered by onNotification() and passed on by passNotices() from the event loop, both sharing
// m_pending and m_pendingKeys. A register file moves in or out within one transaction; moving one
// in raises the count moved_in, which passNotices() compares with m_movedIn to tell a real
// replacement from a stray notice.
ServerRegister::ServerRegister(const ConnectionSettings& settings, const QString& connectionName, QObject* parent)
    : QObject(parent), m_settings(settings), m_name(connectionName) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
}

ServerRegister::~ServerRegister() {
    m_db.close();
    // Qt wants no QSqlDatabase object to refer to a connection that is being removed, so the
    // member is emptied first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool ServerRegister::isConnected() const {
    return m_db.isOpen();
}

void ServerRegister::disconnect() {
    m_db.close();
}

// isOpen() does not notice a server that has gone away, so a small query is run. When it fails the
// connection is closed, and isConnected() tells the truth from then on.
bool ServerRegister::probe() {
    if (!m_db.isOpen())
        return false;
    QSqlQuery q(m_db);
    if (q.exec("select 1"))
        return true;
    m_db.close();
    return false;
}

// Closes first, so it may be called again to reconnect. A failure in a later step closes the
// connection too: one left open has its tables and its subscription.
ServerResult<> ServerRegister::connect() {
    m_db.close();
    if (Result<> opened = openConnection(m_db, m_settings); !opened)
        return serverFailure(Status::Failed, opened.error());
    // Before readMovedIn() below, which needs a column that an upgrade adds.
    if (Result<> schema = ensureSchema(); !schema) {
        m_db.close();
        return serverFailure(Status::Failed, schema.error());
    }
    QSqlDriver* driver = m_db.driver();
    // An earlier connect() may have left its handler on this driver, and a second one would handle
    // each notice twice. The QObject:: is needed because this class has a connect() and a
    // disconnect() of its own.
    QObject::disconnect(driver, nullptr, this, nullptr);
    QObject::connect(driver, &QSqlDriver::notification, this,
                     [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant& p) {
        onNotification(name, int(source), p);
    });
    // Qt refuses to subscribe twice to one name, so a subscription already there is accepted as it
    // is.
    if (!driver->subscribedToNotifications().contains(QLatin1String(kChannel)) &&
        !driver->subscribeToNotification(QLatin1String(kChannel))) {
        m_db.close();
        return serverFailure(Status::Failed,
                             QStringLiteral("Сервер не даёт следить за изменениями других рабочих мест."));
    }
    // -1 differs from any real count, so the next notice of a replaced register from another desk
    // is taken.
    if (!readMovedIn(m_movedIn))
        m_movedIn = -1;
    return {};
}

// Any role that can connect may send on the channel, so a notice is only a hint: a well-formed one
// names one record (or the settings) for the desk to fetch; anything else is dropped. The notices
// that come in at once are passed on together a moment later, each receipt once.
void ServerRegister::onNotification(const QString& name, int source, const QVariant& payload) {
    if (name != QLatin1String(kChannel))
        return;
    const std::string p = bytes(payload);
    Notice n;
    // A notice sent over this very connection is kept but marked, so that receivers can tell it
    // from another desk's.
    n.own = source == int(QSqlDriver::SelfSource);
    // A kind letter, a space and a receipt number of 1 to kMaxText bytes: "u 1234" is an update of
    // 1234, while "u " is dropped. The kinds "s" and "r" stand alone.
    const bool named = p.size() > 2 && p.size() <= 2 + size_t(reg::kMaxText) && p[1] == ' ';
    if (named && p[0] == 'i')
        n.kind = Notice::Inserted;
    else if (named && p[0] == 'u')
        n.kind = Notice::Updated;
    else if (named && p[0] == 'd')
        n.kind = Notice::Deleted;
    else if (p == "s")
        n.kind = Notice::Settings;
    else if (p == "r")
        n.kind = Notice::Everything;
    else
        return;
    if (named)
        n.receipt = p.substr(2);
    // Kind, origin and receipt: another desk's update of 1234 is "u-1234", this desk's own
    // "u+1234". A repeat is dropped until passNotices() clears the keys, while different kinds for
    // one receipt are all kept, in order of arrival.
    std::string key = std::string(1, p[0]) + (n.own ? "+" : "-") + n.receipt;
    if (!m_pendingKeys.insert(std::move(key)).second)
        return;
    // Only the first notice of a batch starts the timer. It fires once control is back in the
    // event loop, and not at all if this object is gone by then.
    if (m_pending.empty())
        QTimer::singleShot(0, this, [this] { passNotices(); });
    m_pending.push_back(std::move(n));
}

void ServerRegister::passNotices() {
    std::vector<Notice> pending;
    // Emptied before anything is emitted: a receiver may cause new notices to come in, and these
    // must start a batch of their own instead of changing the list being walked.
    pending.swap(m_pending);
    m_pendingKeys.clear();
    for (const Notice& n : pending) {
        // The whole register only when a register file really was moved in since this desk looked.
        if (n.kind == Notice::Everything && !n.own) {
            qint64 moves = 0;
            if (!readMovedIn(moves) || moves == m_movedIn)
                continue;
            // Remembered so that each move counts once: when the count goes from 3 to 4 the first
            // notice passes, and a further one finds 4 again and is dropped.
            m_movedIn = moves;
        }
        emit notified(n);
    }
}

// On failure `moves` is left as it was.
bool ServerRegister::readMovedIn(qint64& moves) {
    if (!m_db.isOpen())
        return false;
    QSqlQuery q(m_db);
    if (!q.exec("select moved_in from orlakt_settings where id = 1") || !q.next())
        return false;
    moves = q.value(0).toLongLong();
    return true;
}

// No such record is an answer, not a failure: the optional comes back empty, so a deleted record
// can be told from a server that did not reply.
ServerResult<std::optional<StoredRecord>> ServerRegister::fetch(const std::string& receipt) {
    std::optional<StoredRecord> record;
    if (!m_db.isOpen())
        return notConnected();
    QSqlQuery q(m_db);
    q.prepare("select " + recordFields() + ", r.version from " + kRecordSource + " where r.receipt_no = ?");
    q.addBindValue(text(receipt));
    if (!q.exec())
        return failure(q.lastError());
    if (q.next()) {
        record.emplace();
        readRecord(q, *record);
    }
    return record;
}

// The records come in register order, and before[i] is the receipt number of the record standing
// just ahead of records[i], empty for the first in the register. A receipt the server does not
// have is simply absent from the answer.
ServerResult<Changed> ServerRegister::fetchChanged(const std::vector<std::string>& receipts, bool withSettings) {
    if (!m_db.isOpen())
        return notConnected();
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    Changed out;
    {
        // The inner block ends the queries before the commit, so that no result is still open on
        // the connection.
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!receipts.empty()) {
            // One JSON array, such as ["17","21"], carries any number of receipts as a single
            // bound value, so the statement stays the same for each length.
            QJsonArray wanted;
            for (const std::string& r : receipts)
                wanted.append(text(r));
            q.prepare("select " + recordFields() +
                      ", r.version, coalesce((select p.receipt_no from orlakt_record p where p.pos < r.pos order by "
                      "p.pos desc limit 1), '') from " +
                      kRecordSource +
                      " where r.receipt_no in (select jsonb_array_elements_text(?::jsonb)) order by r.pos");
            q.addBindValue(QString::fromUtf8(QJsonDocument(wanted).toJson(QJsonDocument::Compact)));
            if (!q.exec())
                return failure(q.lastError());
            while (q.next()) {
                readRecord(q, out.records.emplace_back());
                // Column kFields is the version, which readRecord() takes; the preceding receipt
                // is the one after it.
                out.before.push_back(bytes(q.value(reg::kFields + 1)));
            }
        }
        if (withSettings) {
            QSqlQuery c(m_db);
            if (!readRecordSettings(c, out.recordSettings.emplace()))
                return failure(c.lastError());
        }
    }
    if (!m_db.commit())
        return failure(m_db.lastError());
    return out;
}

// Where the settings row is missing, the default settings are given, not a failure.
ServerResult<RecordSettings> ServerRegister::fetchRecordSettings() {
    if (!m_db.isOpen())
        return notConnected();
    QSqlQuery q(m_db);
    RecordSettings recordSettings;
    if (!readRecordSettings(q, recordSettings))
        return failure(q.lastError());
    return recordSettings;
}

namespace {
// The records of a register file as the program's start reads them, through the register file's
// own reader, into `records`; the settings of the last record.
Result<RecordSettings> readRegisterFile(const QString& path, std::vector<Fields>& records) {
    RecordSettings recordSettings;
    reg::RepairRecord last;
    bool any = false;
    bool read = false;
    try {
        read = reg::readRegisterRecords(path, [&](const reg::RepairRecord& r) {
                   Fields f;
                   for (int k = 0; k < reg::kFields; ++k)
                       f[size_t(k)] = std::string(r.field(k));
                   records.push_back(std::move(f));
                   // Each record of the file carries a copy of the settings, and those of the last
                   // one are taken as the settings in force.
                   last = r;
                   any = true;
               }).has_value();
    } catch (const std::bad_alloc&) {
        // `records` may be partly filled here; the caller drops it when it sees the failure.
        return failure(QStringLiteral("Не хватает памяти, чтобы прочитать файл %1.").arg(path));
    }
    if (!read)
        return failure(QStringLiteral("Не удалось прочитать файл %1: это не обычный файл, его нет или он "
                                      "изменился во время чтения.")
                           .arg(path));
    // A file without records leaves the default settings.
    if (any) {
        for (const int f : reg::recordSettingFields())
            reg::setSetting(recordSettings, f, last.field(f));
        recordSettings.nextReceiptNo = last.nextReceiptNo() == 0 ? 1 : last.nextReceiptNo();
    }
    return recordSettings;
}
} // namespace

// The file is read and checked in full before the server is touched, so a bad file takes no lock.
// Records, settings and the notice then go in one transaction: either all of it arrives or
// nothing.
ServerResult<int> ServerRegister::importRegisterFile(const QString& path) {
    std::vector<Fields> records;
    Result<RecordSettings> read = readRegisterFile(path, records);
    if (!read)
        return serverFailure(Status::Failed, read.error());
    const RecordSettings& recordSettings = *read;
    // PostgreSQL cannot keep a zero byte in a text. Looking for one beforehand lets the message
    // name the receipt.
    for (const Fields& f : records)
        for (const std::string& t : f)
            if (t.find('\0') != std::string::npos)
                return serverFailure(Status::Failed,
                                     QStringLiteral(
                                         "В записи квитанции №%1 есть нулевой байт; такую запись сервер не "
                                         "примет. Ничего не перенесено.")
                                         .arg(text(f[reg::ReceiptNo])),
                                     f[reg::ReceiptNo]);
    if (!m_db.isOpen())
        return notConnected();
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    // Exclusive mode keeps writers out but lets plain selects through, so other desks can go on
    // reading during the move. It is held until the transaction ends.
    QSqlQuery q(m_db);
    // The move grows with the register: no statement limit (the lock still times out).
    // No desk adds a record between the check and the move.
    if (!q.exec("set local statement_timeout = 0") || !q.exec("lock table orlakt_record in exclusive mode") ||
        !q.exec("select exists (select 1 from orlakt_record)") || !q.next())
        return failure(q.lastError());
    if (q.value(0).toBool()) {
        m_db.rollback();
        return serverFailure(Status::NotEmpty,
                             QStringLiteral(
                                 "В базе на сервере уже есть записи. Перенос делается только в пустую базу; "
                                 "ничего не изменено."));
    }
    // Built side by side: column f is filled from element f of each JSON row, as in "a, b" and
    // "r->>0, r->>1".
    QString columns, picks;
    for (int f = 0; f < reg::kFields; ++f) {
        columns += (f ? ", " : "") + fieldColumn(f);
        picks += (f ? ", " : "") + QStringLiteral("r->>%1").arg(f);
    }
    // The records take their places from the sequence in the file's order, as every intake does, so
    // that a desk's user needs no right to move the sequence.
    QSqlQuery ins(m_db);
    // The records keep the settings they carry in the file (copies of the settings as they are now).
    ins.prepare("insert into orlakt_record (" + columns + ", settings_version) select " + picks +
                ", (select settings_version from orlakt_settings where id = 1) from "
                "jsonb_array_elements(?::jsonb) with ordinality as t(r, ord) order by ord");
    // Keeps a single bound value from holding the whole register: 12000 records go as 5000, 5000
    // and 2000. The statement is prepared once and run for each chunk, in the file's order.
    constexpr size_t kChunk = 5000;
    for (size_t start = 0; start < records.size(); start += kChunk) {
        QJsonArray rows;
        for (size_t i = start; i < std::min(records.size(), start + kChunk); ++i) {
            QJsonArray row;
            for (const std::string& t : records[i])
                row.append(text(t));
            rows.append(row);
        }
        ins.addBindValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        if (!ins.exec()) {
            const QString db = ins.lastError().databaseText();
            if (db.contains(QLatin1String("orlakt_record_receipt"))) {
                m_db.rollback();
                return serverFailure(Status::Failed,
                                     QStringLiteral("В файле есть записи с одинаковым номером квитанции; ничего не "
                                                    "перенесено."));
            }
            return failure(db);
        }
    }
    // The placeholders are the settings in the order of recordSettingFields(), then the counter,
    // and the values are bound in that order. The counter does not go back: with 300 on the server
    // and 250 in the file it stays 300, so a number already given out is not given again.
    QSqlQuery s(m_db);
    s.prepare("update orlakt_settings set " + settingsColumns(QStringLiteral("%1 = ?")) +
              ", next_receipt_no = greatest(next_receipt_no, ?), moved_in = moved_in + 1 where id = 1");
    for (const int f : reg::recordSettingFields())
        s.addBindValue(text(reg::settingOf(recordSettings, f)));
    s.addBindValue(recordSettings.nextReceiptNo);
    if (!s.exec())
        return failure(s.lastError());
    // PostgreSQL holds a notice sent inside a transaction until the commit, so a desk that gets it
    // already finds moved_in raised.
    if (!notify("r"))
        return failure(m_lastError);
    if (!m_db.commit())
        return failure(m_db.lastError(), true);
    return int(records.size());
}

ServerResult<int> ServerRegister::exportRegisterFile(const QString& path) {
    int written = 0;
    if (!m_db.isOpen())
        return notConnected();
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    QSqlQuery q(m_db);
    RecordSettings recordSettings;
    // Repeatable read gives the settings and all the records from one moment, whatever other desks
    // change meanwhile. It has to be the transaction's first statement, as the server refuses it
    // after a query.
    if (!q.exec("set transaction isolation level repeatable read, read only") ||
        !q.exec("set local statement_timeout = 0") || !readRecordSettings(q, recordSettings))
        return failure(q.lastError());
    // Set before the select runs: the rows are then read one after another and not all kept in
    // memory.
    q.setForwardOnly(true);
    if (!q.exec("select " + recordFields() + " from " + kRecordSource + " order by r.pos"))
        return failure(q.lastError());
    // The callback below fills in only the fields; the receipt counter reaches the writer through
    // this record.
    reg::RepairRecord record;
    record.setNextReceiptNo(recordSettings.nextReceiptNo);
    // The writer asks for one record at a time: true means one was filled in, false the end, a
    // failure that it must stop. next() gives false both at the end and on an error, so the
    // query's error is looked at before the end is believed.
    const reg::SaveResult saved = reg::writeRegisterRecords(
        path,
        [&](reg::RepairRecord& r) -> Result<bool> {
            if (!q.next()) {
                // An error cuts the file short: it is not put in place.
                if (q.lastError().isValid())
                    return ::failure(q.lastError().databaseText());
                return false;
            }
            for (int f = 0; f < reg::kFields; ++f)
                r.setField(f, bytes(q.value(f)));
            ++written;
            return true;
        },
        record);
    if (!saved) {
        // An error in the query means the server broke off; without one the fault lies with the
        // file, and the writer's own message is told.
        if (q.lastError().isValid())
            return failure(q.lastError());
        m_db.rollback();
        return serverFailure(Status::Failed,
                             QStringLiteral("Не удалось записать файл %1: %2").arg(path, saved.error().message));
    }
    // Nothing was changed on the server and the file is already written, so this only ends the
    // transaction.
    m_db.commit();
    return written;
}

} // namespace srv
