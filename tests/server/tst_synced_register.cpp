// The difference a save sends to the server: what changed in the grid since the last exchange.
#include "filesupport.h"
#include "server/syncedregister.h"

#include <QTest>

using namespace srv;

namespace {
// A record as the server would hand it over. The fixed texts give several columns a content of
// their own, so that a field landing in the wrong column is seen; fields not set here stay as
// StoredRecord makes them.
StoredRecord record(const std::string& receipt, const std::string& client, qint64 version) {
    StoredRecord r;
    r.fields[reg::ReceiptNo] = receipt;
    r.fields[reg::ClientName] = client;
    r.fields[reg::Readiness] = "-";
    r.fields[reg::WarrantyField] = "6 m";
    r.fields[reg::WorkDoneField] = "done";
    r.fields[reg::FirmInfoField] = "firm";
    r.version = version;
    return r;
}

Snapshot threeRecords() {
    Snapshot s;
    // The versions 3, 1 and 7 differ from each other and mostly from the receipts, so an expected
    // "update 3@7" shows that the right record's version was sent.
    s.records = {record("1", "a", 3), record("2", "b", 1), record("3", "c", 7)};
    s.recordSettings.currencyName = "rub";
    s.recordSettings.nextReceiptNo = 4;
    return s;
}

// Writes the differences as one line, such as "update 1@3, delete 2@1, settings"; no differences
// give an empty text. The number after @ is the version the change is based on, 0 for an insert.
QString describe(const Differences& d) {
    QStringList out;
    for (const Change& c : d.changes) {
        const char* kind = c.kind == Change::Insert ? "insert" : c.kind == Change::Update ? "update" : "delete";
        // An insert has no record on the server yet, so its receipt is taken from the columns to
        // be sent. An update or a delete names the record by the receipt the server knows.
        out << QStringLiteral("%1 %2@%3")
                   .arg(kind,
                        QString::fromStdString(c.kind == Change::Insert ? c.columns[reg::ReceiptNo] : c.receipt))
                   .arg(c.version);
    }
    if (d.recordSettings)
        out << "settings";
    return out.join(", ");
}
} // namespace

// Nothing is kept between the tests: each builds its own snapshot, its own synced state and its
// own grid.
class TstSyncedRegister : public QObject {
    Q_OBJECT
private slots:
    void differences_data();
    void differences();
    void appliedChangesAreTheNewBase();
    void otherDesksRecords();
    void settledCountsFromThere();
    void cellsNotWatchedAreReadWhole();
    void largeSnapshot();
};

// `edit` names a branch in differences(), `expected` is what describe() should give. Where several
// changes come together, updates stand before deletes and deletes before inserts.
void TstSyncedRegister::differences_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing changed") << ""
                                     << "";
    QTest::newRow("a cell edited") << "edit"
                                   << "update 2@1";
    QTest::newRow("the warranty (a field behind the settings)") << "warranty"
                                                                << "update 3@7";
    QTest::newRow("the print mark") << "mark"
                                    << "update 1@3";
    // Record 3 now stands in row 2. Rows are matched by receipt, not by position; otherwise this
    // would be an update of 2 and a deletion of 3.
    QTest::newRow("a row deleted, the rows below moved up") << "delete"
                                                            << "delete 2@1";
    QTest::newRow("a new row") << "insert"
                               << "insert 4@0";
    // Record 1 is still in its own row, so the second row with that receipt is a new record and
    // not a change to the first.
    QTest::newRow("a new row repeating a receipt") << "repeat"
                                                   << "insert 1@0";
    // 60 characters cut to 50 equal the 50 already stored, so there is nothing to send. Without
    // the cut in the comparison, the row would be sent again at every save.
    QTest::newRow("a text past 50 characters, stored cut") << "long"
                                                           << "";
    QTest::newRow("a text made longer within 50") << "longer"
                                                  << "update 1@3";
    QTest::newRow("the currency") << "currency"
                                  << "settings";
    QTest::newRow("a row removed, the rows below moved up") << "remove"
                                                            << "delete 2@1";
    // The edited row has moved from 3 to 2 by the time of the save; its edit has to move along
    // with it.
    QTest::newRow("a row edited, then the row above it removed") << "edit below, remove"
                                                                 << "update 3@7, delete 1@3";
    // The edit is dropped with the row: no update is sent for a record about to be deleted.
    QTest::newRow("a row edited, then removed") << "edit, remove"
                                                << "delete 2@1";
    QTest::newRow("a new row, then a row above it removed") << "insert, remove"
                                                            << "delete 1@3, insert 4@0";
    QTest::newRow("a new row repeating a receipt, then the first removed") << "repeat, remove first"
                                                                           << "update 1@3";
    // The counter does not go out with a save, whether lower here or higher in the next case; only
    // the currency does.
    QTest::newRow("a lower receipt counter") << "counter"
                                             << "";
    QTest::newRow("a higher receipt counter: intakes move it themselves") << "counter up"
                                                                          << "";
}

