// What a desk could not send is kept in its data folder: the outbox file's bytes, the changes it
// sends once the server is known to have taken a save in doubt, and desks as real processes
// killed, ended and closed while their server is down that lose nothing once it is back.
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"
#include "server/outbox.h"
#include "server/serverregister.h"
#include "serverfixture.h"
#include "testsupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace srv;

namespace {
Change change(Change::Kind kind, const std::string& receipt, qint64 version, const std::string& client) {
    Change c;
    c.kind = kind;
    c.receipt = kind == Change::Insert ? std::string() : receipt;
    c.columns[reg::ReceiptNo] = receipt;
    c.columns[reg::ClientName] = client;
    c.version = version;
    return c;
}

// Starts the desk, which sends what it kept once its windows are made (what a refusal leaves goes
// with the next timer tick); true once the outbox is gone, within five seconds.
bool startAndSendKept(Fixture& desk) {
    desk.start();
    desk.tick();
    for (int i = 0; i < 100 && QFile::exists(desk.path(kOutboxFileName)); ++i)
        QTest::qWait(50);
    return !QFile::exists(desk.path(kOutboxFileName));
}

QString describe(const std::vector<Change>& changes) {
    QStringList out;
    for (const Change& c : changes)
        out << QStringLiteral("%1 %2@%3 %4")
                   .arg(c.kind == Change::Insert   ? "insert"
                        : c.kind == Change::Update ? "update"
                                                   : "delete")
                   .arg(QString::fromStdString(c.kind == Change::Insert ? c.columns[reg::ReceiptNo] : c.receipt))
                   .arg(c.version)
                   .arg(QString::fromStdString(c.columns[reg::ClientName]));
    return out.join(", ");
}
} // namespace

class TstServerOutbox : public QObject {
    Q_OBJECT
private slots:
    void bytesAsWritten();
    void damagedFilesAreNoOutbox_data();
    void damagedFilesAreNoOutbox();
    void storedThroughTheFolder();
    void pendingAfterTheDoubtWasTaken();
    void desksAwayFromTheirServerLoseNothing();
    void keptEditOfARecordChangedElsewhereIsRefused();
    void keptSaveTheServerCannotJudgeIsNotSent();
};

// The bytes of a small outbox as laid out: the first line, then numbers ended by ";" and texts
// with their lengths before them, so that any byte may stand in a text.
void TstServerOutbox::bytesAsWritten() {
    Outbox o;
    Change c = change(Change::Update, "7", 3, "a;b\n\\");
    c.row = 2;
    o.pending.push_back(c);
    QByteArray expected = "orlakt server outbox 1\n"
                          "1;" // one pending change
                          "1;"
                          "1;7"
                          "3;"
                          "2;" // an update of "7" on version 3, from row 2
                          "1;7"
                          "5;a;b\n\\"; // its columns: the receipt and the client
    for (int k = 2; k < reg::kColumns; ++k)
        expected += "0;";
    expected += "0;" // no settings
                "0;" // no save in doubt
                "0;" // no intakes shown
                "end\n";
    QCOMPARE(QByteArray::fromStdString(encodeOutbox(o)), expected);

    o.recordSettings = RecordSettings{"firm", "", "", "", "rub", 12};
    o.doubt = Outbox::Doubt{{change(Change::Insert, "12", 0, "x")}, {{"13", 1}}, std::nullopt, {991, 4242}};
    o.unsentIntakes = {"12"};
    Outbox back;
    QVERIFY(decodeOutbox(encodeOutbox(o), back));
    QCOMPARE(encodeOutbox(back), encodeOutbox(o));
    QCOMPARE(back.doubt->transaction.number, qint64(991));
    QCOMPARE(back.doubt->applied[0].receipt, std::string("13"));
    QCOMPARE(*back.recordSettings, *o.recordSettings);
    QCOMPARE(describe(back.pending), QStringLiteral("update 7@3 a;b\n\\"));
}

void TstServerOutbox::damagedFilesAreNoOutbox_data() {
    QTest::addColumn<QByteArray>("bytes");
    Outbox o;
    o.pending.push_back(change(Change::Insert, "5", 0, "client"));
    const QByteArray good = QByteArray::fromStdString(encodeOutbox(o));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() - 6);
    QTest::newRow("without its end") << good.left(good.size() - 4);
    QTest::newRow("another first line") << QByteArray(good).replace("outbox 1", "outbox 2");
    QTest::newRow("a length past the end") << QByteArray(good).replace("6;client", "99;client");
    QTest::newRow("a negative length") << QByteArray(good).replace("6;client", "-6;client");
    QTest::newRow("a kind unknown") << QByteArray(good).replace("outbox 1\n1;0;", "outbox 1\n1;7;");
    QTest::newRow("bytes after the end") << good + "x";
}

void TstServerOutbox::damagedFilesAreNoOutbox() {
    QFETCH(QByteArray, bytes);
    Outbox o;
    QVERIFY(!decodeOutbox(bytes.toStdString(), o));
    QVERIFY(o.empty());
}

