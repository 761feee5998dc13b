// The shared register on a real PostgreSQL server: two desks are two connections with their own
// names, as two programs on two computers would be.
#include "commithold.h"
#include "filesupport.h"
#include "server/serverregister.h"
#include "server/syncedregister.h"
#include "serverfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <set>

using namespace srv;

// QSignalSpy keeps the arguments of notified() as QVariants and the tests take them out with
// value<Notice>(), which needs the type declared here, outside every namespace.
Q_DECLARE_METATYPE(srv::Notice)

namespace {

// Raised by each call of desk(), so it equals the number in the newest desk's name.
// connectionCutInsideTheSave reads it right after making its desk to rebuild that name.
int desks = 0;
// A desk: its own connection to the test database.
std::unique_ptr<ServerRegister> desk(const ConnectionSettings& s) {
    return std::make_unique<ServerRegister>(s, QStringLiteral("desk-%1").arg(++desks));
}

// The 17 columns of a file record: receipt and client, the rest empty.
std::vector<std::string> cols(const std::string& receipt, const std::string& client) {
    // All kColumns strings start empty, so the columns not set here reach recordBytes() as empty
    // texts.
    std::vector<std::string> c(reg::kColumns);
    c[reg::ReceiptNo] = receipt;
    c[reg::ClientName] = client;
    return c;
}

// A filled-in intake as the grid would send it. The Cyrillic texts go through w() first, the ASCII
// ones are taken as they are.
Columns row(const std::string& receipt, const char* client, const char* fault = "вода") {
    Columns c;
    c[reg::ReceiptNo] = receipt;
    c[reg::ClientName] = w(client);
    c[reg::ClientPhone] = "8-900-1";
    c[reg::PhoneModel] = "Nokia 3310";
    c[reg::Imei] = "3510";
    c[reg::Fault] = w(fault);
    c[reg::DateReceived] = "07.03.2025";
    c[reg::Readiness] = "-";
    c[reg::Completeness] = w("ТА;АКБ");
    return c;
}

// The number goes into the ReceiptNo column only, as a wish: the server may store the record under
// another one, which comes back in Applied. Change::receipt and the version stay unset because
// there is no stored record to point at yet.
Change insert(const std::string& shown, const char* client) {
    Change c;
    c.kind = Change::Insert;
    c.columns = row(shown, client);
    return c;
}
// Sends back every column as it was read, with only the client replaced. The version is the one
// read, and that is how the server notices that another desk wrote the record in between. Fields
// and columns are numbered differently, hence fieldOfColumn() in the copy.
Change update(const StoredRecord& r, const char* client) {
    Change c;
    c.kind = Change::Update;
    c.receipt = r.receipt();
    c.version = r.version;
    for (int col = 0; col < reg::kColumns; ++col)
        c.columns[size_t(col)] = r.fields[size_t(reg::fieldOfColumn(col))];
    c.columns[reg::ClientName] = w(client);
    return c;
}
// A deletion carries the version too: a record changed since it was read must not be deleted by a
// desk that never saw the change.
Change remove(const StoredRecord& r) {
    Change c;
    c.kind = Change::Delete;
    c.receipt = r.receipt();
    c.version = r.version;
    return c;
}

// One change as a save of its own, without settings. The out list is filled only on success and
// keeps its old content on failure; the error is in the returned result.
ServerResult<Stored> applyOne(ServerRegister& d, const Change& c, std::vector<Applied>* out = nullptr) {
    ServerResult<Stored> o = d.apply({c}, std::nullopt);
    if (out && o)
        *out = o->applied;
    return o;
}

// A failed load is logged and gives a snapshot without records, so the warning in the test log is
// what tells it apart from an empty register.
Snapshot loaded(ServerRegister& d) {
    ServerResult<Snapshot> s = d.load();
    if (!s) {
        qWarning() << "load:" << s.error().message;
        return {};
    }
    return std::move(*s);
}

// Keeps the order of the load, so comparing two of these lists checks the order of the records as
// well as their numbers.
std::vector<std::string> receipts(const Snapshot& s) {
    std::vector<std::string> out;
    for (const StoredRecord& r : s.records)
        out.push_back(r.receipt());
    return out;
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: on a failed
// connection the whole test has to end, not just a helper. For the same reason it fits only
// functions returning void.
#define CONNECT(d) QVERIFY2((d)->connect().has_value(), qPrintable(messageOf((d)->connect())))

} // namespace

// Apart from settingsFile, each test makes a TestDatabase of its own, and makes it again for each
// row of its _data function, so no test sees records, counters or versions left by another.
// Expected numbers such as receipt 1 or version 1 rest on that.
class TstServerRegister : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the type is registered before any spy connects to
    // notified().
    void initTestCase() { qRegisterMetaType<srv::Notice>(); }

    void settingsFile();
    void connectionFailures_data();
    void connectionFailures();
    void schema_data();
    void schema();
    void intakeNumbers_data();
    void intakeNumbers();
    void intakeRace();
    void twoDesksOneRecord_data();
    void twoDesksOneRecord();
    void conflictUndoesTheWholeSave();
    void recordSettings();
    void settingsChangeWritesOneRow();
    void notifications_data();
    void notifications();
    void serverStopsAndComesBack();
    void connectionCutInsideTheSave_data();
    void connectionCutInsideTheSave();
    void moveIn_data();
    void moveIn();
    void moveInRefusesAFilledDatabase();
    void hundredThousandRecordsThereAndBack();
    void loadGivesTextsBackExactly_data();
    void loadGivesTextsBackExactly();
    void loadWithOneConnectionOnly();
};

void TstServerRegister::settingsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kSettingsFileName);
    // The directory is new and empty, so this is the case of a missing file: the reader has to
    // give nothing rather than settings made of defaults.
    QVERIFY(!readConnectionSettings(path));
    const ConnectionSettings s{QStringLiteral("db.shop.local"), 6543, QStringLiteral("orlakt"),
                               QStringLiteral("desk2")};
    writeConnectionSettings(path, s);
    const auto back = readConnectionSettings(path);
    QVERIFY(back);
    QCOMPARE(*back, s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Looks at the raw bytes of the file, in lower case, so that a key spelled with capitals would
    // be found too.
    QVERIFY(!f.readAll().toLower().contains("password"));
    // A file without a port takes PostgreSQL's.
    QFile plain(path);
    // The same path again: Truncate drops what the round trip wrote, so port 6543 cannot linger
    // and the 5432 read below can come only from the reader's default.
    QVERIFY(plain.open(QIODevice::WriteOnly | QIODevice::Truncate));
    plain.write("[server]\nhost=/run/x\ndatabase=shop\nuser=a\n");
    plain.close();
    QCOMPARE(readConnectionSettings(path)->port, 5432);
    QCOMPARE(readConnectionSettings(path)->host, QStringLiteral("/run/x"));
}

// Each row spoils one setting of a working connection. The expected text is a part of the message,
// which may say more around it.
void TstServerRegister::connectionFailures_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no server on that socket") << "host"
                                              << "не отвечает";
    QTest::newRow("no such database") << "database"
                                      << "нет базы данных «nosuchdb»";
    QTest::newRow("no such user") << "user"
                                  << "нет пользователя «nosuchuser»";
    QTest::newRow("no database named") << "empty"
                                       << "Не указана база данных";
}

