// The server test fixtures.
#include "serverfixture.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Opens a connection and gives back its name instead of the handle, because Qt wants no handle
// left when the connection is removed. The caller closes and removes it; on failure the name is
// empty and `why` holds the driver's text.
QString adminConnection(const QString& host, const QString& database, QString& why) {
    // Each call needs a new name, since addDatabase replaces an existing connection of the same
    // name.
    static QAtomicInt counter;
    QString name = QStringLiteral("admin-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host);
    db.setDatabaseName(database);
    db.setUserName(QStringLiteral("orlakt"));
    if (!db.open()) {
        why = db.lastError().text();
        // Lets go of this handle first; removeDatabase warns about a connection still in use.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return {};
    }
    return name;
}

// Runs one statement over a connection opened and removed again within the call, so no session of
// its own lingers to block a later drop of the database.
bool runAdmin(const QString& host, const QString& database, const QString& sql, QString& why) {
    QString name = adminConnection(host, database, why);
    if (name.isEmpty())
        return false;
    // Declared outside the block below, whose end destroys the query and the handle before
    // removeDatabase runs.
    bool ok;
    {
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

Reader::Reader(const srv::ConnectionSettings& s) {
    static QAtomicInt count = 0;
    m_name = QStringLiteral("reader-%1").arg(++count);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    // A failed open leaves the connection registered under its name; the destructor removes it
    // either way.
    ok = db.open();
}

Reader::~Reader() {
    // The `false` keeps Qt from opening the connection just to close it. The temporary handle is
    // gone by the end of this statement, before the removal.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QStringList Reader::rows(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(m_name, false));
    if (!q.exec(sql))
        return {QStringLiteral("ERROR ") + q.lastError().databaseText()};
    QStringList out;
    while (q.next()) {
        QStringList values;
        // A row of 7, a null and "a" becomes "7|NULL|a"; an empty string leaves nothing between
        // its bars, which keeps it apart from a null.
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// Looks for the server in a fixed order: the driver must be there, then ORLAKT_PG_HOST wins if
// set, and only then is the file named by ORLAKT_PG_SOCKET_FILE read.
QString testServerHost(QString& why) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        why = QStringLiteral("Qt's PostgreSQL driver is not installed (libqt6sql6-psql)");
        return {};
    }
    QString host = qEnvironmentVariable("ORLAKT_PG_HOST");
    if (!host.isEmpty())
        return host;
    const QString file = qEnvironmentVariable("ORLAKT_PG_SOCKET_FILE");
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("no test server: the run's pg_server_start step did not leave %1").arg(file);
        return {};
    }
    QString line = QString::fromUtf8(f.readAll()).trimmed();
    // A line starting with "!" carries a reason instead of a host: "!no initdb" gives "no test
    // server: no initdb". An empty file gives the message without a reason.
    if (line.isEmpty() || line.startsWith(QLatin1Char('!'))) {
        why = QStringLiteral("no test server: %1").arg(line.mid(1));
        return {};
    }
    return line;
}

TestDatabase::TestDatabase(const QString& givenHost) {
    // testServerHost writes its reason straight into the member `why`, which SKIP_WITHOUT then
    // shows.
    const QString host = givenHost.isEmpty() ? testServerHost(why) : givenHost;
    if (host.isEmpty())
        return;
    // Nine characters of prefix and 16 hex digits make 25, well inside PostgreSQL's 63-byte limit
    // for names. Lower-case letters, digits and underscores need no quoting in the statements
    // below.
    QString name = QStringLiteral("orlakt_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // The name is made here, never typed: the one statement built from text in the tests.
    if (!runAdmin(host, QStringLiteral("postgres"), QStringLiteral("create database %1").arg(name), why))
        return;
    // Filled only once the database exists; the port keeps the default of ConnectionSettings.
    settings.host = host;
    settings.database = name;
    settings.user = QStringLiteral("orlakt");
    ok = true;
}

TestDatabase::~TestDatabase() {
    // Nothing was created, so there is nothing to drop.
    if (!ok)
        return;
    QString why2;
    // Goes through the "postgres" database because a session cannot drop the one it is connected
    // to. `force` ends connections a test left open, which would otherwise make the drop fail.
    runAdmin(settings.host, QStringLiteral("postgres"),
             QStringLiteral("drop database if exists %1 with (force)").arg(settings.database), why2);
}

bool TestDatabase::exec(const QString& sql) const {
    QString why2;
    return runAdmin(settings.host, settings.database, sql, why2);
}

OwnServer::OwnServer() {
    QString reason;
    // Only a check that the run has a server at all; the host found is not used, and without one
    // no own server is tried.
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
    // The script prints the host on its standard output; the same text is later passed back to it
    // to stop, halt or resume this server.
    host = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitCode() != 0 || host.isEmpty()) {
        why = QStringLiteral("own test server did not start: %1").arg(QString::fromUtf8(p.readAllStandardError()));
        return;
    }
    ok = true;
}

OwnServer::~OwnServer() {
    // Tests the host, not `ok`: a start that printed a host but ended with an error is still
    // stopped.
    if (!host.isEmpty())
        QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), host});
}

