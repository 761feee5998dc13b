// "kvit.dat" and "garant.dat": what the two text dialogs store, and the lines of a text area as the
// user sees them (the reading rules and bytes: tst_text_file_codec).
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "settings/textfile.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <csignal>

using Lines = std::vector<std::string>;
Q_DECLARE_METATYPE(Lines)

namespace {

void click(QDialog* d, const char* name) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

// A register of one record, so that the deferred start-up step runs and loads the text files.

QString paragraph() {
    return QStringLiteral("Гарантия не распространяется на телефоны со следами влаги, механическими "
                          "повреждениями и вскрытием другими мастерскими, а также на аксессуары.");
}

} // namespace

class TestTextFiles : public QObject {
    Q_OBJECT
private slots:
    // The lines of a text area are its displayed lines, the same before and after it is shown.
    void memoLinesAreTheDisplayedLines() {
        QWidget window;
        auto* memo = new Memo(&window);
        memo->setGeometry(8, 8, 200, 150);
        memo->setPlainText(paragraph() + "\nвторая строка\n");
        const QStringList hidden = memo->lines();
        QVERIFY2(hidden.size() > 3, qPrintable(hidden.join('|')));
        QCOMPARE(hidden.last(),
                 QStringLiteral("вторая строка")); // the empty line after the last break is not counted
        QCOMPARE(hidden.mid(0, hidden.size() - 1).join(QString()), paragraph());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(memo->lines(), hidden);
        // As many lines as the area itself lays out for the paragraph.
        QCOMPARE(memo->document()->firstBlock().layout()->lineCount(), int(hidden.size() - 1));
    }

    void memoLineEdges() {
        Memo memo;
        memo.resize(300, 100);
        QCOMPARE(memo.lines(), QStringList());
        memo.setPlainText("\n");
        QCOMPARE(memo.lines(), QStringList{QString()});
        memo.clear();
        memo.appendLine(QString());
        memo.appendLine("abc");
        QCOMPARE(memo.lines(), (QStringList{QString(), "abc"}));
        memo.setPlainText("x");
        memo.appendLine("y");
        QCOMPARE(memo.lines(), (QStringList{"x", "y"}));
        memo.setPlainText(QStringLiteral("a") + QChar(QChar::LineSeparator) + "b");
        QCOMPARE(memo.lines(), (QStringList{"a", "b"}));
    }

