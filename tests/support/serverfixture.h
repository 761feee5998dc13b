// Fixtures for the server tests: the throwaway PostgreSQL server the test run started, a fresh
// database on it per test, and a server of a test's own that it can stop and start again.
#pragma once

#include "server/connection.h"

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
