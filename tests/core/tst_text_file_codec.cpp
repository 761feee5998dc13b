// "kvit.dat" and "garant.dat" as plain code: the reading rules against bytes built by hand, and the
// bytes written.
#include "filesupport.h"
#include "settings/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

using Lines = std::vector<std::string>;
// Registers the alias as a metatype so that it can be a test data column; the macro has to stand
// at namespace scope, outside the class.
Q_DECLARE_METATYPE(Lines)

class TestTextFileCodec : public QObject {
    Q_OBJECT
private slots:

    // A CR is dropped only when it stands directly before LF, so "a\r\r\n" gives "a\r". A final
    // line end opens no further line: "\r\n\r\n" is two empty lines, not three. 0x1A ends the text
    // wherever it stands; the part of a line before it is kept ("tw"), but right after a line end
    // it adds no empty line.
    void readingRules_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("empty file") << QByteArray() << Lines{};
        QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << Lines{"one", "two"};
        QTest::newRow("LF only") << QByteArray("one\ntwo\n") << Lines{"one", "two"};
        QTest::newRow("last line without end") << QByteArray("one\r\ntwo") << Lines{"one", "two"};
        QTest::newRow("empty first line") << QByteArray("\r\nsecond\r\n") << Lines{"", "second"};
        QTest::newRow("empty lines only") << QByteArray("\r\n\r\n") << Lines{"", ""};
        QTest::newRow("lone CR stays") << QByteArray("a\rb\r\nc\r") << Lines{"a\rb", "c\r"};
        QTest::newRow("CR CR LF keeps one") << QByteArray("a\r\r\n") << Lines{"a\r"};
        QTest::newRow("0x1A ends mid-line") << QByteArray("one\r\ntw\x1Ao\r\nthree\r\n") << Lines{"one", "tw"};
        QTest::newRow("0x1A after a line end") << QByteArray("one\r\n\x1A\r\ntwo\r\n") << Lines{"one"};
        QTest::newRow("0x1A first") << QByteArray("\x1A"
                                                  "one\r\n")
                                    << Lines{};
        QTest::newRow("Windows-1251 bytes") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2\r\n") << Lines{w("Привет")};
    }
    void readingRules() {
        QFETCH(QByteArray, bytes);
        QFETCH(Lines, lines);
        // The size is passed along because a view made from the pointer alone would stop at a zero
        // byte.
        QCOMPARE(settings::splitTextLines(std::string_view(bytes.constData(), size_t(bytes.size()))), lines);
        QTemporaryDir dir;
        const QString path = dir.filePath("garant.dat");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // QFile buffers what is written; closing flushes it before the reader opens the same path.
        file.close();
        QCOMPARE(settings::readTextFile(path), lines);
    }

    // Failure shows only as an empty list, the same result as for an empty file, so a caller
    // cannot tell the two apart.
    void missingOrUnreadableFileGivesNoLines() {
        QTemporaryDir dir;
        QCOMPARE(settings::readTextFile(dir.filePath("kvit.dat")), Lines{});
        QVERIFY(QDir(dir.path()).mkdir("kvit.dat")); // a folder cannot be read as a file
        QCOMPARE(settings::readTextFile(dir.filePath("kvit.dat")), Lines{});
    }

    void writingEndsEveryLineWithCrLf() {
        QCOMPARE(settings::textFileBytes({}), std::string());
        QCOMPARE(settings::textFileBytes({"", "a", ""}), std::string("\r\na\r\n\r\n"));
        QCOMPARE(settings::storedReceiptText({"", "text"}), Lines{});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(settings::storedReceiptText({"x", ""}), (Lines{"x", ""}));
    }
};

QTEST_MAIN(TestTextFileCodec)
#include "tst_text_file_codec.moc"