void TstServerRegister::connectionFailures() {
    QFETCH(QString, what);
    QFETCH(QString, expected);
    TestDatabase db;
    SKIP_WITHOUT(db);
    ConnectionSettings s = db.settings;
    // The client library of PostgreSQL takes a host that begins with a slash as the directory of a
    // Unix socket. An empty directory therefore gives a server that is not there, at once and
    // without any network.
    QTemporaryDir nowhere;
    if (what == "host")
        s.host = nowhere.path();
    else if (what == "database")
        s.database = QStringLiteral("nosuchdb");
    else if (what == "user")
        s.user = QStringLiteral("nosuchuser");
    else
        s.database.clear();
    auto d = desk(s);
    const ServerResult<> o = d->connect();
    QVERIFY(!o);
    // Failed and not Lost: Lost is for a connection that was up and broke during a call, as
    // serverStopsAndComesBack shows.
    QCOMPARE(o.error().status, Status::Failed);
    QVERIFY2(o.error().message.contains(expected), qPrintable(o.error().message));
    QVERIFY(!d->isConnected());
}

// An empty refusal means that both desks must get in; otherwise it is a part of the message that
// turns them away.
void TstServerRegister::schema_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("empty database") << ""
                                    << "";
    QTest::newRow("tables there already") << "made"
                                          << "";
    QTest::newRow("made by a newer program") << "newer"
                                             << "более новой версией";
    QTest::newRow("database not in UTF8") << "latin1"
                                          << "нужна UTF8";
}

void TstServerRegister::schema() {
    QFETCH(QString, before);
    QFETCH(QString, refusal);
    TestDatabase db;
    SKIP_WITHOUT(db);
    // Connecting is what makes the tables, so both cases need a desk that was here before. Its
    // record shows later that a second connect leaves existing tables as they are: the load must
    // still find one record.
    if (before == "made" || before == "newer") {
        auto first = desk(db.settings);
        CONNECT(first);
        QVERIFY(applyOne(*first, insert("1", "Иванов")).has_value());
    }
    // Adds one to whatever version is stored instead of writing a fixed number, so the case stays
    // valid when the program's own schema version rises.
    if (before == "newer")
        QVERIFY(db.exec("update orlakt_schema set version = version + 1"));
    ConnectionSettings s = db.settings;
    std::unique_ptr<TestDatabase> latin;
    if (before == "latin1") {
        QVERIFY(db.exec("select 1"));
        // Gives a database name of its own; the database behind it is dropped and made again under
        // the same name below.
        latin = std::make_unique<TestDatabase>();
        // Re-made in another encoding, from the template that allows it.
        QVERIFY(TestDatabase(db.settings.host).ok);
        QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "latin-admin");
        admin.setHostName(db.settings.host);
        // PostgreSQL cannot drop the database a session is connected to, so the work is done from
        // the postgres database.
        admin.setDatabaseName("postgres");
        admin.setUserName("orlakt");
        QVERIFY(admin.open());
        QSqlQuery q(admin);
        QVERIFY(q.exec("drop database " + latin->settings.database));
        // PostgreSQL allows an encoding other than the template's only when copying template0, and
        // the locale has to fit the encoding: C goes with any of them.
        QVERIFY(q.exec("create database " + latin->settings.database +
                       " encoding 'LATIN1' locale 'C' template template0"));
        admin.close();
        // The handle is emptied before removeDatabase(), which expects that no QSqlDatabase object
        // still refers to the connection name.
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase("latin-admin");
        s = latin->settings;
    }
    // Two desks starting at once on a fresh database both find the tables.
    auto a = desk(s);
    auto b = desk(s);
    // The calls run one after the other: on an empty database the first makes the tables, and the
    // second has to accept them as it finds them.
    const ServerResult<> oa = a->connect();
    const ServerResult<> ob = b->connect();
    if (!refusal.isEmpty()) {
        QVERIFY(!oa);
        QCOMPARE(oa.error().status, Status::Failed);
        QVERIFY2(oa.error().message.contains(refusal), qPrintable(oa.error().message));
        QVERIFY(!a->isConnected());
        return;
    }
    QVERIFY2(oa.has_value() && ob.has_value(), qPrintable(messageOf(oa) + messageOf(ob)));
    // Read through the second desk, so its connection is shown to work and not just to have been
    // accepted.
    Snapshot snap = loaded(*b);
    QCOMPARE(int(snap.records.size()), before == "made" ? 1 : 0);
    QVERIFY(db.exec("select 1 from orlakt_schema where version = " + QString::number(schemaVersion())));
}

// The number given is the greater of the shown number and the counter, moved up past numbers
// already in use; the counter then stands one after it. With counter 2 and two dialogs showing 9,
// the first gets 9 and sets the counter to 10, the second gets 10. With 5 and 6 held by moved
// records and the counter at 5, a dialog showing 5 gets 7.
void TstServerRegister::intakeNumbers_data() {
    QTest::addColumn<QStringList>("existing"); // receipts stored before, through a move
    QTest::addColumn<int>("counter");          // the server's counter before
    QTest::addColumn<QStringList>("shown");    // what each intake dialog showed, one desk after the other
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("both desks showed the same number")
        << QStringList{} << 1 << QStringList{"1", "1"} << QStringList{"1", "2"};
    QTest::newRow("shown number behind the counter") << QStringList{} << 7 << QStringList{"3"} << QStringList{"7"};
    QTest::newRow("shown number ahead of the counter")
        << QStringList{} << 2 << QStringList{"9", "9"} << QStringList{"9", "10"};
    QTest::newRow("counter on a number a moved record holds")
        << QStringList{"5", "6"} << 5 << QStringList{"5"} << QStringList{"7"};
}

