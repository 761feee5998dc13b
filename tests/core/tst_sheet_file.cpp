// The register as an Excel workbook, read back by a real reader (openpyxl): which cells are numbers,
// dates and texts, the captions, the frozen row, the filter, the widths; the number and date rules;
// and the safe write.
#include "core/cellstore.h"
#include "core/result.h"
#include "core/sheetfile.h"
#include "filesupport.h"
#include "register/columns.h"
#include "register/record.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Builds a register the way the sheet writer expects it: captions in row 0, records from row 1, so
// rows[0] lands in row 1. A record with fewer texts than columns leaves the rest of its row unset.
CellStore registerWith(const std::vector<std::vector<std::string>>& rows) {
    CellStore cells(reg::kColumns);
    for (int c = 0; c < reg::kColumns; ++c)
        cells.setCell(c, 0, w(reg::header(c).toUtf8().constData()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            cells.setCell(int(c), int(r) + 1, rows[r][c]);
    return cells;
}

// A file that cannot be opened gives the same empty result as an empty one, so callers compare
// with content that is known not to be empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The system's Python with openpyxl (a Python of the user's own may lack it); empty when none has it.
QString pythonWithOpenpyxl() {
    // Tries the system's interpreter first and then whichever one the PATH gives. The import
    // itself is the test: it exits with 0 if the module loads.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        // A program that does not start makes waitForFinished false, so a missing interpreter just
        // leads on to the next candidate.
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

// What openpyxl reads from the file (tests/support/read_xlsx.py).
QJsonObject readBack(const QString& python, const QString& path) {
    // The path goes as an argument of its own, without a shell, so blanks in it do no harm.
    QProcess p;
    p.start(python, {QStringLiteral(ORLAKT_READ_XLSX), path});
    // A failed reader gives a warning and no error of its own. Output that is not JSON becomes an
    // empty object, and the caller's comparisons then fail with the reader's message in the log.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A cell as read back: type ("n" number, "s" text, "d" date), value, number format, bold.
struct Cell {
    // The value stays a QJsonValue because its JSON type is part of what is tested: the number 17
    // and the text "17" must not compare equal.
    QString type;
    QJsonValue value;
    QString format;
    bool bold = false;
};

// Keyed by row and column, both from 1 as in the sheet. Each entry of "cells" is an array in the
// order row, column, type, value, format, bold; without that key the map is empty.
std::map<std::pair<int, int>, Cell> cellsOf(const QJsonObject& book) {
    std::map<std::pair<int, int>, Cell> cells;
    for (const auto& v : book.value("cells").toArray()) {
        const QJsonArray a = v.toArray();
        cells[{a[0].toInt(), a[1].toInt()}] = Cell{a[2].toString(), a[3], a[4].toString(), a[5].toBool()};
    }
    return cells;
}

// A small register with a cell of every kind: numbers as people write them, codes with leading
// zeros, dates real and not, texts that look like formulas.
CellStore sampleRegister() {
    // Two records with a text for each of the 17 columns. An empty text stands for a cell that
    // must not show up in the sheet at all.
    return registerWith({
        {"17", w("Иванов И.И."), "+7 900 123-45-67", "Nokia 3310", "490154203237518", "0012345", w("не вкл."),
         "05.11.2026", "1 500,50", "", "-", w("ТА;АКБ"), "", "", "+", w("3 месяца"), "=SUM(A1:A9)"},
        {"0018", "@x", "89001234567", "-", "", "", "", "31.02.2026", "2500.75", "10.11.2026", "OK", "", "-200",
         "12 34", "-", "", w("замена \"шлейфа\"")},
    });
}

// Its cells as a reader must find them (rows and columns from 1; the captions aside).
struct Expected {
    // A date is expected as type "d" with its ISO text as the value, so 05.11.2026 is
    // "2026-11-05".
    int row, column;
    const char* type;
    QJsonValue value;
};
// Empty cells are not listed: columns 10, 13 and 14 of the first record and 5, 6, 7, 12 and 16 of
// the second. The column has a say as well as the text: 89001234567 looks like a number but stays
// a text in the phone column.
std::vector<Expected> sampleCells() {
    return {
        {2, 1, "n", 17},
        {2, 2, "s", QStringLiteral("Иванов И.И.")},
        {2, 3, "s", QStringLiteral("+7 900 123-45-67")}, // a phone: text, its "+" kept
        {2, 4, "s", QStringLiteral("Nokia 3310")},
        {2, 5, "s", QStringLiteral("490154203237518")}, // an IMEI: all fifteen digits as text
        {2, 6, "s", QStringLiteral("0012345")},         // a battery number keeps its zeros
        {2, 7, "s", QStringLiteral("не вкл.")},
        {2, 8, "d", QStringLiteral("2026-11-05")},
        {2, 9, "n", 1500.5}, // blank between thousands, comma before the fraction
        {2, 11, "s", QStringLiteral("-")},
        {2, 12, "s", QStringLiteral("ТА;АКБ")},
        {2, 15, "s", QStringLiteral("+")},
        {2, 16, "s", QStringLiteral("3 месяца")},
        {2, 17, "s", QStringLiteral("=SUM(A1:A9)")}, // a text, never a formula
        {3, 1, "s", QStringLiteral("0018")},         // a leading zero: kept as typed
        {3, 2, "s", QStringLiteral("@x")},
        {3, 3, "s", QStringLiteral("89001234567")},
        {3, 4, "s", QStringLiteral("-")},
        {3, 8, "s", QStringLiteral("31.02.2026")}, // no such day
        {3, 9, "n", 2500.75},
        {3, 10, "d", QStringLiteral("2026-11-10")},
        {3, 11, "s", QStringLiteral("OK")},
        {3, 13, "n", -200},
        {3, 14, "s", QStringLiteral("12 34")}, // not groups of three
        {3, 15, "s", QStringLiteral("-")},
        {3, 17, "s", QStringLiteral("замена \"шлейфа\"")},
    };
}

} // namespace

// Tests that read a workbook back need the interpreter in m_python and skip when it is empty. The
// number, text and date rules and the tests of the safe write run without it.
class TestSheetFile : public QObject {
    Q_OBJECT
    QString m_python;

private slots:
    // QTest runs this slot before the others, so the search for an interpreter, which may wait up
    // to 30 seconds for each candidate, is made once.
    void initTestCase() { m_python = pythonWithOpenpyxl(); }

    // A small register written and read back whole: every column of the first record, laid out by
    // hand; the captions bold, frozen and filtered; the columns as wide as their longest text.
    void readBackByOpenpyxl() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        const CellStore cells = sampleRegister();
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        // The list names rows of the store, and the result counts them: 2, without the caption
        // row, which is written unasked.
        QCOMPARE(sheet::write(path, cells, {1, 2}, reg::sheetColumns()), 2);
        const QJsonObject book = readBack(m_python, path);
        QCOMPARE(book.value("sheets").toInt(), 1);
        // The frozen pane is named by its first scrolling cell, so A2 means that row 1 stays in
        // place.
        QCOMPARE(book.value("freeze").toString(), QStringLiteral("A2"));
        // Q is the 17th letter, for 17 columns; row 3 is the caption row and two records.
        QCOMPARE(book.value("filter").toString(), QStringLiteral("A1:Q3"));
        // The default of true makes a missing key fail the test instead of passing for "no
        // formulas".
        QCOMPARE(book.value("formulas").toBool(true), false);
        QCOMPARE(book.value("quotePrefix").toBool(true), false);

        auto cells_ = cellsOf(book);
        for (int c = 0; c < reg::kColumns; ++c) {
            // If a caption is missing, the lookup adds an empty Cell, whose empty type then fails
            // the comparison below.
            const Cell& h = cells_[{1, c + 1}];
            QCOMPARE(h.type, QStringLiteral("s"));
            QCOMPARE(h.value.toString(), reg::header(c));
            QVERIFY(h.bold);
        }
        const std::vector<Expected> expected = sampleCells();
        // Each cell that is found and checked is taken out of the map, so whatever is left at the
        // end was not expected.
        for (const Expected& e : expected) {
            const auto it = cells_.find({e.row, e.column});
            QVERIFY2(it != cells_.end(), qPrintable(QStringLiteral("row %1 column %2").arg(e.row).arg(e.column)));
            const Cell& got = it->second;
            // Holds the type and value the reader found, so a failure shows what the cell became
            // and not just where it is.
            const QString where = QStringLiteral("row %1 column %2: %3 %4")
                                      .arg(e.row)
                                      .arg(e.column)
                                      .arg(got.type, got.value.toVariant().toString());
            QVERIFY2(got.type == QLatin1String(e.type), qPrintable(where));
            QVERIFY2(got.value == e.value, qPrintable(where));
            QVERIFY2(!got.bold, qPrintable(where));
            if (got.type == QLatin1String("d"))
                QCOMPARE(got.format, QStringLiteral("dd.mm.yyyy"));
            // This has to come last in the loop, since `got` refers to the very entry that is
            // erased.
            cells_.erase(it);
        }
        // Empty cells stay empty; nothing else is in the sheet but the captions.
        for (const auto& [at, cell] : cells_)
            QVERIFY2(at.first == 1, qPrintable(QStringLiteral("row %1 column %2").arg(at.first).arg(at.second)));

        // Every column is at least as wide as its longest text, the captions with their filter button.
        const QJsonObject widths = book.value("widths").toObject();
        QCOMPARE(widths.size(), reg::kColumns);
        const auto width = [&](const char* letter) { return widths.value(QLatin1String(letter)).toDouble(); };
        QVERIFY(width("E") >= 15);                                                     // the IMEI
        // The caption has 17 characters, and with 2 more for the filter button the column must be
        // at least 19 wide.
        QVERIFY(width("Q") >= double(QStringLiteral("Выполненые работы").size()) + 2); // the caption
        // The upper bound shows that the width follows the texts in the column and is not just
        // some large value.
        QVERIFY(width("Q") < 40);
        QVERIFY(width("H") >= 10); // a date
    }

    // The same register opened by LibreOffice, as a shop opens it: every cell the number, date or
    // text it is, under the C locale and the users' own alike.
    void readBackByLibreOffice() {
        if (m_python.isEmpty())
            QSKIP("python3 is not installed: LibreOffice's reading cannot be printed");
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        // The same sample as for openpyxl, so the two readers are held to one list of expected
        // cells.
        QCOMPARE(sheet::write(path, sampleRegister(), {1, 2}, reg::sheetColumns()), 2);
        QProcess p;
        p.start(m_python, {QStringLiteral(ORLAKT_READ_WITH_LIBREOFFICE), path});
        QVERIFY(p.waitForFinished(180000));
        // The script exits with 77 when LibreOffice is not there. This has to be asked before the
        // check for 0 below, or a machine without it would fail the test instead of skipping it.
        if (p.exitCode() == 77)
            QSKIP("LibreOffice (libreoffice-calc-nogui) is not installed: the workbook cannot be opened in it");
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // This script prints the same JSON layout as the openpyxl reader, so cellsOf serves for
        // both.
        auto read = cellsOf(QJsonDocument::fromJson(p.readAllStandardOutput()).object());
        for (int c = 0; c < reg::kColumns; ++c)
            QCOMPARE(read[std::make_pair(1, c + 1)].value.toString(), reg::header(c));
        // Types and values are compared here; boldness and date formats are left to the openpyxl
        // test.
        for (const Expected& e : sampleCells()) {
            const auto it = read.find({e.row, e.column});
            QVERIFY2(it != read.end(), qPrintable(QStringLiteral("row %1 column %2").arg(e.row).arg(e.column)));
            const QString where = QStringLiteral("row %1 column %2: %3 %4")
                                      .arg(e.row)
                                      .arg(e.column)
                                      .arg(it->second.type, it->second.value.toVariant().toString());
            QVERIFY2(it->second.type == QLatin1String(e.type), qPrintable(where));
            QVERIFY2(it->second.value == e.value, qPrintable(where));
            read.erase(it);
        }
        for (const auto& [at, cell] : read)
            QVERIFY2(at.first == 1, qPrintable(QStringLiteral("row %1 column %2").arg(at.first).arg(at.second)));
    }

    // A text counts as a number only when nothing of it would be lost or guessed. For the refused
    // ones the value column is a filler that the test does not look at.
    void number_data() {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << QByteArray("500") << true << 500.0;
        QTest::newRow("zero") << QByteArray("0") << true << 0.0;
        QTest::newRow("minus") << QByteArray("-500") << true << -500.0;
        // The sign is dropped, so that the sheet does not show a "-0"; the test checks this apart
        // from the value.
        QTest::newRow("minus zero") << QByteArray("-0") << true << 0.0;
        QTest::newRow("point") << QByteArray("2500.75") << true << 2500.75;
        QTest::newRow("comma") << QByteArray("2500,75") << true << 2500.75;
        QTest::newRow("below one") << QByteArray("0,5") << true << 0.5;
        QTest::newRow("thousands") << QByteArray("1 500") << true << 1500.0;
        // After a first group of one to three digits, each further group must have exactly three:
        // 12, 345 and 678, then the fraction.
        QTest::newRow("millions, fraction") << QByteArray("-12 345 678,9") << true << -12345678.9;
        // The literal is split because a hex escape takes as many hex digits as follow; in one
        // piece the 500 would become part of the escape.
        QTest::newRow("no-break space") << QByteArray("1\xA0"
                                                      "500")
                                        << true << 1500.0;
        QTest::newRow("blanks around") << QByteArray("  42 ") << true << 42.0;
        // Spreadsheets keep 15 significant digits. A sixteenth could come back changed, so the
        // longer text in the next row has to stay a text.
        QTest::newRow("fifteen digits") << QByteArray("999999999999999") << true << 999999999999999.0;
        QTest::newRow("sixteen digits") << QByteArray("9999999999999999") << false << 0.0;
        // As a number this would turn into 700 and lose its zero. A zero directly before the
        // fraction mark, as in "0,5", is not a leading zero in this sense.
        QTest::newRow("leading zero") << QByteArray("0700") << false << 0.0;
        QTest::newRow("group of two") << QByteArray("1 50") << false << 0.0;
        QTest::newRow("first group of four") << QByteArray("1500 000") << false << 0.0;
        QTest::newRow("two blanks") << QByteArray("1  500") << false << 0.0;
        QTest::newRow("point then nothing") << QByteArray("5.") << false << 0.0;
        QTest::newRow("fraction only") << QByteArray(",5") << false << 0.0;
        QTest::newRow("two marks") << QByteArray("1.500,25") << false << 0.0;
        QTest::newRow("plus") << QByteArray("+500") << false << 0.0;
        QTest::newRow("lone minus") << QByteArray("-") << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << false << 0.0;
        QTest::newRow("blank only") << QByteArray(" ") << false << 0.0;
        // An exponent, like the hex and infinity forms below, is something strtod would accept, so
        // these rows check that numberOf applies its own stricter rules.
        QTest::newRow("exponent") << QByteArray("1e5") << false << 0.0;
        QTest::newRow("currency") << QByteArray("500 ") + wb("руб") << false << 0.0;
        QTest::newRow("formula") << QByteArray("=1+2") << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << false << 0.0;
        QTest::newRow("infinity") << QByteArray("inf") << false << 0.0;
    }
    void number() {
        QFETCH(QByteArray, cell);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> got = sheet::numberOf(cell.toStdString());
        QCOMPARE(got.has_value(), isNumber);
        if (isNumber) {
            QCOMPARE(*got, value);
            // QCOMPARE takes 0.0 and -0.0 for equal, so the sign of a zero needs this check of its
            // own.
            QVERIFY(!std::signbit(*got) || *got != 0);
        }
    }

    // In a workbook's texts _xHHHH_ stands for the character with that hex code. A cell that
    // really contains such text gets its first underscore written as _x005F_, the code of the
    // underscore itself.
    void text_data() {
        QTest::addColumn<QByteArray>("cell"); // Windows-1251
        QTest::addColumn<QByteArray>("text"); // UTF-8 as the sheet holds it
        QTest::newRow("cyrillic") << wb("Ёж №5") << QByteArray("Ёж №5");
        // Left as it is, this text would be shown as "A" by a reader that decodes escapes.
        QTest::newRow("escape-like text") << QByteArray("_x0041_") << QByteArray("_x005F_x0041_");
        // The hex digits may be of either case, and two sequences directly after one another are
        // each escaped at their own first underscore.
        QTest::newRow("two, mixed case hex")
            << QByteArray("a_x00aF__x1234_b") << QByteArray("a_x005F_x00aF__x005F_x1234_b");
        // This row and the three below come close to an escape but are none, so a reader leaves
        // them alone and they must pass unchanged.
        QTest::newRow("upper-case X") << QByteArray("_X0041_") << QByteArray("_X0041_");
        QTest::newRow("three digits") << QByteArray("_x041_") << QByteArray("_x041_");
        QTest::newRow("not hex") << QByteArray("_x00G1_") << QByteArray("_x00G1_");
        QTest::newRow("unclosed") << QByteArray("_x0041") << QByteArray("_x0041");
    }
    void text() {
        QFETCH(QByteArray, cell);
        QFETCH(QByteArray, text);
        std::string out;
        // The function adds to the end of the string it is given, which is empty here, so the
        // whole result belongs to this cell.
        sheet::appendText(out, cell.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), text);
    }

    // A date is exactly two digits, two digits and four digits with points between, and a day that
    // exists. Everything else stays a text as typed.
    void date_data() {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QDate>("date"); // invalid: a text
        QTest::newRow("plain") << QByteArray("05.11.2026") << QDate(2026, 11, 5);
        QTest::newRow("leap day") << QByteArray("29.02.2024") << QDate(2024, 2, 29);
        QTest::newRow("no leap day") << QByteArray("29.02.2025") << QDate();
        // This is day 1 in a sheet's count of days. An earlier date, as in the next row, has no
        // day number and must stay a text.
        QTest::newRow("first day") << QByteArray("01.01.1900") << QDate(1900, 1, 1);
        QTest::newRow("before the sheet's days") << QByteArray("31.12.1899") << QDate();
        QTest::newRow("month 13") << QByteArray("01.13.2026") << QDate();
        QTest::newRow("day 0") << QByteArray("00.01.2026") << QDate();
        QTest::newRow("one-digit day") << QByteArray("5.11.2026") << QDate();
        QTest::newRow("two-digit year") << QByteArray("05.11.26") << QDate();
        QTest::newRow("slashes") << QByteArray("05/11/2026") << QDate();
        QTest::newRow("trailing blank") << QByteArray("05.11.2026 ") << QDate();
        // It has the ten characters of a date and its points in the right places, but a sign where
        // a digit belongs, which a lenient integer parser would let through.
        QTest::newRow("signs") << QByteArray("+5.11.2026") << QDate();
    }
    void date() {
        QFETCH(QByteArray, cell);
        QFETCH(QDate, date);
        const std::optional<sheet::Date> got = sheet::dateOf(cell.toStdString());
        // An invalid QDate in the table means that no date is expected, so its validity is
        // compared directly with whether there is a result.
        QCOMPARE(got.has_value(), date.isValid());
        if (got)
            QCOMPARE(QDate(got->year, got->month, got->day), date);
    }

    // A text a sheet's XML cannot hold as it is (a control character) still gives a file a reader
    // opens, the cell a text.
    void controlCharacters() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        // The literal is split after \x01 because b is a hex digit too and would otherwise become
        // part of the escape.
        const CellStore cells = registerWith({{"1",
                                               "a\x01"
                                               "b\x1F",
                                               "\t+7\r\n"}});
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        QVERIFY(sheet::write(path, cells, {1}, reg::sheetColumns()));
        auto got = cellsOf(readBack(m_python, path));
        // Row 2 of the sheet is the first record; columns 2 and 3 are its second and third texts.
        const Cell name = got[std::pair(2, 2)], phone = got[std::pair(2, 3)];
        QCOMPARE(name.type, QStringLiteral("s"));
        // Readers may differ in what they show for the control characters, so the test asks just
        // for a text with its beginning intact.
        QVERIFY(name.value.toString().startsWith(QLatin1Char('a')));
        QCOMPARE(phone.type, QStringLiteral("s"));
        // The tab and the line end around the phone may come back altered; the number itself with
        // its plus must be there.
        QVERIFY(phone.value.toString().contains(QStringLiteral("+7")));
    }

    // An existing file is replaced whole and keeps its mode; a folder or a plain file in the way stops
    // the write with the system's reason; a failure half-way leaves the old file and no temporary one.
    void replacesSafely() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old export");
        old.close();
        // Set explicitly, because the mode of a new file depends on the umask. 0640 differs from
        // the usual 0644 and from the 0600 of temporary files, so a mode that was not carried over
        // would show.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(sheet::write(path, registerWith({{"1"}}), {1}, reg::sheetColumns()));
        // A workbook is a zip archive, and those begin with "PK"; nothing of "old export" may be
        // left in front.
        QVERIFY(readAll(path).startsWith("PK"));
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        // The mask takes off the file type bits, which st_mode holds together with the
        // permissions.
        QCOMPARE(st.st_mode & 07777, 0640u);
        // Hidden files are listed as well, so that a temporary file with a leading dot would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    }

    void unwritableTarget_data() {
        QTest::addColumn<QString>("name");
        // Both obstacles are set up for each row. A file cannot take the place of a folder, and a
        // path that leads through a plain file has no folder to write into.
        QTest::newRow("folder in the file's place") << "taken.xlsx";
        QTest::newRow("inside a plain file") << "plain/r.xlsx";
    }
    void unwritableTarget() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("taken.xlsx"));
        QFile plain(dir.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const Result<int> written = sheet::write(dir.filePath(name), registerWith({{"1"}}), {1}, reg::sheetColumns());
        // The error may be read only when there is no value, so a success ends the test here,
        // before the next line asks for it.
        if (written)
            QFAIL("written");
        QVERIFY2(written.error().startsWith(QStringLiteral("Cannot write")), qPrintable(written.error()));
        // Both obstacles must still be there, and nothing beside them: the failed write cleans up
        // after itself.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"plain", "taken.xlsx"}));
    }

    // Limits the size a file may reach, so that the write begins normally and runs into an error
    // on the way.
    void failureHalfWay() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old export");
        old.close();
        std::vector<std::vector<std::string>> rows;
        rows.reserve(3000);
        // Distinct rows compress badly. Equal ones might shrink the workbook below the limit, and
        // then nothing would fail.
        for (int i = 0; i < 3000; ++i)
            rows.push_back(distinctRow(i + 1));
        const CellStore cells = registerWith(rows);
        std::vector<int> order;
        for (int i = 1; i <= 3000; ++i)
            order.push_back(i);
        bool failed = false;
        {
            // The limit holds for this block alone, so it is lifted before the results are checked
            // and anything is logged.
            FileSizeLimit limit(60000);
            // The outcome is kept in a flag, as a QVERIFY here could leave the test or write its
            // message while the limit still holds.
            failed = !sheet::write(path, cells, order, reg::sheetColumns());
        }
        QVERIFY(failed);
        QCOMPARE(readAll(path), QByteArray("old export"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    }

    // The sheet's XML as laid out by hand, the look of the workbook: the extent, the frozen caption
    // row, each column's stored width (characters and margins, 5 pixels at 7 to a digit, in 256ths),
    // bold captions, a number, a date as its day number in the date style, texts inline with XML's
    // and the sheet's escapes, the filter, the page margins; and the parts beside it.
    void sheetAsLaidOut() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed: no reader to open the archive with");
        // Three columns with kinds given by hand, number, text and date, keep the XML short enough
        // to compare as a whole.
        CellStore cells(3);
        cells.setCell(0, 0, w("№"));
        cells.setCell(1, 0, w("ФИО"));
        cells.setCell(2, 0, w("Дата"));
        cells.setCell(0, 1, "1 500,50");
        // The &, < and > need XML's escapes, and the blank at the end needs xml:space="preserve",
        // without which a reader may drop it.
        cells.setCell(1, 1, "x&y<z> ");
        // Written as day 46331, counted from 01.01.1900 as day 1 and including the 29.02.1900 that
        // spreadsheets count although it never existed.
        cells.setCell(2, 1, "05.11.2026");
        // The second record has texts that only resemble a number and a date, so in the same
        // columns they are written as inline texts.
        cells.setCell(0, 2, "0018");
        // Two escapes meet here: the typed "_x0041_" gets _x005F_ for its first underscore, while
        // the control character itself is written as _x0001_.
        cells.setCell(1, 2, "_x0041_\x01");
        cells.setCell(2, 2, "31.02.2026");
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        QCOMPARE(sheet::write(path, cells, {1, 2}, {sheet::Column::Number, sheet::Column::Text, sheet::Column::Date}),
                 2);
        QProcess p;
        // Python's zipfile opens the archive here, so the XML is seen as stored and not as a
        // workbook reader interprets it. testzip checks the checksum of each member, and a failed
        // assert gives an exit code other than 0.
        p.start(m_python,
                {QStringLiteral("-c"),
                 QStringLiteral("import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "assert z.testzip() is None\n"
                                "sys.stdout.buffer.write(' '.join(z.namelist()).encode() + b'\\0' +\n"
                                "    z.read('xl/workbook.xml') + b'\\0' + z.read('xl/worksheets/sheet1.xml'))"),
                 path});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // The script puts a zero byte between the list of names and the two XML parts. None of
        // them can contain one, so the split gives exactly three pieces.
        const QList<QByteArray> parts = p.readAllStandardOutput().split('\0');
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0], QByteArray("[Content_Types].xml _rels/.rels xl/workbook.xml xl/_rels/workbook.xml.rels "
                                      "xl/styles.xml xl/worksheets/sheet1.xml"));
        // The filter range is repeated as a hidden defined name, where Excel keeps it. It must
        // cover the same cells as autoFilter in the sheet: three columns, the caption row and two
        // records.
        QVERIFY2(parts[1].contains(
                     "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                     "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                     "Sheet1!$A$1:$C$3</definedName></definedNames>"),
                 parts[1].constData());
        // The longest texts have 8, 8 and 10 characters, counted before escaping, and the columns
        // are 9, 9 and 11 wide. For 9 that is (9 * 7 + 5) / 7 = 9.714, cut down to 2486 / 256 =
        // 9.7109375. Style 1 is the bold caption and style 2 the date.
        QCOMPARE(QString::fromUtf8(parts[2]),
                 QStringLiteral(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<dimension ref=\"A1:C3\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                     "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                     "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
                     "<sheetFormatPr defaultRowHeight=\"15\"/><cols>"
                     "<col min=\"1\" max=\"1\" width=\"9.7109375\" customWidth=\"1\"/>"
                     "<col min=\"2\" max=\"2\" width=\"9.7109375\" customWidth=\"1\"/>"
                     "<col min=\"3\" max=\"3\" width=\"11.7109375\" customWidth=\"1\"/></cols><sheetData>"
                     "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>№</t></is></c>"
                     "<c r=\"B1\" s=\"1\" t=\"inlineStr\"><is><t>ФИО</t></is></c>"
                     "<c r=\"C1\" s=\"1\" t=\"inlineStr\"><is><t>Дата</t></is></c></row>"
                     "<row r=\"2\"><c r=\"A2\"><v>1500.5</v></c>"
                     "<c r=\"B2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">x&amp;y&lt;z&gt; </t></is></c>"
                     "<c r=\"C2\" s=\"2\"><v>46331</v></c></row>"
                     "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>0018</t></is></c>"
                     "<c r=\"B3\" t=\"inlineStr\"><is><t>_x005F_x0041__x0001_</t></is></c>"
                     "<c r=\"C3\" t=\"inlineStr\"><is><t>31.02.2026</t></is></c></row></sheetData>"
                     "<autoFilter ref=\"A1:C3\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                     "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>"));
    }

    // A register of several thousand rows is made and deflated in pieces on several threads: read
    // back whole, every row where it belongs, in the order given (here backwards), typed as one row is.
    void manyPiecesInOrder() {
        if (m_python.isEmpty())
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        constexpr int kRows = 9000; // over two pieces' worth
        CellStore cells(3);
        cells.setCell(0, 0, w("№ кв."));
        cells.setCell(1, 0, w("ФИО"));
        cells.setCell(2, 0, w("Дата приема"));
        std::vector<int> order;
        for (int r = 1; r <= kRows; ++r) {
            cells.setCell(0, r, std::to_string(r));
            cells.setCell(1, r, w("Клиент ") + std::to_string(r));
            cells.setCell(2, r, "01.03.2025");
            // Each number goes in at the front, so the order runs from 9000 down to 1 while the
            // store is filled upwards.
            order.insert(order.begin(), r);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        QCOMPARE(sheet::write(path, cells, order, {sheet::Column::Number, sheet::Column::Text, sheet::Column::Date}),
                 kRows);
        const QJsonObject book = readBack(m_python, path);
        QCOMPARE(book.value("filter").toString(), QStringLiteral("A1:C%1").arg(kRows + 1));
        const auto got = cellsOf(book);
        // Three cells in each of 9001 rows, 27003 in all: a piece lost or written twice would
        // already show in this count or in the loop below.
        QCOMPARE(int(got.size()), 3 * (kRows + 1));
        for (int row = 2; row <= kRows + 1; ++row) {
            // Sheet row 2 holds record 9000 and row 9001 holds record 1, so the two always add up
            // to 9002.
            const int no = kRows + 2 - row;
            // A missing cell makes at() throw; the map is const, so a lookup cannot quietly add an
            // empty one.
            const Cell& n = got.at({row, 1});
            const Cell& name = got.at({row, 2});
            const Cell& date = got.at({row, 3});
            QVERIFY2(n.type == QLatin1String("n") && n.value.toInt() == no, qPrintable(QString::number(row)));
            QVERIFY2(name.value.toString() == QStringLiteral("Клиент %1").arg(no), qPrintable(QString::number(row)));
            QVERIFY2(date.type == QLatin1String("d") && date.value.toString() == QLatin1String("2025-03-01"),
                     qPrintable(QString::number(row)));
        }
    }

    void tooManyRows() {
        QTemporaryDir dir;
        // The list names row 1 of the store over and over, one time more than a sheet has room
        // for, so the limit is reached without a register of that size.
        const std::vector<int> rows(size_t(sheet::kMaxRows) + 1, 1);
        QVERIFY(!sheet::write(dir.filePath("r.xlsx"), registerWith({{"1"}}), rows, reg::sheetColumns()));
        // The number of rows is refused without leaving a file behind, not even a partial one.
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

// The workbook is written and read without a window, so QCoreApplication is enough and the tests
// run on a machine with no display.
QTEST_GUILESS_MAIN(TestSheetFile)
#include "tst_sheet_file.moc"
