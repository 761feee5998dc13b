// Two desks through their real windows: two programs on two data folders whose settings file
// names one server.
#include "commithold.h"
#include "desk.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"
#include "server/serverregister.h"
#include "server/serverstore.h"
#include "serverfixture.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit11.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <libpq-fe.h>
#include <optional>
#include <sys/resource.h>

namespace {

// The program keeps the desk's register on the server.
bool keptOnServer(const Fixture& f) {
    return dynamic_cast<const srv::ServerStore*>(&f.program->store()) != nullptr;
}

srv::Snapshot onServer(const srv::ConnectionSettings& s) {
    static int n = 0;
    srv::ServerRegister check(s, QStringLiteral("check-%1").arg(++n));
    srv::Snapshot snap;
    if (check.connect().has_value())
        into(check.load(), snap);
    return snap;
}

// Three records moved in from a base.dat, so that both desks start on them.
bool threeRecords(const srv::ConnectionSettings& s) {
    QTemporaryDir dir;
    QByteArray file;
    for (const char* r : {"1", "2", "3"}) {
        std::vector<std::string> c(reg::kColumns);
        c[reg::ReceiptNo] = r;
        c[reg::ClientName] = std::string("client ") + r;
        c[reg::Readiness] = "-";
        file += recordBytes(fieldsOf(c, "", "", "", "", w("руб.")), 4);
    }
    QFile f(dir.filePath("base.dat"));
    if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
        return false;
    f.close();
    srv::ServerRegister m(s, "mover");
    int moved = 0;
    return m.connect().has_value() && into(m.importRegisterFile(f.fileName()), moved) && moved == 3;
}

// Statements of the test's own as the server's owner, plain libpq; the first row's first value.
QString ownerQuery(const srv::ConnectionSettings& s, const QString& database, const QString& sql) {
    const QByteArray host = s.host.toUtf8(), db = database.toUtf8(), user = s.user.toUtf8();
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {host.constData(), db.constData(), user.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    QString out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                  : PQresultStatus(r) == PGRES_COMMAND_OK                  ? QString()
                                                                           : QStringLiteral("ERROR");
    PQclear(r);
    PQfinish(conn);
    return out;
}

double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct FloodCost {
    long long transactions = -1; // of the database, from its making to the end of every session on it
    double cpu = 0;              // of this process while the desk took the notices in
    qint64 ms = 0;               // from the flood's sending to the edit shown
};

// A desk on three records; another session edits record 2 and sends, in the same transaction,
// `flood` notices naming records nobody holds besides the one of record 2. Once the desk shows the
// edit it closes; then the server's count of the database's transactions is read.
FloodCost floodCost(int flood) {
    FloodCost cost;
    TestDatabase db;
    if (!db.ok || !threeRecords(db.settings))
        return cost;
    {
        Desk a(db.settings);
        a.begin();
        a.main().ServerTimer->stop(); // no probe of the connection in the count
        QTest::qWait(200);
        const double before = cpuSeconds();
        QElapsedTimer sent;
        sent.start();
        ownerQuery(db.settings, db.settings.database,
                   QStringLiteral("begin; update orlakt_record set client_name = 'flooded' where receipt_no = '2'; "
                                  "select pg_notify('orlakt_register', 'u ' || g) from generate_series(1000, %1) g; "
                                  "select pg_notify('orlakt_register', 'u 2'); commit")
                       .arg(999 + flood));
        if (!QTest::qWaitFor([&] { return a.cell(reg::ClientName, 2) == "flooded"; }, 10000))
            return cost;
        cost.ms = sent.elapsed();
        QTest::qWait(300); // whatever more comes
        cost.cpu = cpuSeconds() - before;
    }
    // The sessions' counts reach the server's statistics as they end.
    const QString datname = db.settings.database;
    for (int i = 0;
         i < 100 &&
         ownerQuery(db.settings, "postgres",
                    QStringLiteral("select count(*) from pg_stat_activity where datname = '%1'").arg(datname)) != "0";
         ++i)
        QTest::qWait(50);
    cost.transactions =
        ownerQuery(db.settings, "postgres",
                   QStringLiteral("select xact_commit + xact_rollback from pg_stat_database where datname = '%1'")
                       .arg(datname))
            .toLongLong();
    return cost;
}

} // namespace

class TstServerDesks : public QObject {
    Q_OBJECT
private slots:
    void unreachableAtStart();
    void startLoadsTheServersRegister();
    void intakeReachesTheOtherDesk();
    void bothDesksTakeInAtOnce();
    void bothEditOneRecord_data();
    void bothEditOneRecord();
    void otherDesksChangesKeepTheCurrentRecord();
    void settingsReachTheOtherDesk();
    void otherDesksChangesWaitForAnOpenDialog();
    void serverStopsMidRun_data();
    void serverStopsMidRun();
    void connectionCutInsideTheSave_data();
    void connectionCutInsideTheSave();
    void serverRefusesAChange();
    void serverDialog();
    void noticeFloodCostsOneRead();
    void renumberedIntakeToldBeforeItsReceipt();
    void serverDialogTakesTls();
};

void TstServerDesks::unreachableAtStart() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    srv::ConnectionSettings s = db.settings;
    QTemporaryDir nowhere;
    s.host = nowhere.path();
    Desk d(s);
    d.writeFile("base.dat", recordBytes(fieldsOf(std::vector<std::string>(17, "x")), 2));
    d.prompts.answerConfirm(true);  // retry
    d.prompts.answerConfirm(false); // quit
    d.start();
    const QStringList asked = d.prompts.texts(ScriptedPrompts::Kind::Confirm);
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[0].startsWith(QStringLiteral("Нет связи с сервером базы данных.")), qPrintable(asked[0]));
    QVERIFY2(asked[0].contains(QStringLiteral("не отвечает")), qPrintable(asked[0]));
    QVERIFY(d.main().startAbandoned());
    // Never the local file in its place.
    QCOMPARE(d.main().RecordCount, 0);
    QVERIFY(d.prompts.allAnswered());
}