void TstServerRegister::intakeNumbers() {
    QFETCH(QStringList, existing);
    QFETCH(int, counter);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, expected);
    TestDatabase db;
    SKIP_WITHOUT(db);
    // Two ways to set the counter: with existing records it travels inside the register file that
    // is moved in, without them it is written straight into the settings row once a desk has made
    // the tables.
    if (!existing.isEmpty()) {
        QTemporaryDir dir;
        QByteArray file;
        for (const QString& r : existing)
            file += recordBytes(fieldsOf(cols(r.toStdString(), "x")), counter);
        QFile f(dir.filePath("base.dat"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        auto m = desk(db.settings);
        CONNECT(m);
        int moved = 0;
        QVERIFY(into(m->importRegisterFile(f.fileName()), moved));
    } else {
        auto m = desk(db.settings);
        CONNECT(m);
        QVERIFY(db.exec("update orlakt_settings set next_receipt_no = " + QString::number(counter)));
    }
    std::vector<std::unique_ptr<ServerRegister>> desksHere;
    QStringList got;
    for (const QString& number : shown) {
        // A new desk for each number, so every intake comes over its own connection. They stay
        // open until the end, and the first one does the load below.
        desksHere.push_back(desk(db.settings));
        CONNECT(desksHere.back());
        std::vector<Applied> applied;
        QVERIFY(applyOne(*desksHere.back(), insert(number.toStdString(), "Петров"), &applied).has_value());
        QCOMPARE(int(applied.size()), 1);
        // A new record starts at version 1, also when it was stored under another number than the
        // one shown.
        QCOMPARE(applied[0].version, qint64(1));
        got << QString::fromStdString(applied[0].receipt);
    }
    QCOMPARE(got, expected);
    Snapshot snap = loaded(*desksHere.front());
    QCOMPARE(int(snap.records.size()), existing.size() + shown.size());
    // The counter ends one past the last number given, also where it had to step over numbers in
    // use: 7 was given in the last row, so 8 is next.
    QCOMPARE(snap.recordSettings.nextReceiptNo, expected.back().toInt() + 1);
    // The record went in under the number it was given, fields in their place.
    QCOMPARE(snap.records.back().receipt(), expected.back().toStdString());
    QCOMPARE(snap.records.back().fields[reg::ClientName], w("Петров"));
    QCOMPARE(snap.records.back().fields[reg::Completeness], w("ТА;АКБ"));
}

void TstServerRegister::intakeRace() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    {
        // Makes the tables and goes away before the threads start, so that they compete for
        // receipt numbers only and not for creating the schema.
        auto first = desk(db.settings);
        CONNECT(first);
    }
    // Four desks take in 25 phones each at the same moment, every one showing the number 1.
    constexpr int kDesks = 4, kEach = 25;
    // Each thread writes only to its own slot. The outer vectors get their size before the threads
    // start and are read after all have ended, so no lock is needed.
    std::vector<std::vector<std::string>> numbers(kDesks);
    std::vector<QString> errors(kDesks);
    std::vector<std::unique_ptr<QThread>> threads;
    threads.reserve(kDesks);
    // The thread number is captured by value because the loop goes on changing it; the rest is
    // captured by reference and outlives the threads, which are waited for below.
    for (int t = 0; t < kDesks; ++t)
        threads.emplace_back(QThread::create([&, t] {
            // Made inside the thread that uses it, since a QObject belongs to the thread that
            // creates it. Errors are kept as text and checked on the main thread, because QVERIFY
            // here would leave only this lambda.
            ServerRegister d(db.settings, QStringLiteral("race-%1").arg(t));
            if (const ServerResult<> o = d.connect(); !o.has_value()) {
                errors[size_t(t)] = o.error().message;
                return;
            }
            for (int i = 0; i < kEach; ++i) {
                const ServerResult<Stored> o = d.apply({insert("1", "Гонка")}, std::nullopt);
                if (!o.has_value()) {
                    errors[size_t(t)] = o.error().message;
                    return;
                }
                numbers[size_t(t)].push_back(o->applied[0].receipt);
            }
        }));
    // All threads are started before the first wait; starting and waiting in one loop would run
    // the desks one after another and there would be no race.
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        t->wait();
    std::set<std::string> all;
    for (int t = 0; t < kDesks; ++t) {
        QVERIFY2(errors[size_t(t)].isEmpty(), qPrintable(errors[size_t(t)]));
        all.insert(numbers[size_t(t)].begin(), numbers[size_t(t)].end());
    }
    // The set drops duplicates, so a number handed out twice would leave 99 here instead of 100.
    QCOMPARE(int(all.size()), kDesks * kEach);
    auto check = desk(db.settings);
    CONNECT(check);
    const Snapshot snap = loaded(*check);
    QCOMPARE(int(snap.records.size()), kDesks * kEach);
    std::set<std::string> stored;
    for (const StoredRecord& r : snap.records)
        stored.insert(r.receipt());
    // What the desks were told is what the table holds. With the counter at 101 below, a hundred
    // different numbers also leave no room for gaps: they are exactly 1 to 100.
    QCOMPARE(stored, all);
    QCOMPARE(snap.recordSettings.nextReceiptNo, kDesks * kEach + 1);
}

// Desk B always works from an outdated version. If the record still exists that is a Conflict, for
// an edit and a deletion alike; if it is no longer there, the answer is Gone.
void TstServerRegister::twoDesksOneRecord_data() {
    QTest::addColumn<QString>("first");  // what desk A stores first
    QTest::addColumn<QString>("second"); // what desk B then tries, from what it loaded before
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored"); // the client name stored afterwards, empty: no record
    QTest::newRow("both edit") << "edit"
                               << "edit" << int(Status::Conflict) << "Смирнов А.";
    QTest::newRow("one deletes, the other edits") << "delete"
                                                  << "edit" << int(Status::Gone) << "";
    QTest::newRow("one edits, the other deletes") << "edit"
                                                  << "delete" << int(Status::Conflict) << "Смирнов А.";
    QTest::newRow("both delete") << "delete"
                                 << "delete" << int(Status::Gone) << "";
}

void TstServerRegister::twoDesksOneRecord() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, status);
    QFETCH(QString, stored);
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    auto b = desk(db.settings);
    CONNECT(a);
    CONNECT(b);
    QVERIFY(applyOne(*a, insert("1", "Смирнов")).has_value());
    QVERIFY(applyOne(*a, insert("2", "Орлова")).has_value());
    // Both desks read the record at version 1 before either changes it. Loading B after A's change
    // would hand it the new version and there would be nothing to refuse.
    const StoredRecord seenByA = loaded(*a).records[0];
    const StoredRecord seenByB = loaded(*b).records[0];

    // A's change goes through: an edit lifts the record to version 2, a deletion takes it away. B
    // then sends version 1.
    QVERIFY(applyOne(*a, first == "edit" ? update(seenByA, "Смирнов А.") : remove(seenByA)).has_value());
    const ServerResult<Stored> o = applyOne(*b, second == "edit" ? update(seenByB, "Смирнова Б.") : remove(seenByB));
    QVERIFY(!o);
    QCOMPARE(int(o.error().status), status);
    QCOMPARE(o.error().receipt, std::string("1"));
    QVERIFY2(o.error().message.contains(QStringLiteral("квитанции №1")), qPrintable(o.error().message));

    std::optional<StoredRecord> now;
    // A record that does not exist is not an error for fetch(): the call succeeds and leaves the
    // optional empty.
    QVERIFY(into(b->fetch("1"), now));
    if (stored.isEmpty()) {
        QVERIFY(!now);
    } else {
        QVERIFY(now);
        QCOMPARE(now->fields[reg::ClientName], w(stored.toUtf8().constData()));
        // Exactly one step up, so A's edit counted once and B's refused change did not count at
        // all.
        QCOMPARE(now->version, seenByA.version + 1);
        // Desk B, having reloaded the row, can store its edit on top.
        QVERIFY(applyOne(*b, update(*now, "Смирнова Б.")).has_value());
    }
    // The other record was never touched.
    QVERIFY(into(b->fetch("2"), now));
    QVERIFY(now);
    // Still at its first version, so neither desk's change wrote to a neighbouring record.
    QCOMPARE(now->version, qint64(1));
}