    // Files made elsewhere, read at start and stored again with "Ok" and "Ок" without an edit, come
    // back byte for byte: a CR that ends no line stays inside its line on screen and in the file.
    void textFilesComeBackByteForByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR inside a line")
            << wb("Гарантия\r30 дней\r\nвторая\r\n") << QStringList{"Гарантия\r30 дней", "вторая"};
        QTest::newRow("CR before the line end") << wb("одна\r\r\nдве\r\n") << QStringList{"одна\r", "две"};
        QTest::newRow("CR alone on a line") << wb("a\r\n\r\r\nb\r\n") << QStringList{"a", "\r", "b"};
        QTest::newRow("CR first") << wb("\rначало\r\n") << QStringList{"\rначало"};
        QTest::newRow("plain lines") << wb("раз\r\n\r\nтри\r\n") << QStringList{"раз", "", "три"};
    }
    void textFilesComeBackByteForByte() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("garant.dat", bytes);
        f.writeFile("kvit.dat", bytes);
        f.start();
        f.tick();
        for (const Memo* memo : {f.program->form9().Memo1, f.program->form7().Memo1}) {
            QCOMPARE(memo->lines(), lines);
            // One paragraph per line on screen: the CR is shown inside its line, not as a break.
            QCOMPARE(memo->document()->blockCount() - 1, lines.size());
            QVERIFY(!memo->document()->firstBlock().text().contains(QLatin1Char('?')));
        }
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N12->trigger();
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N8->trigger();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.readFile("garant.dat"), bytes);
        QCOMPARE(f.readFile("kvit.dat"), bytes);
    }

    // A long file is taken into its hidden text area on a worker thread while the program goes on.
    // Whatever reaches the area first finds the whole file there, as an area given the same lines
    // at once has them, and nothing from the worker comes after it.
    void longTextFileIsWholeForWhateverReachesItFirst_data() {
        QTest::addColumn<QString>("first");
        QTest::newRow("its lines") << "lines";
        QTest::newRow("its dialog, closed with Ок") << "dialog";
        QTest::newRow("a key") << "key";
        QTest::newRow("a click, then a key") << "click";
        QTest::newRow("a larger font") << "font";
        QTest::newRow("a new text") << "text";
        QTest::newRow("a line added") << "append";
        QTest::newRow("the program closed") << "close";
    }
    void longTextFileIsWholeForWhateverReachesItFirst() {
        QFETCH(QString, first);
        QStringList lines;
        QByteArray bytes;
        for (int i = 0; i < 30000; ++i) {
            QString line = i % 7 == 3 ? QString() : QStringLiteral("Строка %1").arg(i);
            if (i % 11 == 5)
                line += QStringLiteral("\rи далее");
            if (i % 1000 == 10)
                line = paragraph(); // wraps, and wraps otherwise in a larger font
            lines << line;
            bytes += QByteArray::fromStdString(cp1251::encode(line)) + "\r\n";
        }
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("kvit.dat", bytes);
        f.start();
        f.tick();
        Memo* memo = f.program->form7().Memo1;
        QVERIFY(memo->isFilling());
        if (first == "close") {
            f.program.reset(); // the worker is told to stop and waited for
            return;
        }
        Memo same;
        same.resize(memo->size());
        same.setFont(memo->font());
        same.setLines(QStringList(lines) << QString()); // the text at once, with its final line break
        QVERIFY(!same.isFilling());
        const auto both = [&](const auto& step) {
            step(*memo);
            step(same);
        };
        if (first == "lines") {
            both([](const Memo& m) { (void)m.lines(); });
        } else if (first == "dialog") {
            f.prompts.answerExec([memo](QDialog* dialog) {
                QVERIFY(memo->isVisible());
                QVERIFY(!memo->isFilling());
                click(dialog, "BitBtn1");
            });
            f.main().N8->trigger();
            QVERIFY(f.prompts.unanswered().isEmpty());
            QVERIFY(f.prompts.errors().isEmpty());
            QByteArray stored; // the displayed lines: the long paragraph as the lines it wraps into
            for (const QString& line : same.lines())
                stored += QByteArray::fromStdString(cp1251::encode(line)) + "\r\n";
            QCOMPARE(f.readFile("kvit.dat"), stored);
        } else if (first == "key") {
            both([](Memo& m) { typeText(&m, QStringLiteral("Ж")); });
        } else if (first == "click") {
            both([](Memo& m) {
                QTest::mouseClick(m.viewport(), Qt::LeftButton, {}, QPoint(40, 8));
                typeText(&m, QStringLiteral("Ж"));
            });
        } else if (first == "font") {
            both([](Memo& m) { m.setFont(QFont(QStringLiteral("Liberation Serif"), 20)); });
            QVERIFY(memo->isFilling()); // a font needs no text, nor waits for it
            (void)memo->lines();
        } else if (first == "text") {
            both([](Memo& m) { m.setPlainText(QStringLiteral("новый текст")); });
        } else if (first == "append") {
            both([](Memo& m) { m.appendLine(QStringLiteral("последняя")); });
        }
        QVERIFY(!memo->isFilling());
        QTest::qWait(50);
        QCOMPARE(memo->lines(), same.lines());
        QCOMPARE(memo->toPlainText(), same.toPlainText());
        QCOMPARE(memo->document()->defaultFont(), memo->font());
        QCOMPARE(memo->textCursor().position(), same.textCursor().position());
    }

    // The return symbol stands only for a CR the file holds: the symbol typed, composed or pasted
    // is a character the code page lacks and is stored as '?'. A stored CR cut and pasted back
    // within the text stays a CR.
    void typedReturnSymbolIsNoStoredCr_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("typed") << "type" << wb("Гарантия\r30 дней x?y\r\nвторая\r\n");
        QTest::newRow("composed") << "compose" << wb("Гарантия\r30 дней x?y\r\nвторая\r\n");
        QTest::newRow("pasted") << "paste" << wb("Гарантия\r30 дней x?y\r\nвторая\r\n");
        QTest::newRow("stored CR cut and pasted back") << "cut" << wb("Гарантия\r30 дней\r\nвторая\r\n");
    }
    void typedReturnSymbolIsNoStoredCr() {
        QFETCH(QString, way);
        QFETCH(QByteArray, stored);
        const QString symbol(QChar(0x21B5));
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("garant.dat", wb("Гарантия\r30 дней\r\nвторая\r\n"));
        f.start();
        f.tick();
        f.prompts.answerExec([&](QDialog* dialog) {
            auto* memo = dialog->findChild<Memo*>("Memo1");
            QVERIFY(memo);
            memo->setFocus();
            QTextCursor c = memo->textCursor();
            c.setPosition(memo->document()->firstBlock().length() - 1); // the end of the first line
            memo->setTextCursor(c);
            if (way == "type") {
                typeText(memo, QStringLiteral(" x") + symbol + "y");
            } else if (way == "compose") {
                QInputMethodEvent composed;
                composed.setCommitString(QStringLiteral(" x") + symbol + "y");
                QApplication::sendEvent(memo, &composed);
            } else if (way == "paste") {
                QApplication::clipboard()->setText(QStringLiteral(" x") + symbol + "y");
                QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            } else if (way == "cut") {
                // Select the stored CR's symbol with the word after it, cut, and paste it back.
                c.setPosition(8);
                c.setPosition(16, QTextCursor::KeepAnchor);
                memo->setTextCursor(c);
                QCOMPARE(memo->textCursor().selectedText(), symbol + QStringLiteral("30 дней"));
                QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
                QCOMPARE(memo->lines().front(), QStringLiteral("Гарантия"));
                QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            }
            click(dialog, "BitBtn1");
        });
        f.main().N12->trigger();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.readFile("garant.dat"), stored);
    }

    void receiptTextWithEmptyFirstLineIsNotStored() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("kvit.dat", "old\r\n");
        f.start();
        f.tick();
        TForm7& d = f.program->form7();
        QCOMPARE(d.Memo1->lines(), QStringList{"old"});
        d.Memo1->setPlainText("\nтекст");
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N8->trigger();
        QVERIFY(!d.isVisible());
        QCOMPARE(f.readFile("kvit.dat"), QByteArray());

        d.Memo1->setPlainText("Спасибо!\n\nЖдём снова");
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N8->trigger();
        QCOMPARE(f.readFile("kvit.dat"), wb("Спасибо!\r\n\r\nЖдём снова\r\n"));
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
    }

    void warrantyTextKeepsItsEmptyFirstLineAcrossARestart() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.start();
        f.tick();
        f.program->form9().Memo1->setPlainText("\nПервая\nВторая");
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N12->trigger();
        QCOMPARE(f.readFile("garant.dat"), wb("\r\nПервая\r\nВторая\r\n"));
        QCOMPARE(f.readFile("base.dat"), oneRecordRegister()); // the warranty text does not save the register

        Fixture g;
        g.writeFile("base.dat", oneRecordRegister());
        g.writeFile("garant.dat", f.readFile("garant.dat"));
        g.start();
        g.tick();
        QCOMPARE(g.program->form9().Memo1->lines(), (QStringList{QString(), "Первая", "Вторая"}));

        // An empty text empties the file.
        g.program->form9().Memo1->clear();
        g.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        g.main().N12->trigger();
        QCOMPARE(g.readFile("garant.dat").size(), 0);
    }

    void wrappedParagraphIsStoredAsItsDisplayedLines() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.start();
        f.tick();
        Memo* memo = f.program->form9().Memo1;
        const QString text = paragraph() + " " + paragraph() + " " + paragraph() + " " + paragraph();
        memo->setPlainText(text);
        const QStringList shown = memo->lines();
        QVERIFY2(shown.size() >= 2, qPrintable(shown.join('|')));
        f.prompts.answerExec([](QDialog* dialog) { click(dialog, "BitBtn1"); });
        f.main().N12->trigger();
        QCOMPARE(f.readFile("garant.dat").count("\r\n"), shown.size());

        Fixture g;
        g.writeFile("base.dat", oneRecordRegister());
        g.writeFile("garant.dat", f.readFile("garant.dat"));
        g.start();
        g.tick();
        Memo* again = g.program->form9().Memo1;
        QCOMPARE(again->lines(), shown);
        QCOMPARE(again->document()->blockCount() - 1, shown.size()); // separate lines now, and a final break
    }

    void textFilesAreReadOnlyWhenTheStartUpStepRuns() {
        Fixture f;
        f.writeFile("kvit.dat", "text\r\n");
        f.start(); // no register, no font file: nothing arms the deferred step
        f.prompts.clearCalls();
        f.tick();
        QCOMPARE(f.program->form7().Memo1->lines(), QStringList());
    }

    // A text file that cannot be written: the handler stops there, the old file stays as it was.
    void receiptWriteFailure() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.start();
        f.tick();
        QVERIFY(QDir(f.dir.path()).mkdir("kvit.dat"));
        TForm7& d = f.program->form7();
        TForm1& m = f.main();
        d.Memo1->setPlainText("Текст");
        bool stayedOpen = false;
        f.prompts.answerExec([&](QDialog* dialog) {
            d.Edit1->setText("Фирма");
            d.Edit4->setText("Заголовок");
            click(dialog, "BitBtn1");
            stayedOpen = dialog->isVisible();
        });
        m.N8->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(f.prompts.errors().size(), 1);
        QCOMPARE(m.FirmInfo, w("Фирма"));
        QCOMPARE(std::string(m.RecordBuffer.field(reg::ReceiptHeaderField)), std::string());
        QCOMPARE(f.readFile("base.dat"), oneRecordRegister()); // not saved
        QVERIFY(QFileInfo(f.path("kvit.dat")).isDir());
    }

    void warrantyWriteFailureKeepsTheOldFile() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("garant.dat", "old warranty\r\n");
        f.start();
        f.tick();
        f.program->form9().Memo1->setPlainText(QString(5000, QLatin1Char('x')));
        bool stayedOpen = false;
        {
            FileSizeLimit limit(100);
            f.prompts.answerExec([&](QDialog* dialog) {
                click(dialog, "BitBtn1");
                stayedOpen = dialog->isVisible();
            });
            f.main().N12->trigger();
        }
        QVERIFY(stayedOpen);
        QCOMPARE(f.prompts.errors().size(), 1);
        QCOMPARE(f.readFile("garant.dat"), QByteArray("old warranty\r\n"));
    }
};

QTEST_MAIN(TestTextFiles)
#include "tst_text_files.moc"