void TstServerDesks::startLoadsTheServersRegister() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings);
    // The local file is not what the desk shows.
    a.writeFile("base.dat", recordBytes(fieldsOf(std::vector<std::string>(17, "local")), 9));
    a.begin();
    QCOMPARE(a.receipts(), (std::vector<std::string>{"1", "2", "3"}));
    QCOMPARE(a.main().NextReceiptNo, 4);
    QCOMPARE(a.program->form10().Edit1->text(), QStringLiteral("руб."));
    QVERIFY(keptOnServer(a));
    QVERIFY(a.main().ServerLabel->isVisible() || !a.main().isVisible());
    QCOMPARE(a.main().ServerLabel->accessibleName(), a.main().ServerLabel->text());
    QVERIFY(a.prompts.messages().isEmpty());
}

void TstServerDesks::intakeReachesTheOtherDesk() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    QCOMPARE(a.intake(QStringLiteral("Иванов")), QStringLiteral("Квитанция №1"));
    QVERIFY(a.prompts.messages().isEmpty());
    QCOMPARE(onServer(db.settings).records.size(), size_t(1));
    // Within a second on the other desk, counted, with the next number after it.
    QTRY_COMPARE_WITH_TIMEOUT(b.main().RecordCount, 1, 1000);
    QCOMPARE(b.cell(reg::ClientName, 1), w("Иванов"));
    QCOMPARE(b.main().StringGrid1->rowCount(), 2);
    QCOMPARE(b.main().NextReceiptNo, 2);
    // The print mark of desk A goes with its next save.
    QCOMPARE(a.cell(reg::ReceiptPrinted, 1), std::string("-"));
    a.edit(1, QStringLiteral("Иванов И."));
    QTRY_COMPARE_WITH_TIMEOUT(b.cell(reg::ClientName, 1), w("Иванов И."), 1000);
    QCOMPARE(b.cell(reg::ReceiptPrinted, 1), std::string("-"));
}

