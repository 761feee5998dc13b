// The reader of the rows a load's COPY sends in its text form, on rows built by hand: the escapes
// undone, UTF-8 made Windows-1251, and anything that is not a record's row refused.
#include "core/cp1251.h"
#include "filesupport.h"
#include "server/copytext.h"

#include <QTest>

using namespace srv;

namespace {

// A row of the record's 22 fields and its version, fields already in COPY's text form.
std::string copyRow(const std::vector<std::string>& fields, const std::string& version = "1") {
    // Each field is followed by a tab, so the version comes after the last tab and an empty
    // version leaves the row ending in one. Nothing is escaped here: a field meant to hold a tab
    // or a backslash must be passed in already escaped.
    std::string row;
    for (const std::string& f : fields)
        row += f + '\t';
    return row + version;
}

std::vector<std::string> plainFields() {
    std::vector<std::string> f(reg::kFields);
    // Each field's text is its own index, "f0" to "f21", so a field read into the wrong slot shows
    // up when compared.
    for (int i = 0; i < reg::kFields; ++i)
        f[size_t(i)] = "f" + std::to_string(i);
    return f;
}

} // namespace

class TstCopyText : public QObject {
    Q_OBJECT
private slots:
    void escapes_data();
    void escapes();
    void rows_data();
    void rows();
    void textsInWindows1251();
    void keptRowsAcrossChunks();
};

void TstCopyText::escapes_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("none") << QByteArray("Nokia 3310") << QByteArray("Nokia 3310");
    QTest::newRow("backslash") << QByteArray("a\\\\b") << QByteArray("a\\b");
    QTest::newRow("controls") << QByteArray("\\b\\f\\n\\r\\t\\v") << QByteArray("\b\f\n\r\t\v");
    // The digits 101 are octal for 65, "A"; the 8 behind them stays as text.
    QTest::newRow("octal, three digits at most") << QByteArray("\\1018") << QByteArray("A8");
    QTest::newRow("octal, one digit") << QByteArray("\\7x") << QByteArray("\7x");
    // The explicit length is needed because a QByteArray made from a plain literal would end at
    // the zero byte and be empty.
    QTest::newRow("octal, a zero byte") << QByteArray("\\0") << QByteArray("\0", 1);
    QTest::newRow("hex, two digits at most") << QByteArray("\\x414") << QByteArray("A4");
    QTest::newRow("hex, one digit") << QByteArray("\\x4g") << QByteArray("\4g");
    QTest::newRow("hex without digits") << QByteArray("\\xg") << QByteArray("xg");
    QTest::newRow("any other character") << QByteArray("\\q\\.") << QByteArray("q.");
    QTest::newRow("a backslash at the end") << QByteArray("ab\\") << QByteArray("ab\\");
}

void TstCopyText::escapes() {
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, text);
    // The output starts with text in it, so an unescape that appended instead of replacing would
    // fail every row.
    std::string out = "left over";
    unescapeCopyField(std::string_view(field.constData(), size_t(field.size())), out);
    QCOMPARE(QByteArray::fromStdString(out), text);
}

void TstCopyText::rows_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("read");
    QTest::addColumn<qint64>("version");
    const std::vector<std::string> f = plainFields();
    std::vector<std::string> escaped = f;
    // Without the C++ escaping this is an escaped backslash and then an escaped tab, which must
    // read as two characters. Taking the second backslash together with the third would give a
    // different text.
    escaped[reg::ClientName] = "\\\\\\t";
    std::vector<std::string> nulled = f;
    nulled[reg::Imei] = "\\N";
    const std::vector<std::string> fewer(f.begin(), f.end() - 1);
    std::vector<std::string> more = f;
    more.push_back("extra");
    QTest::newRow("a record") << QByteArray::fromStdString(copyRow(f, "42")) << true << qint64(42);
    QTest::newRow("escapes inside") << QByteArray::fromStdString(copyRow(escaped, "7")) << true << qint64(7);
    QTest::newRow("largest version") << QByteArray::fromStdString(copyRow(f, std::string(18, '9'))) << true
                                     << qint64(999999999999999999);
    // Nineteen ones would still fit in 64 bits, so this row pins a limit on the number of digits,
    // 18 at most, and not an overflow.
    QTest::newRow("version too long") << QByteArray::fromStdString(copyRow(f, std::string(19, '1'))) << false
                                      << qint64(0);
    QTest::newRow("version not a number") << QByteArray::fromStdString(copyRow(f, "-1")) << false << qint64(0);
    QTest::newRow("no version") << QByteArray::fromStdString(copyRow(f, "")) << false << qint64(0);
    QTest::newRow("a null field") << QByteArray::fromStdString(copyRow(nulled)) << false << qint64(0);
    QTest::newRow("a field short") << QByteArray::fromStdString(copyRow(fewer)) << false << qint64(0);
    QTest::newRow("a field more") << QByteArray::fromStdString(copyRow(more)) << false << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
}