// Written through the safe writer, removed once empty; a file that is no outbox, or no regular
// file, is told as unreadable and left alone.
void TstServerOutbox::storedThroughTheFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kOutboxFileName);
    const Result<std::optional<Outbox>> none = readOutbox(path);
    QVERIFY(none && !*none);
    Outbox o;
    o.pending.push_back(change(Change::Delete, "9", 4, ""));
    QVERIFY(storeOutbox(path, o));
    const Result<std::optional<Outbox>> back = readOutbox(path);
    QVERIFY(back && *back);
    QCOMPARE(describe((*back)->pending), QStringLiteral("delete 9@4 "));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kOutboxFileName});
    QVERIFY(storeOutbox(path, Outbox{}));
    QVERIFY(!QFile::exists(path));
    QVERIFY(storeOutbox(path, Outbox{})); // nothing there: nothing to do

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("orlakt server outbox 1\n1;") > 0);
    f.close();
    QVERIFY(!readOutbox(path)); // unreadable
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!readOutbox(path)); // unreadable, and never waits for a writer
}

// The save in doubt went in: what the grid held of it is dropped, what was changed on top of it is
// sent against the server's numbers and versions, and the rest goes as it was.
void TstServerOutbox::pendingAfterTheDoubtWasTaken() {
    Outbox o;
    o.doubt = Outbox::Doubt{{change(Change::Insert, "10", 0, "new"), change(Change::Update, "4", 2, "edited"),
                             change(Change::Delete, "6", 1, ""), change(Change::Insert, "11", 0, "second")},
                            {{"12", 1}, {"4", 3}, {"6", 0}, {"11", 1}},
                            std::nullopt,
                            {5, 6}};
    o.pending = {change(Change::Update, "4", 2, "edited again"),
                 change(Change::Delete, "6", 1, ""),
                 change(Change::Insert, "10", 0, "new, then edited"),
                 change(Change::Insert, "11", 0, "second"),
                 change(Change::Update, "2", 8, "other"),
                 change(Change::Insert, "13", 0, "later")};
    QCOMPARE(describe(pendingAfterApplied(o)),
             QStringLiteral("update 4@3 edited again, update 12@1 new, then edited, update 2@8 other, "
                            "insert 13@0 later"));
    o.doubt->applied.clear(); // no answer kept: nothing is dropped
    QCOMPARE(pendingAfterApplied(o).size(), o.pending.size());
}

