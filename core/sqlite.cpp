// The SQLite C library behind Database, Statement and Transaction. No call of the system's own is
// made here: the file itself is made through Qt, everything else is SQLite's.
#include "core/sqlite.h"

#include "core/bytes.h"

#include <QFile>

#include <cerrno>
#include <sqlite3.h>

namespace sql {

namespace {

constexpr int kBusyMillis = 5000;

QString reasonOf(sqlite3* db, int code) {
    const int primary = code & 0xff;
    // Where a system call failed, its own words (in the user's language) say more than SQLite's.
    if (db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL ||
               primary == SQLITE_PERM || primary == SQLITE_READONLY)) {
        if (const int err = sqlite3_system_errno(db); err != 0)
            return systemMessage(err);
    }
    if (primary == SQLITE_FULL)
        return systemMessage(ENOSPC);
    if (db && sqlite3_errcode(db) == code)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(code));
}

} // namespace

Result<Database> Database::open(const QString& path, Open how) {
    if (how == Open::Create) {
        // SQLite would make the file with the umask's mode; made here first, it is the owner's only,
        // and SQLite gives its journals the same mode. A file already there is left as it is.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            file.close();
        }
    }
    sqlite3* db = nullptr;
    // Never SQLITE_OPEN_CREATE: a file removed in between is not made again with the umask's mode.
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE,
                                     nullptr);
    if (code != SQLITE_OK) {
        QString why = reasonOf(db, code);
        sqlite3_close(db);
        return failure(std::move(why));
    }
    sqlite3_busy_timeout(db, kBusyMillis);
    // Statements of ours only: no change of the schema's own records, whatever a file holds.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return Database(db, path);
}

Database::Database(Database&& other) noexcept : m_db(other.m_db), m_path(std::move(other.m_path)) {
    other.m_db = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = other.m_db;
        m_path = std::move(other.m_path);
        other.m_db = nullptr;
    }
    return *this;
}

Database::~Database() {
    // Every statement is finalized by its own destructor before; close_v2 waits for any left.
    sqlite3_close_v2(m_db);
}

Result<void> Database::exec(const char* sql) {
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        return failure(reasonOf(m_db, code));
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int code = sqlite3_prepare_v2(m_db, sql.data(), int(sql.size()), &stmt, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return failure(reasonOf(m_db, code));
    }
    if (!stmt)
        return failure(QStringLiteral("no statement to prepare"));
    return Statement(stmt, m_db);
}

int64_t Database::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

QString Database::reason(int code) const {
    return reasonOf(m_db, code);
}

Statement::Statement(Statement&& other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_bindFailure(other.m_bindFailure) {
    other.m_stmt = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = other.m_stmt;
        m_db = other.m_db;
        m_bindFailure = other.m_bindFailure;
        other.m_stmt = nullptr;
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bound(int code) {
    if (code != SQLITE_OK && m_bindFailure == 0)
        m_bindFailure = code;
}

Statement& Statement::bind(int index, std::string_view utf8) {
    // A null pointer would bind NULL: an empty text is a text all the same.
    bound(sqlite3_bind_text64(m_stmt, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return bind(index, std::string_view(utf8.constData(), size_t(utf8.size())));
}

Statement& Statement::bind(int index, int64_t value) {
    bound(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)));
    return *this;
}

Statement& Statement::bindNull(int index) {
    bound(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Result<bool> Statement::step() {
    if (m_bindFailure != 0)
        return failure(QString::fromUtf8(sqlite3_errstr(m_bindFailure)));
    const int code = sqlite3_step(m_stmt);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    return failure(reasonOf(m_db, code));
}

Result<void> Statement::run() {
    for (;;) {
        const Result<bool> row = step();
        if (!row)
            return failure(row.error());
        if (!*row)
            return {};
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    m_bindFailure = 0;
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view Statement::bytes(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string_view(text, size_t(size)) : std::string_view();
}

QString Statement::text(int column) const {
    const std::string_view b = bytes(column);
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

Result<Transaction> Transaction::begin(Database& db) {
    if (Result<void> begun = db.exec("BEGIN IMMEDIATE"); !begun)
        return failure(begun.error());
    return Transaction(db);
}

Result<void> Transaction::commit() {
    Result<void> done = m_db->exec("COMMIT");
    if (done)
        m_db = nullptr;
    return done;
}

Transaction::~Transaction() {
    // A failed COMMIT may have ended the transaction itself; otherwise it is rolled back here.
    if (m_db && !sqlite3_get_autocommit(m_db->m_db))
        (void)m_db->exec("ROLLBACK");
}

} // namespace sql
