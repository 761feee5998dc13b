// A desk's protocol with the server without its window: the plain sync class on a grid of cells,
// against the real server. Saves that send what changed, an intake renumbered, a stale edit
// refused, and changes kept while the server is away that go once it is back.
#include "filesupport.h"
#include "register/deletion.h"
#include "register/search.h"
#include "server/desksync.h"
#include "server/outbox.h"
#include "serverfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace srv;

namespace {
// A desk: its sync and the grid it would show.
struct Desk {
    QTemporaryDir folder;
    CellStore cells{reg::kColumns};
    int32_t records = 0;
    int32_t next = 1;
    RecordSettings recordSettings;
    std::unique_ptr<DeskSync> sync;
    explicit Desk(const ConnectionSettings& s, const QString& name) {
        sync = std::make_unique<DeskSync>(s, name, outbox());
    }
    QString outbox() const { return folder.filePath(kOutboxFileName); }
    DeskGrid grid() { return DeskGrid{cells, records, next}; }
    bool open() {
        SyncReport r;
        return sync->open(grid(), r).has_value();
    }
    // A phone taken in under the next number, as the intake dialog writes it.
    int intake(const std::string& client) {
        const int row = ++records;
        cells.setCell(reg::ReceiptNo, row, std::to_string(next++));
        cells.setCell(reg::ClientName, row, client);
        cells.setCell(reg::Readiness, row, "-");
        return row;
    }
    SyncReport save() { return sync->save(grid(), recordSettings); }
    void remove(int row) {
        reg::removeRecord(cells, row);
        --records;
    }
    SyncReport take(const std::vector<Notice>& notices) {
        SyncReport r;
        sync->takeNotices(grid(), notices, r);
        return r;
    }
    // Where the sync finds each receipt is where a look through the grid finds it; and no row for
    // receipts the grid does not hold.
    QString rowsFound() {
        for (int row = 1; row <= records; ++row) {
            const std::string receipt = cell(reg::ReceiptNo, row);
            if (const int found = sync->rowOf(grid(), receipt); found != reg::findReceipt(cells, receipt, records))
                return QStringLiteral("receipt %1 of row %2 found in row %3")
                    .arg(QString::fromStdString(receipt))
                    .arg(row)
                    .arg(found);
        }
        for (const char* absent : {"999", "0", ""})
            if (const int found = sync->rowOf(grid(), absent); found != 0)
                return QStringLiteral("receipt «%1» found in row %2").arg(QLatin1String(absent)).arg(found);
        return {};
    }
    std::string cell(int column, int row) const { return std::string(cells.cell(column, row)); }
};
} // namespace

class TstServerDeskSync : public QObject {
    Q_OBJECT
private slots:
    void intakesAndEdits();
    void awayAndBack();
    void rowsFoundAsTheGridHoldsThem();
};

// Two desks take a phone in under the same number and edit the same record.
void TstServerDeskSync::intakesAndEdits() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Desk a(db.settings, "a"), b(db.settings, "b");
    QVERIFY(a.open() && b.open());
    QCOMPARE(a.sync->stateText(), QStringLiteral("База на сервере: %1").arg(db.settings.database));
    a.intake("first");
    SyncReport r = a.save();
    QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(" | ")));
    QCOMPARE(a.sync->state(), SyncState::Synced);
    QVERIFY(a.cells.touchedRows().empty());

    // b still offers number 1: the server keeps its intake under 2, and says which row changed.
    const int row = b.intake("second");
    r = b.save();
    QCOMPARE(r.renumberedRows, std::vector<int>{row});
    QCOMPARE(b.cell(reg::ReceiptNo, row), std::string("2"));
    QCOMPARE(b.next, 3);
    QVERIFY(r.messages.isEmpty()); // the number was never shown as stored

    // a learns of b's record from its notice; then both edit record 1, b on the version it loaded.
    SyncReport noticed;
    a.sync->takeNotice(a.grid(), Notice{Notice::Inserted, "2", false}, noticed);
    QVERIFY(noticed.rowsChanged);
    QCOMPARE(a.records, 2);
    QCOMPARE(a.cell(reg::ClientName, 2), std::string("second"));
    // Record 1 goes before b's own, where the server keeps it.
    SyncReport fetched;
    b.sync->takeNotice(b.grid(), Notice{Notice::Inserted, "1", false}, fetched);
    QCOMPARE(b.records, 2);
    QCOMPARE(b.cell(reg::ReceiptNo, 1), std::string("1"));
    QCOMPARE(b.cell(reg::ReceiptNo, 2), std::string("2"));
    a.cells.setCell(reg::ClientName, 1, "edited by a");
    QVERIFY(a.save().messages.isEmpty());
    b.cells.setCell(reg::ClientName, 1, "edited by b");
    r = b.save();
    QCOMPARE(r.messages.size(), qsizetype(1));
    QVERIFY(r.messages[0].contains(QStringLiteral("№1 ")));
    QCOMPARE(b.cell(reg::ClientName, 1), std::string("edited by a"));
    QCOMPARE(b.cell(reg::ClientName, 2), std::string("second"));
    QVERIFY(b.save().messages.isEmpty()); // nothing left to send
}

