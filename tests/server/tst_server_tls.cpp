// The connection to a real PostgreSQL server of the test's own that takes TLS, with certificates the
// test makes with openssl: "server.ini" names the mode and the root certificate, verify-full refuses
// a name the certificate was not given for and a certificate the shop's root did not sign, and
// takes the right one; every refusal is told in Russian.
#include "server/serverregister.h"
#include "serverfixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace srv;

namespace {

// Gives each register its own connection name, "tls-1", "tls-2" and so on, by which the test later
// finds the connection in Qt's list.
int opened = 0;

// What the server shows: its certificate the shop's root signed, a self-signed one, or no TLS at all.
QStringList serverSettings(const QString& shows) {
    QStringList s;
    // With no settings at all the server keeps PostgreSQL's default, which is TLS off.
    if (shows == "plain")
        return s;
    const QString name = shows == "signed" ? QStringLiteral("server") : QStringLiteral("self");
    // The server looks for these names in its data directory, which is why initTestCase() copies
    // the files there.
    s << QStringLiteral("ssl = on") << QStringLiteral("ssl_cert_file = '%1.crt'").arg(name)
      << QStringLiteral("ssl_key_file = '%1.key'").arg(name);
    return s;
}

} // namespace

// One cluster serves the whole run. initTestCase() makes the certificates, and connections()
// restarts the server whenever a row wants it to show something else. The tests of the settings
// file and of early refusals need no server and run without one.
class TstServerTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_cluster.reset(); }
    void settingsFileKeepsTheMode();
    void refusedBeforeConnecting_data();
    void refusedBeforeConnecting();
    void connections_data();
    void connections();

private:
    std::unique_ptr<OwnCluster> m_cluster;
    // Empty at first, so the first row of connections() always starts the server.
    QString m_shows; // what the cluster shows now
};

void TstServerTls::initTestCase() {
    m_cluster = std::make_unique<OwnCluster>();
    if (!m_cluster->ok)
        return;
    // If the certificates cannot be made, the cluster is marked as not usable and keeps the
    // reason, so connections() is skipped and not failed.
    if (const QString why = makeCertificates(m_cluster->folder); !why.isEmpty()) {
        m_cluster->ok = false;
        m_cluster->why = why;
        return;
    }
    // Both pairs are copied at once, so a later restart only has to name the other one. PostgreSQL
    // refuses a key whose owner is neither its own user nor root, hence the handing over. The root
    // certificate stays outside: it is the client that reads it.
    for (const char* f : {"server.crt", "server.key", "self.crt", "self.key"})
        QVERIFY(QFile::copy(m_cluster->path(QLatin1String(f)), m_cluster->path(QStringLiteral("data/") + f)) &&
                m_cluster->giveToServer(QStringLiteral("data/") + f));
}

// The mode and the root certificate are read and written as any other value of the file; a file
// without them is written as before.
void TstServerTls::settingsFileKeepsTheMode() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The port is left out and the path has a blank inside quotes; both matter for the comparisons
    // below.
    f.write("[server]\nhost=shop-server\ndatabase=orlakt\nuser=desk2\nsslmode=verify-full\n"
            "sslrootcert=\"/etc/orlakt/shop root.crt\"\n");
    // Closing writes out the buffered text before the file is read by its path, and lets the same
    // QFile be opened again further down.
    f.close();
    const std::optional<ConnectionSettings> read = readConnectionSettings(path);
    QVERIFY(read);
    QCOMPARE(read->sslMode, QStringLiteral("verify-full"));
    QCOMPARE(read->sslRootCert, QStringLiteral("/etc/orlakt/shop root.crt"));
    QVERIFY(writeConnectionSettings(path, *read));
    // Both sides are optionals, so a file that could not be read back would fail here too.
    QCOMPARE(readConnectionSettings(path), read);
    ConnectionSettings plain = *read;
    plain.sslMode.clear();
    plain.sslRootCert.clear();
    QVERIFY(writeConnectionSettings(path, plain));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The whole file is compared: the emptied values leave no keys behind, not even empty ones,
    // and the port that was missing is now written as 5432.
    QCOMPARE(f.readAll(), QByteArray("[server]\nhost=shop-server\nport=5432\ndatabase=orlakt\nuser=desk2\n"));
}

