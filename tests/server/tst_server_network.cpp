// What the shared register trusts the network and the other sessions with, on a real PostgreSQL
// server: a session that holds a row or a server that is slow never holds a desk for longer than
// the timeouts; a notice is a hint that names records, whoever sends it; "server.ini" gives its
// values as written.
#include "filesupport.h"
#include "server/serverregister.h"
#include "serverfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <libpq-fe.h>
#include <semaphore>
#include <sys/stat.h>
#include <thread>

using namespace srv;

Q_DECLARE_METATYPE(srv::Notice)

namespace {

int desks = 0;
std::unique_ptr<ServerRegister> desk(const ConnectionSettings& s) {
    return std::make_unique<ServerRegister>(s, QStringLiteral("net-desk-%1").arg(++desks));
}

Change insert(const std::string& shown, const char* client) {
    Change c;
    c.kind = Change::Insert;
    c.columns[reg::ReceiptNo] = shown;
    c.columns[reg::ClientName] = w(client);
    c.columns[reg::Readiness].assign(1, '-');
    return c;
}

ServerResult<Stored> applyOne(ServerRegister& d, const Change& c) {
    return d.apply({c}, std::nullopt);
}

Snapshot loaded(ServerRegister& d) {
    ServerResult<Snapshot> s = d.load();
    if (!s) {
        qWarning() << "load:" << s.error().message;
        return {};
    }
    return std::move(*s);
}

// Another program's session on the same database: plain libpq, none of the program's options.
class Session {
public:
    explicit Session(const ConnectionSettings& s) {
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port), db = s.database.toUtf8(),
                         user = s.user.toUtf8();
        const char* keys[] = {"host", "port", "dbname", "user", nullptr};
        const char* values[] = {host.constData(), port.constData(), db.constData(), user.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
    }
    ~Session() { PQfinish(m_conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    bool exec(const char* sql) {
        PGresult* r = PQexec(m_conn, sql);
        const bool done = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!done)
            qWarning() << "session:" << PQresultErrorMessage(r);
        PQclear(r);
        return done;
    }
    // One notice on the register's channel, in a transaction of its own.
    bool notify(const QByteArray& payload) {
        const char* values[] = {payload.constData()};
        PGresult* r = PQexecParams(m_conn, "select pg_notify('orlakt_register', $1)", 1, nullptr, values, nullptr,
                                   nullptr, 0);
        const bool done = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return done;
    }

private:
    PGconn* m_conn = nullptr;
};

// Lets the event loop run until no notice has come for a while.
void untilQuiet(QSignalSpy& spy) {
    qsizetype seen = -1;
    while (seen != spy.size()) {
        seen = spy.size();
        QTest::qWait(300);
    }
}

#define CONNECT(d) QVERIFY2((d)->connect().has_value(), "no connection")

} // namespace

class TstServerNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<srv::Notice>(); }
    void timeouts_data();
    void timeouts();
    void noticeFlood();
    void settingsFileValues_data();
    void settingsFileValues();
    void semicolonReachesTheServer();
    void savingOverAMalformedFile();
    void moveInFromAFifo();
};

void TstServerNetwork::timeouts_data() {
    QTest::addColumn<QString>("hold");
    QTest::addColumn<bool>("intake");
    QTest::newRow("intake, receipt counter row held") << "counter" << true;
    QTest::newRow("edit, its record's row held") << "record" << false;
    QTest::newRow("intake, server slow to insert") << "slow" << true;
}

