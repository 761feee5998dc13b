// The register's load: every record in one snapshot, streamed through COPY, large registers in
// chunks on connections in parallel.
#include "core/parallel.h"
#include "server/copytext.h"
#include "server/libpq.h"
#include "server/tables.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

#include <cctype>
#include <cstring>
#include <thread>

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

} // namespace

PGconn* ServerRegister::connectionHandle() const {
    const QVariant handle = m_db.driver()->handle();
    // The driver hands its connection out under the name of the libpq type behind PGconn.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

namespace {
// Why the server refused a statement, in its own words.
QString reasonOf(const PGresult* r) {
    return QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
}

// One statement on `conn`, its rows (if any) dropped; or the server's reason.
Result<> command(PGconn* conn, const char* sql) {
    PGresult* r = PQexec(conn, sql);
    Result<> done;
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
        done = failure(reasonOf(r));
    PQclear(r);
    return done;
}

// The records with pos from `*from` up to before `to` (every record when `from` is null), in
// register order, as COPY sends them in text, each taken apart as it comes and handed to chunk
// `chunk` of `target`. The bounds go in as bound values.
Result<> copyChunk(PGconn* conn, const qint64* from, qint64 to, LoadTarget& target, size_t chunk) {
    static const QByteArray every = ("copy (select " + recordFields() + ", r.version from " + kRecordSource +
                                     " order by r.pos) to stdout")
                                        .toLatin1();
    static const QByteArray bounded = ("copy (select " + recordFields() + ", r.version from " + kRecordSource +
                                       " where r.pos >= current_setting('orlakt.load_from')::bigint and "
                                       "r.pos < current_setting('orlakt.load_to')::bigint order by r.pos) to stdout")
                                          .toLatin1();
    if (from) {
        const std::string bounds[2] = {std::to_string(*from), std::to_string(to)};
        const char* values[2] = {bounds[0].c_str(), bounds[1].c_str()};
        PGresult* set = PQexecParams(conn,
                                     "select set_config('orlakt.load_from', $1, true), "
                                     "set_config('orlakt.load_to', $2, true)",
                                     2, nullptr, values, nullptr, nullptr, 0);
        Result<> bounded = {};
        if (PQresultStatus(set) != PGRES_TUPLES_OK)
            bounded = failure(reasonOf(set));
        PQclear(set);
        if (!bounded)
            return bounded;
    }
    const QByteArray& sql = from ? bounded : every;
    PGresult* started = PQexec(conn, sql.constData());
    Result<> copying = {};
    if (PQresultStatus(started) != PGRES_COPY_OUT)
        copying = failure(reasonOf(started));
    PQclear(started);
    if (!copying)
        return copying;
    bool held = true;  // every row could be stored (no allocation failed)
    bool plain = true; // every row was a record
    Fields fields;
    qint64 version = 0;
    std::string scratch;
    int got = 0;
    for (;;) {
        char* row = nullptr;
        got = PQgetCopyData(conn, &row, 0);
        if (got < 0)
            break;
        // After a failure the rest is still read, so that the connection is free again afterwards.
        if (held && plain) {
            const std::string_view text(row, got > 0 && row[got - 1] == '\n' ? size_t(got - 1) : size_t(got));
            try {
                if (readCopyRow(text, fields, version, scratch))
                    target.take(chunk, fields, version);
                else
                    plain = false;
            } catch (const std::bad_alloc&) {
                held = false;
            }
        }
        PQfreemem(row);
    }
    // The COPY's own result tells whether it ended well; a broken connection shows there too.
    bool ended = got == -1;
    QString why; // the first reason the server gave
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            ended = false;
            if (why.isEmpty())
                why = reasonOf(result);
        }
        PQclear(result);
        if (PQstatus(conn) != CONNECTION_OK)
            break;
    }
    if (!ended)
        return failure(why.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : why);
    if (!held)
        return failure(QStringLiteral("не хватает памяти для записей"));
    if (!plain)
        return failure(QStringLiteral("сервер прислал записи в неожиданном виде"));
    return {};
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
        // SET TRANSACTION SNAPSHOT takes no bound value; the name is the server's own and checked above.
        const std::string take = "set transaction snapshot '" + name + "'";
        return command(conn, "begin isolation level repeatable read, read only") && command(conn, take.c_str()) &&
               command(conn, "set local statement_timeout = 0");
    }
};
} // namespace