void TstServerDesks::bothDesksTakeInAtOnce() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    // No event loop runs between the two: desk B has not heard of desk A's intake.
    const QString shownA = a.intake(QStringLiteral("Первый"));
    const QString shownB = b.intake(QStringLiteral("Второй"));
    QCOMPARE(shownA, QStringLiteral("Квитанция №1"));
    QCOMPARE(shownB, QStringLiteral("Квитанция №1"));
    // Desk B's record got the next free number, and its grid (which the receipt prints from) says so.
    QCOMPARE(b.cell(reg::ReceiptNo, 1), std::string("2"));
    QCOMPARE(b.main().NextReceiptNo, 3);
    const srv::Snapshot s = onServer(db.settings);
    QCOMPARE(s.records.size(), size_t(2));
    QCOMPARE(s.records[0].fields[reg::ClientName], w("Первый"));
    QCOMPARE(s.records[1].fields[reg::ClientName], w("Второй"));
    QCOMPARE(s.records[1].receipt(), std::string("2"));
    // Each desk ends with both, in the server's order.
    QTRY_COMPARE_WITH_TIMEOUT(a.receipts(), (std::vector<std::string>{"1", "2"}), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(b.receipts().size(), size_t(2), 1000);
}

void TstServerDesks::bothEditOneRecord_data() {
    QTest::addColumn<QString>("first");  // what desk A does to record 1
    QTest::addColumn<QString>("second"); // what desk B then does to it, not having heard of A's
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rowsOfB"); // desk B's grid afterwards: receipt:client
    QTest::newRow("both edit") << "edit"
                               << "edit"
                               << "изменена на другом рабочем месте"
                               << QStringList{"1:A", "2:client 2", "3:client 3"};
    QTest::newRow("one deletes what the other edits")
        << "delete"
        << "edit"
        << "удалена на другом рабочем месте" << QStringList{"2:client 2", "3:client 3"};
    QTest::newRow("one edits what the other deletes")
        << "edit"
        << "delete"
        << "изменена на другом рабочем месте" << QStringList{"1:A", "2:client 2", "3:client 3"};
}

void TstServerDesks::bothEditOneRecord() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QStringList, rowsOfB);
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    if (first == "edit")
        a.edit(1, "A");
    else
        a.remove(1);
    if (second == "edit")
        b.edit(1, "B");
    else
        b.remove(1);
    const QStringList told = b.prompts.messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("квитанции №1")) && told[0].contains(message), qPrintable(told[0]));
    QStringList rows;
    for (int r = 1; r <= b.main().RecordCount; ++r)
        rows << QString::fromStdString(b.cell(reg::ReceiptNo, r) + ":" + b.cell(reg::ClientName, r));
    QCOMPARE(rows, rowsOfB);
    // Nothing of desk B's was stored, nothing merged.
    const srv::Snapshot s = onServer(db.settings);
    QCOMPARE(int(s.records.size()), rowsOfB.size());
    for (const srv::StoredRecord& r : s.records)
        QVERIFY(r.fields[reg::ClientName] != "B");
    QVERIFY(a.prompts.messages().isEmpty());
}

void TstServerDesks::otherDesksChangesKeepTheCurrentRecord() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    b.main().StringGrid1->setRow(3);
    QCOMPARE(b.main().CurrentRow, 3);
    a.remove(1);
    QTRY_COMPARE_WITH_TIMEOUT(b.main().RecordCount, 2, 1000);
    QCOMPARE(b.receipts(), (std::vector<std::string>{"2", "3"}));
    QCOMPARE(b.main().CurrentRow, 2);
    QCOMPARE(b.main().StringGrid1->selectionBottom(), 2);
    QCOMPARE(b.main().StringGrid1->rowCount(), 3);
}

void TstServerDesks::settingsReachTheOtherDesk() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    a.prompts.answerExec([&](QDialog*) {
        a.program->form10().Edit1->setText(QStringLiteral("грн"));
        a.program->form10().BitBtn1->click();
    });
    a.main().N13->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(b.program->form10().Edit1->text(), QStringLiteral("грн"), 1000);
    QCOMPARE(b.program->form2().Label11->text(), QStringLiteral("грн"));
    // Every record carries it, as every record of the file would.
    for (const srv::StoredRecord& r : onServer(db.settings).records)
        QCOMPARE(r.fields[reg::CurrencyNameField], w("грн"));
    // Desk B's next save is no change of the settings back.
    b.edit(1, "B");
    QCOMPARE(onServer(db.settings).recordSettings.currencyName, w("грн"));
}

