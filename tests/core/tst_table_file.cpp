// The register as a spreadsheet file: bytes, quoting, formula guard, and safe writing.
#include "core/cellstore.h"
#include "core/result.h"
#include "core/tablefile.h"
#include "filesupport.h"
#include "register/record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Row 0 holds the grid's captions, as the main window puts them there.
CellStore registerWith(const std::vector<std::vector<std::string>>& rows) {
    CellStore cells(reg::kColumns);
    for (int c = 0; c < reg::kColumns; ++c)
        cells.setCell(c, 0, w(reg::header(c).toUtf8().constData()));
    // Record r of the list lands in row r + 1, below the captions; cells a record does not list
    // are not set.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            cells.setCell(int(c), int(r) + 1, rows[r][c]);
    return cells;
}

// appendField adds to the end of the string it is given; starting from an empty one yields a
// single field, without separator or line end.
std::string fieldOf(const std::string& cell) {
    std::string out;
    table::appendField(out, cell);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Typed out by hand instead of built from reg::header, so that a changed caption shows up as a
// difference in the file. It is UTF-8 and has no byte order mark; the tests put that in front.
const char kHeader[] = "№ кв.;ФИО;№ тел;Модель телефона;IMEI;№ АКБ;Неисправность;Дата приема;Ор Цена;"
                       "Дата возврата;Гот.;Коплект;Себестоим;Цена;Кв;Гарантия;Выполненые работы\r\n";

} // namespace

// Tests the text export at two levels. The field tables check how one cell is converted, quoted
// and guarded, while the file tests compare whole files with bytes laid out by hand and check
// which rows are taken. The last tests make the write fail and then check that the folder and the
// old contents are as before. Each slot builds its own register and temporary folder, so they can
// run in any order.
class TestTableFile : public QObject {
    Q_OBJECT
private slots:
    // Two records, one handed back; the file is laid out by hand from the format: BOM, captions,
    // rows in register order, CR LF after every line, amounts as stored.
    void smallRegisterBytes() {
        const CellStore cells = registerWith({
            {"1", w("Иванов И.И."), "+7 900 123-45-67", "Nokia 3310", "490154203237518", "BL-5C", w("не вкл."),
             "05.11.2026", "500", "", "-", w("ТА;АКБ"), "", "", "+", "", ""},
            {"2", w("Пётр"), "-", "Siemens C35", "", "", w("вода"), "06.11.2026", "0700", "10.11.2026", "OK", w("ТА"),
             "200", "900", "-", w("3 месяца"), w("замена \"шлейфа\"")},
        });
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        // registerRows(2) stands for rows 1 and 2; the returned count does not include the caption
        // line.
        QCOMPARE(table::write(path, cells, table::registerRows(2)), 2);
        QByteArray expected = "\xEF\xBB\xBF";
        expected += kHeader;
        // The phone gets an apostrophe for its leading "+", but the lone "+" further on does not.
        // The kit is quoted because it contains the separator. Empty cells at the end still get
        // their separators, so each line has the same number of fields.
        expected += "1;Иванов И.И.;'+7 900 123-45-67;Nokia 3310;490154203237518;BL-5C;не вкл.;05.11.2026;500;;-;"
                    "\"ТА;АКБ\";;;+;;\r\n";
        // The quotes inside are doubled and the field is closed by one more, hence three in a row
        // at the end. 0700 goes out as stored, with its zero.
        expected += "2;Пётр;-;Siemens C35;;;вода;06.11.2026;0700;10.11.2026;OK;ТА;200;900;-;3 месяца;"
                    "\"замена \"\"шлейфа\"\"\"\r\n";
        QCOMPARE(readAll(path), expected);
    }

    void emptyRegisterIsTheCaptionLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        // No records is not an error: the write succeeds with a count of 0.
        QCOMPARE(table::write(path, registerWith({}), table::registerRows(0)), 0);
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF") + kHeader);
    }

    // The rows given, in the order given (a report's rows), no others.
    void chosenRows() {
        const CellStore cells = registerWith({{"1"}, {"2"}, {"3"}, {"4"}});
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        QCOMPARE(table::write(path, cells, {2, 4}), 2);
        const QList<QByteArray> lines = readAll(path).split('\n');
        QCOMPARE(lines.size(), 4); // captions, two rows, the empty rest after the last line break
        // Only the first cell of these records is set, so the number is followed directly by the
        // separators of empty fields.
        QVERIFY(lines[1].startsWith("2;;"));
        QVERIFY(lines[2].startsWith("4;;"));
    }

    // A field is quoted only if it contains a semicolon, a quote, a line feed or a carriage
    // return, and quotes inside it are doubled. A comma does not separate here, and blanks are
    // kept without quotes.
    void field_data() {
        QTest::addColumn<QByteArray>("cell");  // Windows-1251
        QTest::addColumn<QByteArray>("field"); // UTF-8 as written
        QTest::newRow("plain") << QByteArray("abc") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("separator") << QByteArray("a;b") << QByteArray("\"a;b\"");
        QTest::newRow("quote") << QByteArray("a\"b") << QByteArray("\"a\"\"b\"");
        // Four quotes: the pair around the field and the one inside, doubled.
        QTest::newRow("only a quote") << QByteArray("\"") << QByteArray("\"\"\"\"");
        QTest::newRow("line feed") << QByteArray("a\nb") << QByteArray("\"a\nb\"");
        QTest::newRow("carriage return") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
        QTest::newRow("comma stays bare") << QByteArray("a,b") << QByteArray("a,b");
        QTest::newRow("blanks kept") << QByteArray(" a ") << QByteArray(" a ");
        QTest::newRow("cyrillic") << wb("Ёж №5") << QByteArray("Ёж №5");
        // Byte 98 has no sign in Windows-1251. It is carried over as the character with the same
        // code, C2 98 in UTF-8, and not dropped.
        QTest::newRow("code page's high signs") << QByteArray("\x80\x88\xB9\x98") << QByteArray("Ђ€№\xC2\x98");
        // The guard comes before the quoting: the apostrophe stands inside the quotes, as the
        // first character of the field's content.
        QTest::newRow("every special at once") << QByteArray("=a;\"b\"\r\n") << QByteArray("\"'=a;\"\"b\"\"\r\n\"");
    }
    void field() {
        QFETCH(QByteArray, cell);
        QFETCH(QByteArray, field);
        QCOMPARE(QByteArray::fromStdString(fieldOf(cell.toStdString())), field);
    }

    // What a spreadsheet would run is shown as text, with an apostrophe in front.
    void formulaGuard_data() {
        // The first character decides: =, +, -, @, a tab or a carriage return gets the apostrophe,
        // while an equals sign later in the text does not. An amount such as -500 is guarded as
        // well.
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("=") << QByteArray("=1+2") << QByteArray("'=1+2");
        QTest::newRow("+") << QByteArray("+7 900 123") << QByteArray("'+7 900 123");
        QTest::newRow("-") << QByteArray("-2+3+cmd|' /C calc'!A0") << QByteArray("'-2+3+cmd|' /C calc'!A0");
        QTest::newRow("@") << QByteArray("@SUM(A1:A9)") << QByteArray("'@SUM(A1:A9)");
        QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("'\t=1");
        QTest::newRow("carriage return, quoted") << QByteArray("\r=1") << QByteArray("\"'\r=1\"");
        QTest::newRow("formula with separator")
            << QByteArray("=HYPERLINK(\"x\";\"y\")") << QByteArray("\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\"");
        QTest::newRow("negative amount") << QByteArray("-500") << QByteArray("'-500");
        // A minus or plus alone is a mark the register uses in its columns, so it goes out bare;
        // the guard applies to these signs only when something follows. A lone equals sign is
        // still guarded.
        QTest::newRow("lone minus: in repair") << QByteArray("-") << QByteArray("-");
        QTest::newRow("lone plus: printed") << QByteArray("+") << QByteArray("+");
        QTest::newRow("lone equals") << QByteArray("=") << QByteArray("'=");
        QTest::newRow("sign later in the text") << QByteArray("a=1") << QByteArray("a=1");
        QTest::newRow("blank first") << QByteArray(" =1") << QByteArray(" =1");
    }
    void formulaGuard() {
        QFETCH(QByteArray, cell);
        QFETCH(QByteArray, field);
        QCOMPARE(QByteArray::fromStdString(fieldOf(cell.toStdString())), field);
    }

    // A target that cannot be written, for root too: a folder where the file should go, and a path
    // under a plain file. The export fails with the system's reason and leaves nothing behind.
    void unwritableTarget_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder in the file's place") << "taken.csv";
        QTest::newRow("inside a plain file") << "plain/r.csv";
    }
    void unwritableTarget() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("taken.csv"));
        QFile plain(dir.filePath("plain"));
        // The file gets known content so that the end of the test can tell whether it was
        // overwritten.
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write("old") == 3);
        plain.close();
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const CellStore cells = registerWith({{"1"}});
        const Result<int> written = table::write(dir.filePath(name), cells, table::registerRows(1));
        // Success gives an empty reason, so the next check fails both for a write that went
        // through and for an error without a message.
        const QString reason = written ? QString() : written.error();
        QVERIFY(!reason.isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        QVERIFY(QFileInfo(dir.filePath("taken.csv")).isDir());
        QCOMPARE(readAll(dir.filePath("plain")), QByteArray("old"));
    }

    // A write that fails half-way (the file-size limit stops root as well) keeps the old file whole
    // and leaves no temporary file.
    void failureHalfWayKeepsTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old export") == 10);
        old.close();
        // 20000 records of 17 cells with ten digits each make 3.4 million bytes before separators.
        // The limit of 100000 falls after about 530 lines, so the failure comes with most rows
        // still to be written.
        std::vector<std::vector<std::string>> rows(20000, std::vector<std::string>(17, "0123456789"));
        const CellStore cells = registerWith(rows);
        bool failed = false;
        {
            // The limit object lives only for the write; the checks that read the file and the
            // folder come after its block.
            FileSizeLimit limit(100000);
            failed = !table::write(path, cells, table::registerRows(int(rows.size())));
        }
        QVERIFY(failed);
        QCOMPARE(readAll(path), QByteArray("old export"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.csv"});
    }
};

// The export needs no window, so the tests start with a QCoreApplication and run without a
// display.
QTEST_GUILESS_MAIN(TestTableFile)
#include "tst_table_file.moc"
