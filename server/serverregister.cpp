// The shared register on PostgreSQL. Every statement takes what it is given as bound values.
#include "server/serverregister.h"

#include "core/atomicfile.h"
#include "core/convert.h"
#include "core/cp1251.h"
#include "server/libpq.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QSqlResult>
#include <QThread>
#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>
#include <thread>

namespace srv {
namespace {

constexpr const char* kChannel = "orlakt_register";

// Record columns in the order of the record's fields.
constexpr std::array<const char*, reg::kFields> kFieldColumns = {
    "receipt_no",  "client_name",    "client_phone",    "phone_model",   "imei",        "battery_no",
    "fault",       "date_received",  "estimated_price", "date_issued",   "readiness",   "completeness",
    "repair_cost", "price_charged",  "receipt_printed", "firm_info",     "master_name", "master_contact",
    "warranty",    "receipt_header", "work_done",       "currency_name",
};
// The fields that carry the settings rather than the record's own columns.
constexpr std::array<int, 5> kCarriedFields = {reg::FirmInfoField, reg::MasterNameField, reg::MasterContactField,
                                               reg::ReceiptHeaderField, reg::CurrencyNameField};

bool isCarriedField(int f) {
    return std::find(kCarriedFields.begin(), kCarriedFields.end(), f) != kCarriedFields.end();
}

// The grid column a record field holds (not for the carried fields).
int columnOfField(int f) {
    return f == reg::WarrantyField ? int(reg::Warranty) : f == reg::WorkDoneField ? int(reg::WorkDone) : f;
}

QString fieldList() {
    QString out;
    for (const char* c : kFieldColumns)
        out += (out.isEmpty() ? "" : ", ") + QLatin1String(c);
    return out;
}

QString text(std::string_view bytes) {
    return cp1251::decode(bytes);
}
std::string bytes(const QVariant& v) {
    return cp1251::encode(v.toString());
}

// Each upgrade takes the schema from version i to i + 1, in one transaction.
QStringList upgrade(int from) {
    QStringList sql;
    if (from == 0) {
        QString columns;
        for (int f = 0; f < reg::kFields; ++f) {
            const QString c = QLatin1String(kFieldColumns[size_t(f)]);
            columns += QStringLiteral("  %1 text not null default '' check (char_length(%1) <= 50),\n").arg(c);
        }
        sql << "create sequence orlakt_record_pos";
        sql << "create table orlakt_record (\n"
               "  pos bigint primary key default nextval('orlakt_record_pos'),\n" +
                   columns +
                   "  version bigint not null default 1,\n"
                   "  constraint orlakt_record_receipt unique (receipt_no),\n"
                   "  constraint orlakt_record_receipt_given check (receipt_no <> '')\n"
                   ")";
        sql << "alter sequence orlakt_record_pos owned by orlakt_record.pos";
        sql << "create table orlakt_settings (\n"
               "  id int primary key check (id = 1),\n"
               "  firm_info text not null default '' check (char_length(firm_info) <= 50),\n"
               "  master_name text not null default '' check (char_length(master_name) <= 50),\n"
               "  master_contact text not null default '' check (char_length(master_contact) <= 50),\n"
               "  receipt_header text not null default '' check (char_length(receipt_header) <= 50),\n"
               "  currency_name text not null default '' check (char_length(currency_name) <= 50),\n"
               "  next_receipt_no int not null default 1\n"
               ")";
        sql << "insert into orlakt_settings (id) values (1)";
    }
    return sql;
}
constexpr int kSchemaVersion = 1;
// Any constant: the schema upgrade of one desk waits for another desk's.
constexpr qint64 kSchemaLock = 0x6f726c616b74;

std::string decimal(qint64 n) {
    return std::to_string(n);
}

bool parseReceipt(const std::string& s, qint64& n) {
    if (s.empty() || s.size() > 10)
        return false;
    n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return true;
}

} // namespace

int schemaVersion() {
    return kSchemaVersion;
}

ServerRegister::ServerRegister(const ConnectionSettings& settings, const QString& connectionName, QObject* parent)
    : QObject(parent), m_settings(settings), m_name(connectionName) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
}