// Each row holds settings that must be turned down for what they say, with a part of the message
// expected.
void TstServerTls::refusedBeforeConnecting_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("told");
    // Close to "verify-ca" and "verify-full" but neither of them.
    QTest::newRow("a mode libpq does not know") << "verify"
                                                << ""
                                                << "Неизвестный режим шифрования «verify»";
    // Qt's driver would part the options there.
    QTest::newRow("a \";\" in the root's file name") << "verify-full"
                                                     << "/tmp/a;sslmode=disable"
                                                     << "не может быть знака «;»";
}

void TstServerTls::refusedBeforeConnecting() {
    QFETCH(QString, mode);
    QFETCH(QString, root);
    QFETCH(QString, told);
    // Nothing has to listen at this address, since the expected messages are about the settings
    // and not about the server.
    ConnectionSettings s{QStringLiteral("localhost"), 5432, QStringLiteral("orlakt"), QStringLiteral("orlakt")};
    s.sslMode = mode;
    s.sslRootCert = root;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("refused"));
    // This local result hides the counter of the same name above.
    const Result<> opened = openConnection(db, s);
    QVERIFY(!opened);
    QVERIFY2(opened.error().contains(told), qPrintable(opened.error()));
    // The handle has to let go first; Qt warns that a connection is still in use if it is removed
    // while a QSqlDatabase refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("refused"));
}

// Rows with the same "shows" stand together because each change restarts the server: in this order
// it starts three times, for "signed", "self" and "plain".
void TstServerTls::connections_data() {
    QTest::addColumn<QString>("shows"); // what the server shows (the rows are in that order)
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("root"); // "shop": the root that signed the server's; "none": no such file
    QTest::addColumn<QString>("told"); // empty: connected, encrypted unless "disable"
    QTest::newRow("verify-full, the name in the certificate") << "signed"
                                                              << "localhost"
                                                              << "verify-full"
                                                              << "shop"
                                                              << "";
    // The same server as in the row above, reached by address. Only the name to be checked
    // differs, so the refusal can come from nothing else.
    QTest::newRow("verify-full, an address the certificate was not given for") << "signed"
                                                                               << "127.0.0.1"
                                                                               << "verify-full"
                                                                               << "shop"
                                                                               << "выдан не на имя «127.0.0.1»";
    QTest::newRow("verify-full, no root certificate file") << "signed"
                                                           << "localhost"
                                                           << "verify-full"
                                                           << "none"
                                                           << "Нет файла корневого сертификата";
    // The address that verify-full refused passes here: verify-ca checks who signed the
    // certificate, not whom it was given to.
    QTest::newRow("verify-ca checks no name") << "signed"
                                              << "127.0.0.1"
                                              << "verify-ca"
                                              << "shop"
                                              << "";
    // Here it is the server that refuses: its access list has only a "hostssl" line for TCP, which
    // an unencrypted connection does not match.
    QTest::newRow("no encryption, where the server takes none without it") << "signed"
                                                                           << "localhost"
                                                                           << "disable"
                                                                           << ""
                                                                           << "только с шифрованием";
    // With no mode given, libpq prefers TLS and tries it first, so the connection must still turn
    // out encrypted.
    QTest::newRow("libpq's default") << "signed"
                                     << "localhost"
                                     << ""
                                     << ""
                                     << "";
    QTest::newRow("verify-full, a self-signed certificate") << "self"
                                                            << "localhost"
                                                            << "verify-full"
                                                            << "shop"
                                                            << "не подписан корневым сертификатом";
    QTest::newRow("verify-ca, a self-signed certificate") << "self"
                                                          << "localhost"
                                                          << "verify-ca"
                                                          << "shop"
                                                          << "не подписан корневым сертификатом";
    // The root is left empty because libpq checks the signature under "require" as well once it
    // has a root certificate.
    QTest::newRow("require takes any certificate") << "self"
                                                   << "localhost"
                                                   << "require"
                                                   << ""
                                                   << "";
    QTest::newRow("require, a server without TLS") << "plain"
                                                   << "localhost"
                                                   << "require"
                                                   << ""
                                                   << "не поддерживает шифрование";
}

