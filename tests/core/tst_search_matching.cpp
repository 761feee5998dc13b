// Search matching in the register's cells: prefixes, the column of each list item, the scan's bounds.
#include "core/cellstore.h"
#include "filesupport.h"
#include "register/record.h"
#include "register/search.h"

#include <QTest>

#include <string>

// Checks three rules of the register's search, each with a data table and one driver slot: whether
// a cell begins with the typed text, which column a list item searches, and which row a scan
// returns. QTest runs a driver once for each row its _data slot adds, so a failure is reported
// under that row's name. The slots share no state; the scan builds its own small register in
// memory.
class TestSearchMatching : public QObject {
    Q_OBJECT
private slots:

    // The match is exact and tied to the cell's start: letter case, ё against е and a trailing
    // blank all count. Empty text matches even an empty cell, while text longer than the cell
    // cannot match.
    void prefix_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("start") << "Иванов"
                               << "Ив" << true;
        QTest::newRow("whole cell") << "Иванов"
                                    << "Иванов" << true;
        QTest::newRow("inside only") << "Петров"
                                     << "ров" << false;
        QTest::newRow("empty text, filled cell") << "Иванов"
                                                 << "" << true;
        QTest::newRow("empty text, empty cell") << ""
                                                << "" << true;
        QTest::newRow("shorter cell") << "Ив"
                                      << "Ива" << false;
        QTest::newRow("empty cell") << ""
                                    << "И" << false;
        QTest::newRow("small letter") << "Иванов"
                                      << "ив" << false;
        QTest::newRow("capital letter") << "иванов"
                                        << "Ив" << false;
        QTest::newRow("yo is not ye") << "Алёшин"
                                      << "Але" << false;
        QTest::newRow("ye is not yo") << "Алешин"
                                      << "Алё" << false;
        QTest::newRow("blank counts") << "Иванов"
                                      << "Иванов " << false;
        QTest::newRow("date day") << "05.03.2025"
                                  << "05." << true;
        // "05." does occur here, as the month, but the cell starts with "25.", so looking for a
        // day does not bring up months.
        QTest::newRow("date inside") << "25.05.2025"
                                     << "05." << false;
    }
    void prefix() {
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(reg::startsWith(w(cell.toUtf8()), w(text.toUtf8())), match);
    }

    // Item numbers and columns part ways at the date: it is item 6, but the fault caption stands
    // before it in the register, so using the item as the column would search the faults.
    void columnOfItem_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("column");
        QTest::newRow("№ квитанции") << 0 << int(reg::ReceiptNo);
        QTest::newRow("Ф.И.О.") << 1 << int(reg::ClientName);
        QTest::newRow("№ телефона") << 2 << int(reg::ClientPhone);
        QTest::newRow("Модель телефона") << 3 << int(reg::PhoneModel);
        QTest::newRow("IMEI") << 4 << int(reg::Imei);
        QTest::newRow("№ АКБ") << 5 << int(reg::BatteryNo);
        QTest::newRow("Дата приема, not the fault column") << 6 << int(reg::DateReceived);
        // An index on either side of 0 to 6 falls back to the receipt number.
        QTest::newRow("typed text") << -1 << int(reg::ReceiptNo);
        QTest::newRow("past the list") << 7 << int(reg::ReceiptNo);
    }
    void columnOfItem() {
        QFETCH(int, item);
        QFETCH(int, column);
        QCOMPARE(reg::searchColumn(item), column);
    }

    // The result is a register row, and 0 means no hit, which is unambiguous because row 0 holds
    // the captions.
    void scanBounds_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("row");
        QTest::newRow("first hit") << 1 << 5 << 2;
        QTest::newRow("resume after it") << 3 << 5 << 4;
        QTest::newRow("resume on the last row") << 5 << 5 << 5;
        QTest::newRow("past the last row") << 6 << 5 << 0;
        // Row 3 itself is examined ("a" is shorter than "Ab"); the match in row 4 lies beyond the
        // last row, so the answer is 0.
        QTest::newRow("last row bounds the scan") << 3 << 3 << 0;
        QTest::newRow("never the header row") << 0 << 5 << 2;
    }
    void scanBounds() {
        QFETCH(int, from);
        QFETCH(int, last);
        QFETCH(int, row);
        CellStore cells(reg::kColumns);
        // The caption begins with the searched text on purpose: a scan that really started at row
        // 0 would return it instead of row 2.
        cells.setCell(1, 0, "Ab header");
        cells.setCell(1, 1, "x");
        cells.setCell(1, 2, "Ab");
        cells.setCell(1, 3, "a");
        cells.setCell(1, 4, "Abc");
        cells.setCell(1, 5, "Abd");
        QCOMPARE(reg::findPrefix(cells, 1, "Ab", from, last), row);
    }
};

QTEST_MAIN(TestSearchMatching)
#include "tst_search_matching.moc"
