// The plain code of the barcodes: Code 128 symbols and their size at a printer's resolution, the
// free place on a page, the device label's boxes, the scanner told from a person at the search
// field, and the settings kept in the register's database.
#include "core/barcode.h"
#include "core/sqlite.h"
#include "printing/codesettings.h"
#include "printing/label.h"
#include "register/history.h"
#include "register/journal.h"
#include "register/scan.h"

#include <QFile>
#include <QRectF>
#include <QTemporaryDir>
#include <QTest>

using barcode::Bar;

Q_DECLARE_METATYPE(std::vector<QRect>)

namespace {

int64_t single(const QString& path, const char* query) {
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return -1;
    Result<sql::Statement> st = db->prepare(query);
    if (!st || !st->step().value_or(false))
        return -1;
    return st->integer(0);
}

} // namespace

class TestBarcodeCore : public QObject {
    Q_OBJECT
private slots:
    // Code 128: a start character, one per character (two digits in a run of digits), a check
    // character, each 11 modules with three bars, and the stop of 13 with four.
    void code128Symbols_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");          // what the symbol spends between start and stop
        QTest::newRow("one digit") << "7" << 2;       // set B: 7, check
        QTest::newRow("four digits") << "1234" << 3;  // set C: 12, 34, check
        QTest::newRow("six digits") << "123456" << 4; // set C
        QTest::newRow("letters") << "AB-17" << 5;     // set B: A, B, -, 1 7 as B, check... (zint picks)
        QTest::newRow("ten digits") << "9876543210" << 6;
    }
    void code128Symbols() {
        QFETCH(QString, text);
        QFETCH(int, characters);
        const Result<barcode::Symbol> code = barcode::code128(text);
        QVERIFY2(code, qPrintable(code ? QString() : code.error()));
        int dark = 0;
        int end = 0;
        for (const Bar& b : code->bars) {
            QVERIFY(b.start >= end); // in order, never overlapping
            QVERIFY(b.width >= 1 && b.width <= 4);
            dark += b.width;
            end = b.start + b.width;
        }
        QCOMPARE(end, code->modules); // the stop ends in a bar
        QCOMPARE(code->bars.front().start, 0);
        if (QByteArray(QTest::currentDataTag()) != "letters") {
            QCOMPARE(code->modules, 11 * (characters + 1) + 13);
            QCOMPARE(int(code->bars.size()), 3 * (characters + 1) + 4);
        }
        // Every Code 128 character has an even number of dark modules.
        QVERIFY(dark % 2 == 0);
    }

    void code128Refuses_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("cyrillic") << QStringLiteral("№17");
        QTest::newRow("control") << QStringLiteral("1\t2");
    }
    void code128Refuses() {
        QFETCH(QString, text);
        const Result<barcode::Symbol> code = barcode::code128(text);
        QVERIFY(!code);
        QVERIFY(!code.error().isEmpty());
    }

    // The module is a whole number of dots, as near to a third of a millimetre as the dots allow.
    void pageSizeAtResolutions_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("height");
        QTest::newRow("label printer 203") << 203 << 3 << 80;
        QTest::newRow("300") << 300 << 4 << 118;
        QTest::newRow("600") << 600 << 8 << 236;
        QTest::newRow("1200") << 1200 << 16 << 472;
        QTest::newRow("screen 72") << 72 << 1 << 28;
    }
    void pageSizeAtResolutions() {
        QFETCH(int, dpi);
        QFETCH(int, module);
        QFETCH(int, height);
        const barcode::Size s = barcode::pageSize(dpi);
        QCOMPARE(s.moduleDots, module);
        QCOMPARE(s.quietDots, 10 * module);
        QCOMPARE(s.heightDots, height);
    }

    void freePlace_data() {
        QTest::addColumn<std::vector<QRect>>("taken");
        QTest::addColumn<QRect>("expected"); // null: no place
        const QSize page(1000, 600);
        Q_UNUSED(page);
        QTest::newRow("empty page: top right") << std::vector<QRect>{} << QRect(800, 0, 200, 100);
        QTest::newRow("text at the left only") << std::vector<QRect>{{0, 0, 500, 300}} << QRect(800, 0, 200, 100);
        // A title across the top pushes it below, clear by the gap.
        QTest::newRow("below a wide title")
            << std::vector<QRect>{{0, 0, 950, 40}, {0, 40, 300, 400}} << QRect(800, 50, 200, 100);
        // The gap counts at the left too: text ending 5 dots short of the box is too close.
        QTest::newRow("too close at the left")
            << std::vector<QRect>{{0, 0, 795, 200}, {0, 200, 300, 300}} << QRect(800, 210, 200, 100);
        QTest::newRow("the page full") << std::vector<QRect>{{0, 0, 1000, 600}} << QRect();
        QTest::newRow("a rule leaves too little above")
            << std::vector<QRect>{{0, 50, 1000, 10}, {0, 60, 100, 540}} << QRect(800, 70, 200, 100);
    }
    void freePlace() {
        QFETCH(std::vector<QRect>, taken);
        QFETCH(QRect, expected);
        const std::optional<QRect> place = barcode::freePlace(QSize(1000, 600), taken, QSize(200, 100), 10);
        if (expected.isNull()) {
            QVERIFY(!place);
            return;
        }
        QVERIFY(place);
        QCOMPARE(*place, expected);
        for (const QRect& r : taken)
            QVERIFY(!r.intersects(place->adjusted(-10, -10, 10, 10)));
    }

    // On every size offered the boxes stay on the label and apart, the number and the barcode the
    // largest of them.
    void labelBoxes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        for (const printing::LabelSize s : printing::labelSizes())
            QTest::addRow("%dx%d", s.widthMm, s.heightMm) << s.widthMm << s.heightMm;
    }
    void labelBoxes() {
        QFETCH(int, width);
        QFETCH(int, height);
        const printing::Label l = printing::labelLayout({QStringLiteral("1234"), QStringLiteral("Петров Пётр"),
                                                         QStringLiteral("Nokia 3310"), QStringLiteral("07.03.2025")},
                                                        {width, height});
        QCOMPARE(l.size, QSizeF(width, height));
        QCOMPARE(l.barcode, QStringLiteral("1234"));
        const QRectF label(0, 0, width, height);
        std::vector<QRectF> boxes{l.barcodeBox};
        QStringList texts;
        for (const printing::LabelText& t : l.texts) {
            boxes.push_back(t.box);
            texts << t.text;
        }
        QCOMPARE(texts, (QStringList{"№1234", "07.03.2025", "Петров Пётр", "Nokia 3310"}));
        QVERIFY(l.texts[0].whole); // the number is never cut
        for (size_t i = 0; i < boxes.size(); ++i) {
            QVERIFY(label.contains(boxes[i]));
            for (size_t j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].intersects(boxes[j]), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        // 8 mm of bars at least: a scanner reads them from a hand's distance.
        QVERIFY(l.barcodeBox.height() >= 8);
    }

    // Keys, each with the milliseconds since the one before, then Enter after its own pause.
    void scanOrTyping_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("gaps");
        QTest::addColumn<QString>("scanned"); // empty: typed by hand
        QTest::newRow("scanner") << "1234" << QList<int>{5000, 3, 2, 4, 3} << "1234";
        QTest::newRow("slow scanner") << "17" << QList<int>{800, 30, 35} << "17";
        QTest::newRow("one digit scanned") << "7" << QList<int>{900, 6} << "7";
        QTest::newRow("fast typist") << "12" << QList<int>{1000, 80, 120} << "";
        QTest::newRow("typed, Enter late") << "1234" << QList<int>{100, 3, 2, 4, 400} << "";
        // A person's digits, then a scan: only the burst is the code.
        QTest::newRow("typed, then scanned") << "9912" << QList<int>{100, 150, 600, 4, 3} << "12";
        QTest::newRow("a pause inside") << "1234" << QList<int>{100, 3, 90, 4, 3} << "34";
        QTest::newRow("Enter alone") << "" << QList<int>{2} << "";
    }
    void scanOrTyping() {
        QFETCH(QString, keys);
        QFETCH(QList<int>, gaps);
        QFETCH(QString, scanned);
        reg::ScanWatch watch;
        int64_t t = 10000;
        for (int i = 0; i < keys.size(); ++i) {
            t += gaps[i];
            watch.key(t, keys[i].unicode());
        }
        t += gaps.back();
        const std::optional<std::u32string> code = watch.enter(t);
        QCOMPARE(code ? QString::fromStdU32String(*code) : QString(), scanned);
        // The burst is over: a second Enter at once is no scan.
        QVERIFY(!watch.enter(t + 1));
    }

    void anotherKeyEndsTheBurst() {
        reg::ScanWatch watch;
        watch.key(100, U'1');
        watch.key(102, U'2');
        watch.other(); // Backspace, an arrow
        QVERIFY(!watch.enter(104));
    }

    // A folder that never had them reads the defaults and is left as it was; what is set is read back;
    // an "orlakt.db" of the version before keeps its history and gains the tables.
    void settingsInTheRegistersDatabase() {
        QTemporaryDir dir;
        const QString db = dir.filePath(reg::kDatabaseFileName);
        printing::FileCodeSettings s(dir.path());
        QCOMPARE(s.pageBarcode().value_or(true), false);
        QCOMPARE(s.deskLabel().value_or(printing::DeskLabel{{1, 1}, "x"}), printing::DeskLabel{});
        QVERIFY(!QFile::exists(db));

        QVERIFY(s.setPageBarcode(true));
        QVERIFY(s.setDeskLabel({{62, 29}, QStringLiteral("Этикетки")}));
        printing::FileCodeSettings again(dir.path());
        QCOMPARE(again.pageBarcode().value_or(false), true);
        QCOMPARE(again.deskLabel().value_or(printing::DeskLabel{}),
                 (printing::DeskLabel{{62, 29}, QStringLiteral("Этикетки")}));
        QCOMPARE(single(db, "PRAGMA user_version"), int64_t(4)); // the latest
        QVERIFY(again.setPageBarcode(false));
        QCOMPARE(s.pageBarcode().value_or(true), false);
        QCOMPARE(single(db, "SELECT count(*) FROM shop_print_settings"), int64_t(1));

        // Opened by the journal, it has the journal's tables too.
        const auto journal = reg::Journal::open(db, reg::Journal::Open::IfThere);
        QVERIFY(journal && *journal);
        QCOMPARE(single(db, "SELECT count(*) FROM sqlite_master WHERE name = 'history'"), int64_t(1));
    }

    void olderDatabaseIsUpgraded() {
        QTemporaryDir dir;
        const QString db = dir.filePath(reg::kDatabaseFileName);
        {
            // The database as the version before made it: the journal's tables and one line.
            Result<sql::Database> d = sql::Database::open(db, sql::Database::Open::Create);
            QVERIFY(d);
            QVERIFY(
                d->exec("CREATE TABLE saves (id INTEGER PRIMARY KEY, state TEXT NOT NULL, time TEXT NOT NULL, "
                        "register_before TEXT, register_after TEXT);"
                        "CREATE TABLE history (id INTEGER PRIMARY KEY, save INTEGER NOT NULL, time TEXT NOT "
                        "NULL, user TEXT NOT NULL, computer TEXT NOT NULL, receipt TEXT NOT NULL, action TEXT "
                        "NOT NULL, field TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT NULL);"
                        "CREATE TABLE history_imports (save INTEGER PRIMARY KEY, file TEXT NOT NULL, "
                        "file_identity TEXT NOT NULL, lines INTEGER NOT NULL, damaged INTEGER NOT NULL);"
                        "INSERT INTO saves VALUES (1, 'done', 't', NULL, NULL);"
                        "INSERT INTO history VALUES (1, 1, 't', 'anna', 'desk1', '17', 'изменение', 'f', 'a', 'b');"
                        "PRAGMA application_id = 1330793547; PRAGMA user_version = 1;"));
        }
        printing::FileCodeSettings s(dir.path());
        QCOMPARE(s.pageBarcode().value_or(true), false); // read: nothing changed
        QCOMPARE(single(db, "PRAGMA user_version"), int64_t(1));
        QVERIFY(s.setPageBarcode(true));
        QCOMPARE(single(db, "PRAGMA user_version"), int64_t(4)); // the latest
        QCOMPARE(single(db, "SELECT count(*) FROM history"), int64_t(1));
        QCOMPARE(s.pageBarcode().value_or(false), true);
    }

    void foreignDatabaseIsRefused() {
        QTemporaryDir dir;
        const QString db = dir.filePath(reg::kDatabaseFileName);
        {
            Result<sql::Database> d = sql::Database::open(db, sql::Database::Open::Create);
            QVERIFY(d && d->exec("PRAGMA application_id = 7; CREATE TABLE t (x);"));
        }
        printing::FileCodeSettings s(dir.path());
        const Result<void> set = s.setPageBarcode(true);
        QVERIFY(!set);
        QVERIFY2(set.error().contains(QStringLiteral("не сохранены")), qPrintable(set.error()));
    }
};

QTEST_GUILESS_MAIN(TestBarcodeCore)
#include "tst_barcode_core.moc"
