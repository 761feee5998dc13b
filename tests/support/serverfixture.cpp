// The server test fixtures.
#include "serverfixture.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Gives server tests a PostgreSQL host and databases of their own. testServerHost finds the host,
// TestDatabase creates a database there and drops it at the end, and OwnServer runs a separate
// server through the script. Administrative statements go through runAdmin, which opens a
// connection with adminConnection for a single statement and removes it again. Failures leave
// their reason in `why`, and a fixture's `ok` turns true only after its whole set-up worked.
QString adminConnection(const QString& host, const QString& database, QString& why) {
    static QAtomicInt counter;
    QString name = QStringLiteral("admin-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host);
    db.setDatabaseName(database);
    db.setUserName(QStringLiteral("orlakt"));
    if (!db.open()) {
        why = db.lastError().text();
        // The handle must let go of the connection before removeDatabase, or Qt warns that it is
        // still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return {};
    }
    return name;
}

bool runAdmin(const QString& host, const QString& database, const QString& sql, QString& why) {
    QString name = adminConnection(host, database, why);
    if (name.isEmpty())
        return false;
    bool ok;
    {
        // The database handle and the query live in this inner block so that both are gone when
        // removeDatabase runs.
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery q(db);
        ok = q.exec(sql);
        if (!ok)
            why = q.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString script() {
    return qEnvironmentVariable("ORLAKT_PG_SCRIPT");
}
} // namespace

QString testServerHost(QString& why) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        why = QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql)");
        return {};
    }
    QString host = qEnvironmentVariable("ORLAKT_PG_HOST");
    // A host named in the environment wins, and the socket file is then not read.
    if (!host.isEmpty())
        return host;
    const QString file = qEnvironmentVariable("ORLAKT_PG_SOCKET_FILE");
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("no test server: the run's pg_server_start step did not leave %1").arg(file);
        return {};
    }
    QString line = QString::fromUtf8(f.readAll()).trimmed();
    // A leading '!' marks a failed start and the rest is the reason: "!no space" is reported as
    // "no space".
    if (line.isEmpty() || line.startsWith(QLatin1Char('!'))) {
        why = QStringLiteral("no test server: %1").arg(line.mid(1));
        return {};
    }
    return line;
}

TestDatabase::TestDatabase(const QString& givenHost) {
    const QString host = givenHost.isEmpty() ? testServerHost(why) : givenHost;
    if (host.isEmpty())
        return;
    // Id128 gives 32 hexadecimal digits without dashes or braces, of which 16 are kept, so the
    // name needs no quoting in SQL.
    QString name = QStringLiteral("orlakt_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // The name is made here, never typed: the one statement built from text in the tests.
    if (!runAdmin(host, QStringLiteral("postgres"), QStringLiteral("create database %1").arg(name), why))
        return;
    settings.host = host;
    settings.database = name;
    settings.user = QStringLiteral("orlakt");
    // Set last, so the destructor drops only a database that was really created.
    ok = true;
}

TestDatabase::~TestDatabase() {
    if (!ok)
        return;
    // The drop runs from "postgres" because a database cannot be dropped over a connection to
    // itself; `force` ends sessions a test left open.
    QString why2;
    runAdmin(settings.host, QStringLiteral("postgres"),
             QStringLiteral("drop database if exists %1 with (force)").arg(settings.database), why2);
}

bool TestDatabase::exec(const QString& sql) const {
    QString why2;
    return runAdmin(settings.host, settings.database, sql, why2);
}

OwnServer::OwnServer() {
    QString reason;
    // Used as a check that server tests can run at all; the host it finds is not used here.
    if (testServerHost(reason).isEmpty()) {
        why = reason;
        return;
    }
    if (script().isEmpty()) {
        why = QStringLiteral("ORLAKT_PG_SCRIPT does not name tools/pg-server.sh");
        return;
    }
    QProcess p;
    p.start(QStringLiteral("bash"), {script(), QStringLiteral("start")});
    p.waitForFinished(60000);
    host = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitCode() != 0 || host.isEmpty()) {
        why = QStringLiteral("own test server did not start: %1").arg(QString::fromUtf8(p.readAllStandardError()));
        return;
    }
    ok = true;
}

OwnServer::~OwnServer() {
    // Tests `host` rather than `ok`, so a server whose script printed a host but then failed is
    // stopped too.
    if (!host.isEmpty())
        QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), host});
}

bool OwnServer::halt() {
    return QProcess::execute(QStringLiteral("bash"), {script(), "halt", host}) == 0;
}
bool OwnServer::resume() {
    return QProcess::execute(QStringLiteral("bash"), {script(), "resume", host}) == 0;
}