// A desk whose server goes away keeps its intake in the outbox, tells it, and sends it once back.
void TstServerDeskSync::awayAndBack() {
    OwnServer server;
    SKIP_WITHOUT(server);
    ConnectionSettings s;
    s.host = server.host;
    s.user = QStringLiteral("orlakt");
    s.database = QStringLiteral("postgres");
    Desk a(s, "a");
    QVERIFY(a.open());
    QVERIFY(server.halt());
    a.intake("while away");
    SyncReport r = a.save();
    QCOMPARE(a.sync->state(), SyncState::Unsent);
    QCOMPARE(r.messages.size(), qsizetype(1));
    QVERIFY(a.sync->warning());
    QVERIFY(QFile::exists(a.outbox()));
    QVERIFY(a.sync->wantsTick());
    r = a.sync->tick(a.grid(), a.recordSettings); // still away
    QCOMPARE(a.sync->state(), SyncState::Unsent);

    QVERIFY(server.resume());
    r = a.sync->tick(a.grid(), a.recordSettings);
    QCOMPARE(a.sync->state(), SyncState::Synced);
    QVERIFY(!QFile::exists(a.outbox()));
    QVERIFY(r.rowsChanged); // the register as the server has it
    QCOMPARE(a.records, 1);
    QCOMPARE(a.cell(reg::ClientName, 1), std::string("while away"));
    Desk check(s, "check");
    QVERIFY(check.open());
    QCOMPARE(check.records, 1);
}

// The rows of records found without a look through the grid stay right as the grid changes here
// and through other desks' notices: intakes at the end and before a row, edits, deletions here
// not sent yet, deletions elsewhere, a save.
void TstServerDeskSync::rowsFoundAsTheGridHoldsThem() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    Desk a(db.settings, "a"), b(db.settings, "b");
    QVERIFY(b.open());
    for (int i = 1; i <= 5; ++i)
        b.intake("b" + std::to_string(i));
    QVERIFY(b.save().messages.isEmpty());
    QVERIFY(a.open());
    QCOMPARE(a.records, 5);
    QCOMPARE(a.rowsFound(), QString());

    // Another desk's intake and edit, into a grid that held the synced state: it holds it again.
    b.intake("b6");
    b.cells.setCell(reg::ClientName, 3, "b3 edited");
    QVERIFY(b.save().messages.isEmpty());
    SyncReport r = a.take({{Notice::Inserted, "6", false}, {Notice::Updated, "3", false}});
    QCOMPARE(a.records, 6);
    QCOMPARE(a.cell(reg::ClientName, 3), std::string("b3 edited"));
    QVERIFY(!r.rowsMoved);
    QCOMPARE(r.rowsWritten, (std::vector<int>{3, 6}));
    QVERIFY(a.cells.touchedRows().empty());
    QCOMPARE(a.rowsFound(), QString());

    // Here: an intake not sent yet, and a deletion not sent yet.
    a.next = 50;
    a.intake("a50");
    QCOMPARE(a.rowsFound(), QString());
    a.remove(1);
    QCOMPARE(a.rowsFound(), QString());
    // Elsewhere meanwhile: a deletion, and an intake that goes before this desk's own.
    b.remove(2);
    b.next = 7;
    b.intake("b7");
    r = b.save();
    QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join(" | ")));
    r = a.take({{Notice::Deleted, "2", false}, {Notice::Inserted, "7", false}});
    QVERIFY(r.rowsMoved);
    QCOMPARE(a.records, 6);
    QCOMPARE(a.cell(reg::ReceiptNo, 5), std::string("7"));
    QCOMPARE(a.cell(reg::ReceiptNo, 6), std::string("50"));
    QCOMPARE(a.rowsFound(), QString());

    // Sent: the deletion and the intake are the server's now.
    QVERIFY(a.save().messages.isEmpty());
    QCOMPARE(a.rowsFound(), QString());
    b.remove(2); // record 3
    QVERIFY(b.save().messages.isEmpty());
    r = a.take({{Notice::Deleted, "3", false}});
    QCOMPARE(a.records, 5);
    QCOMPARE(a.rowsFound(), QString());
    std::vector<std::string> shown;
    for (int row = 1; row <= a.records; ++row)
        shown.push_back(a.cell(reg::ReceiptNo, row));
    QCOMPARE(shown, (std::vector<std::string>{"4", "5", "6", "7", "50"}));
}

QTEST_GUILESS_MAIN(TstServerDeskSync)
#include "tst_server_desksync.moc"