void TstServerDesks::otherDesksChangesWaitForAnOpenDialog() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    a.edit(2, "A");
    // While desk B's editing dialog is open, its grid stays as it was.
    std::string whileOpen;
    b.prompts.answerExec([&](QDialog* d) {
        QTest::qWait(300);
        whileOpen = b.cell(reg::ClientName, 2);
        static_cast<TForm3&>(*d).BitBtn2->click();
    });
    b.main().StringGrid1->setRow(3);
    b.main().BitBtn3->click();
    QCOMPARE(whileOpen, std::string("client 2"));
    QTRY_COMPARE_WITH_TIMEOUT(b.cell(reg::ClientName, 2), std::string("A"), 1000);
}

void TstServerDesks::serverStopsMidRun_data() {
    QTest::addColumn<bool>("noticedFirst");
    QTest::addColumn<bool>("otherDeskFirst"); // another desk takes the number shown before the change is sent again
    QTest::newRow("change sent into the lost connection") << false << false;
    // The desk's probe saw the loss before the change: the save finds no connection to send on.
    QTest::newRow("change made after the loss was shown") << true << false;
    // The receipt may be printed with the number shown: the desk says under which number it is kept.
    QTest::newRow("another desk takes the number meanwhile") << false << true;
}

void TstServerDesks::serverStopsMidRun() {
    QFETCH(bool, noticedFirst);
    QFETCH(bool, otherDeskFirst);
    OwnServer server;
    SKIP_WITHOUT(server);
    TestDatabase db(server.host);
    SKIP_WITHOUT(db);
    Desk a(db.settings);
    a.begin();
    QVERIFY(server.halt());
    if (noticedFirst)
        QTRY_COMPARE_WITH_TIMEOUT(a.main().ServerLabel->text(), QStringLiteral("Нет связи с сервером"), 10000);
    QCOMPARE(a.intake(QStringLiteral("Во время остановки")), QStringLiteral("Квитанция №1"));
    const QStringList told = a.prompts.messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("Связь с сервером базы потеряна")) &&
                 told[0].contains(QStringLiteral("будут отправлены")),
             qPrintable(told[0]));
    // Visibly unsaved, and still in the grid.
    QVERIFY(a.main().ServerLabel->text().contains(QStringLiteral("не сохранены")));
    QCOMPARE(a.cell(reg::ClientName, 1), w("Во время остановки"));
    QVERIFY(server.resume());
    // No event loop runs here, so desk A has not sent its change yet.
    std::optional<Desk> b;
    if (otherDeskFirst) {
        b.emplace(db.settings);
        b->begin();
        QCOMPARE(b->intake(QStringLiteral("Другое место")), QStringLiteral("Квитанция №1"));
        QCOMPARE(b->cell(reg::ReceiptNo, 1), std::string("1"));
    }
    // Sent again once the server is back.
    QTRY_VERIFY_WITH_TIMEOUT(!a.main().ServerLabel->text().contains(QStringLiteral("Нет связи")), 10000);
    const srv::Snapshot s = onServer(db.settings);
    QCOMPARE(s.records.size(), size_t(otherDeskFirst ? 2 : 1));
    const srv::StoredRecord& mine = s.records.back();
    QCOMPARE(mine.fields[reg::ClientName], w("Во время остановки"));
    QCOMPARE(mine.receipt(), std::string(otherDeskFirst ? "2" : "1"));
    QCOMPARE(a.cell(reg::ReceiptNo, a.main().RecordCount), mine.receipt());
    const QStringList all = a.prompts.messages();
    QCOMPARE(all.size(), otherDeskFirst ? 2 : 1);
    if (otherDeskFirst)
        QVERIFY2(all[1].startsWith(QStringLiteral("Квитанция № 1 сохранена на сервере под номером 2")) &&
                     all[1].contains(QStringLiteral("напечатайте квитанцию снова")),
                 qPrintable(all[1]));
}