bool OwnServer::halt() {
    return QProcess::execute(QStringLiteral("bash"), {script(), "halt", host}) == 0;
}
bool OwnServer::resume() {
    return QProcess::execute(QStringLiteral("bash"), {script(), "resume", host}) == 0;
}

namespace {
// The server programs of the newest PostgreSQL installed.
QString serverPrograms() {
    // The first folder in this order that holds initdb is taken, so with 15 and 17 both installed
    // 15 is used.
    for (const char* v : {"15", "16", "17", "14", "13"}) {
        QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(QLatin1String(v));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    // Otherwise the PATH decides: "/opt/pg/bin/initdb" gives "/opt/pg/bin", where pg_ctl is then
    // expected too.
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    return initdb.isEmpty() ? QString() : initdb.left(initdb.lastIndexOf(QLatin1Char('/')));
}

// Runs a program, as the postgres system user when this is root; true when it ended with 0.
bool runAsServer(const QStringList& command, const QString& folder, QString& why) {
    QStringList args = command;
    QString program = args.takeFirst();
    // initdb and the server refuse to run as root. The "--" keeps runuser from taking the
    // program's options for its own.
    if (::geteuid() == 0) {
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        program = QStringLiteral("runuser");
    }
    QProcess p;
    // The postgres user may not be allowed into the folder the tests were started from.
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The exit code means something only after a normal exit, so a crash is checked for
    // separately.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QStringLiteral("%1 failed: %2").arg(command.join(' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// A free TCP port on 127.0.0.1 as the system tells it.
int freePort() {
    // Binding to port 0, as the zeroed address asks, makes the system pick a port, which
    // getsockname then reads back. The result is 0 when any of these calls fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    // Closing frees the port for the server, but another program may take it first; startOnTcp
    // tries again for that reason.
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    // write gives -1 on an error, so an empty text, with 0 bytes written, still counts as success.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}
} // namespace

// Prepares the data folder but starts nothing; start does that. Each early return leaves `ok`
// false with the reason in `why`.
OwnCluster::OwnCluster(const QString& superuser) {
    m_bin = serverPrograms();
    if (m_bin.isEmpty()) {
        why = QStringLiteral("PostgreSQL server programs are not installed (package postgresql)");
        return;
    }
    m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orlakt-own-XXXXXX"));
    folder = m_dir->path();
    if (!m_dir->isValid()) {
        why = QStringLiteral("no temporary folder");
        return;
    }
    // The server must own its data folder, and initdb, run as postgres, has to create it in here.
    if (::geteuid() == 0 && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:"), folder}) != 0) {
        why = QStringLiteral("there is no postgres user to run the server as");
        return;
    }
    // QTemporaryDir makes the folder for its owner alone; others must be able to enter it to reach
    // the socket.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (!runAsServer({m_bin + QStringLiteral("/initdb"), QStringLiteral("-D"), path(QStringLiteral("data")),
                      QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"), superuser,
                      QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
                      QStringLiteral("--no-instructions")},
                     folder, why))
        return;
    // Appended once, so that each start only rewrites orlakt_test.conf. Coming last in the file,
    // its settings win over those initdb wrote.
    QFile conf(path(QStringLiteral("data/postgresql.conf")));
    if (!conf.open(QIODevice::Append) || conf.write("\ninclude_if_exists = 'orlakt_test.conf'\n") < 0) {
        why = QStringLiteral("postgresql.conf could not be written");
        return;
    }
    ok = true;
}

OwnCluster::~OwnCluster() {
    // Must come before the members are destroyed, as m_dir then deletes the folder the server is
    // running in.
    stop();
}

