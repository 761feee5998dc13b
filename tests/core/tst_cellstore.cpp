// The grid's cell arena: rows written, moved and cleared, and the live rows kept through compaction;
// and a record removed from the register's cells, the records after it closing the gap.
#include "core/cellstore.h"
#include "filesupport.h"
#include "register/deletion.h"

#include <QTest>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string textOf(int column, int row) {
    return std::to_string(row) + ':' + std::to_string(column) + std::string(size_t(row % 7), 'x');
}

void fillRows(CellStore& cells, int rows) {
    for (int row = 1; row <= rows; ++row)
        for (int c = 0; c < cells.columns(); ++c)
            cells.setCell(c, row, textOf(c, row));
}

} // namespace

class TestCellStore : public QObject {
    Q_OBJECT
private slots:
    void cellsAndRows() {
        CellStore cells(3);
        QCOMPARE(cells.cell(0, 5), std::string_view());
        cells.setCell(1, 2, "ab");
        QCOMPARE(cells.cell(1, 2), std::string_view("ab"));
        QCOMPARE(cells.cell(0, 2), std::string_view());
        QCOMPARE(cells.cell(3, 2), std::string_view()); // no such column
        QCOMPARE(cells.cell(1, 3), std::string_view()); // past the stored rows
        cells.setCell(1, 2, "");
        QCOMPARE(cells.cell(1, 2), std::string_view());

        fillRows(cells, 4);
        cells.moveRow(4, 2);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(cells.cell(c, 2), std::string_view(textOf(c, 4)));
            QCOMPARE(cells.cell(c, 4), std::string_view());
        }
        cells.moveRow(10, 1); // from beyond the stored rows: the target is emptied
        QCOMPARE(cells.cell(0, 1), std::string_view());
        cells.clearRow(3);
        QCOMPARE(cells.cell(0, 3), std::string_view());
    }

    // Rewriting one cell over and over leaves old blocks behind until the store copies the live
    // ones anew; a text taken from the store itself is written whole, and every other row stays.
    void textFromTheStoreSurvivesCompaction() {
        CellStore cells(17);
        fillRows(cells, 2000);
        const std::string a(45, 'a'), b(50, 'b');
        cells.setCell(15, 1, a);
        cells.setCell(16, 1, b);
        size_t held = cells.heapBytes();
        bool compacted = false;
        for (int i = 0; i < 40000; ++i) {
            cells.setCell(0, 1, cells.cell(i % 2 ? 15 : 16, 1)); // from its own row
            const int from = 2 + i % 1999;
            cells.setCell(1, 1, cells.cell(2, from)); // from another row
            compacted = compacted || cells.heapBytes() < held;
            held = cells.heapBytes();
            if (cells.cell(0, 1) != (i % 2 ? a : b) || cells.cell(1, 1) != textOf(2, from))
                QFAIL(qPrintable(QStringLiteral("pass %1: a copied text changed").arg(i)));
        }
        QVERIFY(compacted);
        for (int row = 2; row <= 2000; ++row)
            for (int c = 0; c < 17; ++c)
                if (cells.cell(c, row) != textOf(c, row))
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2 lost").arg(row).arg(c)));
    }

    // A row's texts of any length read back whole, on both sides of the size where its block needs
    // offsets wider than 16 bits, and after the row is rewritten from one side to the other. The
    // block: 18 offsets of 2 bytes, "1", 15 texts of 20 bytes and column 1's text.
    void rowsOfEveryLength_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("typical") << 20;
        QTest::newRow("block of 65,535 bytes") << 65535 - 36 - 1 - 15 * 20;
        QTest::newRow("one byte past it") << 65536 - 36 - 1 - 15 * 20;
        QTest::newRow("a text of 70,000 bytes") << 70000;
    }
    void rowsOfEveryLength() {
        QFETCH(int, length);
        CellStore cells(17);
        fillRows(cells, 3);
        std::vector<std::string> texts(17);
        for (int c = 0; c < 17; ++c)
            texts[size_t(c)] = c == 0 ? "1" : std::string(c == 1 ? size_t(length) : 20, char('a' + c));
        std::vector<std::string_view> views(texts.begin(), texts.end());
        for (int pass = 0; pass < 2; ++pass) {
            cells.setRow(2, views.data());
            for (int c = 0; c < 17; ++c)
                QCOMPARE(cells.cell(c, 2), std::string_view(texts[size_t(c)]));
            for (int c = 0; c < 17; ++c) // the rows beside it stay
                QCOMPARE(cells.cell(c, 3), std::string_view(textOf(c, 3)));
            cells.setCell(1, 2, "short"); // the same row, now in a short block
            QCOMPARE(cells.cell(1, 2), std::string_view("short"));
            QCOMPARE(cells.cell(16, 2), std::string_view(texts[16]));
        }
    }

    // Padded rows move every text whole in fixed steps, past its end: no row loses a byte to the
    // row written after it, at a chunk's end included, and a text too long for the padding is
    // stored whole all the same.
    void paddedRowsKeepTheirNeighbours() {
        CellStore cells(17);
        constexpr int rows = 6000; // several chunks
        std::vector<std::string> expected(size_t(rows + 1) * 17);
        std::vector<char> padded(17 * CellStore::kPaddedText);
        std::vector<std::string_view> views(17);
        const auto put = [&](int r, int salt) {
            for (int c = 0; c < 17; ++c) {
                char* field = padded.data() + size_t(c) * CellStore::kPaddedText;
                std::memset(field, '#', CellStore::kPaddedText); // what lies past the text
                const size_t length = size_t((r * 7 + c * 13 + salt) % 51);
                std::string& text = expected[size_t(r) * 17 + size_t(c)];
                text.clear();
                for (size_t i = 0; i < length; ++i)
                    text += char('a' + (r + c + int(i) + salt) % 26);
                std::memcpy(field, text.data(), length);
                views[size_t(c)] = std::string_view(field, length);
            }
            cells.setPaddedRow(r, views.data());
        };
        for (int r = 1; r <= rows; ++r)
            put(r, 0);
        // Blocks of 64 bytes fill a chunk exactly: the last one's texts are moved past its end,
        // which must still lie inside the chunk (a sanitized build sees it where it does not).
        CellStore even(17);
        // Empty texts that still point into the padded buffer.
        // NOLINTNEXTLINE(bugprone-string-constructor)
        std::vector<std::string_view> evenViews(17, std::string_view(padded.data(), 0));
        for (int c = 0; c < 14; ++c)
            evenViews[size_t(c)] = std::string_view(padded.data() + size_t(c) * CellStore::kPaddedText, 2);
        for (int r = 1; r <= 3000; ++r)
            even.setPaddedRow(r, evenViews.data());
        QCOMPARE(even.cell(13, 3000), evenViews[13]);
        QVERIFY(even.cell(16, 3000).empty());
        for (int r = 1; r <= rows; r += 97) // written anew: blocks at the end of the store
            put(r, 5);
        const std::string longText(200, 'L');
        views.assign(17, std::string_view(longText));
        cells.setPaddedRow(rows, views.data());
        for (int c = 0; c < 17; ++c)
            expected[size_t(rows) * 17 + size_t(c)] = longText;
        for (int r = 1; r <= rows; ++r)
            for (int c = 0; c < 17; ++c)
                if (cells.cell(c, r) != expected[size_t(r) * 17 + size_t(c)])
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2 differs").arg(r).arg(c)));
    }

    void removeRecordClosesTheGap() {
        CellStore cells(17);
        for (int r = 1; r <= 4; ++r)
            for (int c = 0; c < 17; ++c)
                cells.setCell(c, r, distinctRow(r)[size_t(c)]);
        cells.setCell(3, 6, "beyond"); // past the first empty receipt number: left alone
        reg::removeRecord(cells, 2);
        for (int c = 0; c < 17; ++c) {
            QCOMPARE(cells.cell(c, 1), std::string_view(distinctRow(1)[size_t(c)]));
            QCOMPARE(cells.cell(c, 2), std::string_view(distinctRow(3)[size_t(c)]));
            QCOMPARE(cells.cell(c, 3), std::string_view(distinctRow(4)[size_t(c)]));
            QCOMPARE(cells.cell(c, 4), std::string_view());
        }
        QCOMPARE(cells.cell(3, 6), std::string_view("beyond"));
    }

    // Watched, the store keeps each row written with the key it had before; the rows a removal
    // moves up are no writes, and rows written before the removal stay with their texts.
    void watchedRowsFollowTheirTexts() {
        CellStore cells(2);
        for (int r = 1; r <= 6; ++r)
            cells.setCell(0, r, std::to_string(r));
        cells.watch(0);
        QVERIFY(cells.touchedRows().empty());
        cells.setCell(1, 2, "edited");
        cells.setCell(1, 2, "edited again");
        cells.setCell(0, 5, "50");           // a renumbered record: its key before is kept
        cells.setCell(0, 7, "7");            // a new row
        cells.setCell(1, 2, "edited again"); // the same text: no write
        reg::removeRecord(cells, 3);
        const std::unordered_map<int, std::string> expected = {{2, "2"}, {4, "5"}, {6, ""}};
        QCOMPARE(cells.touchedRows(), expected);
        QCOMPARE(cells.removedKeys(), std::vector<std::string>{"3"});
        QCOMPARE(cells.cell(0, 4), std::string_view("50"));
        QCOMPARE(cells.cell(0, 6), std::string_view("7"));
        QCOMPARE(cells.cell(0, 7), std::string_view());
        // A written row removed gives the key it had before it was written.
        reg::removeRecord(cells, 4);
        QCOMPARE(cells.removedKeys(), (std::vector<std::string>{"3", "5"}));
        cells.moveRow(5, 1);
        QCOMPARE(cells.touchedRows().at(1), std::string("1"));
        QCOMPARE(cells.touchedRows().at(5), std::string(""));
        cells.forgetTouched();
        QVERIFY(cells.touchedRows().empty() && cells.removedKeys().empty());
        // Moved whole, as the grid's cells are replaced after a load, it stays watched.
        CellStore moved = std::move(cells);
        moved.clearRow(2);
        QCOMPARE(moved.touchedRows().size(), size_t(1));
    }
};

QTEST_MAIN(TestCellStore)
#include "tst_cellstore.moc"
