// Fixtures for the server tests: the throwaway PostgreSQL server the test run started, a fresh
// database on it per test, and a server of a test's own that it can stop and start again.
#pragma once

#include "server/connection.h"
#include "server/serverregister.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// A reading connection of the test's own to a database.
class Reader {
public:
    explicit Reader(const srv::ConnectionSettings& s);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // The rows of `sql`, each its values joined by "|", NULL as "NULL"; with the error as the one row
    // "ERROR ..." when it fails.
    QStringList rows(const QString& sql);
    bool ok = false;

private:
    QString m_name;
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

// A PostgreSQL server of the test's own, made by initdb in a folder of its own and run, when the test
// runs as root, by the postgres system user (as a shop's server runs). Its socket is in that folder;
// `superuser` is the role initdb makes. Stopped and removed at the end.
class OwnCluster {
public:
    explicit OwnCluster(const QString& superuser = QStringLiteral("orlakt"));
    ~OwnCluster();
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;
    bool ok = false;
    QString why;
    QString folder; // its files and its socket
    int port = 5432;
    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }
    // (Re)starts it with these lines of postgresql.conf besides the test's own (socket in the folder,
    // no TCP, no fsync) and, when given, these lines as the whole pg_hba.conf.
    bool start(const QStringList& settings = {}, const QStringList& hba = {});
    // The same, listening on 127.0.0.1 too, on a port free a moment before (another if that one was
    // taken meanwhile); `port` says which.
    bool startOnTcp(const QStringList& settings, const QStringList& hba);
    void stop();
    // Makes a file of the folder the server's user's own (root only; otherwise it is already).
    bool giveToServer(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bin;
    bool m_running = false;
};

// Certificates made with the openssl program in `folder`: a root ("root.crt", "root.key"), a
// server certificate it signed for the name "localhost" ("server.crt", "server.key"), and a
// self-signed one for the same name ("self.crt", "self.key"). Empty, or why they could not be made.
QString makeCertificates(const QString& folder);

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
