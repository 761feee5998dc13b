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
        QVERIFY(!result.ok);
        QVERIFY(result.recordsRead < kRecords);
        for (int r = 1; r <= result.recordsRead; ++r) // what was loaded is whole and counted
            QCOMPARE(cells.cell(reg::ClientName, r), std::string_view(w("Иванов")));
        QVERIFY(cells.cell(reg::ReceiptNo, result.recordsRead + 1).empty());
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
