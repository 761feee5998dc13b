// The two print prompts as intake and editing meet them: their answers without a printer.
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Builds a register row of 17 cells by position. `printed` lands at index 14, the cell the tests
// read back with cell(14, r), so a cell added or dropped before it would move the mark to another
// column.
std::vector<std::string> row(const char* no, const char* printed) {
    return {w(no), w("Иванов"), "", w("Nokia"), "",         "", w("экран"), "01.03.2025", "100", "",
            "-",   w("ТА"),     "", "",         w(printed), "", ""};
}

} // namespace

// base.dat has to be written before start(), which loads it, and an answer has to be queued in
// f.prompts before showModal(), because it must arrive while the dialog is running.
class TestPrintPrompts : public QObject {
    Q_OBJECT
private slots:
    // Row 1 starts as "+" and row 2 as empty, so a mark on the newest row can be told from a mark
    // on both. Records fill the grid from row 1, which makes the newest of two row 2.
    void noMarksTheNewestRowInTheGridOnly() {
        Fixture f;
        const QByteArray base = recordBytes(fieldsOf(row("1", "+")), 3) + recordBytes(fieldsOf(row("2", "")), 3);
        f.writeFile("base.dat", base);
        f.start();
        TForm1& m = f.main();
        QCOMPARE(m.RecordCount, 2);
        TForm5& p = f.program->form5();
        QCOMPARE(p.windowTitle(), QStringLiteral("Печать"));
        QCOMPARE(p.BitBtn2->text(), QStringLiteral("Нет"));
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
        p.showModal();
        QCOMPARE(m.StringGrid1->cell(14, 2), std::string_view("-"));
        QCOMPARE(m.StringGrid1->cell(14, 1), std::string_view("+"));
        // The file still equals the bytes written before the start: the prompt puts "-" in the
        // cell without saving the register.
        QCOMPARE(f.readFile("base.dat"), base);
        QVERIFY(p.isHidden());
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // Closing the window is no answer: the cell stays empty, where the No button would have
    // written "-".
    void closeBoxMarksNothing() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("1", "")), 2));
        f.start();
        f.prompts.answerExec([](QDialog* d) { d->close(); });
        f.program->form5().showModal();
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view(""));
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // A tag gives form and label number: "8/5" is Label5 of Form8, 12 points, the one row both
    // bold and italic. Labels 2 to 6 are checked on Form5, 2 to 8 on Form8.
    void sampleLabelsCarryThePrintFonts_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("5/2") << "Form5"
                             << "Label2" << 20 << true << false;
        QTest::newRow("5/3") << "Form5"
                             << "Label3" << 16 << false << true;
        QTest::newRow("5/4") << "Form5"
                             << "Label4" << 14 << false << true;
        QTest::newRow("5/5") << "Form5"
                             << "Label5" << 12 << true << false;
        QTest::newRow("5/6") << "Form5"
                             << "Label6" << 12 << false << true;
        QTest::newRow("8/2") << "Form8"
                             << "Label2" << 22 << true << false;
        QTest::newRow("8/3") << "Form8"
                             << "Label3" << 16 << false << true;
        QTest::newRow("8/4") << "Form8"
                             << "Label4" << 14 << true << false;
        QTest::newRow("8/5") << "Form8"
                             << "Label5" << 12 << true << true;
        QTest::newRow("8/6") << "Form8"
                             << "Label6" << 12 << true << false;
        QTest::newRow("8/7") << "Form8"
                             << "Label7" << 12 << false << true;
        QTest::newRow("8/8") << "Form8"
                             << "Label8" << 16 << true << false;
    }
    void sampleLabelsCarryThePrintFonts() {
        QFETCH(QString, window);
        QFETCH(QString, label);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        Fixture f;
        // An empty file rather than none, since a start without base.dat brings up the
        // open-failure message.
        f.writeFile("base.dat", QByteArray());
        f.start();
        QWidget* form = window == QLatin1String("Form5") ? static_cast<QWidget*>(&f.program->form5())
                                                         : static_cast<QWidget*>(&f.program->form8());
        auto* l = form->findChild<QLabel*>(label);
        QVERIFY(l);
        // isHidden() and not !isVisible(): the test does not show the form, so no child would be
        // visible and the weaker check would pass for every label.
        QVERIFY(l->isHidden());
        QCOMPARE(l->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(l->font().pointSize(), points);
        QCOMPARE(l->font().bold(), bold);
        QCOMPARE(l->font().italic(), italic);
    }

    void promptWindowsShowTheQuestionAndButtonsWithGlyphs_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("questionPoints");
        QTest::addColumn<int>("buttonPoints");
        QTest::newRow("receipt") << "Form5"
                                 << "Печатать квитанцию?" << 24 << 16;
        QTest::newRow("card") << "Form8"
                              << "Печатать гарантийный талон?" << 18 << 18;
    }
    void promptWindowsShowTheQuestionAndButtonsWithGlyphs() {
        QFETCH(QString, window);
        QFETCH(QString, question);
        QFETCH(int, questionPoints);
        QFETCH(int, buttonPoints);
        Fixture f;
        f.writeFile("base.dat", QByteArray());
        f.start();
        QWidget* form = window == QLatin1String("Form5") ? static_cast<QWidget*>(&f.program->form5())
                                                         : static_cast<QWidget*>(&f.program->form8());
        auto* image = form->findChild<QLabel*>(QStringLiteral("Image1"));
        QVERIFY(image && !image->pixmap().isNull());
        // QRect::right() is left + width - 1, so the image's last pixel column is 111 at most.
        QVERIFY(image->geometry().right() < 112);
        auto* label = form->findChild<QLabel*>(QStringLiteral("Label1"));
        QVERIFY(label);
        QCOMPARE(label->text(), question);
        QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(label->font().pointSize(), questionPoints);
        QVERIFY(label->font().bold() && label->font().italic());
        QVERIFY(label->geometry().right() < form->width());
        // The text is measured in the label's own font: the right point size is not enough if the
        // question comes out wider than the label and is cut.
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(question) <= label->width());
        for (const auto& [name, caption] : {std::pair{"BitBtn1", "Да"}, std::pair{"BitBtn2", "Нет"}}) {
            auto* b = form->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY(b);
            QCOMPARE(b->text(), QString::fromUtf8(caption));
            QCOMPARE(b->font().pointSize(), buttonPoints);
            QVERIFY(b->font().bold() && b->font().italic());
            QVERIFY2(!b->icon().isNull(), name);
            // A QPushButton inside a dialog is autoDefault unless told otherwise, and Enter could
            // then press it; both forms must switch that off.
            QVERIFY(!b->autoDefault());
        }
    }

    // The row starts as "+", so a prompt that wrote "-" on No, as the receipt prompt does, would
    // show up in the last cell check. The same form object is shown twice, once for each way of
    // closing it.
    void cardPromptNoAndCloseBoxJustClose() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("1", "+")), 2));
        f.start();
        TForm8& p = f.program->form8();
        QCOMPARE(p.windowTitle(), QStringLiteral("Гарантийный талон"));
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
        p.showModal();
        QVERIFY(p.isHidden());
        f.prompts.answerExec([](QDialog* d) { d->close(); });
        p.showModal();
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view("+"));
        QVERIFY(f.prompts.unanswered().isEmpty());
    }
};

QTEST_MAIN(TestPrintPrompts)
#include "tst_print_prompts.moc"