ServerRegister::~ServerRegister() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool ServerRegister::isConnected() const {
    return m_db.isOpen();
}

void ServerRegister::disconnect() {
    m_db.close();
}

bool ServerRegister::probe() {
    if (!m_db.isOpen())
        return false;
    QSqlQuery q(m_db);
    if (q.exec("select 1"))
        return true;
    m_db.close();
    return false;
}

Outcome ServerRegister::connect() {
    m_db.close();
    QString why;
    if (!openConnection(m_db, m_settings, why))
        return {Status::Failed, why, {}, false};
    if (!ensureSchema(why)) {
        m_db.close();
        return {Status::Failed, why, {}, false};
    }
    QSqlDriver* driver = m_db.driver();
    QObject::disconnect(driver, nullptr, this, nullptr);
    QObject::connect(driver, &QSqlDriver::notification, this,
                     [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant& p) {
        onNotification(name, int(source), p);
    });
    if (!driver->subscribedToNotifications().contains(QLatin1String(kChannel)) &&
        !driver->subscribeToNotification(QLatin1String(kChannel))) {
        m_db.close();
        return {Status::Failed,
                QStringLiteral("Сервер не даёт следить за изменениями других рабочих мест."),
                {},
                false};
    }
    return {};
}

bool ServerRegister::ensureSchema(QString& why) {
    QSqlQuery q(m_db);
    if (q.exec("select pg_encoding_to_char(encoding) from pg_database where datname = current_database()") &&
        q.next() && q.value(0).toString() != QLatin1String("UTF8")) {
        why = QStringLiteral("База данных «%1» создана в кодировке %2; нужна UTF8.")
                  .arg(m_settings.database, q.value(0).toString());
        return false;
    }
    for (;;) {
        if (!m_db.transaction()) {
            why = describeConnectionError(m_db.lastError(), m_settings);
            return false;
        }
        auto fail = [&](const QSqlQuery& failed) {
            why = QStringLiteral("Не удалось подготовить таблицы на сервере: %1")
                      .arg(failed.lastError().databaseText());
            m_db.rollback();
            return false;
        };
        QSqlQuery lock(m_db);
        lock.prepare("select pg_advisory_xact_lock(?)");
        lock.addBindValue(kSchemaLock);
        if (!lock.exec())
            return fail(lock);
        QSqlQuery s(m_db);
        if (!s.exec("select to_regclass('orlakt_schema') is null") || !s.next())
            return fail(s);
        if (s.value(0).toBool() && !s.exec("create table orlakt_schema (version int not null)"))
            return fail(s);
        int version = 0;
        if (!s.exec("select version from orlakt_schema"))
            return fail(s);
        const bool hasRow = s.next();
        if (hasRow)
            version = s.value(0).toInt();
        if (version > kSchemaVersion) {
            m_db.rollback();
            why = QStringLiteral("Таблицы на сервере созданы более новой версией программы (схема %1).").arg(version);
            return false;
        }
        if (version == kSchemaVersion) {
            m_db.commit();
            return true;
        }
        for (const QString& statement : upgrade(version)) {
            QSqlQuery u(m_db);
            if (!u.exec(statement))
                return fail(u);
        }
        QSqlQuery v(m_db);
        v.prepare(hasRow ? "update orlakt_schema set version = ?" : "insert into orlakt_schema values (?)");
        v.addBindValue(version + 1);
        if (!v.exec())
            return fail(v);
        if (!m_db.commit()) {
            why = describeConnectionError(m_db.lastError(), m_settings);
            return false;
        }
    }
}

Outcome ServerRegister::failure(const QString& what, bool committing) {
    // The driver counts a connection libpq has found broken as closed.
    if (m_db.isOpen())
        m_db.rollback();
    QSqlQuery probe(m_db);
    if (!m_db.isOpen() || !probe.exec("select 1")) {
        m_db.close();
        Outcome out{Status::Lost, QStringLiteral("Связь с сервером базы потеряна."), {}, committing};
        if (committing)
            out.message += QStringLiteral(" Неизвестно, успел ли сервер сохранить изменение.");
        return out;
    }
    return {Status::Failed, QStringLiteral("Сервер базы не выполнил запрос: %1").arg(what), {}, false};
}