void TstSyncedRegister::differences() {
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    Snapshot s = threeRecords();
    // Changed before the synced state and the grid are filled, so both start from the same 50
    // characters.
    if (edit == "long" || edit == "longer")
        s.records[0].fields[reg::ClientName] = std::string(50, 'x');
    SyncedRegister synced;
    synced.reset(s);
    CellStore cells(reg::kColumns);
    // Records start at row 1, as row 0 is the header's. From here the grid and the synced state
    // agree, and whatever differs comes from the edit below.
    fillRows(s, cells, 1);
    // Makes sure the fields went into their own columns before anything is edited.
    QCOMPARE(cells.cell(reg::Warranty, 3), std::string_view("6 m"));
    QCOMPARE(cells.cell(reg::WorkDone, 1), std::string_view("done"));
    // A copy, so that changing the currency or the counter leaves the snapshot as it was.
    RecordSettings recordSettings = s.recordSettings;
    if (edit == "edit")
        cells.setCell(reg::ClientName, 2, "b2");
    else if (edit == "warranty")
        cells.setCell(reg::Warranty, 3, "1 y");
    else if (edit == "mark")
        cells.setCell(reg::ReceiptPrinted, 1, "+");
    else if (edit == "delete")
        cells.moveRow(3, 2);
    else if (edit == "insert")
        cells.setCell(reg::ReceiptNo, 4, "4");
    else if (edit == "repeat")
        cells.setCell(reg::ReceiptNo, 4, "1");
    else if (edit == "long")
        cells.setCell(reg::ClientName, 1, std::string(60, 'x'));
    else if (edit == "longer")
        cells.setCell(reg::ClientName, 1, std::string(49, 'x'));
    else if (edit == "remove")
        cells.removeRow(2, 4);
    else if (edit == "edit below, remove") {
        cells.setCell(reg::ClientName, 3, "c2");
        // The second number is the row after the last record: 4 with three records, 5 once a
        // fourth has been added.
        cells.removeRow(1, 4);
    } else if (edit == "edit, remove") {
        cells.setCell(reg::ClientName, 2, "b2");
        cells.removeRow(2, 4);
    } else if (edit == "insert, remove") {
        // Row 4 is the first free one, so writing a receipt there makes a new record.
        cells.setCell(reg::ReceiptNo, 4, "4");
        cells.removeRow(1, 5);
    } else if (edit == "repeat, remove first") {
        // The row left is an intake's: the server's record 1 becomes what it holds.
        cells.setCell(reg::ReceiptNo, 4, "1");
        cells.removeRow(1, 5);
    } else if (edit == "currency")
        recordSettings.currencyName = "uah";
    else if (edit == "counter")
        recordSettings.nextReceiptNo = 2;
    else if (edit == "counter up")
        recordSettings.nextReceiptNo = 9;
    QCOMPARE(describe(synced.differences(cells, recordSettings)), expected);
}

