// Deleting the current record: the confirmation, closing the gap with all seventeen columns,
// the file rewritten, and the Delete key wherever the focus is in the main window (the removal
// from the cells alone: tst_cellstore).
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using Columns = std::vector<std::string>;

// These texts are compared whole with what the program asked or reported. The question arrives as
// a confirmation and the refusal as a message, which tells the two outcomes apart.
const QString kConfirm = QStringLiteral("Вы действительно хотите удалить данную запись?");
const QString kNoRecord = QStringLiteral("В данной строчке нет записей");

// The file must be written before start(), which loads it. The default next receipt number, 20, is
// well above the record numbers used, so a number recomputed from the remaining records would
// show.
struct Register : Fixture {
    explicit Register(const std::vector<int>& numbers, int next = 20) {
        writeFile("base.dat", fileOf(numbers, next));
        start();
        tick();
    }
    // Grid row 0 is the header, so record r is expected in row r + 1. A failed QCOMPARE returns
    // from this helper only; the calling test goes on, though it is marked as failed.
    void expectRows(const std::vector<int>& numbers) const {
        const StringGrid& g = *main().StringGrid1;
        for (size_t r = 0; r < numbers.size(); ++r) {
            const Columns c = distinctRow(numbers[r]);
            for (int col = 0; col < 17; ++col)
                QCOMPARE(g.cell(col, int(r) + 1), std::string_view(c[size_t(col)]));
        }
        // The row after the last record must be blank in all seventeen columns, or the gap was
        // closed by copying without clearing. With no numbers given, this is the only check, on
        // row 1.
        for (int col = 0; col < 17; ++col)
            QCOMPARE(g.cell(col, int(numbers.size()) + 1), std::string_view());
    }
};

} // namespace

