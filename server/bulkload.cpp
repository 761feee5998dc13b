// The register's load: every record in one snapshot, streamed through COPY, large registers in
// stretches on connections side by side.
#include "server/copytext.h"
#include "server/tables.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>
#include <atomic>
#include <cctype>
#include <cstring>
#include <thread>
#include <libpq-fe.h>

namespace srv {

using namespace tables;

namespace {
// The current row straight from the driver's result: the register's load is mostly taking its
// texts out, and one value at a time through the driver costs several times more.
bool readRawRow(const QSqlQuery& q, StoredRecord& r) {
    const QVariant handle = q.result()->handle();
    // The driver hands its result out under the name of the libpq type behind PGresult.
    if (qstrcmp(handle.typeName(), "pg_result*") != 0 && qstrcmp(handle.typeName(), "PGresult*") != 0)
        return false;
    auto* result = *static_cast<PGresult* const*>(handle.constData());
    if (!result)
        return false;
    const int row = PQntuples(result) == 1 ? 0 : q.at();
    if (row < 0 || row >= PQntuples(result) || PQnfields(result) != reg::kFields + 1)
        return false;
    for (int f = 0; f < reg::kFields; ++f)
        utf8ToCp1251(PQgetvalue(result, row, f), PQgetlength(result, row, f), r.fields[size_t(f)]);
    r.version = std::strtoll(PQgetvalue(result, row, reg::kFields), nullptr, 10);
    return true;
}

// Runs `work(from, to)` over rows 0 to count - 1 in up to eight stretches side by side, each on a
// thread that ends before this returns; a stretch no thread can be had for runs here.
template <typename Work>
void inStretches(size_t count, const Work& work) {
    constexpr size_t kRowsPerStretch = 16384;
    constexpr size_t kMaxStretches = 8;
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::clamp<size_t>(count / kRowsPerStretch, 1, std::min(hardware, kMaxStretches));
    std::vector<std::thread> workers;
    size_t i = 1;
    for (; i < parts; ++i) {
        try {
            workers.emplace_back(work, count * i / parts, count * (i + 1) / parts);
        } catch (const std::exception&) {
            break;
        }
    }
    work(size_t(0), count / parts);
    for (; i < parts; ++i)
        work(count * i / parts, count * (i + 1) / parts);
    for (std::thread& t : workers)
        t.join();
}
} // namespace

PGconn* ServerRegister::connectionHandle() const {
    const QVariant handle = m_db.driver()->handle();
    // The driver hands its connection out under the name of the libpq type behind PGconn.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

namespace {
// One statement without rows on `conn`; false with the server's reason in `why`.
bool command(PGconn* conn, const char* sql, QString& why) {
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        why = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok;
}

// The records with pos from `*from` up to before `to` (every record when `from` is null), in register order, as COPY sends them in text:
// the rows stream in without a result built for each. The bounds go in as bound values.
bool copyStretch(PGconn* conn, const qint64* from, qint64 to, CopiedRows& rows, QString& why) {
    static const QByteArray every =
        ("copy (select " + fieldList() + ", version from orlakt_record order by pos) to stdout").toLatin1();
    static const QByteArray stretch =
        ("copy (select " + fieldList() +
         ", version from orlakt_record where pos >= current_setting('orlakt.load_from')::bigint and "
         "pos < current_setting('orlakt.load_to')::bigint order by pos) to stdout")
            .toLatin1();
    if (from) {
        const std::string bounds[2] = {std::to_string(*from), std::to_string(to)};
        const char* values[2] = {bounds[0].c_str(), bounds[1].c_str()};
        PGresult* set = PQexecParams(conn,
                                     "select set_config('orlakt.load_from', $1, true), "
                                     "set_config('orlakt.load_to', $2, true)",
                                     2, nullptr, values, nullptr, nullptr, 0);
        const bool bounded = PQresultStatus(set) == PGRES_TUPLES_OK;
        if (!bounded)
            why = QString::fromUtf8(PQresultErrorMessage(set)).trimmed();
        PQclear(set);
        if (!bounded)
            return false;
    }
    const QByteArray& sql = from ? stretch : every;
    PGresult* started = PQexec(conn, sql.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_OUT;
    if (!copying)
        why = QString::fromUtf8(PQresultErrorMessage(started)).trimmed();
    PQclear(started);
    if (!copying)
        return false;
    bool held = true; // every row found room
    int got = 0;
    for (;;) {
        char* row = nullptr;
        got = PQgetCopyData(conn, &row, 0);
        if (got < 0)
            break;
        try {
            if (held)
                rows.add(row, got > 0 && row[got - 1] == '\n' ? size_t(got - 1) : size_t(got));
        } catch (const std::bad_alloc&) {
            held = false; // the rest is still read, so the connection is free again afterwards
        }
        PQfreemem(row);
    }
    // The COPY's own result tells whether it ended well; a broken connection shows there too.
    bool ended = got == -1;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            ended = false;
            if (why.isEmpty())
                why = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        }
        PQclear(result);
        if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
    if (!ended) {
        if (why.isEmpty())
            why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return false;
    }
    if (!held) {
        why = QStringLiteral("не хватает памяти для записей");
        return false;
    }
    return true;
}

// The name pg_export_snapshot() gives: hexadecimal digits and dashes, nothing else.
bool plainSnapshotName(const std::string& name) {
    return !name.empty() && name.size() < 64 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c == '-' || std::isxdigit(uchar(c)); });
}

// Another connection to the same database that sees exactly what the snapshot `name` saw.
struct Helper {
    PGconn* conn = nullptr;
    ~Helper() {
        if (conn)
            PQfinish(conn);
    }
    bool open(const ConnectionSettings& s, const std::string& name) {
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = s.database.toUtf8(),
                         user = s.user.toUtf8();
        std::vector<const char*> keys, values;
        if (!host.isEmpty()) {
            keys.push_back("host");
            values.push_back(host.constData());
        }
        for (const auto& [key, value] : {std::pair{"port", port.constData()},
                                         {"dbname", db.constData()},
                                         {"user", user.constData()},
                                         {"client_encoding", "UTF8"}}) {
            keys.push_back(key);
            values.push_back(value);
        }
        for (const ConnectOption& o : kConnectOptions) {
            keys.push_back(o.key);
            values.push_back(o.value);
        }
        keys.push_back(nullptr);
        values.push_back(nullptr);
        conn = PQconnectdbParams(keys.data(), values.data(), 0);
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            return false;
        QString why;
        // SET TRANSACTION SNAPSHOT takes no bound value; the name is the server's own and checked above.
        const std::string take = "set transaction snapshot '" + name + "'";
        return command(conn, "begin isolation level repeatable read, read only", why) &&
               command(conn, take.c_str(), why);
    }
};
} // namespace