// Every record in register order. A large register comes in chunks of pos in parallel, each
// on a connection of its own that imports this transaction's snapshot, so all of them see the same
// moment as the settings read before; a chunk whose connection cannot be had comes through this
// one. Each chunk's rows are taken apart on its own thread as they arrive.
// `shareRefused`: the server would not share its snapshot, and the transaction has ended.
Result<> ServerRegister::copyRecords(PGconn* conn, LoadTarget& target, bool share, bool& shareRefused) {
    shareRefused = false;
    size_t expected = 0;
    qint64 first = 0, last = -1;
    {
        PGresult* counted = PQexec(conn, "select count(*), coalesce(min(pos), 0), coalesce(max(pos), -1) "
                                         "from orlakt_record");
        Result<> ok = {};
        if (PQresultStatus(counted) == PGRES_TUPLES_OK && PQntuples(counted) == 1) {
            expected = size_t(std::strtoull(PQgetvalue(counted, 0, 0), nullptr, 10));
            first = std::strtoll(PQgetvalue(counted, 0, 1), nullptr, 10);
            last = std::strtoll(PQgetvalue(counted, 0, 2), nullptr, 10);
        } else {
            ok = ::failure(reasonOf(counted));
        }
        PQclear(counted);
        if (!ok)
            return ok;
    }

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
            return ::failure(QStringLiteral("сервер не поделился снимком данных"));
        }
    }
    std::vector<qint64> bounds(parts + 1);
    const qint64 span = last - first + 1;
    for (size_t i = 0; i <= parts; ++i)
        bounds[i] = i == parts ? last + 1 : first + qint64(span / qint64(parts) * qint64(i));
    target.chunks(parts);
    std::vector<char> copied(parts, 0);
    Result<> ok = {};
    par::runInParallel(parts, [&](size_t i) {
        if (i == 0) {
            ok = copyChunk(conn, parts > 1 ? &bounds[0] : nullptr, bounds[1], target, 0);
            return;
        }
        // A chunk its own connection could not bring comes again through this one, below.
        Helper h;
        copied[i] = h.open(m_settings, snapshotName) && copyChunk(h.conn, &bounds[i], bounds[i + 1], target, i);
    });
    for (size_t i = 1; i < parts && ok; ++i)
        if (!copied[i]) {
            target.restart(i);
            ok = copyChunk(conn, &bounds[i], bounds[i + 1], target, i);
        }
    return ok;
}

namespace {
// The records in a snapshot of their own, chunk by chunk.
struct SnapshotTarget final : LoadTarget {
    std::vector<std::vector<StoredRecord>> parts;
    void chunks(size_t count) override { parts.assign(count, {}); }
    void take(size_t chunk, const Fields& fields, qint64 version) override {
        parts[chunk].push_back(StoredRecord{fields, version});
    }
    void restart(size_t chunk) override { parts[chunk].clear(); }
};
} // namespace

ServerResult<Snapshot> ServerRegister::load() {
    SnapshotTarget target;
    ServerResult<RecordSettings> settings = load(target);
    if (!settings)
        return tl::unexpected(std::move(settings.error()));
    Snapshot snapshot;
    snapshot.recordSettings = std::move(*settings);
    size_t total = 0;
    for (const auto& part : target.parts)
        total += part.size();
    snapshot.records.reserve(total);
    for (auto& part : target.parts) {
        std::move(part.begin(), part.end(), std::back_inserter(snapshot.records));
        part = {};
    }
    return snapshot;
}

ServerResult<RecordSettings> ServerRegister::load(LoadTarget& target) {
    return load(target, true);
}

ServerResult<RecordSettings> ServerRegister::load(LoadTarget& target, bool share) {
    RecordSettings recordSettings;
    if (!m_db.isOpen())
        return notConnected();
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    QSqlQuery q(m_db);
    // A read of the whole register grows with it and with the line to the server: no statement
    // limit, which would make a large register over a slow line never load (locks still time out).
    if (!q.exec("set transaction isolation level repeatable read, read only") ||
        !q.exec("set local statement_timeout = 0") || !readRecordSettings(q, recordSettings))
        return failure(q.lastError());
    if (PGconn* conn = connectionHandle()) {
        q.finish();
        bool refused = false;
        const Result<> copied = copyRecords(conn, target, share, refused);
        if (copied) {
            m_db.commit();
            return recordSettings;
        }
        if (!refused || !share)
            return failure(copied.error());
        m_db.rollback();
        return load(target, false);
    }
    q.setForwardOnly(true);
    if (!q.exec("select " + recordFields() + ", r.version from " + kRecordSource + " order by r.pos"))
        return failure(q.lastError());
    target.chunks(1);
    StoredRecord r;
    while (q.next()) {
        if (!readRawRow(q, r))
            readRecord(q, r);
        target.take(0, r.fields, r.version);
    }
    if (q.lastError().isValid())
        return failure(q.lastError());
    m_db.commit();
    return recordSettings;
}

} // namespace srv