void TstServerRegister::conflictUndoesTheWholeSave() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    auto b = desk(db.settings);
    CONNECT(a);
    CONNECT(b);
    QVERIFY(applyOne(*a, insert("1", "Один")).has_value());
    QVERIFY(applyOne(*a, insert("2", "Два")).has_value());
    const Snapshot seen = loaded(*b);
    // Lifts record 2 to version 2, while the snapshot B holds still says 1.
    QVERIFY(applyOne(*a, update(seen.records[1], "Два от A")).has_value());
    // B's one save: an edit that is fine, a new record, settings, and the edit that conflicts.
    RecordSettings recordSettings = seen.recordSettings;
    recordSettings.currencyName = w("грн");
    // The conflicting edit stands last on purpose: by then the edit of record 1 and the new
    // receipt 3 have been through the server, and only a rollback of the whole save can take them
    // back.
    const ServerResult<Stored> o = b->apply({update(seen.records[0], "Один от B"), insert("3", "Три"),
                                             update(seen.records[1], "Два от B")},
                                            recordSettings);
    QVERIFY(!o);
    QCOMPARE(o.error().status, Status::Conflict);
    QCOMPARE(o.error().receipt, std::string("2"));
    const Snapshot after = loaded(*b);
    QCOMPARE(receipts(after), (std::vector<std::string>{"1", "2"}));
    QCOMPARE(after.records[0].fields[reg::ClientName], w("Один"));
    QCOMPARE(after.records[1].fields[reg::ClientName], w("Два от A"));
    QCOMPARE(after.recordSettings.currencyName, std::string());
    // The refused intake would have moved the counter to 4, but it rolls back with the rest. A
    // PostgreSQL sequence would have kept that step, as sequences are not rolled back.
    QCOMPARE(after.recordSettings.nextReceiptNo, 3);
}

void TstServerRegister::recordSettings() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    CONNECT(a);
    QVERIFY(applyOne(*a, insert("1", "Один")).has_value());
    RecordSettings c;
    c.firmInfo = w("ООО Ремонт");
    c.masterName = w("Мастер");
    c.masterContact = "555-01";
    c.receiptHeader = w("Квитанция");
    c.currencyName = w("руб.");
    c.nextReceiptNo = 1; // never lowers the counter
    std::vector<Applied> applied;
    // An intake and the settings in the same save. The counter of 1 in the settings must not undo
    // the step the intake makes.
    QVERIFY(into(a->apply({insert("2", "Два")}, c), applied));
    Snapshot s = loaded(*a);
    RecordSettings expected = c;
    // Receipts 1 and 2 are taken, so the server keeps 3 although the settings sent say 1.
    expected.nextReceiptNo = 3;
    QCOMPARE(s.recordSettings, expected);
    // Every record carries them, the one stored before included, as every record of the file does.
    for (const StoredRecord& r : s.records) {
        QCOMPARE(r.fields[reg::FirmInfoField], c.firmInfo);
        QCOMPARE(r.fields[reg::ReceiptHeaderField], c.receiptHeader);
        QCOMPARE(r.fields[reg::CurrencyNameField], c.currencyName);
    }
    // A text longer than a field keeps its first 50 characters, as the file does.
    c.firmInfo = std::string(60, 'f');
    // A save with no changes but with settings is valid. The text of 60 characters comes back with
    // 50.
    QVERIFY(into(a->apply({}, c), applied));
    QCOMPARE(loaded(*a).recordSettings.firmInfo, std::string(50, 'f'));
}

// A change of the settings writes their one row, whatever the register holds: no record is written
// (so none held by another session holds it up), no history line but the settings'; every record
// still carries the settings as they are now where it is read and where a register file is written,
// and an update that changes no text of a record's own runs no history function at all.
void TstServerRegister::settingsChangeWritesOneRow() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    CONNECT(a);
    std::vector<Applied> applied;
    QVERIFY(into(a->apply({insert("1", "Один"), insert("2", "Два"), insert("3", "Три")}, std::nullopt), applied));
    Reader r(db.settings);
    QVERIFY(r.ok);
    // xmin is the transaction that wrote the present version of a row. PostgreSQL gives a
    // rewritten row a new one even if no value changes, so equal lists later prove that no record
    // was written.
    const QStringList written = r.rows("select xmin from orlakt_record order by pos");
    // The newest history line so far; lines with a greater id come from the settings change below.
    const QString lastLine = r.rows("select max(id) from orlakt_history").value(0);

    // Another session holds record 1 in a transaction that stays open past the lock's timeout.
    QSqlDatabase holder = QSqlDatabase::addDatabase("QPSQL", "settings-holder");
    holder.setHostName(db.settings.host);
    holder.setDatabaseName(db.settings.database);
    holder.setUserName(db.settings.user);
    QVERIFY(holder.open());
    QVERIFY(holder.transaction());
    QSqlQuery hold(holder);
    // The uncommitted update keeps a lock on the row of record 1. A settings change that wrote to
    // the records would have to wait for it.
    QVERIFY(hold.exec("update orlakt_record set client_name = 'held' where receipt_no = '1'"));
    RecordSettings c;
    c.firmInfo = w("ООО Ремонт");
    c.currencyName = w("руб.");
    c.nextReceiptNo = 1;
    QElapsedTimer clock;
    clock.start();
    const ServerResult<Stored> changed = a->apply({}, c);
    QVERIFY2(changed, qPrintable(messageOf(changed)));
    // The time limit is part of the proof: a save that waited for the held row would not be done
    // within a second.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // The rolled-back update leaves the earlier row version in force, with its old xmin, so the
    // holder itself does not disturb the comparison on the next line.
    QVERIFY(holder.rollback());
    QCOMPARE(r.rows("select xmin from orlakt_record order by pos"), written);
    // Its lines: the two settings changed, nothing of any record.
    QCOMPARE(r.rows("select count(*) filter (where action <> 'settings'), count(*) from orlakt_history where id > " +
                    lastLine),
             QStringList{"0|2"});

    // An edit after the change and one record never written since: both carry the new settings,
    // in the load and in a register file written from the server.
    Snapshot before = loaded(*a);
    // Record 2 is now written under the first currency, and the save below changes the currency
    // again while adding record 4. So the four records were last written at three different
    // points, and all of them must show the latest currency.
    QVERIFY(applyOne(*a, update(before.records[1], "Два, изменено")).has_value());
    c.currencyName = w("грн");
    QVERIFY(into(a->apply({insert("4", "Четыре")}, c), applied));
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.dat");
    const ServerResult<int> out = a->exportRegisterFile(path);
    QVERIFY2(out, qPrintable(messageOf(out)));
    QCOMPARE(*out, 4);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // Four whole records and nothing after them, which the offsets in the loop rely on.
    QCOMPARE(file.size(), 4 * reg::kRecordSize);
    const Snapshot after = loaded(*a);
    for (int i = 0; i < 4; ++i) {
        const char* rec = file.constData() + qsizetype(i) * reg::kRecordSize;
        QCOMPARE(std::string(reg::fieldAt(rec, reg::FirmInfoField)), c.firmInfo);
        QCOMPARE(std::string(reg::fieldAt(rec, reg::CurrencyNameField)), c.currencyName);
        // The master's name was left empty in both settings saves and has to stay so.
        QCOMPARE(std::string(reg::fieldAt(rec, reg::MasterNameField)), std::string());
        QCOMPARE(after.records[size_t(i)].fields[reg::CurrencyNameField], c.currencyName);
    }
    // Only the new client name of record 2 counts as an update in the history; the two settings
    // saves add no such line for any record.
    QCOMPARE(r.rows("select count(*) from orlakt_history where action = 'update'"), QStringList{"1"});

    // The history's update function runs for a record whose own texts changed, and for no other.
    QSqlQuery q(holder);
    // PostgreSQL counts calls of procedural functions only in sessions where this is on, so the
    // updates to be counted must run on this same connection.
    QVERIFY(q.exec("set track_functions = 'pl'"));
    QVERIFY(holder.transaction());
    // The view shows the calls made so far in the current transaction, so this has to run inside
    // it, before the rollback. No row yet means no call and gives 0; a failed query gives -1,
    // which cannot pass for either expected count.
    auto calls = [&] {
        QSqlQuery n(holder);
        return n.exec("select coalesce(sum(calls), 0) from pg_stat_xact_user_functions where funcname = "
                      "'orlakt_record_update_history'") &&
                       n.next()
                   ? n.value(0).toInt()
                   : -1;
    };
    // Touches all four rows but only a settings field and the version, nothing of a record's own
    // texts. The row count on the next line shows that the update did reach them, so that 0 calls
    // means something.
    QVERIFY(q.exec("update orlakt_record set firm_info = 'x', version = version + 1"));
    QCOMPARE(q.numRowsAffected(), 4);
    QCOMPARE(calls(), 0);
    // Two records get another client name, so the function runs twice: it goes by row, not by
    // statement.
    QVERIFY(q.exec("update orlakt_record set client_name = client_name || '!' where receipt_no in ('1', '2')"));
    QCOMPARE(calls(), 2);
    QVERIFY(holder.rollback());
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("settings-holder");
}