void TstSyncedRegister::appliedChangesAreTheNewBase() {
    Snapshot s = threeRecords();
    SyncedRegister synced;
    synced.reset(s);
    CellStore cells(reg::kColumns);
    fillRows(s, cells, 1);
    cells.setCell(reg::ClientName, 1, "a2");
    cells.setCell(reg::ReceiptNo, 4, "4");
    cells.setCell(reg::ClientName, 4, "d");
    // The order matters: record 3 moves over record 2 first, then the new row moves into the place
    // left free. The other way round, the new row would overwrite record 3.
    cells.moveRow(3, 2);
    cells.moveRow(4, 3);
    // Taken before the answers are noted, because markApplied needs the very changes that were
    // sent.
    const Differences d = synced.differences(cells, s.recordSettings);
    QCOMPARE(describe(d), QStringLiteral("update 1@3, delete 2@1, insert 4@0"));
    // The server gave the new record another number; the grid shows it.
    const std::vector<Applied> applied = {{"1", 4}, {"2", 0}, {"5", 1}};
    // The answers belong to the changes by position: record 1 is now at version 4, record 2 is
    // gone, and the new record was stored as 5 with version 1.
    for (size_t i = 0; i < d.changes.size(); ++i)
        synced.markApplied(d.changes[i], applied[i]);
    // Without this the row would still say 4, a receipt the synced state does not know, and would
    // count as new once more.
    cells.setCell(reg::ReceiptNo, 3, "5");
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QString());
    QCOMPARE(synced.version("1"), qint64(4));
    QCOMPARE(synced.version("5"), qint64(1));
    QVERIFY(!synced.knows("2"));
    // 4 was only the number the desk proposed; the record became known as 5.
    QVERIFY(!synced.knows("4"));
    // Records 1, 3 and 5.
    QCOMPARE(synced.size(), 3);
}

void TstSyncedRegister::otherDesksRecords() {
    Snapshot s = threeRecords();
    SyncedRegister synced;
    synced.reset(s);
    CellStore cells(reg::kColumns);
    fillRows(s, cells, 1);
    // Another desk changed record 2; until the grid shows it, the row differs from the server's.
    synced.remember(record("2", "b from elsewhere", 2));
    // Only record 2 was remembered anew, so row 1 still agrees.
    QVERIFY(synced.rowDiffers(cells, 2));
    QVERIFY(!synced.rowDiffers(cells, 1));
    // The update would go out based on version 2, the other desk's, and put the old text back over
    // it. So the grid has to show a remembered record before the next save.
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QStringLiteral("update 2@2"));
    cells.setCell(reg::ClientName, 2, "b from elsewhere");
    QVERIFY(!synced.rowDiffers(cells, 2));
    synced.forget("3");
    // A row whose record is no longer known counts as new, hence version 0.
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QStringLiteral("insert 3@0"));
}

// Once the grid holds what the server took, the next save sends only what was written after; other
// desks' records put into the grid are no change of this desk.
void TstSyncedRegister::settledCountsFromThere() {
    Snapshot s = threeRecords();
    SyncedRegister synced;
    synced.reset(s);
    CellStore cells(reg::kColumns);
    fillRows(s, cells, 1);
    cells.setCell(reg::ReceiptNo, 4, "4");
    cells.setCell(reg::ClientName, 4, "d");
    Differences d = synced.differences(cells, s.recordSettings);
    QCOMPARE(describe(d), QStringLiteral("insert 4@0"));
    synced.markApplied(d.changes[0], {"6", 1}); // another desk took 4 and 5 meanwhile
    // The grid takes the server's number before settled() is called, since settled() makes the
    // grid's present state the starting point.
    cells.setCell(reg::ReceiptNo, 4, "6");
    synced.settled(cells);
    // No row is marked as written to any more, so the next save looks only at later edits.
    QVERIFY(cells.touchedRows().empty());
    QVERIFY(synced.differences(cells, s.recordSettings).empty());

    StoredRecord fourth = record("4", "from elsewhere", 1);
    // Views into the texts of `fourth`, which has to stay alive while they are used.
    std::string_view texts[reg::kColumns];
    // The grid's columns and the record's fields are numbered differently; fieldOfColumn gives the
    // field for a column.
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = fourth.fields[size_t(reg::fieldOfColumn(c))];
    // Row 5, behind this desk's own new record in row 4.
    cells.setRow(5, texts);
    synced.remember(fourth);
    cells.setCell(reg::Readiness, 6, "+"); // a row past the register's end is never a record
    // An edit of this desk's own, the only one the save should find.
    cells.setCell(reg::ClientName, 3, "c2");
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QStringLiteral("update 3@7"));
    // Rows 3 to 5 move up: record 3 to row 2, record 6 to row 3 and record 4 to row 4.
    cells.removeRow(2, 6);
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QStringLiteral("update 3@7, delete 2@1"));
    // The other desk's record still equals what was remembered after moving up a row. Row 2 now
    // holds record 3 with its unsent edit, so it differs.
    QVERIFY(!synced.rowDiffers(cells, 4));
    QVERIFY(synced.rowDiffers(cells, 2));
}