void TstServerDesks::connectionCutInsideTheSave_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("where");
    QTest::addColumn<bool>("saveAgain"); // another intake right after, before the desk's timer runs
    QTest::addColumn<QString>("backMessage");
    const QString resent = QStringLiteral("Последнее изменение сервер не сохранил; оно отправлено снова");
    const QString stored = QStringLiteral("Последнее изменение сохранено на сервере");
    QTest::newRow("intake, cut inside COMMIT") << "insert" << int(CommitHold::AtCommit) << false << resent;
    QTest::newRow("edit, cut inside COMMIT") << "update" << int(CommitHold::AtCommit) << false << resent;
    QTest::newRow("deletion, cut inside COMMIT") << "delete" << int(CommitHold::AtCommit) << false << resent;
    QTest::newRow("intake, cut after COMMIT stored it")
        << "insert" << int(CommitHold::AfterCommit) << false << stored;
    QTest::newRow("edit, cut after COMMIT stored it") << "update" << int(CommitHold::AfterCommit) << false << stored;
    // The next save must not send the stored intake a second time.
    QTest::newRow("intake stored, another saved at once")
        << "insert" << int(CommitHold::AfterCommit) << true << stored;
    QTest::newRow("intake not stored, another saved at once")
        << "insert" << int(CommitHold::AtCommit) << true << resent;
    QTest::newRow("intake, the desk's side cut inside COMMIT")
        << "insert" << int(CommitHold::ClientCut) << false << resent;
    // Cut before COMMIT: the server cannot hold it, and the desk sends it again without asking.
    QTest::newRow("intake, cut at its statement") << "insert" << int(CommitHold::AtStatement) << false << QString();
}

void TstServerDesks::connectionCutInsideTheSave() {
    QFETCH(QString, change);
    QFETCH(int, where);
    QFETCH(bool, saveAgain);
    QFETCH(QString, backMessage);
    const bool committing = where != CommitHold::AtStatement;
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings);
    a.begin();
    QString connection;
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(QLatin1String("orlakt-")))
            connection = name;
    CommitHold hold(db, CommitHold::Where(where), connection);
    SKIP_WITHOUT(hold);
    QVERIFY(hold.arm());
    if (change == "insert")
        QCOMPARE(a.intake(QStringLiteral("Принят")), QStringLiteral("Квитанция №4"));
    else if (change == "update")
        a.edit(1, "edited");
    else
        a.remove(1);
    QVERIFY2(hold.ended() != 0, "the save never waited where the trigger holds it");
    QStringList told = a.prompts.messages();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(QStringLiteral("Связь с сервером базы потеряна")), qPrintable(told[0]));
    QCOMPARE(told[0].contains(QStringLiteral("Неизвестно, успел ли сервер сохранить изменение")), committing);
    QCOMPARE(told[0].contains(QStringLiteral("будут отправлены")), !committing);
    if (saveAgain)
        QCOMPARE(a.intake(QStringLiteral("Сразу после")), QStringLiteral("Квитанция №5"));

    // The server is still up: the desk is back within a few ticks of its timer, and the change is
    // on the server once, whether the cut COMMIT had stored it or the desk sent it again.
    QTRY_COMPARE_WITH_TIMEOUT(a.main().ServerLabel->text(),
                              QStringLiteral("База на сервере: %1").arg(db.settings.database), 5000);
    QVERIFY2(hold.finish(), "the server process cut off lives on");
    told = a.prompts.messages();
    QCOMPARE(told.size(), backMessage.isEmpty() ? 1 : 2);
    if (!backMessage.isEmpty())
        QVERIFY2(told[1].contains(backMessage), qPrintable(told[1]));
    std::vector<std::string> expected{"1", "2", "3"};
    std::string first = "client 1";
    if (change == "insert")
        expected.push_back("4");
    else if (change == "update")
        first = "edited";
    else {
        expected.erase(expected.begin());
        first = "client 2";
    }
    if (saveAgain)
        expected.push_back("5");
    const srv::Snapshot s = onServer(db.settings);
    QCOMPARE(a.receipts(), expected);
    QCOMPARE(int(s.records.size()), int(expected.size()));
    for (int r = 1; r <= a.main().RecordCount; ++r) {
        const srv::StoredRecord& stored = s.records[size_t(r - 1)];
        QCOMPARE(stored.receipt(), expected[size_t(r - 1)]);
        QCOMPARE(a.cell(reg::ClientName, r), stored.fields[reg::ClientName]);
    }
    QCOMPARE(s.records[0].fields[reg::ClientName], first);
    if (change == "insert")
        QCOMPARE(s.records[3].fields[reg::ClientName], w("Принят"));

    // The next intake takes a number the server does not hold, and goes in once.
    const int32_t next = a.main().NextReceiptNo;
    QVERIFY(next >= s.recordSettings.nextReceiptNo);
    QCOMPARE(a.intake(QStringLiteral("Следующий")), QStringLiteral("Квитанция №%1").arg(next));
    QCOMPARE(a.prompts.messages().size(), told.size());
    const srv::Snapshot later = onServer(db.settings);
    QCOMPARE(int(later.records.size()), int(expected.size()) + 1);
    QCOMPARE(later.records.back().receipt(), std::to_string(next));
    QCOMPARE(a.receipts().back(), std::to_string(next));
}