bool ServerRegister::notify(const std::string& payload) {
    QSqlQuery q(m_db);
    q.prepare("select pg_notify(?, ?)");
    q.addBindValue(QLatin1String(kChannel));
    q.addBindValue(text(payload));
    if (q.exec())
        return true;
    m_lastError = q.lastError().databaseText();
    return false;
}

void ServerRegister::onNotification(const QString& name, int source, const QVariant& payload) {
    if (name != QLatin1String(kChannel))
        return;
    const std::string p = bytes(payload);
    Notice n;
    n.own = source == int(QSqlDriver::SelfSource);
    const std::string rest = p.size() > 2 ? p.substr(2) : std::string();
    switch (p.empty() ? 'r' : p[0]) {
    case 'i':
        n.kind = Notice::Inserted;
        n.receipt = rest;
        break;
    case 'u':
        n.kind = Notice::Updated;
        n.receipt = rest;
        break;
    case 'd':
        n.kind = Notice::Deleted;
        n.receipt = rest;
        break;
    case 's':
        n.kind = Notice::Settings;
        break;
    default:
        n.kind = Notice::Everything;
        break;
    }
    emit notified(n);
}

namespace {
void readRecord(const QSqlQuery& q, StoredRecord& r) {
    for (int f = 0; f < reg::kFields; ++f)
        r.fields[size_t(f)] = bytes(q.value(f));
    r.version = q.value(reg::kFields).toLongLong();
}

// UTF-8 from the server to Windows-1251, as cp1251::encode would give it from the decoded text.
void utf8ToCp1251(const char* text, int length, std::string& out) {
    out.clear();
    out.reserve(size_t(length));
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(char(b));
            ++p;
            continue;
        }
        char32_t cp = 0;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        cp = b & (0x3F >> extra);
        ++p;
        for (; extra > 0 && p < end; --extra, ++p)
            cp = (cp << 6) | (*p & 0x3F);
        out.push_back(cp > 0xFFFF ? '?' : cp1251::fromUnicode(char16_t(cp)));
    }
}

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

// The rows of a COPY ... TO STDOUT in its text form, kept as they came, each without its newline.
class CopiedRows {
public:
    void add(const char* data, size_t size) {
        if (size > m_left) {
            const size_t chunk = std::max(kChunk, size);
            m_chunks.emplace_back(new char[chunk]);
            m_free = m_chunks.back().get();
            m_left = chunk;
        }
        std::memcpy(m_free, data, size);
        m_rows.push_back({m_free, size});
        m_free += size;
        m_left -= size;
    }
    size_t size() const { return m_rows.size(); }
    std::string_view row(size_t i) const { return m_rows[i]; }

private:
    static constexpr size_t kChunk = size_t(4) << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::string_view> m_rows;
    char* m_free = nullptr;
    size_t m_left = 0;
};

// One field of a COPY text row, its escapes undone: a backslash before b, f, n, r, t, v stands for
// that control character, before up to three octal digits or x and up to two hex digits for that
// byte, before anything else for that character itself.
void unescapeCopyField(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\' || i + 1 == in.size()) {
            out.push_back(c);
            continue;
        }
        c = in[++i];
        switch (c) {
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'v':
            out.push_back('\v');
            break;
        case 'x': {
            int value = 0, digits = 0;
            for (; digits < 2 && i + 1 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1]));
                 ++digits) {
                const char h = in[++i];
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            if (digits == 0)
                out.push_back('x');
            else
                out.push_back(char(value));
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int digits = 1; digits < 3 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7';
                     ++digits)
                    value = value * 8 + (in[++i] - '0');
                out.push_back(char(value));
            } else {
                out.push_back(c);
            }
        }
    }
}