// Connected through "server.ini" as the program reads it, or refused and told why.
void TstServerTls::connections() {
    QFETCH(QString, shows);
    QFETCH(QString, host);
    QFETCH(QString, mode);
    QFETCH(QString, root);
    QFETCH(QString, told);
    SKIP_WITHOUT(*m_cluster);
    // Restarts only when the row wants something else than the server shows now.
    if (shows != m_shows) {
        // "hostssl" matches TLS connections only, so nobody gets in over TCP without encryption.
        // The plain server needs "host", as no connection to it could ever match "hostssl". The
        // "local" line covers the Unix socket.
        const QStringList hba = {QStringLiteral("local all all trust"),
                                 shows == "plain" ? QStringLiteral("host all all 127.0.0.1/32 trust")
                                                  : QStringLiteral("hostssl all all 127.0.0.1/32 trust")};
        QVERIFY2(m_cluster->startOnTcp(serverSettings(shows), hba), qPrintable(m_cluster->why));
        // Set only after a successful start, so that after a failed one the next row tries again.
        m_shows = shows;
    }
    QTemporaryDir dir;
    const QString ini = dir.filePath(kSettingsFileName);
    // The port is taken from the cluster after it has been started.
    ConnectionSettings written{host, m_cluster->port, QStringLiteral("postgres"), QStringLiteral("orlakt")};
    written.sslMode = mode;
    // For "none" the path points into the new temporary folder, where no such file exists. Any
    // other word gives an empty value, which means no root certificate is named.
    written.sslRootCert = root == "shop"   ? m_cluster->path(QStringLiteral("root.crt"))
                          : root == "none" ? dir.filePath(QStringLiteral("no-such-root.crt"))
                                           : QString();
    QVERIFY(writeConnectionSettings(ini, written));
    const std::optional<ConnectionSettings> s = readConnectionSettings(ini);
    // What is read back must equal what was written, so a refusal below comes from these settings
    // and not from a value lost in the file.
    QVERIFY(s && *s == written);

    ServerRegister desk(*s, QStringLiteral("tls-%1").arg(++opened));
    const ServerResult<> connected = desk.connect();
    if (!told.isEmpty()) {
        QVERIFY(!connected);
        // Only a part of the message is compared, so the wording around it may change.
        QVERIFY2(connected.error().message.contains(told), qPrintable(connected.error().message));
        return;
    }
    QVERIFY2(connected, qPrintable(messageOf(connected)));
    // The register keeps its connection in Qt's list under the name it was given. The false asks
    // for it as it is, without opening it if it is closed.
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("tls-%1").arg(opened), false));
    // pg_stat_ssl has a row for each server process; the condition picks the one serving this very
    // connection.
    QVERIFY(q.exec("select ssl from pg_stat_ssl where pid = pg_backend_pid()") && q.next());
    // The server's own word on encryption: it must be on for every accepted row whose mode is not
    // "disable", including the one with no mode.
    QCOMPARE(q.value(0).toBool(), mode != "disable");
    Snapshot loaded;
    // Loading shows that the connection carries the program's real work and not just the
    // handshake.
    QVERIFY(into(desk.load(), loaded));
}

QTEST_GUILESS_MAIN(TstServerTls)
#include "tst_server_tls.moc"
