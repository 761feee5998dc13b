// "base.dat" against records built by hand from the file's table: what Save writes, what Open reads,
// and that a failed save leaves the previous file whole (the memory limit and the cell store:
// tst_register_codec).
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit10.h"
#include "testsupport.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

// Fills one grid row from a full set of cells. The cells are indexed unchecked, so the vector
// needs at least reg::kColumns entries. RecordCount is left alone, which is why the tests set it
// themselves before calling Save.
void putRow(TForm1& f, int r, const std::vector<std::string>& cells) {
    for (int c = 0; c < reg::kColumns; ++c)
        f.StringGrid1->setCell(c, r, cells[size_t(c)]);
}

// Significant bytes of one record: each field's length byte and text, and the receipt counter.
QByteArray significant(const QByteArray& record) {
    // A record is 22 fields of 51 bytes (0 to 1121), two bytes that belong to no field, and the
    // counter at 1124: 1128 bytes in all. Whatever lies behind a field's text is left out, so
    // records that differ only there compare equal.
    QByteArray out;
    for (int i = 0; i < 22; ++i) {
        // The uchar cast keeps length bytes above 127 from turning negative where char is signed,
        // and the cap at 50 keeps a length such as 0xFF from running into the next field.
        const int n = std::min<int>(uchar(record[i * 51]), 50);
        out += char(n);
        out += record.mid(i * 51 + 1, n);
    }
    out += record.mid(1124, 4);
    return out;
}

} // namespace

class TestRegisterFile : public QObject {
    Q_OBJECT
private slots:
    void saveWritesOneRecordPerRowWithTheRecordSettings() {
        Fixture f;
        // An empty file still opens without complaint, whereas a missing one brings up the open
        // failure; the check for no messages at the end depends on this.
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        const auto r1 = registerRow("1", "Иванов Иван", "-");
        const auto r2 = registerRow("2", "Петров", "OK", "", "", "замена шлейфа");
        const auto r3 = registerRow("3", "Сидоров", "X", "05.03.2025", "6 месяцев", "пайка");
        putRow(m, 1, r1);
        putRow(m, 2, r2);
        putRow(m, 3, r3);
        m.RecordCount = 3;
        m.NextReceiptNo = 4;
        m.FirmInfo = w("ООО Ремонт, ул. Ленина 1");
        m.MasterName = w("Кузнецов");
        m.MasterContact = w("8-800");
        m.RecordBuffer.setField(reg::ReceiptHeaderField, w("Внимание!"));
        // The currency is taken from the settings window's edit field, not from the main form as
        // the other settings are.
        f.program->form10().Edit1->setText(QStringLiteral("руб."));
        m.Save();

        // The three records differ only in their row cells: the firm, master, contact, heading,
        // currency and counter 4 are repeated in each.
        QByteArray expected;
        for (const auto* r : {&r1, &r2, &r3})
            expected += recordBytes(fieldsOf(*r, w("ООО Ремонт, ул. Ленина 1"), w("Кузнецов"), w("8-800"),
                                             w("Внимание!"), w("руб.")),
                                    4);
        const QByteArray file = f.readFile("base.dat");
        QCOMPARE(file.size(), 3 * 1128);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(significant(file.mid(i * 1128, 1128)), significant(expected.mid(i * 1128, 1128)));
        // Offsets straight from the table, not through our own codec.
        QCOMPARE(uchar(file[0x033]), uchar(w("Иванов Иван").size()));
        // Field n starts at n * 51 with its length byte. Field 1 therefore has its length at 51
        // (0x33) and its text from 52 (0x34); 0x3FC is 20 * 51 and 0x42F is 21 * 51, the last
        // field.
        QCOMPARE(file.mid(0x034, 11), wb("Иванов Иван"));
        QCOMPARE(file.mid(0x42F, 5), QByteArray("\x04") + wb("руб."));
        QCOMPARE(file.mid(1128 + 0x3FC, 14), QByteArray("\x0D") + wb("замена шлейфа"));
        // The counter is stored low byte first. The explicit size 4 is needed because a QByteArray
        // made from the bare literal would end at its first zero byte.
        QCOMPARE(file.mid(0x464, 4), QByteArray("\x04\x00\x00\x00", 4));
        QVERIFY(f.prompts.messages().isEmpty());
    }