// A COPY text row of the record's 22 fields and its version; false when it is not one.
bool readCopyRow(std::string_view row, StoredRecord& r, std::string& scratch) {
    for (int f = 0; f < reg::kFields; ++f) {
        const size_t tab = row.find('\t');
        if (tab == std::string_view::npos)
            return false;
        const std::string_view field = row.substr(0, tab);
        row.remove_prefix(tab + 1);
        if (field.find('\\') == std::string_view::npos) {
            utf8ToCp1251(field.data(), int(field.size()), r.fields[size_t(f)]);
            continue;
        }
        if (field == "\\N")
            return false; // no column is ever null
        unescapeCopyField(field, scratch);
        utf8ToCp1251(scratch.data(), int(scratch.size()), r.fields[size_t(f)]);
    }
    if (row.empty() || row.size() > 18)
        return false;
    r.version = 0;
    for (char c : row) {
        if (c < '0' || c > '9')
            return false;
        r.version = r.version * 10 + (c - '0');
    }
    return true;
}

bool readCarried(QSqlQuery& q, Carried& c) {
    if (!q.exec("select firm_info, master_name, master_contact, receipt_header, currency_name, "
                "next_receipt_no from orlakt_settings where id = 1"))
        return false;
    if (!q.next())
        return true;
    c.firmInfo = bytes(q.value(0));
    c.masterName = bytes(q.value(1));
    c.masterContact = bytes(q.value(2));
    c.receiptHeader = bytes(q.value(3));
    c.currencyName = bytes(q.value(4));
    c.nextReceiptNo = q.value(5).toInt();
    if (c.nextReceiptNo == 0)
        c.nextReceiptNo = 1;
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
            if (!readCopyRow(all[i], records[i], scratch))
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

Outcome ServerRegister::fetch(const std::string& receipt, std::optional<StoredRecord>& record) {
    record.reset();
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    QSqlQuery q(m_db);
    q.prepare("select " + fieldList() + ", version from orlakt_record where receipt_no = ?");
    q.addBindValue(text(receipt));
    if (!q.exec())
        return failure(q.lastError().databaseText());
    if (q.next()) {
        record.emplace();
        readRecord(q, *record);
    }
    return {};
}

Outcome ServerRegister::fetchCarried(Carried& carried) {
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    QSqlQuery q(m_db);
    if (!readCarried(q, carried))
        return failure(q.lastError().databaseText());
    return {};
}

bool ServerRegister::insertRecord(const Columns& columns, Applied& applied) {
    QSqlQuery q(m_db);
    // The counter's row lock makes the intakes of all desks take their numbers one after another.
    if (!q.exec("select next_receipt_no from orlakt_settings where id = 1 for update") || !q.next()) {
        m_lastError = q.lastError().databaseText();
        return false;
    }
    qint64 n = std::max<qint64>(q.value(0).toLongLong(), 1);
    qint64 wished = 0;
    if (parseReceipt(columns[reg::ReceiptNo], wished))
        n = std::max(n, wished);
    QSqlQuery taken(m_db);
    taken.prepare("select 1 from orlakt_record where receipt_no = ?");
    for (;; ++n) {
        taken.addBindValue(text(decimal(n)));
        if (!taken.exec()) {
            m_lastError = taken.lastError().databaseText();
            return false;
        }
        if (!taken.next())
            break;
    }
    applied.receipt = decimal(n);

    QString names, values;
    for (int f = 0; f < reg::kFields; ++f) {
        names += (f ? ", " : "") + QLatin1String(kFieldColumns[size_t(f)]);
        values += f ? ", " : "";
        values += isCarriedField(f) ? "s." + QLatin1String(kFieldColumns[size_t(f)]) : QStringLiteral("?");
    }
    QSqlQuery ins(m_db);
    ins.prepare("insert into orlakt_record (" + names + ") select " + values +
                " from orlakt_settings s where s.id = 1 returning version");
    for (int f = 0; f < reg::kFields; ++f) {
        if (isCarriedField(f))
            continue;
        ins.addBindValue(f == reg::ReceiptNo ? text(applied.receipt)
                                             : text(reg::cutToField(columns[size_t(columnOfField(f))])));
    }
    if (!ins.exec() || !ins.next()) {
        m_lastError = ins.lastError().databaseText();
        return false;
    }
    applied.version = ins.value(0).toLongLong();
    QSqlQuery counter(m_db);
    counter.prepare("update orlakt_settings set next_receipt_no = greatest(next_receipt_no, ?) where id = 1");
    counter.addBindValue(n + 1 > INT32_MAX ? qint64(INT32_MAX) : n + 1);
    if (!counter.exec()) {
        m_lastError = counter.lastError().databaseText();
        return false;
    }
    return notify("i " + applied.receipt);
}

Outcome ServerRegister::apply(const std::vector<Change>& changes, const std::optional<Carried>& carried,
                              std::vector<Applied>& applied) {
    applied.clear();
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    // Its number tells afterwards whether a COMMIT whose answer never came took.
    Transaction transaction;
    {
        QSqlQuery id(m_db);
        if (!id.exec("select txid_current(), pg_backend_pid()") || !id.next())
            return failure(id.lastError().databaseText());
        transaction = {id.value(0).toLongLong(), id.value(1).toInt()};
    }

    if (carried) {
        QSqlQuery s(m_db);
        s.prepare("update orlakt_settings set firm_info = ?, master_name = ?, master_contact = ?, "
                  "receipt_header = ?, currency_name = ?, next_receipt_no = greatest(next_receipt_no, ?) "
                  "where id = 1");
        const QString values[5] = {text(reg::cutToField(carried->firmInfo)),
                                   text(reg::cutToField(carried->masterName)),
                                   text(reg::cutToField(carried->masterContact)),
                                   text(reg::cutToField(carried->receiptHeader)),
                                   text(reg::cutToField(carried->currencyName))};
        for (const QString& v : values)
            s.addBindValue(v);
        s.addBindValue(carried->nextReceiptNo);
        if (!s.exec())
            return failure(s.lastError().databaseText());
        // Every record carries the settings, as every record of the file does.
        QSqlQuery r(m_db);
        r.prepare("update orlakt_record set firm_info = ?, master_name = ?, master_contact = ?, "
                  "receipt_header = ?, currency_name = ? where (firm_info, master_name, master_contact, "
                  "receipt_header, currency_name) is distinct from (?, ?, ?, ?, ?)");
        for (int twice = 0; twice < 2; ++twice)
            for (const QString& v : values)
                r.addBindValue(v);
        if (!r.exec())
            return failure(r.lastError().databaseText());
        if (!notify("s"))
            return failure(m_lastError);
    }

    QString setList;
    for (int f = 1; f < reg::kFields; ++f) {
        const QString c = QLatin1String(kFieldColumns[size_t(f)]);
        setList += (f > 1 ? ", " : "") + c + " = " + (isCarriedField(f) ? "s." + c : QStringLiteral("?"));
    }
    for (const Change& change : changes) {
        Applied done;
        if (change.kind == Change::Insert) {
            if (!insertRecord(change.columns, done))
                return failure(m_lastError);
            applied.push_back(done);
            continue;
        }
        QSqlQuery q(m_db);
        if (change.kind == Change::Update) {
            q.prepare("update orlakt_record r set " + setList +
                      ", version = r.version + 1 from orlakt_settings s where s.id = 1 and r.receipt_no = ? "
                      "and r.version = ? returning r.version");
            for (int f = 1; f < reg::kFields; ++f) {
                if (isCarriedField(f))
                    continue;
                q.addBindValue(text(reg::cutToField(change.columns[size_t(columnOfField(f))])));
            }
        } else {
            q.prepare("delete from orlakt_record where receipt_no = ? and version = ? returning 0");
        }
        q.addBindValue(text(change.receipt));
        q.addBindValue(change.version);
        if (!q.exec())
            return failure(q.lastError().databaseText());
        if (!q.next()) {
            // Nothing matched: the record moved on or is gone. Either way nothing of this save stays.
            QSqlQuery still(m_db);
            still.prepare("select 1 from orlakt_record where receipt_no = ?");
            still.addBindValue(text(change.receipt));
            const bool exists = still.exec() && still.next();
            m_db.rollback();
            const QString no = text(change.receipt);
            if (exists)
                return {Status::Conflict,
                        QStringLiteral("Запись квитанции №%1 изменена на другом рабочем месте. Ваши изменения "
                                       "не сохранены; показана запись, сохранённая там.")
                            .arg(no),
                        change.receipt, false};
            return {Status::Gone,
                    QStringLiteral("Запись квитанции №%1 удалена на другом рабочем месте. Ваши изменения не "
                                   "сохранены.")
                        .arg(no),
                    change.receipt, false};
        }
        done.receipt = change.receipt;
        done.version = q.value(0).toLongLong();
        if (!notify((change.kind == Change::Update ? "u " : "d ") + change.receipt))
            return failure(m_lastError);
        applied.push_back(done);
    }
    if (!m_db.commit()) {
        Outcome out = failure(m_db.lastError().databaseText(), true);
        out.transaction = transaction;
        return out;
    }
    Outcome stored;
    stored.transaction = transaction;
    return stored;
}

Outcome ServerRegister::committed(const Transaction& transaction, std::optional<bool>& done) {
    done.reset();
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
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
            return failure(status.lastError().databaseText());
        const QString s = status.value(0).toString();
        if (s == QLatin1String("committed") || s == QLatin1String("aborted")) {
            done = s == QLatin1String("committed");
            return {};
        }
        if (s != QLatin1String("in progress") || deadline.hasExpired())
            return {};
        if (!ended) {
            end.addBindValue(transaction.backend);
            end.addBindValue(QString::number(transaction.number & 0xffffffff));
            if (!end.exec())
                return failure(end.lastError().databaseText());
            ended = true;
        }
    }
}