// Another session holds what a save needs, or the server takes its time: the save comes back within
// the statement timeout as a save the server did not take, says so, and goes in once it is free.
void TstServerNetwork::timeouts() {
    QFETCH(QString, hold);
    QFETCH(bool, intake);
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto d = desk(db.settings);
    CONNECT(d);
    QVERIFY(applyOne(*d, insert("1", "Один")).has_value());
    const StoredRecord first = loaded(*d).records.at(0);
    Change change = insert("2", "Два");
    if (!intake) {
        change.kind = Change::Update;
        change.receipt = first.receipt();
        change.version = first.version;
        for (int col = 0; col < reg::kColumns; ++col)
            change.columns[size_t(col)] = first.fields[size_t(reg::fieldOfColumn(col))];
        change.columns[reg::ClientName] = w("Один, изменён");
    }

    Session other(db.settings);
    QVERIFY(other.ok());
    if (hold == "counter")
        QVERIFY(other.exec("begin") && other.exec("select 1 from orlakt_settings where id = 1 for update"));
    else if (hold == "record")
        QVERIFY(other.exec("begin") && other.exec("select 1 from orlakt_record where receipt_no = '1' for update"));
    else
        QVERIFY(db.exec("create function orlakt_test_slow() returns trigger language plpgsql as $$ begin "
                        "perform pg_sleep(12); return new; end $$") &&
                db.exec("create trigger orlakt_test_slow before insert on orlakt_record for each row execute "
                        "function orlakt_test_slow()"));
    // Without a timeout the save would wait for this: the session lets go after 12 s at the latest.
    std::binary_semaphore saved(0);
    std::thread letGo([&] {
        saved.try_acquire_for(std::chrono::seconds(12));
        if (hold != "slow")
            other.exec("commit");
    });
    QElapsedTimer clock;
    clock.start();
    const ServerResult<Stored> o = applyOne(*d, change);
    const qint64 waited = clock.elapsed();
    saved.release();
    letGo.join();
    QVERIFY(!o);
    QCOMPARE(o.error().status, Status::Lost);
    QVERIFY(!o.error().mayHaveCommitted);
    QVERIFY2(o.error().message.contains(QStringLiteral("не ответил")), qPrintable(o.error().message));
    QVERIFY2(waited < (kStatementSeconds + 1) * 1000, qPrintable(QString::number(waited)));
    if (hold == "slow")
        QVERIFY(db.exec("drop trigger orlakt_test_slow on orlakt_record"));

    // Nothing of it was stored; sent again once the row is free, it goes in as it was.
    if (!d->isConnected())
        CONNECT(d);
    const ServerResult<Stored> again = applyOne(*d, change);
    QVERIFY2(again, qPrintable(messageOf(again)));
    const Snapshot s = loaded(*d);
    QCOMPARE(int(s.records.size()), intake ? 2 : 1);
    QCOMPARE(s.records.back().fields[reg::ClientName], change.columns[reg::ClientName]);
}

// Any session may send on the channel. Whatever it sends, a desk hears at most the records named,
// and the whole register only when a register file was really moved in.
void TstServerNetwork::noticeFlood() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    auto b = desk(db.settings);
    CONNECT(a);
    CONNECT(b);
    QSignalSpy heard(a.get(), &ServerRegister::notified);
    Session other(db.settings);
    QVERIFY(other.ok());
    for (const char* junk : {"", "r ", "x", "i", "i ", "u", "everything", "s extra", "R"})
        QVERIFY(other.notify(junk));
    QVERIFY(other.notify("u " + QByteArray(51, '9')));
    for (int i = 0; i < 300; ++i)
        QVERIFY(other.notify("r"));
    for (int i = 0; i < 300; ++i)
        QVERIFY(other.notify("u 7"));
    QVERIFY(other.notify("d 1 2 3"));
    untilQuiet(heard);
    int named = 0;
    for (const QList<QVariant>& signal : heard) {
        const Notice n = signal.at(0).value<Notice>();
        QVERIFY2(n.kind != Notice::Everything, "a notice anyone can send made the desk reload its register");
        if (n.kind == Notice::Updated && n.receipt == "7")
            ++named;
        else
            QVERIFY2(n.kind == Notice::Deleted && n.receipt == "1 2 3", n.receipt.c_str());
    }
    QVERIFY(named >= 1 && named <= 300);

    // A register file moved in by a desk is heard once as such; the same notice sent again is not.
    QTemporaryDir dir;
    QFile f(dir.filePath("base.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recordBytes(fieldsOf(registerRow("1", "Иванов")), 2) +
            recordBytes(fieldsOf(registerRow("2", "Петров")), 3));
    f.close();
    heard.clear();
    int moved = 0;
    QVERIFY(into(b->importRegisterFile(f.fileName()), moved));
    QCOMPARE(moved, 2);
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, 2000);
    QCOMPARE(int(heard.at(0).at(0).value<Notice>().kind), int(Notice::Everything));
    for (int i = 0; i < 100; ++i)
        QVERIFY(other.notify("r"));
    untilQuiet(heard);
    QCOMPARE(heard.size(), 1);
}