    void saveStopsAtTheFirstRowWithoutReceiptNumber() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        putRow(m, 1, registerRow("1", "A"));
        // Row 2 stays blank while RecordCount covers row 3, so the single record in the file shows
        // that the gap ended the save, not the count.
        putRow(m, 3, registerRow("3", "C"));
        m.RecordCount = 3;
        m.Save();
        QCOMPARE(f.readFile("base.dat").size(), 1128);
        // Row 1 still has its client name; the missing receipt number alone is enough to leave the
        // row out.
        m.StringGrid1->setCell(reg::ReceiptNo, 1, "");
        m.Save();
        QCOMPARE(f.readFile("base.dat").size(), 0); // an empty register is an empty file
    }

    // The transfer record is never cleared, but the two bytes before the counter are no field: a file
    // from elsewhere with something there comes back with zeros in every record.
    void bytesBeforeTheCounterAreWrittenAsZeros() {
        QByteArray file;
        for (const char* no : {"1", "2"}) {
            QByteArray record = recordBytes(fieldsOf(registerRow(no, "Иванов")), 3);
            record[1122] = char(0xAB);
            record[1123] = char(0xCD);
            file += record;
        }
        Fixture f;
        f.writeFile("base.dat", file);
        TForm1& m = f.start().form1();
        QCOMPARE(m.RecordCount, 2);
        // The added row has no bytes of its own from the file, so its record would show any left
        // over in the transfer record from the two loaded before it.
        putRow(m, 3, registerRow("3", "Петров"));
        m.RecordCount = 3;
        m.Save();
        const QByteArray saved = f.readFile("base.dat");
        QCOMPARE(saved.size(), 3 * 1128);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(saved.mid(i * 1128 + 1122, 2), QByteArray(2, '\0'));
    }

    void longTextsAreCutToFifty() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        const std::string sixty = w("Ааааааааааааааааааааааааааааааааааааааааааааааааааааааааааа");
        QCOMPARE(sixty.size(), size_t(60 - 1)); // the literal is 59 letters
        // 59 letters and the Z make 60 bytes, so the cut at 50 drops the last ten, the Z among
        // them.
        const std::string name = sixty + "Z";
        auto r = registerRow("1", "");
        r[reg::ClientName] = name;
        putRow(m, 1, r);
        m.RecordCount = 1;
        m.Save();
        QCOMPARE(m.StringGrid1->cell(reg::ClientName, 1), std::string_view(name)); // the cell keeps it whole
        const QByteArray file = f.readFile("base.dat");
        QCOMPARE(uchar(file[51]), uchar(50));
        QCOMPARE(file.mid(52, 50), QByteArray(name.data(), 50));

        // A second program start on the saved file shows that the cut text comes back as exactly
        // 50 bytes, with nothing from the neighbouring field.
        Fixture g;
        g.writeFile("base.dat", file);
        g.start();
        QCOMPARE(g.main().StringGrid1->cell(reg::ClientName, 1), std::string_view(name).substr(0, 50));
    }

    void openReadsWholeRecordsAndTheLastRecordsSettings() {
        Fixture f;
        // The two records carry different settings and counters (9 and 12), so the checks below
        // can tell that the last record's values win.
        QByteArray file =
            recordBytes(fieldsOf(registerRow("7", "Первый"), w("Фирма 1"), w("М1"), w("К1"), w("З1"), w("грн")), 9);
        file += recordBytes(fieldsOf(registerRow("8", "Второй", "OK", "02.03.2025", "1 год", "чистка"), w("Фирма 2"),
                                     w("М2"), w("К2"), w("Заголовок"), w("руб")),
                            12);
        file += QByteArray(100, 'x'); // a tail shorter than a record is not read
        f.writeFile("base.dat", file);
        TForm1& m = f.start().form1();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(m.RecordCount, 2);
        // Row 0 of the grid holds no record, so two records make three rows.
        QCOMPARE(m.StringGrid1->rowCount(), 3);
        QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 1), QStringLiteral("Первый"));
        QCOMPARE(m.StringGrid1->cellText(reg::Warranty, 2), QStringLiteral("1 год"));
        QCOMPARE(m.StringGrid1->cellText(reg::WorkDone, 2), QStringLiteral("чистка"));
        QCOMPARE(m.StringGrid1->cellText(reg::DateIssued, 2), QStringLiteral("02.03.2025"));
        QCOMPARE(m.FirmInfo, w("Фирма 2"));
        QCOMPARE(m.MasterName, w("М2"));
        QCOMPARE(m.MasterContact, w("К2"));
        QCOMPARE(m.NextReceiptNo, 12);
        QCOMPARE(std::string(m.RecordBuffer.field(reg::ReceiptHeaderField)), w("Заголовок"));
        QVERIFY(m.Timer2->isActive());

        // After the deferred start-up step has put the currency back into its field, the next save
        // writes back every significant byte as it was read.
        f.tick();
        m.Save();
        const QByteArray again = f.readFile("base.dat");
        QCOMPARE(again.size(), 2 * 1128);
        // Only the second record can be compared with the original: a save writes the current
        // settings into each record, so the first now carries "Фирма 2" and counter 12 in place of
        // its own.
        const QByteArray second = file.mid(1128, 1128);
        QCOMPARE(significant(again.mid(1128, 1128)), significant(second));
    }

    // Each case gives the file, the number of records expected in the grid, the next receipt
    // number and the client name in row 1.
    void openOddRecords_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("next");
        QTest::addColumn<QString>("firstName");

        QTest::newRow("zero counter becomes one")
            << recordBytes(fieldsOf(registerRow("1", "Ф")), 0) << 1 << 1 << QStringLiteral("Ф");

        QByteArray overlong = recordBytes(fieldsOf(registerRow("1", "")), 5);
        overlong[51] = char(0xFF); // never written by the program: read the field's own 50 bytes only
        for (int i = 0; i < 50; ++i)
            overlong[52 + i] = 'n';
        QTest::newRow("length byte 0xFF") << overlong << 1 << 5 << QString(50, QLatin1Char('n'));

        // Four records go in and three are expected: the one without a number still counts because
        // it has other data, while the all-zero one at the end is dropped. Its zero counter must
        // not be used either, or the next number would be 1 instead of 4.
        QByteArray gap = recordBytes(fieldsOf(registerRow("1", "Один")), 4);
        gap += recordBytes(fieldsOf(registerRow("", "Без номера")), 4);
        gap += recordBytes(fieldsOf(registerRow("3", "Три")), 4);
        gap += QByteArray(1128, '\0'); // a record with nothing in it
        QTest::newRow("empty receipt number") << gap << 3 << 4 << QStringLiteral("Один");
    }
    void openOddRecords() {
        QFETCH(QByteArray, file);
        QFETCH(int, records);
        QFETCH(int, next);
        QFETCH(QString, firstName);
        Fixture f;
        f.writeFile("base.dat", file);
        TForm1& m = f.start().form1();
        QCOMPARE(m.RecordCount, records);
        QCOMPARE(m.NextReceiptNo, next);
        QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 1), firstName);
        // Every record loaded is written back by the next save: none is lost behind a gap.
        m.Save();
        // Save stops at the first row with an empty receipt number, so this size is reached only
        // if loading leaves no such row among the records.
        QCOMPARE(f.readFile("base.dat").size(), records * 1128);
    }

    void recordWithoutReceiptNumberKeepsItsData() {
        Fixture f;
        QByteArray file = recordBytes(fieldsOf(registerRow("1", "Один")), 4);
        file += recordBytes(fieldsOf(registerRow("", "Без номера")), 4);
        file += recordBytes(fieldsOf(registerRow("3", "Три")), 4);
        f.writeFile("base.dat", file);
        TForm1& m = f.start().form1();
        // The empty number is shown as "0", which keeps the row from ending a later save, and the
        // rows after it stay in their places.
        QCOMPARE(m.StringGrid1->cellText(reg::ReceiptNo, 2), QStringLiteral("0"));
        QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 2), QStringLiteral("Без номера"));
        QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 3), QStringLiteral("Три"));
    }

    void firstStartShowsTheOpenFailureAndRunsOnEmpty() {
        Fixture f;
        // No base.dat is written before the start, so the open has to fail.
        f.start();
        TForm1& m = f.main();
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при открытии базы.")});
        QVERIFY(!m.isVisible()); // shown before the main window
        QCOMPARE(m.RecordCount, 0);
        QCOMPARE(m.NextReceiptNo, 1);
        // With no records the grid still keeps one empty row below row 0.
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        QVERIFY(m.FirmInfo.empty());
        QVERIFY(!m.Timer2->isActive());
        QVERIFY(!QFile::exists(f.path("base.dat"))); // created by the first save only
    }

    void failedSaveLeavesThePreviousFileWhole() {
        Fixture f;
        QByteArray old;
        for (int i = 1; i <= 3; ++i)
            old += recordBytes(fieldsOf(registerRow(std::to_string(i).c_str(), "Старый")), 4);
        f.writeFile("base.dat", old);
        TForm1& m = f.start().form1();
        putRow(m, 4, registerRow("4", "Новый"));
        m.RecordCount = 4;
        {
            // The first record ends at byte 1128 and the second would end at 2256, so the limit of
            // 2000 falls inside the second. The inner scope ends the limit before the retry below,
            // which needs 4512 bytes.
            FileSizeLimit limit(2000); // the new file fails in its second record
            m.Save();
        }
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        QCOMPARE(f.readFile("base.dat"), old);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("base.dat")});
        QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 4), QStringLiteral("Новый")); // the grid is unchanged
        // The same save goes through once the limit is gone, so a failure leaves nothing behind
        // that blocks the next attempt.
        m.Save();
        QCOMPARE(f.readFile("base.dat").size(), 4 * 1128);
    }

    void saveIntoAFolderInTheWay() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        // The file is swapped for a folder only after the start, so opening succeeds and the
        // save's message is the only one. The file has to go first, as mkdir fails while the name
        // is taken.
        QVERIFY(QFile::remove(f.path("base.dat")));
        QVERIFY(QDir(f.dir.path()).mkdir("base.dat"));
        putRow(m, 1, registerRow("1", "A"));
        m.RecordCount = 1;
        m.Save();
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        QVERIFY(QFileInfo(f.path("base.dat")).isDir());
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class.
QTEST_MAIN(TestRegisterFile)
#include "tst_register_file.moc"
