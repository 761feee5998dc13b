// The plain core: the code page, number conversions and the error box's full stop rule.
#include "core/convert.h"
#include "core/cp1251.h"

#include <QSet>
#include <QTest>

// Checks four plain conversions through tables of input and expected result: bytes to and from
// Windows-1251, text to integer, floating-point number to text, and the full stop put after a
// message. Each _data method fills the rows for the test of the same name, which runs once per
// row. The integer test also relies on the code page, since strToInt is given encoded bytes.
class TestCore : public QObject {
    Q_OBJECT
private slots:

    // Requires the mapping to be one to one over all 256 values, including 0x98, which
    // Windows-1251 leaves unassigned. Were two bytes to share a character, one of them would come
    // back changed when text is decoded and encoded again.
    void everyByteSurvivesTheCodePage() {
        QSet<char16_t> seen;
        for (int b = 0; b < 256; ++b) {
            const QChar c = cp1251::toUnicode(static_cast<unsigned char>(b));
            QVERIFY2(!seen.contains(c.unicode()), qPrintable(QString::number(b, 16)));
            seen.insert(c.unicode());
            // Both sides are cast because plain char may be signed: 0xFF would otherwise arrive as
            // -1 and not equal 255.
            QCOMPARE(static_cast<unsigned char>(cp1251::fromUnicode(c.unicode())), static_cast<unsigned char>(b));
        }
    }

    // The round trip over all bytes would also pass with characters swapped among themselves, so
    // these rows pin single bytes to their characters, among them both ends of the upper half,
    // 0x80 and 0xFF.
    void knownCharacters_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("character");
        QTest::newRow("А") << 0xC0 << QStringLiteral("А");
        QTest::newRow("я") << 0xFF << QStringLiteral("я");
        QTest::newRow("Ё") << 0xA8 << QStringLiteral("Ё");
        QTest::newRow("ё") << 0xB8 << QStringLiteral("ё");
        QTest::newRow("№") << 0xB9 << QStringLiteral("№");
        QTest::newRow("є") << 0xBA << QStringLiteral("є");
        QTest::newRow("е") << 0xE5 << QStringLiteral("е");
        QTest::newRow("euro") << 0x88 << QStringLiteral("€");
        QTest::newRow("nbsp") << 0xA0 << QString(QChar(0xA0));
        QTest::newRow("Ђ") << 0x80 << QStringLiteral("Ђ");
        QTest::newRow("џ") << 0x9F << QStringLiteral("џ");
    }
    void knownCharacters() {
        QFETCH(int, byte);
        QFETCH(QString, character);
        QCOMPARE(cp1251::decode(std::string(1, char(byte))), character);
        QCOMPARE(cp1251::encode(character), std::string(1, char(byte)));
    }

    void foreignCharactersBecomeQuestionMarks() {
        // One character, one byte: a letter outside the code page and a character outside the basic plane.
        const QString text = QStringLiteral("aü") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("я");
        // The emoji takes two UTF-16 units in the QString yet must give a single question mark:
        // five units go in, four bytes come out, the last being 0xFF for я.
        QCOMPARE(cp1251::encode(text), std::string("a??\xFF"));
        // clamp applies the same replacement but stays in QString; ü and ß each become one mark,
        // so the length of five is kept.
        QCOMPARE(cp1251::clamp(QStringLiteral("Grüße")), QStringLiteral("Gr??e"));
    }

    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // The column is declared int and QTest takes a cell's type from the value streamed in, so
        // the wide literal is cast back to int.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("plus sign") << "+5" << true << 5;
        QTest::newRow("leading blanks") << "  12" << true << 12;
        // From here on the rows must fail, starting one step outside the int range. Their value
        // column is only a filler, as the test does not compare it when ok is false.
        QTest::newRow("past max") << "2147483648" << false << 0;
        QTest::newRow("past min") << "-2147483649" << false << 0;
        QTest::newRow("huge") << "99999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        // Blanks are treated unevenly: "  12" is accepted above, but "12 " is refused.
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("decimal") << "1.5" << false << 0;
    }
    void integers() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const std::string bytes = cp1251::encode(text);
        if (ok) {
            QCOMPARE(strToInt(bytes), value);
            return;
        }
        try {
            strToInt(bytes);
            // Reached only if strToInt returned normally, which for these rows is itself the
            // error.
            QFAIL("no failure");
        } catch (const AppError& e) {
            // The message quotes the input unchanged, blanks included: "12 " gives "'12 ' is not a
            // valid integer value".
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void generalNumberFormat_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("comma");
        QTest::newRow("average") << 1000.0 / 3 << "333,333333333333";
        // The row above holds 15 significant digits, three before the comma and twelve after.
        // Whole numbers carry no separator or trailing zeros.
        QTest::newRow("whole") << 1500.0 << "1500";
        QTest::newRow("negative") << -250.5 << "-250,5";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("big sum") << 4294967294.0 << "4294967294";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        // One digit more than 15 switches to the exponent form, rounded to 15 digits:
        // 123456789012345|6 becomes 1,23456789012346E15. The exponent has neither a plus sign nor
        // padding.
        QTest::newRow("16 digits") << 1234567890123456.0 << "1,23456789012346E15";
        QTest::newRow("small") << 0.00001 << "1E-5";
    }
    void generalNumberFormat() {
        QFETCH(double, value);
        QFETCH(QString, comma);
        QCOMPARE(floatToStr(value, QLatin1Char(',')), comma);
        QString point = comma;
        // Only the separator may differ between the two calls, so the expected text is reused with
        // its comma turned into a point; rows such as "1500" must read the same both ways.
        QCOMPARE(floatToStr(value, QLatin1Char('.')), point.replace(QLatin1Char(','), QLatin1Char('.')));
    }

    // A stop is added after a letter and after a slash, but not after a full stop, an exclamation
    // mark or a closing bracket, so punctuation as such does not decide it. An empty message stays
    // empty instead of becoming a lone stop.
    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "File access denied"
                                << "File access denied.";
        QTest::newRow("Cyrillic") << "Нет места"
                                  << "Нет места.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("closing bracket") << "(x)"
                                         << "(x)";
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFullStop(message), shown);
    }
};

QTEST_MAIN(TestCore)
#include "tst_core.moc"
