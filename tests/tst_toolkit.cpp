// The toolkit layer: the code page, number conversions, the error box's full stop, the handler guard
// and the question seam's own bookkeeping.
#include "testsupport.h"
#include "core/convert.h"
#include "core/cp1251.h"
#include "toolkit/guard.h"
#include "toolkit/keyfilter.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QSet>
#include <QTest>

// Runs under Qt Test, where a slot named with the suffix _data fills a table and the slot of the
// same name without it reads the rows back with QFETCH, one run per row. The tests keep their
// prompts, widgets and texts in locals, so none depends on what another left behind. Conversions
// are compared as plain texts and bytes. Failures are followed through runGuarded into
// ScriptedPrompts, while realBoxes opens true message boxes and therefore needs the application
// object that QTEST_MAIN creates.
class TestToolkit : public QObject {
    Q_OBJECT
private slots:
    // Decoding must be one to one over all 256 values, 0x98 included, which Windows-1251 leaves
    // unassigned. If two bytes gave the same character, encoding could not bring both back, so a
    // repeat fails with the byte in hex.
    void everyByteSurvivesTheCodePage() {
        QSet<char16_t> seen;
        for (int b = 0; b < 256; ++b) {
            const QChar c = cp1251::toUnicode(static_cast<unsigned char>(b));
            QVERIFY2(!seen.contains(c.unicode()), qPrintable(QString::number(b, 16)));
            seen.insert(c.unicode());
            // Both sides are cast to unsigned char so that bytes from 0x80 up compare by value
            // even where plain char is signed.
            QCOMPARE(static_cast<unsigned char>(cp1251::fromUnicode(c.unicode())), static_cast<unsigned char>(b));
        }
    }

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
        // Windows-1251 has the euro at 0x88; 0x80, its place in Windows-1252, is Ђ here and has
        // its own row below.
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
        // The text is five UTF-16 units, since U+1F600 takes a surrogate pair, yet it encodes to
        // four bytes. Replacing unit by unit would give three question marks instead of two.
        QCOMPARE(cp1251::encode(text), std::string("a??\xFF"));
        QCOMPARE(cp1251::clamp(QStringLiteral("Grüße")), QStringLiteral("Gr??e"));
    }

    void typedOrPastedTextKeepsToTheCodePage() {
        QLineEdit edit;
        keepCp1251(&edit);
        QStringList changes;
        connect(&edit, &QLineEdit::textChanged, &edit, [&changes](const QString& t) { changes << t; });
        typeText(&edit, QStringLiteral("Жü"));
        QCOMPARE(edit.text(), QStringLiteral("Ж?"));
        QCOMPARE(changes, (QStringList{"Ж", "Ж?"})); // one change per key, never the foreign character
        edit.insert(QStringLiteral("ç") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("ы")); // as a paste does
        QCOMPARE(edit.text(), QStringLiteral("Ж???ы"));
        QCOMPARE(edit.cursorPosition(), 5);
    }

    // Where ok is false the value column is a filler that integers() does not compare.
    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // 2147483648 does not fit an int, so the literal is made a long long before the minus
        // applies and narrowed afterwards.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        QTest::newRow("plus sign") << "+5" << true << 5;
        QTest::newRow("leading blanks") << "  12" << true << 12;
        QTest::newRow("past max") << "2147483648" << false << 0;
        QTest::newRow("past min") << "-2147483649" << false << 0;
        // Twenty digits overflow 64 bits as well, so a parser that gathers digits in a 64-bit
        // integer and checks the range only at the end would not pass by design.
        QTest::newRow("huge") << "99999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        // Blanks are accepted before the number but not after it.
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
        // If strToInt returns, QFAIL records the failure and leaves the test. The expected message
        // quotes the input unchanged, blanks included, and has no full stop; that is added when
        // the error is shown.
        try {
            strToInt(bytes);
            QFAIL("no failure");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void generalNumberFormat_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("comma");
        // Fifteen significant digits count both sides of the separator: three before it and twelve
        // after.
        QTest::newRow("average") << 1000.0 / 3 << "333,333333333333";
        QTest::newRow("whole") << 1500.0 << "1500";
        QTest::newRow("negative") << -250.5 << "-250,5";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("big sum") << 4294967294.0 << "4294967294";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        // Sixteen whole digits are too many for plain notation, so the value is rounded to 15,
        // turning the final 56 into 6, and gets an exponent written without a plus sign or
        // padding.
        QTest::newRow("16 digits") << 1234567890123456.0 << "1,23456789012346E15";
        QTest::newRow("small") << 0.00001 << "1E-5";
    }
    void generalNumberFormat() {
        QFETCH(double, value);
        QFETCH(QString, comma);
        QCOMPARE(floatToStr(value, QLatin1Char(',')), comma);
        // The same table serves both separators: the expected text for the point is made from the
        // comma text, so no row may use a comma for anything else.
        QString point = comma;
        QCOMPARE(floatToStr(value, QLatin1Char('.')), point.replace(QLatin1Char(','), QLatin1Char('.')));
    }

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
        // The rule goes by character order, not by punctuation: "/" is 0x2F, just after "." at
        // 0x2E, and gets a stop, while "!" (0x21) and ")" (0x29) come before it and do not.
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

    void guardShowsTheFailureAndKeepsEarlierChanges() {
        ScriptedPrompts prompts;
        int changed = 0;
        runGuarded(prompts, nullptr, [&] {
            changed = 1;
            // The exception leaves the lambda here, so the next assignment is not reached. The
            // guard undoes nothing: changed stays 1.
            strToInt("abc");
            changed = 2;
        });
        QCOMPARE(changed, 1);
        QCOMPARE(prompts.errors(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
        runGuarded(prompts, nullptr, [] { throw std::runtime_error("boom"); });
        QCOMPARE(prompts.errors().last(), QStringLiteral("boom."));
        runGuarded(prompts, nullptr, [] { throw 42; }); // not even a std::exception leaves the handler
        QCOMPARE(prompts.errors().size(), 3);
    }

    // The real boxes, driven through their own modal loops, with Qt's dialogs translated to Russian.
    void realBoxes() {
        QTranslator russian;
        // The translation may not be installed. The checks below hold either way, but only with it
        // loaded do they show that the button texts stay English.
        const bool translated = russian.load(QStringLiteral("qtbase_ru"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (translated)
            QApplication::installTranslator(&russian);
        QtPrompts prompts;
        struct Seen {
            QString caption, text, buttons, defaultButton;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
        } seen;
        // Call this before the prompt it answers, because the prompt blocks until its box closes.
        // The zero timer fires inside the box's own event loop, notes what is shown and presses
        // the key. It serves one box, so each prompt needs a new call.
        auto answer = [&seen](int key) {
            QTimer::singleShot(0, [&seen, key] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen.caption = box->windowTitle();
                seen.text = box->text();
                seen.icon = box->icon();
                QStringList texts;
                // Button order differs between platforms, so the texts are sorted before joining.
                // An icon on a button adds "+icon" and makes the comparison fail.
                for (QAbstractButton* b : box->buttons())
                    texts << b->text() + (b->icon().isNull() ? QString() : QStringLiteral("+icon"));
                texts.sort();
                seen.buttons = texts.join(QLatin1Char('|'));
                seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                QTest::keyClick(box, Qt::Key(key));
            });
        };
        answer(Qt::Key_Escape);
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("Удалить?")));
        QCOMPARE(seen.caption, QStringLiteral("Confirm"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, QStringLiteral("Cancel|Yes"));
        QCOMPARE(seen.defaultButton, QStringLiteral("Yes"));
        answer(Qt::Key_Return);
        QVERIFY(prompts.confirm(nullptr, QStringLiteral("Удалить?"))); // Enter takes the default, Yes

        answer(Qt::Key_Return);
        prompts.message(nullptr, QStringLiteral("Не найдено!"));
        QCOMPARE(seen.caption, QStringLiteral("Orlakt"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, QStringLiteral("OK"));

        answer(Qt::Key_Return);
        prompts.error(nullptr, QStringLiteral("'x' is not a valid integer value."));
        QCOMPARE(seen.caption, QStringLiteral("Orlakt"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, QStringLiteral("'x' is not a valid integer value."));
        if (translated)
            QApplication::removeTranslator(&russian);
    }

    void seamRecordsQuestionsWithoutAnswers() {
        ScriptedPrompts prompts;
        prompts.answerConfirm(true);
        QVERIFY(prompts.confirm(nullptr, QStringLiteral("first?")));
        // The one queued answer is used up, so this question gets false and is noted as
        // unanswered.
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("second?")));
        QCOMPARE(prompts.unanswered(), QStringList{QStringLiteral("second?")});
        prompts.answerColor(QColor(Qt::red));
        QVERIFY(!prompts.confirm(nullptr, QStringLiteral("third?"))); // an answer of another kind is no answer
        QVERIFY(!prompts.allAnswered());
    }
};

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
