// Earlier receipts of the same phone number, as intake shows them.
#include "core/cellstore.h"
#include "filesupport.h"
#include "register/earlier.h"
#include "register/record.h"

#include <QTest>

namespace {

// Checks how receipts with the same phone number are found in the register. registerOf turns
// literal rows into a cell store; numberKey reduces a phone to its digits, find counts the rows
// with that key up to a given record count and notes the last one, and line words the result for
// display. The tests follow that order, so a wrong key also shows up in the counts.
struct Row {
    const char* no;
    const char* phone;
    const char* date;
    const char* model;
};

CellStore registerOf(const std::vector<Row>& rows) {
    CellStore cells(reg::kColumns);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Register rows count from 1, so rows[0] lands in row 1 and a lastRow of 5 means the fifth
        // literal.
        const int r = int(i) + 1;
        cells.setCell(reg::ReceiptNo, r, rows[i].no);
        cells.setCell(reg::ClientPhone, r, w(rows[i].phone));
        cells.setCell(reg::DateReceived, r, rows[i].date);
        cells.setCell(reg::PhoneModel, r, w(rows[i].model));
    }
    return cells;
}

} // namespace

class TestEarlierRepairs : public QObject {
    Q_OBJECT
private slots:
    void numberKey_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("digits") << "89001234567" << QByteArray("89001234567");
        QTest::newRow("hyphens and points") << "8-900-123.45.67" << QByteArray("89001234567");
        QTest::newRow("blanks and brackets") << "8 (900) 123 45 67" << QByteArray("89001234567");
        // The plus is dropped but the 7 is not turned into an 8, so the same subscriber written
        // with +7 and with 8 has two different keys.
        QTest::newRow("plus kept apart from 8") << "+7 900 1234567" << QByteArray("79001234567");
        // Five digits are the least that make a key: "2-34-56" gives 23456, while "34-56" has only
        // four and gives an empty key.
        QTest::newRow("five digits") << "2-34-56" << QByteArray("23456");
        QTest::newRow("four digits are no number") << "34-56" << QByteArray();
        QTest::newRow("no phone") << "-" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("words") << "нет" << QByteArray();
    }
    void numberKey() {
        QFETCH(QString, phone);
        QFETCH(QByteArray, key);
        QCOMPARE(QByteArray::fromStdString(earlier::numberKey(w(phone.toUtf8().constData()))), key);
    }

    // The count, and the line naming the latest receipt: the highest row, whatever its number.
    void findsTheSameNumber() {
        const CellStore cells = registerOf({
            {"805", "8-900-123-45-67", "01.10.2026", "Siemens C35"},
            {"806", "8-900-765-43-21", "02.10.2026", "Nokia 6310"},
            {"810", "89001234567", "03.11.2026", "Sony J5"},
            {"811", "-", "04.11.2026", "Fly 1"},
            {"812", "8 900 123 45 67", "05.11.2026", "Nokia 3310"},
            {"813", "+7 900 123-45-67", "06.11.2026", "LG 1"},
            {"814", "8900123456", "07.11.2026", "LG 2"},   // one digit short
            {"815", "890012345678", "08.11.2026", "LG 3"}, // one digit more
        });
        // The key is 89001234567, which rows 1, 3 and 5 share despite their different punctuation.
        // Row 7 is the key without its last digit and row 8 the key with one more, so a match on
        // the beginning alone would count wrongly.
        const earlier::Found found = earlier::find(cells, 8, earlier::numberKey("8-900-1234567"));
        QCOMPARE(found.count, 3);
        QCOMPARE(found.lastRow, 5);
        QCOMPARE(earlier::line(cells, found), QStringLiteral("Ранее: 3, последняя №812 от 05.11.2026, Nokia 3310"));
    }

    // Only rows 1 to the record count are the register.
    void onlyTheRegistersRows() {
        const CellStore cells = registerOf({{"1", "89001234567", "01.10.2026", "A"}, {"", "89001234567", "", ""}});
        // Row 2 holds the same phone but lies past the record count of 1, so it must not be
        // counted; with a count of 0 even row 1 is out.
        QCOMPARE(earlier::find(cells, 1, "89001234567").count, 1);
        QCOMPARE(earlier::find(cells, 0, "89001234567").count, 0);
    }

    // "-" for "no phone" and short texts find nothing, however many receipts carry them.
    void noNumberFindsNothing() {
        // Both rows and the searched phone reduce to an empty key. If empty keys were compared
        // like others, the count would be 2 and unrelated clients would appear as one.
        const CellStore cells = registerOf({{"1", "-", "01.10.2026", "A"}, {"2", "-", "02.10.2026", "B"}});
        const earlier::Found found = earlier::find(cells, 2, earlier::numberKey("-"));
        QCOMPARE(found.count, 0);
        // With nothing found the line is empty, not a sentence with a zero in it.
        QCOMPARE(earlier::line(cells, found), QString());
        QCOMPARE(earlier::find(cells, 2, earlier::numberKey("12-3")).count, 0);
    }
};

QTEST_GUILESS_MAIN(TestEarlierRepairs)
#include "tst_earlier_repairs.moc"