void TstServerDesks::serverRefusesAChange() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    // A rule of the shop's own on the server that this edit breaks.
    QVERIFY(db.exec("alter table orlakt_record add constraint shop_rule check (client_name <> 'REFUSED')"));
    Desk a(db.settings);
    a.begin();
    a.edit(2, "REFUSED");
    QCOMPARE(a.prompts.messages().size(), 1);
    QVERIFY2(a.prompts.messages()[0].contains(QStringLiteral("Изменения не сохранены на сервере")),
             qPrintable(a.prompts.messages()[0]));
    QCOMPARE(a.main().ServerLabel->text(), QStringLiteral("Изменения не сохранены на сервере"));
    // Not sent again and again by itself: the user was told once; the row stays as typed.
    QTest::qWait(1500);
    QCOMPARE(a.prompts.messages().size(), 1);
    QCOMPARE(a.cell(reg::ClientName, 2), std::string("REFUSED"));
    QCOMPARE(onServer(db.settings).records[1].fields[reg::ClientName], std::string("client 2"));
    // The next save that the server takes clears the mark.
    a.edit(2, "accepted");
    QCOMPARE(a.prompts.messages().size(), 1);
    QCOMPARE(a.main().ServerLabel->text(), QStringLiteral("База на сервере: %1").arg(db.settings.database));
}