bool OwnCluster::start(const QStringList& settings, const QStringList& hba) {
    stop();
    // PostgreSQL takes the last of repeated settings, so the caller's lines, added after these,
    // override them: startOnTcp replaces the empty listen_addresses this way.
    QStringList conf = {QStringLiteral("listen_addresses = ''"),
                        QStringLiteral("unix_socket_directories = '%1'").arg(folder), QStringLiteral("fsync = off"),
                        QStringLiteral("max_connections = 40")};
    conf << settings;
    // Only a line spelled exactly this way is noticed; "port = 5433" sets `port` to 5433.
    for (const QString& line : settings)
        if (line.startsWith(QLatin1String("port = ")))
            port = line.mid(7).toInt();
    // With no `hba` lines the pg_hba.conf already in the data folder stays in force.
    if (!writeText(path(QStringLiteral("data/orlakt_test.conf")), conf.join(QLatin1Char('\n')) + QLatin1Char('\n')) ||
        (!hba.isEmpty() &&
         !writeText(path(QStringLiteral("data/pg_hba.conf")), hba.join(QLatin1Char('\n')) + QLatin1Char('\n')))) {
        why = QStringLiteral("the settings could not be written");
        return false;
    }
    // Waits until the server accepts connections, for up to 30 seconds, which stays below the 60
    // seconds runAsServer allows.
    m_running = runAsServer({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), path(QStringLiteral("data")),
                             QStringLiteral("-l"), path(QStringLiteral("log")), QStringLiteral("-w"),
                             QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("start")},
                            folder, why);
    if (!m_running) {
        // pg_ctl says little about the cause, so the last 2000 bytes of the server's log are added
        // to `why`.
        QFile log(path(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly))
            why += QString::fromLocal8Bit(log.readAll().right(2000));
    }
    return m_running;
}

bool OwnCluster::startOnTcp(const QStringList& settings, const QStringList& hba) {
    // A new port is asked for on each of up to five tries, and a try without a port is used up
    // too. After the last one `why` tells of the latest failed start.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int free = freePort();
        if (free > 0 && start(settings + QStringList{QStringLiteral("listen_addresses = '127.0.0.1'"),
                                                     QStringLiteral("port = %1").arg(free)},
                              hba))
            return true;
    }
    return false;
}

void OwnCluster::stop() {
    // Makes a repeated stop harmless, so start and the destructor can call it without checking.
    if (!m_running)
        return;
    QString ignored;
    // "fast" disconnects the clients instead of waiting for them, so a connection a test left open
    // does not hold up the stop.
    runAsServer({m_bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), path(QStringLiteral("data")),
                 QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
                folder, ignored);
    m_running = false;
}

// Needed for key files: one made by root and readable by its owner alone could not be opened by a
// server running as postgres.
bool OwnCluster::giveToServer(const QString& name) const {
    return ::geteuid() != 0 ||
           QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:"), path(name)}) == 0;
}

QString makeCertificates(const QString& folder) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral("the openssl program is not installed (package openssl)");
    // Names the curve file that the first step writes, so that step has to stay ahead of the ones
    // making keys.
    const QString ec = QStringLiteral("ec:") + folder + QStringLiteral("/curve.pem");
    // The order matters: the root and the server's request must exist before the x509 step signs
    // one with the other. "-nodes" leaves the keys without a passphrase, which the server would
    // otherwise ask for when starting.
    const QList<QStringList> steps = {
        {"ecparam", "-name", "prime256v1", "-out", "curve.pem"},
        {"req", "-x509", "-newkey", ec, "-nodes", "-days", "2", "-subj", "/CN=Orlakt test root", "-keyout",
         "root.key", "-out", "root.crt"},
        {"req", "-newkey", ec, "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"},
        {"x509", "-req", "-in", "server.csr", "-CA", "root.crt", "-CAkey", "root.key", "-CAcreateserial", "-days",
         "2", "-extfile", "server.ext", "-out", "server.crt"},
        {"req", "-x509", "-newkey", ec, "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
         "subjectAltName=DNS:localhost", "-keyout", "self.key", "-out", "self.crt"},
    };
    // The signing step reads the name from this file. It has to be written before the steps run.
    if (!writeText(folder + QStringLiteral("/server.ext"), QStringLiteral("subjectAltName = DNS:localhost\n")))
        return QStringLiteral("the certificate's extensions could not be written");
    for (const QStringList& step : steps) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(openssl, step);
        // The first failing step ends the work, since later ones may need its files; those already
        // made stay in the folder.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("openssl %1 failed: %2").arg(step.join(' '), QString::fromLocal8Bit(p.readAll()));
    }
    // PostgreSQL refuses a private key that others can read.
    for (const char* key : {"/root.key", "/server.key", "/self.key"})
        QFile::setPermissions(folder + QLatin1String(key), QFile::ReadOwner | QFile::WriteOwner);
    return {};
}