// Three desks take phones in while their server is down; one is killed, one ended by SIGTERM, one
// closed (choosing to send at the next start). Started again once the server is back, each sends
// what it kept: every intake is on the server once, under numbers of its own.
void TstServerOutbox::desksAwayFromTheirServerLoseNothing() {
    OwnServer server;
    SKIP_WITHOUT(server);
    ConnectionSettings s;
    s.host = server.host;
    s.user = QStringLiteral("orlakt");
    s.database = QStringLiteral("postgres");
    {
        ServerRegister first(s, "schema");
        QVERIFY(first.connect().has_value());
    }
    constexpr int kIntakes = 5;
    QTemporaryDir root;
    const QStringList ends = {"kill", "term", "close"};
    std::vector<std::unique_ptr<QProcess>> desks;
    for (const QString& end : ends) {
        QVERIFY(QDir(root.path()).mkdir(end));
        writeConnectionSettings(root.filePath(end + "/server.ini"), s);
        auto& p = desks.emplace_back(std::make_unique<QProcess>());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(DESK_CHILD, {root.filePath(end), "intake", QString::number(kIntakes)});
        QVERIFY(p->waitForReadyRead(30000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("started"));
    }
    QVERIFY(server.halt());
    for (auto& p : desks) {
        p->write("go\n");
        QVERIFY(p->waitForReadyRead(60000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
    }
    ::kill(pid_t(desks[0]->processId()), SIGKILL);
    ::kill(pid_t(desks[1]->processId()), SIGTERM);
    desks[2]->write("close\n");
    for (auto& p : desks)
        QVERIFY(p->waitForFinished(30000));
    QCOMPARE(desks[1]->exitCode(), 0);
    QCOMPARE(desks[2]->exitCode(), 0);
    for (const QString& end : ends)
        QVERIFY2(QFile::exists(root.filePath(end + "/" + kOutboxFileName)), qPrintable(end));

    QVERIFY(server.resume());
    for (const QString& end : ends) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(DESK_CHILD, {root.filePath(end), "send"});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, qPrintable(end));
    }
    ServerRegister check(s, "check");
    QVERIFY(check.connect().has_value());
    Snapshot snapshot;
    QVERIFY(into(check.load(), snapshot));
    QCOMPARE(int(snapshot.records.size()), 3 * kIntakes);
    QSet<QString> receipts, clients;
    for (const StoredRecord& r : snapshot.records) {
        receipts << QString::fromStdString(r.receipt());
        clients << QString::fromStdString(r.fields[reg::ClientName]);
    }
    QCOMPARE(receipts.size(), 3 * kIntakes);
    QCOMPARE(clients.size(), 3 * kIntakes);
}

// A desk edits a record and takes a phone in while its server is down, and is ended. Meanwhile
// another desk changes the same record. At its next start the desk sends what it kept: the intake
// goes in, the edit is refused and told, and the grid shows the other desk's record.
void TstServerOutbox::keptEditOfARecordChangedElsewhereIsRefused() {
    OwnServer server;
    SKIP_WITHOUT(server);
    ConnectionSettings s;
    s.host = server.host;
    s.user = QStringLiteral("orlakt");
    s.database = QStringLiteral("postgres");
    ServerRegister other(s, "other");
    QVERIFY(other.connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(other.apply({change(Change::Insert, "1", 0, "first")}, std::nullopt), applied));

    Fixture desk;
    writeConnectionSettings(desk.path("server.ini"), s);
    desk.start();
    desk.tick();
    QCOMPARE(desk.main().RecordCount, 1);
    QVERIFY(server.halt());
    desk.prompts.answerExec([&](QDialog* d) {
        auto& f = static_cast<TForm3&>(*d);
        f.Edit1->setText("edited while away");
        f.BitBtn1->click();
    });
    desk.main().StringGrid1->setRow(1);
    desk.main().BitBtn3->click();
    desk.prompts.answerExec([&](QDialog* d) {
        auto& f = static_cast<TForm2&>(*d);
        f.Edit1->setText("taken in while away");
        f.Edit2->setText("-");
        f.Edit4->setText("3310");
        f.Edit5->setText("123");
        desk.prompts.answerExec(
            [](QDialog* p) { QTest::mouseClick(p->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton); });
        f.BitBtn1->click();
    });
    desk.main().BitBtn2->click();
    QVERIFY(QFile::exists(desk.path(kOutboxFileName)));
    desk.program.reset();

    QVERIFY(server.resume());
    QVERIFY(other.connect().has_value());
    std::optional<StoredRecord> first;
    QVERIFY(into(other.fetch("1"), first) && first);
    Change edit = change(Change::Update, "1", first->version, "changed elsewhere");
    QVERIFY(into(other.apply({edit}, std::nullopt), applied));

    desk.prompts = ScriptedPrompts();
    QVERIFY2(startAndSendKept(desk), qPrintable(desk.prompts.messages().join(" | ")));
    const QStringList told = desk.prompts.messages();
    QVERIFY2(told.size() == 1 && told[0].contains(QStringLiteral("№1 ")), qPrintable(told.join(" | ")));
    TForm1& m = desk.main();
    QCOMPARE(m.RecordCount, 2);
    QCOMPARE(m.StringGrid1->cell(reg::ClientName, 1), std::string_view("changed elsewhere"));
    Snapshot stored;
    QVERIFY(into(other.load(), stored));
    QCOMPARE(int(stored.records.size()), 2);
    QCOMPARE(stored.records[0].fields[reg::ClientName], std::string("changed elsewhere"));
    QCOMPARE(stored.records[1].fields[reg::ClientName], cp1251::encode("taken in while away"));
}

// A desk was ended with a save in doubt that the server cannot judge any more (here a transaction
// it never had). At the next start nothing it kept is sent, for it could store an intake twice: the
// grid shows what the server holds, and the user is told which receipts to look at.
void TstServerOutbox::keptSaveTheServerCannotJudgeIsNotSent() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    ServerRegister other(db.settings, "other-in-doubt");
    QVERIFY(other.connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(other.apply({change(Change::Insert, "1", 0, "first")}, std::nullopt), applied));

    Fixture desk;
    writeConnectionSettings(desk.path("server.ini"), db.settings);
    Outbox kept;
    const Change inDoubt = change(Change::Insert, "2", 0, "in doubt");
    // A transaction number far ahead of any the server has given.
    kept.doubt = Outbox::Doubt{{inDoubt}, {{"2", 1}}, std::nullopt, {qint64(1) << 40, 1}};
    kept.pending = {inDoubt, change(Change::Insert, "3", 0, "after it")};
    kept.unsentIntakes = {"2", "3"};
    QVERIFY(storeOutbox(desk.path(kOutboxFileName), kept));
    QVERIFY2(startAndSendKept(desk), qPrintable(desk.prompts.messages().join(" | ")));
    const QStringList told = desk.prompts.messages();
    QVERIFY2(told.size() == 1 && told[0].contains(QStringLiteral("не может сказать")) &&
                 told[0].contains(QStringLiteral("квитанции №2.")),
             qPrintable(told.join(" | ")));
    QCOMPARE(desk.main().RecordCount, 1);
    QCOMPARE(desk.main().StringGrid1->cell(reg::ClientName, 1), std::string_view("first"));
    Snapshot stored;
    QVERIFY(into(other.load(), stored));
    QCOMPARE(int(stored.records.size()), 1);
}

QTEST_MAIN(TstServerOutbox)
#include "tst_server_outbox.moc"