void TstServerDesks::serverDialog() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Fixture f;
    std::vector<std::string> c(reg::kColumns, "");
    c[reg::ReceiptNo] = "7";
    c[reg::ClientName] = w("Локальный");
    const QByteArray local = recordBytes(fieldsOf(c), 8);
    f.writeFile("base.dat", local);
    f.start();
    f.tick();
    QVERIFY(!keptOnServer(f));
    QCOMPARE(f.main().N14->text(), QStringLiteral("Сервер базы..."));
    TForm11& d = f.program->form11();
    auto fill = [&](const QString& database) {
        d.Edit1->setText(db.settings.host);
        d.Edit2->setText("5432");
        d.Edit3->setText(database);
        d.Edit4->setText(db.settings.user);
    };
    f.prompts.answerExec([&](QDialog*) {
        fill("nosuchdb");
        d.Button1->click(); // Проверить
        fill(db.settings.database);
        d.Button1->click();
        f.prompts.answerConfirm(true);
        d.Button2->click(); // move base.dat there
        f.prompts.answerConfirm(true);
        d.Button2->click(); // a second time: the database holds records now
        f.prompts.answerSaveFile(f.path("copy.dat"));
        d.Button3->click();
        d.BitBtn2->click();
    });
    f.main().N14->trigger();
    const QStringList told = f.prompts.messages();
    QCOMPARE(told.size(), 5);
    QVERIFY2(told[0].contains(QStringLiteral("нет базы данных «nosuchdb»")), qPrintable(told[0]));
    QVERIFY2(told[1].contains(QStringLiteral("Записей в базе на сервере: 0")), qPrintable(told[1]));
    QVERIFY2(told[2].startsWith(QStringLiteral("Перенесено записей: 1.")), qPrintable(told[2]));
    QVERIFY2(told[3].contains(QStringLiteral("уже есть записи")), qPrintable(told[3]));
    QVERIFY2(told[4].startsWith(QStringLiteral("Записано записей: 1")), qPrintable(told[4]));
    QCOMPARE(meaningful(f.readFile("copy.dat")), meaningful(local));
    // The move names the server for the next start; the local file stays as it was.
    QCOMPARE(*srv::readConnectionSettings(f.path("server.ini")), db.settings);
    QCOMPARE(f.readFile("base.dat"), local);
    QVERIFY(f.prompts.allAnswered());
    // Accessible names are the visible texts.
    QCOMPARE(d.Button1->accessibleName(), d.Button1->text());
    QCOMPARE(d.Button3->accessibleName(), QStringLiteral("Сохранить копию как base.dat..."));
}

// Any session may send notices. However many come at once, the desk answers those of a moment with
// one read of the server: a flood of 20,000 costs the server a read or two more than a single one
// (the server hands them over in a few parts), not one per notice. On a busy machine the flood
// takes longer to arrive, and each moment of it (the desk gathers for 100 ms) may cost its read.
void TstServerDesks::noticeFloodCostsOneRead() {
    QString why;
    if (testServerHost(why).isEmpty())
        QSKIP(qPrintable(why));
    const FloodCost one = floodCost(1);
    const FloodCost many = floodCost(20000);
    QVERIFY(one.transactions > 0 && many.transactions > 0);
    qInfo("transactions of the database: %lld with 1 notice besides the edit's, %lld with 20,000; the desk's "
          "process took %.3f s and %.3f s of CPU",
          one.transactions, many.transactions, one.cpu, many.cpu);
    QVERIFY2(many.transactions - one.transactions <= 5 + many.ms / 100,
             qPrintable(QStringLiteral("%1 against %2, the flood shown after %3 ms")
                            .arg(many.transactions)
                            .arg(one.transactions)
                            .arg(many.ms)));
}