// Every record in register order. A large register comes in stretches of pos side by side, each
// on a connection of its own that imports this transaction's snapshot, so all of them see the same
// moment as the settings read before; a stretch whose connection cannot be had comes through this
// one. The rows are taken apart afterwards in stretches side by side, their room made meanwhile.
bool ServerRegister::copyRecords(PGconn* conn, std::vector<StoredRecord>& records, bool share, bool& shareRefused,
                                 QString& why) {
    shareRefused = false;
    size_t expected = 0;
    qint64 first = 0, last = -1;
    {
        PGresult* counted = PQexec(conn, "select count(*), coalesce(min(pos), 0), coalesce(max(pos), -1) "
                                         "from orlakt_record");
        const bool ok = PQresultStatus(counted) == PGRES_TUPLES_OK && PQntuples(counted) == 1;
        if (ok) {
            expected = size_t(std::strtoull(PQgetvalue(counted, 0, 0), nullptr, 10));
            first = std::strtoll(PQgetvalue(counted, 0, 1), nullptr, 10);
            last = std::strtoll(PQgetvalue(counted, 0, 2), nullptr, 10);
        } else {
            why = QString::fromUtf8(PQresultErrorMessage(counted)).trimmed();
        }
        PQclear(counted);
        if (!ok)
            return false;
    }
    std::vector<StoredRecord> made;
    std::thread making;
    try {
        making = std::thread([&made, expected] {
            try {
                made.resize(expected);
            } catch (const std::bad_alloc&) {
                // made again below, where the failure is told
            }
        });
    } catch (const std::exception&) {
        // no thread to be had: made below
    }
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable())
                t.join();
        }
    } join{making};

    constexpr size_t kRecordsPerConnection = 16384;
    constexpr size_t kMaxConnections = 8;
    size_t parts = std::clamp<size_t>(expected / kRecordsPerConnection, 1, kMaxConnections);
    std::string snapshotName;
    if (!share)
        parts = 1;
    if (parts > 1) {
        PGresult* r = PQexec(conn, "select pg_export_snapshot()");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            snapshotName = PQgetvalue(r, 0, 0);
        PQclear(r);
        // A server that does not export one has ended the transaction: the load starts again unshared.
        if (!plainSnapshotName(snapshotName)) {
            shareRefused = true;
            return false;
        }
    }
    std::vector<qint64> bounds(parts + 1);
    const qint64 span = last - first + 1;
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = i == parts ? last + 1 : first + qint64(span / qint64(parts) * qint64(i));
    std::vector<CopiedRows> rows(parts);
    std::vector<char> copied(parts, 0);
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < parts; ++i) {
        try {
            helpers.emplace_back([&, i] {
                Helper h;
                QString ignored;
                copied[i] = h.open(m_settings, snapshotName) &&
                            copyStretch(h.conn, &bounds[i], bounds[i + 1], rows[i], ignored);
            });
        } catch (const std::exception&) {
            break; // no thread to be had: the rest comes through this connection
        }
    }
    bool ok = copyStretch(conn, parts > 1 ? &bounds[0] : nullptr, bounds[1], rows[0], why);
    for (std::thread& t : helpers)
        t.join();
    for (size_t i = 1; i < parts && ok; ++i)
        if (!copied[i]) {
            rows[i] = CopiedRows();
            ok = copyStretch(conn, &bounds[i], bounds[i + 1], rows[i], why);
        }
    if (!ok)
        return false;

    std::vector<std::string_view> all;
    size_t total = 0;
    for (const CopiedRows& r : rows)
        total += r.size();
    all.reserve(total);
    for (const CopiedRows& r : rows)
        for (size_t i = 0; i < r.size(); ++i)
            all.push_back(r.row(i));
    if (making.joinable())
        making.join();
    records = std::move(made);
    records.resize(all.size());
    std::atomic<bool> bad = false;
    inStretches(all.size(), [&](size_t from, size_t to) {
        std::string scratch;
        for (size_t i = from; i < to && !bad; ++i)
            if (!readCopyRow(all[i], records[i].fields, records[i].version, scratch))
                bad = true;
    });
    if (bad) {
        why = QStringLiteral("сервер прислал записи в неожиданном виде");
        return false;
    }
    return true;
}

