// "base.dat" as plain code: a register too large for the memory the program may take, and the cell
// store growing only with the rows written.
#include "core/cellstore.h"
#include "filesupport.h"
#include "register/record.h"
#include "register/registerfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

class TestRegisterCodec : public QObject {
    Q_OBJECT
private slots:
    // A register larger than the memory the program may take is a failure to open, not a crash.
    void registerTooLargeForMemoryFailsToOpen() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer's own memory does not fit under an address-space limit");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        QByteArray file;
        const QByteArray one = recordBytes(fieldsOf(registerRow("1", "Иванов")), 2);
        constexpr int kRecords = 60000; // cells of some 13 MB: more than any memory the heap keeps free
        file.reserve(qsizetype(kRecords) * one.size());
        for (int i = 0; i < kRecords; ++i)
            file += one;
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();

        CellStore cells(reg::kColumns);
        reg::RepairRecord buffer;
        reg::OpenResult result;
        {
            // Address space for what the process has now, and little more: the cells cannot grow.
            QFile statm("/proc/self/statm");
            QVERIFY(statm.open(QIODevice::ReadOnly));
            const rlim_t pages = statm.readAll().split(' ').first().toULongLong();
            rlimit old{};
            getrlimit(RLIMIT_AS, &old);
            rlimit limit = old;
            limit.rlim_cur = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (1 << 20);
            setrlimit(RLIMIT_AS, &limit);
            result = reg::openRegister(path, cells, 1, buffer);
            setrlimit(RLIMIT_AS, &old);
        }
        QVERIFY(!result);
        QVERIFY(reg::recordsRead(result) < kRecords);
        for (int r = 1; r <= reg::recordsRead(result); ++r) // what was loaded is whole and counted
            QCOMPARE(cells.cell(reg::ClientName, r), std::string_view(w("Иванов")));
        QVERIFY(cells.cell(reg::ReceiptNo, reg::recordsRead(result) + 1).empty());
    }

    // The register read ahead at start gives the grid what reading it then would: every cell, the
    // count, the last record, the header row kept; below the size worth a thread it is read when
    // asked for. Records with no content are skipped, an empty receipt number becomes "0".
    void readAheadGivesWhatOpenGives_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<bool>("exists");
        QTest::newRow("one record") << 1 << 1 << true;
        QTest::newRow("a large register, read ahead") << 30000 << 1 << true;
        QTest::newRow("read ahead, after rows already there") << 30000 << 4 << true;
        QTest::newRow("no file") << 0 << 1 << false;
    }
    void readAheadGivesWhatOpenGives() {
        QFETCH(int, records);
        QFETCH(int, firstRow);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        if (exists) {
            QByteArray file;
            for (int i = 1; i <= records; ++i) {
                std::vector<std::string> row = distinctRow(i);
                if (i % 1000 == 7)
                    row = std::vector<std::string>(reg::kColumns); // nothing in it: skipped
                if (i % 1000 == 8)
                    row[reg::ReceiptNo].clear(); // kept as receipt "0"
                file += recordBytes(fieldsOf(row, w("Фирма"), w("Мастер")), i + 1);
            }
            file += QByteArray(100, 'x'); // a tail shorter than a record is not read
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        }
        const auto startingGrid = [&] {
            CellStore cells(reg::kColumns);
            const std::vector<std::string> head = distinctRow(0);
            for (int r = 0; r < firstRow; ++r)
                for (int c = 0; c < reg::kColumns; ++c)
                    cells.setCell(c, r, head[size_t(c)] + std::to_string(r));
            return cells;
        };
        CellStore expected = startingGrid(), got = startingGrid();
        reg::RepairRecord expectedBuffer, gotBuffer;
        expectedBuffer.setField(reg::FirmInfoField, "before");
        gotBuffer.setField(reg::FirmInfoField, "before");
        const reg::OpenResult e = reg::openRegister(path, expected, firstRow, expectedBuffer);
        reg::RegisterReadAhead ahead(path);
        const reg::OpenResult g = reg::openRegister(std::move(ahead), got, firstRow, gotBuffer);
        QCOMPARE(g.has_value(), e.has_value());
        QCOMPARE(g.has_value(), exists);
        QCOMPARE(reg::recordsRead(g), reg::recordsRead(e));
        QCOMPARE(reg::recordsRead(g), records - (records + 993) / 1000);
        QCOMPARE(got.storedRows(), expected.storedRows());
        for (int r = 0; r < expected.storedRows() + 1; ++r)
            for (int c = 0; c < reg::kColumns; ++c)
                if (got.cell(c, r) != expected.cell(c, r))
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2 differs").arg(r).arg(c)));
        QVERIFY(gotBuffer.bytes == expectedBuffer.bytes);
    }

    // A register of a few rows takes a few kilobytes, not a huge page of its own.
    void aSmallRegisterTakesLittleMemory() {
        CellStore cells(reg::kColumns);
        const std::vector<std::string> row = distinctRow(1);
        std::vector<std::string_view> texts(row.begin(), row.end());
        cells.setRow(1, texts.data());
        QVERIFY(cells.heapBytes() <= 128 * 1024);
        QCOMPARE(cells.cell(reg::ClientName, 1), std::string_view(row[reg::ClientName]));
    }

    void cellStoreGrowsOnlyWithWrittenRows() {
        CellStore cells(17);
        cells.setCell(3, 65534, "x");
        QCOMPARE(cells.storedRows(), 65535);
        // Empty rows cost a small slot each and no text storage: one chunk holds the one text.
        QVERIFY(cells.heapBytes() <= 65535 * 32 + (4 << 20));
        QCOMPARE(cells.cell(3, 65534), std::string_view("x"));
        QVERIFY(cells.cell(3, 70000).empty());
        cells.setCell(0, 65534, "12");
        cells.moveRow(65534, 2);
        QCOMPARE(cells.cell(0, 2), std::string_view("12"));
        QCOMPARE(cells.cell(3, 2), std::string_view("x"));
        QVERIFY(cells.cell(3, 65534).empty());
    }
};

QTEST_MAIN(TestRegisterCodec)
#include "tst_register_codec.moc"