// Desk A's intake dialog shows the next number while desk B takes a phone in under it. A's intake
// is stored under the next free number: A is told so before it is offered the receipt to print,
// and once B's record reaches A's grid it stands before A's, as on the server.
void TstServerDesks::renumberedIntakeToldBeforeItsReceipt() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(threeRecords(db.settings));
    Desk a(db.settings), b(db.settings);
    a.begin();
    b.begin();
    QString shown, shownAtB;
    QStringList toldBeforePrint;
    a.prompts.answerExec([&](QDialog* d) {
        auto& f = static_cast<TForm2&>(*d);
        shown = f.Label10->text();
        shownAtB = b.intake(QStringLiteral("Другой"));
        f.Edit1->setText(QStringLiteral("Первый"));
        f.Edit2->setText("-");
        f.Edit4->setText("3310");
        f.Edit5->setText("123");
        a.prompts.answerExec([&](QDialog* p) {
            toldBeforePrint = a.prompts.messages();
            QTest::mouseClick(p->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
        });
        f.BitBtn1->click();
    });
    a.main().BitBtn2->click();
    QCOMPARE(shown, QStringLiteral("Квитанция №4"));
    QCOMPARE(shownAtB, QStringLiteral("Квитанция №4"));
    QCOMPARE(toldBeforePrint, QStringList{QStringLiteral("Квитанция сохранена под номером №5: номер №4 тем временем "
                                                         "занят на другом рабочем месте.")});
    QCOMPARE(a.prompts.messages(), toldBeforePrint);
    QVERIFY(b.prompts.messages().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(a.receipts(), (std::vector<std::string>{"1", "2", "3", "4", "5"}), 2000);
    QCOMPARE(a.cell(reg::ClientName, 4), w("Другой"));
    QCOMPARE(a.cell(reg::ClientName, 5), w("Первый"));
    QCOMPARE(a.main().NextReceiptNo, 6);
    QTRY_COMPARE_WITH_TIMEOUT(b.receipts(), (std::vector<std::string>{"1", "2", "3", "4", "5"}), 2000);
}

// "Сервер базы..." asks for TLS as a shop across a network should: verify-full with the shop's root
// certificate, checked against a real TLS server with certificates the test makes. The wrong name is
// told; the right one connects; the settings are saved, and the next start works on that server.
void TstServerDesks::serverDialogTakesTls() {
    OwnCluster tls;
    SKIP_WITHOUT(tls);
    if (const QString why = makeCertificates(tls.folder); !why.isEmpty())
        QSKIP(qPrintable(why));
    for (const char* file : {"server.crt", "server.key"})
        QVERIFY(QFile::copy(tls.path(QLatin1String(file)), tls.path(QStringLiteral("data/") + file)) &&
                tls.giveToServer(QStringLiteral("data/") + file));
    QVERIFY2(tls.startOnTcp({QStringLiteral("ssl = on")}, {QStringLiteral("local all all trust"),
                                                           QStringLiteral("hostssl all all 127.0.0.1/32 trust")}),
             qPrintable(tls.why));
    const int port = tls.port;
    Fixture f;
    f.writeFile("base.dat", {});
    f.start();
    f.tick();
    TForm11& d = f.program->form11();
    QCOMPARE(d.ComboBox1->accessibleName(), QStringLiteral("Шифрование (TLS)"));
    QCOMPARE(d.Edit5->accessibleName(), QStringLiteral("Корневой сертификат"));
    const QString root = tls.path(QStringLiteral("root.crt"));
    f.prompts.answerExec([&](QDialog*) {
        QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("по умолчанию (prefer)"));
        d.Edit1->setText("127.0.0.1");
        d.Edit2->setText(QString::number(port));
        d.Edit3->setText("postgres");
        d.Edit4->setText("orlakt");
        d.ComboBox1->setCurrentIndex(d.ComboBox1->findData(QStringLiteral("verify-full")));
        d.Edit5->setText(root);
        d.Button1->click(); // Проверить: the certificate names "localhost"
        d.Edit1->setText("localhost");
        d.Button1->click();
        d.BitBtn1->click(); // Сохранить
    });
    f.main().N14->trigger();
    const QStringList told = f.prompts.messages();
    QVERIFY2(told.size() == 3, qPrintable(told.join(" | ")));
    QVERIFY2(told[0].contains(QStringLiteral("выдан не на имя «127.0.0.1»")), qPrintable(told[0]));
    QVERIFY2(told[1].startsWith(QStringLiteral("Подключение установлено")), qPrintable(told[1]));
    const std::optional<srv::ConnectionSettings> saved = srv::readConnectionSettings(f.path("server.ini"));
    QVERIFY(saved);
    QCOMPARE(saved->sslMode, QStringLiteral("verify-full"));
    QCOMPARE(saved->sslRootCert, root);
    QCOMPARE(saved->host, QStringLiteral("localhost"));

    // Shown again as saved, and the program's next start works on that server.
    f.prompts.answerExec([&](QDialog*) {
        QCOMPARE(d.ComboBox1->currentData().toString(), QStringLiteral("verify-full"));
        QCOMPARE(d.Edit5->text(), root);
        d.BitBtn2->click();
    });
    f.main().N14->trigger();
    f.program.reset();
    f.prompts = ScriptedPrompts();
    f.start();
    f.tick();
    QVERIFY(keptOnServer(f));
    QCOMPARE(f.main().ServerLabel->text(), QStringLiteral("База на сервере: postgres"));
}

QTEST_MAIN(TstServerDesks)
#include "tst_server_desks.moc"