Outcome ServerRegister::load(Snapshot& snapshot) {
    return load(snapshot, true);
}

Outcome ServerRegister::load(Snapshot& snapshot, bool share) {
    snapshot = {};
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    QSqlQuery q(m_db);
    if (!q.exec("set transaction isolation level repeatable read, read only") || !readCarried(q, snapshot.carried))
        return failure(q.lastError().databaseText());
    if (PGconn* conn = connectionHandle()) {
        q.finish();
        QString why;
        bool refused = false;
        if (copyRecords(conn, snapshot.records, share, refused, why)) {
            m_db.commit();
            return {};
        }
        snapshot = {};
        if (!refused || !share)
            return failure(why);
        m_db.rollback();
        return load(snapshot, false);
    }
    q.setForwardOnly(true);
    if (!q.exec("select " + fieldList() + ", version from orlakt_record order by pos"))
        return failure(q.lastError().databaseText());
    if (q.size() > 0)
        snapshot.records.reserve(size_t(q.size()));
    while (q.next()) {
        snapshot.records.emplace_back();
        if (!readRawRow(q, snapshot.records.back()))
            readRecord(q, snapshot.records.back());
    }
    if (q.lastError().isValid())
        return failure(q.lastError().databaseText());
    m_db.commit();
    return {};
}

} // namespace srv