void TstServerRegister::notifications_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("kind");
    QTest::newRow("intake") << "insert" << int(Notice::Inserted);
    QTest::newRow("edit") << "update" << int(Notice::Updated);
    QTest::newRow("deletion") << "delete" << int(Notice::Deleted);
    QTest::newRow("settings") << "settings" << int(Notice::Settings);
}

void TstServerRegister::notifications() {
    QFETCH(QString, change);
    QFETCH(int, kind);
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    auto b = desk(db.settings);
    CONNECT(a);
    CONNECT(b);
    QVERIFY(applyOne(*a, insert("1", "Один")).has_value());
    const StoredRecord r = loaded(*a).records[0];
    QTest::qWait(50); // the intake's own notice passes
    // The spies are made only after the pause, otherwise the notice of the first intake could be
    // the one found at position 0.
    QSignalSpy heardByB(b.get(), &ServerRegister::notified);
    QSignalSpy heardByA(a.get(), &ServerRegister::notified);
    std::vector<Applied> applied;
    if (change == "insert")
        QVERIFY(applyOne(*a, insert("2", "Два")).has_value());
    else if (change == "update")
        QVERIFY(applyOne(*a, update(r, "Один!")).has_value());
    else if (change == "delete")
        QVERIFY(applyOne(*a, remove(r)).has_value());
    else
        QVERIFY(into(a->apply({}, RecordSettings{"f", "m", "c", "h", "cur", 1}), applied));
    // Runs an event loop until B hears of the change, for a second at most.
    QVERIFY(heardByB.wait(1000));
    const Notice n = heardByB.at(0).at(0).value<Notice>();
    QCOMPARE(int(n.kind), kind);
    QVERIFY(!n.own);
    // A change of settings concerns no single record, so only the other kinds are checked for a
    // receipt.
    if (kind != Notice::Settings)
        QCOMPARE(n.receipt, std::string(change == "insert" ? "2" : "1"));
    // The desk that made the change hears it as its own.
    QTRY_VERIFY_WITH_TIMEOUT(!heardByA.isEmpty(), 1000);
    QVERIFY(heardByA.at(0).at(0).value<Notice>().own);
}

void TstServerRegister::serverStopsAndComesBack() {
    // A server only for this test, since it gets stopped; the database is made on it through its
    // host.
    OwnServer server;
    SKIP_WITHOUT(server);
    TestDatabase db(server.host);
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    CONNECT(a);
    QVERIFY(applyOne(*a, insert("1", "До остановки")).has_value());

    QVERIFY(server.halt());
    const ServerResult<Stored> lost = applyOne(*a, insert("2", "Во время"));
    QVERIFY(!lost);
    QCOMPARE(lost.error().status, Status::Lost);
    // The server was gone before the save could reach COMMIT, so the change cannot be stored
    // there, and the desk may say so instead of leaving it open.
    QVERIFY(!lost.error().mayHaveCommitted);
    QVERIFY2(lost.error().message.contains(QStringLiteral("Связь с сервером")), qPrintable(lost.error().message));
    QVERIFY(!a->isConnected());
    const ServerResult<> stillDown = a->connect();
    QVERIFY(!stillDown);
    // A connect that fails is Failed, while the save that found its connection broken was Lost.
    // Callers can tell the two apart by the status.
    QCOMPARE(stillDown.error().status, Status::Failed);
    QVERIFY2(stillDown.error().message.contains(QStringLiteral("не отвечает")),
             qPrintable(stillDown.error().message));

    QVERIFY(server.resume());
    // The same ServerRegister object connects again; no new one is needed after a loss.
    CONNECT(a);
    // The change the server did not take is sent again, and what was committed before is there.
    std::vector<Applied> applied;
    // The wish for 2 is met, so the lost intake did not use up the number.
    QVERIFY(applyOne(*a, insert("2", "Во время"), &applied).has_value());
    QCOMPARE(applied[0].receipt, std::string("2"));
    const Snapshot s = loaded(*a);
    QCOMPARE(receipts(s), (std::vector<std::string>{"1", "2"}));
    QCOMPARE(s.records[0].fields[reg::ClientName], w("До остановки"));
    // And the notices flow again after the reconnect.
    auto b = desk(db.settings);
    CONNECT(b);
    // LISTEN lasts only as long as the PostgreSQL session, so the new session must have subscribed
    // again for this to be heard. The change comes from another desk.
    QSignalSpy heard(a.get(), &ServerRegister::notified);
    QVERIFY(applyOne(*b, update(s.records[0], "После")).has_value());
    QVERIFY(heard.wait(1000));
}

