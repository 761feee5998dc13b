// Fixtures for the server tests: the throwaway PostgreSQL server the test run started, a fresh
// database on it per test, and a server of a test's own that it can stop and start again.
#pragma once

#include "server/connection.h"
#include "server/serverregister.h"

#include <QString>

// The socket folder of the run's test server; empty with `why` when there is none.
QString testServerHost(QString& why);

// A database of its own on the test server, dropped at the end.
struct TestDatabase {
    explicit TestDatabase(const QString& host = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok = false;
    QString why; // no server, or the database could not be made
    srv::ConnectionSettings settings;
    // Runs one statement of test set-up as the server's owner on this database.
    bool exec(const QString& sql) const;
};

// A server that only this test uses, so that it can be stopped like a crash and started again.
struct OwnServer {
    OwnServer();
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    bool ok = false;
    QString why;
    QString host;
    bool halt();   // stops at once, as a crash would
    bool resume(); // starts again on the same folder
};

#define SKIP_WITHOUT(fixture)                                                                                        \
    do {                                                                                                             \
        if (!(fixture).ok)                                                                                           \
            QSKIP(qPrintable((fixture).why));                                                                        \
    } while (0)

// Why a call to the server failed; empty when it did not (for a check's message).
template <typename T>
QString messageOf(const srv::ServerResult<T>& result) {
    return result ? QString() : result.error().message;
}

// Keeps a call's value in `out` when it gave one; true when it did.
template <typename T, typename U>
bool into(srv::ServerResult<T>&& result, U& out) {
    if (!result)
        return false;
    out = std::move(*result);
    return true;
}
// What apply gave each change.
inline bool into(srv::ServerResult<srv::Stored>&& result, std::vector<srv::Applied>& out) {
    if (!result)
        return false;
    out = std::move(result->applied);
    return true;
}