void TstCopyText::rows() {
    QFETCH(QByteArray, row);
    QFETCH(bool, read);
    QFETCH(qint64, version);
    std::array<std::string, reg::kFields> fields;
    // Starts at a value no row expects, so a reader that returns true without setting the version
    // is caught. After a refusal neither the version nor the fields are looked at.
    qint64 got = -1;
    std::string scratch;
    QCOMPARE(readCopyRow(std::string_view(row.constData(), size_t(row.size())), fields, got, scratch), read);
    if (!read)
        return;
    QCOMPARE(got, version);
    QCOMPARE(fields[reg::ReceiptNo], std::string("f0"));
    QCOMPARE(fields[reg::CurrencyNameField], std::string("f21"));
    if (QTest::currentDataTag() == QLatin1String("escapes inside"))
        QCOMPARE(fields[reg::ClientName], std::string("\\\t"));
}

// The server sends UTF-8; the record holds what cp1251::encode makes of the decoded text: Cyrillic
// as its Windows-1251 bytes, what that code page lacks as "?".
void TstCopyText::textsInWindows1251() {
    const QString texts[] = {QStringLiteral("Иванов Иван, ёж №5"), QStringLiteral("€ – «» ‰"), QStringLiteral("日本"),
                             QStringLiteral("Ω"), QStringLiteral("a\u00a0b")};
    for (const QString& t : texts) {
        const QByteArray utf8 = t.toUtf8();
        std::string out;
        utf8ToCp1251(utf8.constData(), int(utf8.size()), out);
        QCOMPARE(out, cp1251::encode(t));
    }
    std::vector<std::string> f = plainFields();
    // The literal holds a backslash and a "t", not a tab, so this one field needs both steps: the
    // escape undone and the Cyrillic recoded.
    f[reg::ClientName] = QStringLiteral("Пётр\\tI").toStdString();
    const std::string row = copyRow(f);
    std::array<std::string, reg::kFields> fields;
    qint64 version = 0;
    std::string scratch;
    QVERIFY(readCopyRow(row, fields, version, scratch));
    QCOMPARE(fields[reg::ClientName], w("Пётр\tI"));
    // Outside the basic plane (four bytes of UTF-8): one "?".
    std::string out;
    utf8ToCp1251("\xF0\x9F\x98\x80!", 5, out);
    QCOMPARE(out, std::string("?!"));
}

// Rows kept as they came, across the store's chunks and past a row larger than a chunk.
void TstCopyText::keptRowsAcrossChunks() {
    CopiedRows rows;
    std::vector<std::string> expected;
    for (int i = 0; i < 60000; ++i) {
        // The letters run from 0 to 199 in length and the index follows them, so no row is empty
        // and neighbouring rows differ: row 0 is "0", row 27 is 27 times "b" and then "27".
        expected.push_back(std::string(size_t(i % 200), char('a' + i % 26)) + std::to_string(i));
        // This one row is 5 MiB, 5242880 bytes, with ordinary rows before and after it.
        if (i == 30000)
            expected.back() = std::string(size_t(5) << 20, 'x');
        rows.add(expected.back().data(), expected.back().size());
    }
    QCOMPARE(rows.size(), expected.size());
    // Reading starts only after the last add, so a row damaged or moved by a later one is noticed
    // too.
    for (size_t i = 0; i < expected.size(); ++i)
        if (rows.row(i) != expected[i])
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(i)));
}

QTEST_GUILESS_MAIN(TstCopyText)
#include "tst_copy_text.moc"