// Cells that were never watched (filled by hand) are compared row by row, and every record they
// lack is a deletion.
void TstSyncedRegister::cellsNotWatchedAreReadWhole() {
    Snapshot s = threeRecords();
    SyncedRegister synced;
    synced.reset(s);
    CellStore cells(reg::kColumns);
    // Records 1 and 3 go into rows 1 and 2 without a gap; record 2 is left out.
    for (int row : {1, 3}) {
        const StoredRecord& r = s.records[size_t(row - 1)];
        std::string_view texts[reg::kColumns];
        for (int c = 0; c < reg::kColumns; ++c)
            texts[c] = r.fields[size_t(reg::fieldOfColumn(c))];
        cells.setRow(row == 1 ? 1 : 2, texts);
    }
    // The premise of this test: nothing notes which rows were written, so the differences have to
    // come from reading all of them.
    QVERIFY(!cells.watched());
    QVERIFY(synced.differences(cells, s.recordSettings).changes.size() == 1); // record 2 is missing
    // Row 2 holds record 3 here, which is why an update of 3 is expected.
    cells.setCell(reg::ClientName, 2, "c2");
    // A second row with receipt 1. The first keeps its match with the record, so this one is an
    // insert.
    cells.setCell(reg::ReceiptNo, 3, "1");
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)),
             QStringLiteral("update 3@7, delete 2@1, insert 1@0"));
}

// A register large enough to be filled in chunks in parallel lands in order, row for row, and
// is the synced state as it stands.
void TstSyncedRegister::largeSnapshot() {
    constexpr int kRecords = 100000;
    Snapshot s;
    s.records.reserve(kRecords);
    for (int i = 1; i <= kRecords; ++i) {
        // The version equals the receipt number, so one looked up for the wrong record is noticed.
        s.records.push_back(record(std::to_string(i), "client " + std::to_string(i * 7), i));
        // Lengths run from 0 to 50 and the letter changes from record to record: record 1 gets
        // "b", record 52 gets "a". A row or chunk out of place shows up, and no text is long
        // enough to be cut.
        s.records.back().fields[reg::WorkDoneField] = std::string(size_t(i % 51), char('a' + i % 26));
    }
    CellStore cells(reg::kColumns);
    // Written before the fill, to show that filling from row 1 leaves the header alone.
    cells.setCell(reg::ClientName, 0, "header");
    fillRows(s, cells, 1);
    QCOMPARE(cells.cell(reg::ClientName, 0), std::string_view("header"));
    // The header's row counts as well.
    QCOMPARE(cells.storedRows(), kRecords + 1);
    // A plain comparison for each cell, with QFAIL ending the test at the first one that differs
    // and naming its row and column.
    for (int row = 1; row <= kRecords; ++row)
        for (int c = 0; c < reg::kColumns; ++c)
            if (cells.cell(c, row) != s.records[size_t(row - 1)].fields[size_t(reg::fieldOfColumn(c))])
                QFAIL(qPrintable(QStringLiteral("row %1, column %2 differs").arg(row).arg(c)));
    SyncedRegister synced;
    synced.reset(s);
    QCOMPARE(synced.size(), kRecords);
    // A record from the middle, to show that lookups work beyond the first chunk's start and the
    // last one's end.
    QCOMPARE(synced.version("54321"), qint64(54321));
    QVERIFY(synced.differences(cells, s.recordSettings).empty());
    cells.setCell(reg::ClientName, 77777, "changed");
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)), QStringLiteral("update 77777@77777"));
    // A record removed far above: the 80,000 rows it moves up are no change.
    cells.removeRow(20000, kRecords + 1);
    QCOMPARE(describe(synced.differences(cells, s.recordSettings)),
             QStringLiteral("update 77777@77777, delete 20000@20000"));
    // The edited row has moved up by one, from 77777 to 77776, while its change above still names
    // receipt 77777.
    QCOMPARE(cells.cell(reg::ClientName, 77776), std::string_view("changed"));
}

QTEST_MAIN(TstSyncedRegister)
#include "tst_synced_register.moc"