namespace {
// The records of a register file as the program's start reads them: whole records only; a record
// with an empty receipt number but other content gets "0", one with no content is skipped.
bool readRegisterFile(const QString& path, std::vector<Fields>& records, Carried& carried, QString& why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        why = QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, file.errorString());
        return false;
    }
    const qint64 count = all.size() / reg::kRecordSize;
    records.reserve(size_t(count));
    const char* last = nullptr;
    for (qint64 i = 0; i < count; ++i) {
        const char* rec = all.constData() + i * reg::kRecordSize;
        Fields f;
        for (int k = 0; k < reg::kFields; ++k)
            f[size_t(k)] = std::string(reg::fieldAt(rec, k));
        bool any = false;
        for (int c = 1; c < reg::kColumns && !any; ++c)
            any = !f[size_t(reg::fieldOfColumn(c))].empty();
        if (f[reg::ReceiptNo].empty()) {
            if (!any)
                continue;
            f[reg::ReceiptNo].assign(1, '0');
        }
        records.push_back(std::move(f));
        last = rec;
    }
    if (last) {
        reg::RepairRecord r;
        std::memcpy(r.bytes.data(), last, reg::kRecordSize);
        carried.firmInfo = std::string(r.field(reg::FirmInfoField));
        carried.masterName = std::string(r.field(reg::MasterNameField));
        carried.masterContact = std::string(r.field(reg::MasterContactField));
        carried.receiptHeader = std::string(r.field(reg::ReceiptHeaderField));
        carried.currencyName = std::string(r.field(reg::CurrencyNameField));
        carried.nextReceiptNo = r.nextReceiptNo() == 0 ? 1 : r.nextReceiptNo();
    }
    return true;
}
} // namespace

