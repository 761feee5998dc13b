// An SQLite database file through the SQLite C library: one connection, its prepared statements
// and its write transactions, each failure a Result in the words the user is shown. Values only
// ever go into a statement bound, never into its text.
#pragma once

#include "core/result.h"

#include <QString>

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sql {

class Statement;

class Database {
public:
    enum class Open {
        Existing, // the file must be there
        Create    // a missing file is made, its owner's only
    };
    // Opens the database at `path`, waiting up to five seconds for another connection's write to
    // end before a statement fails as busy. A file made here is its owner's only (0600 whatever
    // the umask); the rollback journal and the write-ahead files SQLite makes beside it take the
    // database file's own mode. A file that is there but no SQLite database fails at the first
    // statement that reads it.
    static Result<Database> open(const QString& path, Open how);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Runs statements that take no values (the schema, pragmas), one after another.
    Result<void> exec(const char* sql);
    Result<Statement> prepare(std::string_view sql);
    // The row id of the last row inserted on this connection.
    int64_t lastInsertId() const;
    const QString& path() const { return m_path; }

    // Why the last call on this connection failed with `code`: the system's words where a system
    // call failed, SQLite's otherwise.
    QString reason(int code) const;

private:
    Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}
    friend class Transaction;
    sqlite3* m_db = nullptr;
    QString m_path;
};

// A prepared statement. Values are bound by their 1-based position; a value that cannot be bound
// makes the next step() fail.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::string_view utf8);
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, int64_t value);
    Statement& bindNull(int index);

    // The next row: true when there is one to read, false at the end.
    Result<bool> step();
    // Steps a statement that gives no rows through to its end.
    Result<void> run();
    // Back to the start, to run again; the values stay bound until bound anew.
    void reset();

    bool isNull(int column) const;
    int64_t integer(int column) const;
    // A text column's bytes (UTF-8), valid until the next step or reset.
    std::string_view bytes(int column) const;
    QString text(int column) const;

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : m_stmt(stmt), m_db(db) {}
    void bound(int code);
    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
    int m_bindFailure = 0;
};

// A write transaction, begun at once (BEGIN IMMEDIATE), so that two writers wait for each other
// rather than one failing half-way through. Rolled back unless committed.
class Transaction {
public:
    static Result<Transaction> begin(Database& db);
    Transaction(Transaction&& other) noexcept : m_db(other.m_db) { other.m_db = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    Result<void> commit();

private:
    explicit Transaction(Database& db) : m_db(&db) {}
    Database* m_db = nullptr;
};

} // namespace sql