void TstServerNetwork::settingsFileValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::newRow("a \";\" in a value, as typed")
        << QByteArray("[server]\ndatabase=shop;east\nuser=orlakt\n") << "shop;east"
        << "orlakt";
    QTest::newRow("\";\" and \",\" and blanks, quoted")
        << QByteArray("[server]\r\ndatabase = \"shop;east, 2\"\r\nuser=\" orlakt\"\r\n") << "shop;east, 2"
        << " orlakt";
    QTest::newRow("comments and other sections")
        << QByteArray("; the shop's server\n[other]\ndatabase=no\n[server]\n# desk 2\ndatabase=shop;east\nuser=a=b\n")
        << "shop;east"
        << "a=b";
}

void TstServerNetwork::settingsFileValues() {
    QFETCH(QByteArray, file);
    QFETCH(QString, database);
    QFETCH(QString, user);
    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    const std::optional<ConnectionSettings> read = readConnectionSettings(path);
    QVERIFY(read);
    QCOMPARE(read->database, database);
    QCOMPARE(read->user, user);
    // Written and read again: the same.
    writeConnectionSettings(path, *read);
    QCOMPARE(readConnectionSettings(path), read);
}

// The values reach the server as they stand in the file: a database whose name holds a ";" is the
// one connected to.
void TstServerNetwork::semicolonReachesTheServer() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    const QString name = db.settings.database + QStringLiteral(";east");
    QVERIFY(db.exec(QStringLiteral("create database \"%1\"").arg(name)));
    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[server]\nhost=%1\nport=%2\ndatabase=%3\nuser=%4\n")
                .arg(db.settings.host, QString::number(db.settings.port), name, db.settings.user)
                .toUtf8());
    f.close();
    const std::optional<ConnectionSettings> read = readConnectionSettings(path);
    QVERIFY(read);
    QCOMPARE(read->database, name);
    {
        auto d = desk(*read);
        const ServerResult<> o = d->connect();
        QVERIFY2(o, qPrintable(messageOf(o)));
        QVERIFY(applyOne(*d, insert("1", "Один")).has_value());
    }
    QVERIFY(db.exec(QStringLiteral("drop database \"%1\"").arg(name)));
}

// "Сохранить" over a file that the settings reader of old found malformed: written, and no failure.
void TstServerNetwork::savingOverAMalformedFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[server\nhost\n=\n\"\n[server]\ndatabase=old\n\\\n");
    f.close();
    const ConnectionSettings s{QStringLiteral("/run/shop"), 5433, QStringLiteral("shop"), QStringLiteral("desk2")};
    const Result<void> written = writeConnectionSettings(path, s);
    QVERIFY2(written, qPrintable(written ? QString() : written.error()));
    QCOMPARE(readConnectionSettings(path), std::optional<ConnectionSettings>(s));
}

// "Перенести" reads base.dat through the register file's reader: a FIFO of that name is refused at
// once, never waited on, and the server's register stays empty.
void TstServerNetwork::moveInFromAFifo() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("base.dat"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    auto d = desk(db.settings);
    CONNECT(d);
    QElapsedTimer clock;
    clock.start();
    const ServerResult<int> o = d->importRegisterFile(path);
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!o);
    QCOMPARE(o.error().status, Status::Failed);
    QVERIFY2(o.error().message.contains(QStringLiteral("не обычный файл")), qPrintable(o.error().message));
    QVERIFY(loaded(*d).records.empty());
}

QTEST_GUILESS_MAIN(TstServerNetwork)
#include "tst_server_network.moc"