// The point of the cut decides what the desk can know: before COMMIT the change is certainly not
// stored, from COMMIT on it may or may not be.
void TstServerRegister::connectionCutInsideTheSave_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("where");
    QTest::newRow("intake, cut inside COMMIT") << "insert" << int(CommitHold::AtCommit);
    QTest::newRow("edit, cut inside COMMIT") << "update" << int(CommitHold::AtCommit);
    QTest::newRow("deletion, cut inside COMMIT") << "delete" << int(CommitHold::AtCommit);
    // The server has stored it; only its answer is lost.
    QTest::newRow("intake, cut after COMMIT stored it") << "insert" << int(CommitHold::AfterCommit);
    QTest::newRow("deletion, cut after COMMIT stored it") << "delete" << int(CommitHold::AfterCommit);
    // The network gone while the server works on COMMIT: its process lives on, and is ended when asked.
    QTest::newRow("intake, the desk's side cut inside COMMIT") << "insert" << int(CommitHold::ClientCut);
    // Cut before COMMIT the server cannot hold the change: it is safe to send it again.
    QTest::newRow("intake, cut at its statement") << "insert" << int(CommitHold::AtStatement);
    QTest::newRow("edit, cut at its statement") << "update" << int(CommitHold::AtStatement);
}

void TstServerRegister::connectionCutInsideTheSave() {
    QFETCH(QString, change);
    QFETCH(int, where);
    // True for every cut from COMMIT on. In those cases the desk must report that the save may
    // have been stored; only AfterCommit really leaves it stored.
    const bool committing = where != CommitHold::AtStatement;
    const bool stored = where == CommitHold::AfterCommit;
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    // Must follow the desk() call directly, before another desk raises the counter. CommitHold
    // gets this name to tell which connection is meant.
    const QString connection = QStringLiteral("desk-%1").arg(desks);
    CONNECT(a);
    QVERIFY(applyOne(*a, insert("1", "Один")).has_value());
    QVERIFY(applyOne(*a, insert("2", "Два")).has_value());
    const Snapshot before = loaded(*a);
    // Kept for sending twice. An edit or a deletion carries the version read before the cut, so
    // the second sending can succeed only if the first left the record alone.
    const Change sent = change == "insert"   ? insert("3", "Три")
                        : change == "update" ? update(before.records[0], "Один!")
                                             : remove(before.records[1]);
    // The register with the change in it once, the intake under the number it wished for.
    const auto changedOnce = [&](const Snapshot& s) {
        if (change == "insert") {
            QCOMPARE(receipts(s), (std::vector<std::string>{"1", "2", "3"}));
            QCOMPARE(s.records[2].fields[reg::ClientName], w("Три"));
            QCOMPARE(s.recordSettings.nextReceiptNo, 4);
        } else if (change == "update") {
            QCOMPARE(receipts(s), receipts(before));
            QCOMPARE(s.records[0].fields[reg::ClientName], w("Один!"));
            QCOMPARE(s.records[0].version, before.records[0].version + 1);
        } else {
            QCOMPARE(receipts(s), (std::vector<std::string>{"1"}));
        }
    };
    // Made after the two intakes and the load, so that only the save under test is held.
    CommitHold hold(db, CommitHold::Where(where), connection);
    SKIP_WITHOUT(hold);
    QVERIFY(hold.arm());
    const ServerResult<Stored> lost = applyOne(*a, sent);
    // Without this a hold that never took effect could go unnoticed, and the test would be looking
    // at some other outcome.
    QVERIFY2(hold.ended() != 0, "the save never waited where the trigger holds it");
    QVERIFY(!lost);
    QCOMPARE(lost.error().status, Status::Lost);
    QCOMPARE(lost.error().mayHaveCommitted, committing);
    QVERIFY2(lost.error().message.contains(QStringLiteral("Связь с сервером")), qPrintable(lost.error().message));
    // The wording has to follow the flag: the user is told that the outcome is unknown exactly
    // when it is.
    QCOMPARE(lost.error().message.contains(QStringLiteral("Неизвестно, успел ли сервер")), committing);
    QVERIFY(!a->isConnected());

    CONNECT(a);
    if (committing) {
        // Asked once the connection is back, the server tells whether that COMMIT took.
        std::optional<bool> took;
        // The failed save still carries the id of its transaction, which lets a new connection ask
        // about it. The comparison is between optionals, so no answer fails the test just as a
        // wrong answer does.
        QVERIFY(into(a->committed(lost.error().transaction), took));
        QCOMPARE(took, std::optional<bool>(stored));
        QVERIFY2(hold.finish(), "the server process cut off lives on");
    }
    const Snapshot after = loaded(*a);
    // A stored change must not be sent again: the intake would enter the register a second time
    // under number 4, and the deletion would find its record gone.
    if (stored) {
        changedOnce(after);
        return;
    }
    // Nothing of it stayed: not half there, and safe to send again.
    QCOMPARE(receipts(after), receipts(before));
    for (size_t i = 0; i < after.records.size(); ++i) {
        QCOMPARE(after.records[i].fields, before.records[i].fields);
        QCOMPARE(after.records[i].version, before.records[i].version);
    }
    // The number an unfinished intake had taken is given back too, so the second sending gets 3
    // again.
    QCOMPARE(after.recordSettings.nextReceiptNo, before.recordSettings.nextReceiptNo);
    const ServerResult<Stored> resent = applyOne(*a, sent);
    QVERIFY2(resent, qPrintable(messageOf(resent)));
    changedOnce(loaded(*a));
    std::optional<bool> took;
    // The id of a save that went through can be asked about as well and gives true.
    QVERIFY(into(a->committed(resent->transaction), took));
    QCOMPARE(took, std::optional<bool>(true));
}

void TstServerRegister::moveIn_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("counter");
    // Every record repeats the settings and the counter, as in a register file; the value that
    // counts is the one in the last record.
    const auto rec = [](const std::string& receipt, const char* client, int next) {
        return recordBytes(fieldsOf(cols(receipt, w(client)), w("Фирма"), w("Мастер"), "555", w("Шапка"), w("руб")),
                           next);
    };
    QTest::newRow("three records") << rec("1", "А", 4) + rec("2", "Б", 4) + rec("3", "В", 4)
                                   << QStringList{"1", "2", "3"} << "" << 4;
    QTest::newRow("a tail shorter than a record is left")
        << rec("1", "А", 2) + QByteArray(100, 'x') << QStringList{"1"} << "" << 2;
    // Three records in the file, two in the register: content without a number is kept under
    // receipt 0, a record of zero bytes only is passed over. The counter 5 comes from the last
    // one.
    QTest::newRow("empty receipt with content, and an empty record")
        << rec("", "Без номера", 5) + QByteArray(reg::kRecordSize, '\0') + rec("4", "Г", 5) << QStringList{"0", "4"}
        << "" << 5;
    QTest::newRow("no records") << QByteArray() << QStringList{} << "" << 1;
    // The lowest number is 1, so a stored 0 is raised. Record 1 holds that number already, and the
    // intake made in the test gets 2.
    QTest::newRow("counter 0 in the last record") << rec("1", "А", 0) << QStringList{"1"} << "" << 1;
    QTest::newRow("two records, one number")
        << rec("1", "А", 2) + rec("1", "Б", 2) << QStringList{} << "одинаковым номером" << 1;
    QByteArray nul = rec("8", "А", 9);
    // A field is one length byte and up to 50 characters, so the second starts at byte 51 and its
    // text at byte 52. The length still counts the zeroed character. PostgreSQL texts cannot hold
    // a zero byte, so the file is refused rather than the text cut.
    nul[51 + 1] = '\0';
    QTest::newRow("a zero byte inside a text") << nul << QStringList{} << "нулевой байт" << 1;
}