// Deletion is reached by BitBtn1, by N4 and by the Delete key. The confirmation's answer is queued
// before each of them, because the question is asked while the call is still running.
class TestDelete : public QObject {
    Q_OBJECT
private slots:
    void deletingRowTwoOfFour() {
        Register f({1, 2, 3, 4});
        TForm1& m = f.main();
        m.StringGrid1->setRow(2);
        QCOMPARE(m.CurrentRow, 2);
        f.prompts.answerConfirm(true);
        m.BitBtn1->click();
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Confirm), QStringList{kConfirm});
        f.expectRows({1, 3, 4});
        QCOMPARE(m.RecordCount, 3);
        // The header and three records.
        QCOMPARE(m.StringGrid1->rowCount(), 4);
        QCOMPARE(m.CurrentRow, 2); // now the record that followed the deleted one
        QCOMPARE(m.NextReceiptNo, 20);
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({1, 3, 4}, 20));
        QVERIFY(f.prompts.messages().isEmpty());
    }

    // Three records and the header leave rows 0 to 3, yet CurrentRow stays at 4, past the end of
    // the grid. A further deletion must cope with that.
    void deletingTheLastRecordLeavesCurrentRowOnTheVacatedRow() {
        Register f({1, 2, 3, 4});
        TForm1& m = f.main();
        m.StringGrid1->setRow(4);
        f.prompts.answerConfirm(true);
        m.N4->trigger();
        f.expectRows({1, 2, 3});
        QCOMPARE(m.StringGrid1->rowCount(), 4);
        QCOMPARE(m.CurrentRow, 4);
        m.BitBtn1->click();
        QCOMPARE(f.prompts.messages(), QStringList{kNoRecord});
        // Still the one question from the first deletion: the vacated row is refused before
        // anything is asked.
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Confirm).size(), 1);
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({1, 2, 3}, 20));
    }

    void deletingTheOnlyRecord() {
        Register f({7}, 8);
        TForm1& m = f.main();
        f.prompts.answerConfirm(true);
        m.BitBtn1->click();
        f.expectRows({});
        QCOMPARE(m.RecordCount, 0);
        // The grid keeps one blank row under the header even with no records.
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        // A register without records is a file of zero bytes, so it cannot carry the next number.
        // The 8 given below comes from the running program's memory.
        QCOMPARE(f.readFile("base.dat"), QByteArray());
        // The freed number is not given again while the program runs.
        takeIn(f, QStringLiteral("a"), PrintPrompt::Closed);
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 1), std::string_view("8"));
        QCOMPARE(m.NextReceiptNo, 9);
    }

    void nextReceiptNumberAfterDeletions() {
        Register f({1, 2, 3}, 4);
        TForm1& m = f.main();
        // Going from the bottom up keeps the row numbers valid: after row 3 is gone, row 1 still
        // holds record 1, and record 2 remains.
        for (int row : {3, 1}) {
            m.StringGrid1->setRow(row);
            f.prompts.answerConfirm(true);
            m.BitBtn1->click();
        }
        f.expectRows({2});
        // The next number stays 4 although record 3, the highest, is gone; the intake below gets 4
        // and not 3.
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({2}, 4));
        takeIn(f, QStringLiteral("a"), PrintPrompt::Closed);
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 2), std::string_view("4"));
        QCOMPARE(m.RecordCount, 2);
    }

    void cancelChangesNothing() {
        Register f({1, 2});
        const QByteArray before = f.readFile("base.dat");
        TForm1& m = f.main();
        m.StringGrid1->setRow(1);
        f.prompts.answerConfirm(false);
        m.BitBtn1->click();
        f.expectRows({1, 2});
        QCOMPARE(m.RecordCount, 2);
        QCOMPARE(f.readFile("base.dat"), before);
        QVERIFY(f.prompts.allAnswered());
    }

    void emptyRowHasNothingToDelete() {
        Fixture f;
        f.writeFile("base.dat", QByteArray());
        f.start();
        f.main().BitBtn1->click();
        QCOMPARE(f.prompts.messages(), QStringList{kNoRecord});
        QVERIFY(f.prompts.unanswered().isEmpty());
        QCOMPARE(f.main().StringGrid1->cell(reg::ReceiptNo, 0), std::string_view(w("№ кв."))); // header kept
    }

    // The names are object names, looked up with findChild in the test.
    void deleteKeyActsWhereverTheFocusIs_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("search field") << "Edit1";
        QTest::newRow("column list") << "ComboBox1";
        QTest::newRow("grid") << "StringGrid1";
        QTest::newRow("button") << "BitBtn2";
    }
    void deleteKeyActsWhereverTheFocusIs() {
        QFETCH(QString, focus);
        Register f({1, 2});
        TForm1& m = f.main();
        QVERIFY(f.showMain());
        m.Edit1->setText(QStringLiteral("1")); // finds record 1, no notice
        // Delete erases the character after the cursor, so at the end of the text it would change
        // nothing and the test would prove nothing. At position 0 a stray key would eat the "1".
        m.Edit1->setCursorPosition(0);
        const QString column = m.ComboBox1->currentText();
        m.ComboBox1->lineEdit()->setCursorPosition(0);
        // The row is set after the search text, because typing "1" finds record 1 and the deletion
        // is meant for record 2.
        m.StringGrid1->setRow(2);
        auto* target = m.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // An editable combo box hands the focus to the line edit inside it, so a focused
        // descendant counts too.
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));
        QWidget* typedInto = QApplication::focusWidget();
        // Refused first and accepted second, so the key is shown to work again after a dialog has
        // closed.
        f.prompts.answerConfirm(false);
        QTest::keyClick(typedInto, Qt::Key_Delete);
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Confirm), QStringList{kConfirm});
        f.expectRows({1, 2});
        f.prompts.answerConfirm(true);
        QTest::keyClick(typedInto, Qt::Key_Delete);
        f.expectRows({1});
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({1}, 20));
        // The key went to the deletion only, never into the text under the focus.
        QCOMPARE(m.Edit1->text(), QStringLiteral("1"));
        QCOMPARE(m.ComboBox1->currentText(), column);
        // The current row is now the vacated one: the key brings the refusal.
        QTest::keyClick(typedInto, Qt::Key_Delete);
        QCOMPARE(f.prompts.messages(), QStringList{kNoRecord});
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // The row leaves the grid although the file could not be rewritten: the failure is reported,
    // and the deletion is not rolled back.
    void saveFailureKeepsTheDeletion() {
        Register f({1, 2, 3});
        TForm1& m = f.main();
        QFile::remove(f.path("base.dat"));
        QVERIFY(QDir(f.dir.path()).mkdir("base.dat")); // nothing can replace a folder
        m.StringGrid1->setRow(1);
        f.prompts.answerConfirm(true);
        m.BitBtn1->click();
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        f.expectRows({2, 3});
        QCOMPARE(m.RecordCount, 2);
        QCOMPARE(m.StringGrid1->rowCount(), 3); // rc after the failed save
    }
};

QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