Outcome ServerRegister::importRegisterFile(const QString& path, int& moved) {
    moved = 0;
    std::vector<Fields> records;
    Carried carried;
    QString why;
    if (!readRegisterFile(path, records, carried, why))
        return {Status::Failed, why, {}, false};
    for (const Fields& f : records)
        for (const std::string& t : f)
            if (t.find('\0') != std::string::npos)
                return {Status::Failed,
                        QStringLiteral("В записи квитанции №%1 есть нулевой байт; такую запись сервер не "
                                       "примет. Ничего не перенесено.")
                            .arg(text(f[reg::ReceiptNo])),
                        f[reg::ReceiptNo], false};
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    QSqlQuery q(m_db);
    // No desk adds a record between the check and the move.
    if (!q.exec("lock table orlakt_record in exclusive mode") ||
        !q.exec("select exists (select 1 from orlakt_record)") || !q.next())
        return failure(q.lastError().databaseText());
    if (q.value(0).toBool()) {
        m_db.rollback();
        return {Status::NotEmpty,
                QStringLiteral("В базе на сервере уже есть записи. Перенос делается только в пустую базу; "
                               "ничего не изменено."),
                {},
                false};
    }
    QString columns, picks;
    for (int f = 0; f < reg::kFields; ++f) {
        columns += ", " + QLatin1String(kFieldColumns[size_t(f)]);
        picks += QStringLiteral(", r->>%1").arg(f);
    }
    QSqlQuery ins(m_db);
    ins.prepare("insert into orlakt_record (pos" + columns + ") select ord + ?" + picks +
                " from jsonb_array_elements(?::jsonb) with ordinality as t(r, ord)");
    constexpr size_t kChunk = 5000;
    for (size_t start = 0; start < records.size(); start += kChunk) {
        QJsonArray rows;
        for (size_t i = start; i < std::min(records.size(), start + kChunk); ++i) {
            QJsonArray row;
            for (const std::string& t : records[i])
                row.append(text(t));
            rows.append(row);
        }
        ins.addBindValue(qint64(start));
        ins.addBindValue(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        if (!ins.exec()) {
            const QString db = ins.lastError().databaseText();
            if (db.contains(QLatin1String("orlakt_record_receipt"))) {
                m_db.rollback();
                return {Status::Failed,
                        QStringLiteral("В файле есть записи с одинаковым номером квитанции; ничего не "
                                       "перенесено."),
                        {},
                        false};
            }
            return failure(db);
        }
    }
    QSqlQuery s(m_db);
    s.prepare("update orlakt_settings set firm_info = ?, master_name = ?, master_contact = ?, "
              "receipt_header = ?, currency_name = ?, next_receipt_no = greatest(next_receipt_no, ?) "
              "where id = 1");
    s.addBindValue(text(carried.firmInfo));
    s.addBindValue(text(carried.masterName));
    s.addBindValue(text(carried.masterContact));
    s.addBindValue(text(carried.receiptHeader));
    s.addBindValue(text(carried.currencyName));
    s.addBindValue(carried.nextReceiptNo);
    if (!s.exec())
        return failure(s.lastError().databaseText());
    QSqlQuery seq(m_db);
    if (!seq.exec("select setval('orlakt_record_pos', greatest((select max(pos) from orlakt_record), 1))"))
        return failure(seq.lastError().databaseText());
    if (!notify("r"))
        return failure(m_lastError);
    if (!m_db.commit())
        return failure(m_db.lastError().databaseText(), true);
    moved = int(records.size());
    return {};
}

Outcome ServerRegister::exportRegisterFile(const QString& path, int& written) {
    written = 0;
    if (!m_db.isOpen())
        return {Status::Lost, QStringLiteral("Нет связи с сервером базы."), {}, false};
    if (!m_db.transaction())
        return failure(m_db.lastError().text());
    QSqlQuery q(m_db);
    Carried carried;
    if (!q.exec("set transaction isolation level repeatable read, read only") || !readCarried(q, carried))
        return failure(q.lastError().databaseText());
    q.setForwardOnly(true);
    if (!q.exec("select " + fieldList() + " from orlakt_record order by pos"))
        return failure(q.lastError().databaseText());
    try {
        ReplacingFile file(path);
        reg::RepairRecord record;
        record.setNextReceiptNo(carried.nextReceiptNo);
        while (q.next()) {
            for (int f = 0; f < reg::kFields; ++f)
                record.setField(f, bytes(q.value(f)));
            file.write(std::string_view(reinterpret_cast<const char*>(record.bytes.data()), reg::kRecordSize));
            ++written;
        }
        if (q.lastError().isValid()) {
            written = 0;
            return failure(q.lastError().databaseText());
        }
        file.commit();
    } catch (const AppError& e) {
        m_db.rollback();
        written = 0;
        return {Status::Failed, QStringLiteral("Не удалось записать файл %1: %2").arg(path, e.message()), {}, false};
    }
    m_db.commit();
    return {};
}

} // namespace srv