void TstServerRegister::moveIn() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);
    QFETCH(int, counter);
    TestDatabase db;
    SKIP_WITHOUT(db);
    QTemporaryDir dir;
    QFile f(dir.filePath("base.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    auto a = desk(db.settings);
    CONNECT(a);
    const ServerResult<int> o = a->importRegisterFile(f.fileName());
    // Read before the outcome is looked at, because a refused file must leave no record behind
    // either.
    const Snapshot s = loaded(*a);
    if (!refusal.isEmpty()) {
        QVERIFY(!o);
        QCOMPARE(o.error().status, Status::Failed);
        QVERIFY2(o.error().message.contains(refusal), qPrintable(o.error().message));
        QVERIFY(s.records.empty());
        return;
    }
    QVERIFY2(o, qPrintable(messageOf(o)));
    QCOMPARE(*o, expected.size());
    QStringList got;
    for (const std::string& r : receipts(s))
        got << QString::fromStdString(r);
    QCOMPARE(got, expected);
    if (!expected.isEmpty()) {
        // The settings and the counter come from the last record, as a start from the file takes them.
        QCOMPARE(s.recordSettings.firmInfo, w("Фирма"));
        QCOMPARE(s.recordSettings.receiptHeader, w("Шапка"));
        QCOMPARE(s.recordSettings.currencyName, w("руб"));
        QCOMPARE(s.recordSettings.nextReceiptNo, counter);
        // New intakes follow the moved records.
        std::vector<Applied> applied;
        QVERIFY(applyOne(*a, insert("1", "Новый"), &applied).has_value());
        // Works out the expected number as the server should: from the counter up to the first one
        // no moved record holds.
        int free = counter;
        while (expected.contains(QString::number(free)))
            ++free;
        QCOMPARE(QString::fromStdString(applied[0].receipt), QString::number(free));
        QCOMPARE(receipts(loaded(*a)).back(), applied[0].receipt);
    } else {
        // A file without records has no settings to take, and the counter stays where a new
        // database has it.
        QCOMPARE(s.recordSettings.nextReceiptNo, 1);
    }
}

void TstServerRegister::moveInRefusesAFilledDatabase() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QTemporaryDir dir;
    QFile f(dir.filePath("base.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recordBytes(fieldsOf(cols("1", w("Из файла"))), 2));
    f.close();
    auto a = desk(db.settings);
    CONNECT(a);
    // The record on the server and the one in the file share the number 1, so a move that merged
    // or replaced would show in the client name below.
    QVERIFY(applyOne(*a, insert("1", "На сервере")).has_value());
    const ServerResult<int> o = a->importRegisterFile(f.fileName());
    QVERIFY(!o);
    // A status of its own, apart from the Failed of an unreadable file, so that a caller can tell
    // that the database already holds records.
    QCOMPARE(o.error().status, Status::NotEmpty);
    const Snapshot s = loaded(*a);
    QCOMPARE(int(s.records.size()), 1);
    QCOMPARE(s.records[0].fields[reg::ClientName], w("На сервере"));
}

void TstServerRegister::hundredThousandRecordsThereAndBack() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    // Every field of every record different, all byte values but zero in use, lengths 0 to 50,
    // the record settings changing from record to record.
    constexpr int kRecords = 100000;
    // Filled with zeros, so the bytes after a short text are defined. The size is computed as
    // qsizetype, as are the offsets below.
    QByteArray file(qsizetype(kRecords) * reg::kRecordSize, '\0');
    uint32_t seed = 12345;
    // A fixed seed gives the same file in each run, so a difference can be found again. The lowest
    // bits of such a generator repeat after few steps and are shifted out.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < kRecords; ++i) {
        char* rec = file.data() + qsizetype(i) * reg::kRecordSize;
        // Field 0 is not random: receipts run from 1 to 100000, as a move refuses two records with
        // one number.
        const std::string receipt = std::to_string(i + 1);
        rec[0] = char(receipt.size());
        memcpy(rec + 1, receipt.data(), receipt.size());
        for (int f = 1; f < reg::kFields; ++f) {
            char* field = rec + f * reg::kFieldSize;
            // The remainder by 51 gives lengths 0 to 50, and the bytes below come out as 1 to 255:
            // a zero byte would make the move refuse the file.
            const int length = int(next() % 51);
            field[0] = char(length);
            for (int k = 1; k <= length; ++k)
                field[k] = char(1 + next() % 255);
        }
        // The counter is stored as a little-endian 32-bit number in each record, here 100001, one
        // past the last receipt.
        qToLittleEndian<qint32>(kRecords + 1, rec + reg::kNextReceiptNoOffset);
    }
    QTemporaryDir dir;
    QFile f(dir.filePath("base.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    auto a = desk(db.settings);
    CONNECT(a);
    const ServerResult<int> in = a->importRegisterFile(f.fileName());
    QVERIFY2(in, qPrintable(messageOf(in)));
    QCOMPARE(*in, kRecords);

    // The load brings every field back byte for byte, in register order.
    {
        // Compares the settings fields as well, each with its own record's value in the file: a
        // move keeps them as they were and does not level them to the last record's. The block
        // frees the snapshot before the next load.
        const Snapshot s = loaded(*a);
        QCOMPARE(int(s.records.size()), kRecords);
        for (int i = 0; i < kRecords; ++i) {
            const char* rec = file.constData() + qsizetype(i) * reg::kRecordSize;
            for (int k = 0; k < reg::kFields; ++k)
                if (s.records[size_t(i)].fields[size_t(k)] != reg::fieldAt(rec, k))
                    QFAIL(qPrintable(QStringLiteral("record %1, field %2 differs").arg(i + 1).arg(k)));
            QCOMPARE(s.records[size_t(i)].version, qint64(1));
        }
    }
    // Straight into a grid's cells and a desk's synced state, chunk by chunk: the same.
    {
        GridLoad load;
        const ServerResult<RecordSettings> o = a->load(load);
        QVERIFY2(o, qPrintable(messageOf(o)));
        const RecordSettings& recordSettings = *o;
        QCOMPARE(int(load.records()), kRecords);
        CellStore cells(reg::kColumns);
        // Row 0 is taken before the load, and finish() is told to start at row 1. So record i
        // belongs in row i + 1, and the header must survive.
        cells.setCell(reg::ClientName, 0, "header");
        SyncedRegister synced;
        load.finish(cells, 1, synced, recordSettings);
        QCOMPARE(cells.cell(reg::ClientName, 0), std::string_view("header"));
        QCOMPARE(cells.storedRows(), kRecords + 1);
        for (int i = 0; i < kRecords; ++i) {
            const char* rec = file.constData() + qsizetype(i) * reg::kRecordSize;
            for (int c = 0; c < reg::kColumns; ++c)
                if (cells.cell(c, i + 1) != reg::fieldAt(rec, reg::fieldOfColumn(c)))
                    QFAIL(qPrintable(QStringLiteral("row %1, column %2 differs").arg(i + 1).arg(c)));
        }
        QCOMPARE(synced.size(), kRecords);
        QCOMPARE(synced.version("54321"), qint64(1));
        QCOMPARE(recordSettings.nextReceiptNo, kRecords + 1);
        QVERIFY(cells.watched());
        // Right after a load the grid and the synced state agree, so there is nothing to send. One
        // edited cell further down must give exactly one change.
        QVERIFY(synced.differences(cells, recordSettings).empty());
        for (int row : {1, 50000, kRecords})
            QVERIFY(!synced.rowDiffers(cells, row));
        cells.setCell(reg::Fault, 50000, "changed");
        QCOMPARE(synced.differences(cells, recordSettings).changes.size(), size_t(1));
    }

    const QString back = dir.filePath("copy.dat");
    const ServerResult<int> out = a->exportRegisterFile(back);
    QVERIFY2(out, qPrintable(messageOf(out)));
    QCOMPARE(*out, kRecords);
    QFile b(back);
    QVERIFY(b.open(QIODevice::ReadOnly));
    const QByteArray copy = b.readAll();
    QCOMPARE(copy.size(), file.size());
    QVERIFY(meaningful(copy) == meaningful(file));
}

// Texts that look like the escapes of the server's text form of a row, stored through an intake and
// read back by a load and by fetching the one record.
void TstServerRegister::loadGivesTextsBackExactly_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("what stands for a missing value") << QByteArray("\\N");
    QTest::newRow("a lone backslash") << QByteArray("\\");
    QTest::newRow("a backslash at the end") << QByteArray("abc\\");
    QTest::newRow("escapes written out") << QByteArray("\\t\\n\\r\\\\\\x41\\101");
    QTest::newRow("tab, newline, carriage return") << QByteArray("a\tb\nc\rd\r\n");
    QTest::newRow("the other control bytes") << QByteArray("\x01\x08\x0b\x0c\x1b\x1f\x7f");
    QTest::newRow("cyrillic next to a backslash") << QByteArray::fromStdString(w("\\Петров\\"));
    // Builds 64 bytes, 0xC0 to 0xFF, and the row takes the first 50, which is what a field holds:
    // 0xC0 to 0xF1.
    QByteArray high;
    for (int b = 0xC0; b <= 0xFF; ++b)
        high.append(char(b));
    QTest::newRow("every cyrillic letter") << high.left(50);
}

void TstServerRegister::loadGivesTextsBackExactly() {
    QFETCH(QByteArray, text);
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    CONNECT(a);
    Change c = insert("1", "Петров");
    // The text goes into two columns of the first record and a third column of the second. An
    // escape read wrongly could swallow a separator and shift what follows, which is why the
    // ordinary client name of the second record is checked too.
    c.columns[reg::ClientName] = text.toStdString();
    c.columns[reg::WorkDone] = text.toStdString();
    Change second = insert("2", "Сидоров");
    second.columns[reg::Fault] = text.toStdString();
    std::vector<Applied> applied;
    QVERIFY(into(a->apply({c, second}, std::nullopt), applied));
    const Snapshot s = loaded(*a);
    QCOMPARE(int(s.records.size()), 2);
    QCOMPARE(QByteArray::fromStdString(s.records[0].fields[reg::ClientName]), text);
    // Columns and fields are separate numberings: the text was stored by the column WorkDone and
    // is read back by the field WorkDoneField.
    QCOMPARE(QByteArray::fromStdString(s.records[0].fields[reg::WorkDoneField]), text);
    QCOMPARE(QByteArray::fromStdString(s.records[1].fields[reg::Fault]), text);
    QCOMPARE(s.records[1].fields[reg::ClientName], w("Сидоров"));
    std::optional<StoredRecord> one;
    QVERIFY(into(a->fetch("1"), one) && one);
    QVERIFY(one->fields == s.records[0].fields);
    QCOMPARE(one->version, s.records[0].version);
}

// A large register loads in chunks over connections of their own; a user the server allows one
// connection gets every record through that one, in the same order.
void TstServerRegister::loadWithOneConnectionOnly() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    auto a = desk(db.settings);
    CONNECT(a);
    constexpr int kRecords = 40000;
    // Written by one SQL statement instead of 40000 intakes. The work done is 0 to 6 backslashes
    // by receipt number, so the texts vary in length and each needs escaping: receipt 6 has six,
    // receipt 7 none.
    QVERIFY(db.exec(QStringLiteral("insert into orlakt_record (receipt_no, client_name, work_done) select g::text, "
                                   "'клиент ' || g, repeat('\\', g % 7) from generate_series(1, %1) g")
                        .arg(kRecords)));
    // Roles belong to the whole server and not to one database, so the name is built from the
    // database's name to keep it apart from others.
    const QString role = db.settings.database + QStringLiteral("_one");
    QVERIFY(db.exec(QStringLiteral("create role %1 login connection limit 1").arg(role)));
    // Reading is all this role may do, so the tables must be there already; desk a made them when
    // it connected.
    QVERIFY(db.exec(QStringLiteral("grant select on all tables in schema public to %1").arg(role)));
    // Cleans up in its destructor, so the role also goes when a failed check leaves the test
    // early. Declared after the database object, it runs before that one's destructor. The owned
    // grants are dropped first, as PostgreSQL does not drop a role that still holds privileges.
    struct Dropped {
        const TestDatabase& db;
        QString role;
        ~Dropped() {
            db.exec(QStringLiteral("drop owned by %1").arg(role));
            db.exec(QStringLiteral("drop role %1").arg(role));
        }
    } dropped{db, role};
    ConnectionSettings one = db.settings;
    one.user = role;
    const Snapshot shared = loaded(*a);
    Snapshot alone;
    {
        // The block closes the role's single connection before the role is dropped.
        auto b = desk(one);
        CONNECT(b);
        // Calls load() directly and not through loaded(), so a refused connection fails the test
        // with its message.
        ServerResult<Snapshot> o = b->load();
        QVERIFY2(o, qPrintable(messageOf(o)));
        alone = std::move(*o);
    }
    QCOMPARE(int(shared.records.size()), kRecords);
    QCOMPARE(int(alone.records.size()), kRecords);
    // Both loads are compared with each other and the second also with the values the statement
    // made, which fixes the order too: entry i must be receipt i + 1, with (i + 1) % 7
    // backslashes.
    for (int i = 0; i < kRecords; ++i) {
        const std::string no = std::to_string(i + 1);
        QVERIFY(shared.records[size_t(i)].fields == alone.records[size_t(i)].fields);
        QCOMPARE(alone.records[size_t(i)].receipt(), no);
        QCOMPARE(alone.records[size_t(i)].fields[reg::ClientName], w("клиент ") + no);
        QCOMPARE(alone.records[size_t(i)].fields[reg::WorkDoneField], std::string(size_t((i + 1) % 7), '\\'));
    }
}

// Creates the application object that the event loops of the spies and waits need, then runs the
// private slots in the order they are declared.
QTEST_MAIN(TstServerRegister)
#include "tst_server_register.moc"
