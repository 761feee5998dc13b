// Editing a record: filling the dialog from the row, readiness, handing back with a warranty,
// what the dialog keeps between openings, the conversion error, and what reaches "base.dat".
#include "intake/windows/unit3.h"
#include "printing/windows/unit8.h"
#include "register/windows/unit1.h"
#include "testsupport.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

using Columns = std::vector<std::string>;

// Builds the seventeen columns of one row in the order the reg:: indexes address them, so a column
// added or moved here shifts what the comparisons below check. The date of handing back and the
// warranty default to empty, meaning a phone still in the shop. Other columns are fixed, so two
// records differ just in the arguments given.
Columns record(const char* no, const char* readiness, const char* issued = "", const char* warranty = "") {
    return {no,
            w("Иванов И.И."),
            "8-029-1112233",
            "Nokia 3310",
            "3569",
            "BL-5C",
            w("не вкл."),
            "01.03.2025",
            "150",
            issued,
            readiness,
            w("ТА;АКБ"),
            "40",
            "120",
            "+",
            w(warranty),
            w("замена кнопок")};
}

// Serves both as the input file and as the expected one. The same `next` is passed for each
// record, so an expected file has to use the number the fixture was written with: 9 in Editing.
QByteArray fileOf(const std::vector<Columns>& rows, int next) {
    QByteArray bytes;
    for (const Columns& c : rows)
        bytes += recordBytes(fieldsOf(c), next);
    return bytes;
}

// The file has to be written before start(), so that the program finds the records when it comes
// up. tick() then follows, as it does after the tests move the clock.
struct Editing : Fixture {
    std::vector<Columns> rows;
    explicit Editing(std::vector<Columns> records) : rows(std::move(records)) {
        writeFile("base.dat", fileOf(rows, 9));
        start();
        tick();
    }
    // The program holds one editing dialog and reuses it. Tests can therefore preset its controls
    // before an opening and still read them after it has closed.
    TForm3& dialog() const { return program->form3(); }
    // Selects grid row `row` and presses "Выдать", running `step` in the dialog.
    void open(int row, const std::function<void(TForm3&)>& step) {
        // The answer is queued before the click because the dialog runs inside click(). When
        // open() returns, `step` has finished. The cast relies on the first window executed being
        // TForm3, so queue nothing else ahead of it.
        prompts.answerExec([step](QDialog* d) { step(static_cast<TForm3&>(*d)); });
        // Grid rows count from 1 for the first record, so row 2 is the second element of the list
        // given to Editing.
        main().StringGrid1->setRow(row);
        main().BitBtn3->click();
    }
    // Queues the answer for the next window executed. Call it inside `step` and before ok(), since
    // the card prompt comes up while the OK click is still being handled. The button is found by
    // object name, so the window's type is not needed here.
    void answerCardNo() {
        prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
    }
    std::string cell(int column, int row) const { return std::string(main().StringGrid1->cell(column, row)); }
    // Counts the card prompts since the fixture was made, not since the last opening: two openings
    // that each offer a card give 2.
    int cardPrompts() const {
        int n = 0;
        for (const auto& c : prompts.calls())
            n += c.kind == ScriptedPrompts::Kind::Exec && c.text == QLatin1String("Form8");
        return n;
    }
};

// Returns only when the click has been handled in full, including a card prompt opened from it, so
// the dialog's state can be checked on the next line.
void ok(TForm3& d) {
    QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
}

// Puts a unit text into the list's box as a person types it.
void typeUnit(TForm3& d, const QString& unit) {
    d.ComboBox1->setFocus();
    // Selecting first makes the typed text replace the shown unit. Without it "недель" would be
    // added to "лет".
    d.ComboBox1->lineEdit()->selectAll();
    typeText(d.ComboBox1, unit);
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one with the same name plus
// _data. A fresh program and folder are set up per test and per data row, so what the dialog keeps
// cannot leak between them.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    void opensFilledFromTheRow() {
        // The two rows differ in number, readiness, date and warranty only. The ticked box and the
        // selected "ready" button are thus what prove that row 2, not row 1, was loaded.
        Editing f({record("1", "-"), record("2", "OK", "05.03.2025", "3 месяца")});
        TForm3& d = f.dialog();
        QCOMPARE(d.windowTitle(), QStringLiteral("Редактирование"));
        QCOMPARE(d.size(), QSize(610, 283));
        // The other tests pick units by position: 0 days, 1 months, 2 years, 3 no warranty.
        // Reordering the list would break them.
        QCOMPARE(d.ComboBox1->count(), 4);
        QCOMPARE(d.ComboBox1->itemText(0), QStringLiteral("дней"));
        QCOMPARE(d.ComboBox1->itemText(3), QStringLiteral("<без гарантии>"));
        QCOMPARE(d.ComboBox1->currentIndex(), 3);
        QCOMPARE(d.BitBtn1->text(), QStringLiteral("OK"));
        QCOMPARE(d.Edit9->width(), 33);
        QCOMPARE(d.Edit10->width(), 377);
        // Values are gathered in the lambda and compared outside it. A failing QCOMPARE or QVERIFY
        // returns only from the function it stands in, so inside the lambda it ends the step, not
        // the test.
        QStringList shown;
        QString focus;
        f.open(2, [&](TForm3& d) {
            // Edit9 is left out of the loop because it holds the warranty term, which is expected
            // to be empty although this row has "3 месяца".
            for (QLineEdit* e : {d.Edit1, d.Edit2, d.Edit3, d.Edit4, d.Edit5, d.Edit6, d.Edit7, d.Edit8, d.Edit10})
                shown << e->text();
            focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
            QVERIFY(d.CheckBox1->isChecked());
            QVERIFY(d.RadioButton1->isChecked());
            QVERIFY(!d.RadioButton2->isChecked());
            QVERIFY(d.Edit9->text().isEmpty()); // the term and unit are never loaded
            QCOMPARE(d.ComboBox1->currentIndex(), 3);
            d.reject();
        });
        QCOMPARE(f.main().CurrentRow, 2);
        QCOMPARE(shown, (QStringList{"Иванов И.И.", "8-029-1112233", "Nokia 3310", "не вкл.", "150", "ТА;АКБ", "40",
                                     "120", "замена кнопок"}));
        QCOMPARE(focus, QStringLiteral("Edit1"));
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // "-" must clear both buttons and "OK" is matched with its case. For "ok" and the empty value
    // the expected result equals the preset state, so these rows do not show that such values
    // select the button by themselves.
    void radioButtonsFollowReadiness_data() {
        QTest::addColumn<QString>("readiness");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("noRepair");
        // Before opening "Без ремонта" is selected, as a previous opening may have left it.
        QTest::newRow("-") << "-" << false << false;
        QTest::newRow("OK") << "OK" << true << false;
        QTest::newRow("X") << "X" << false << true;
        QTest::newRow("ok in small letters") << "ok" << false << true;
        QTest::newRow("empty") << "" << false << true;
    }
    void radioButtonsFollowReadiness() {
        QFETCH(QString, readiness);
        QFETCH(bool, ready);
        QFETCH(bool, noRepair);
        // The temporary from toLatin1() lives to the end of this statement, and record() copies
        // the text into strings before that.
        Editing f({record("1", readiness.toLatin1().constData())});
        f.dialog().RadioButton2->setChecked(true);
        bool r = false, x = false;
        f.open(1, [&](TForm3& d) {
            r = d.RadioButton1->isChecked();
            x = d.RadioButton2->isChecked();
        });
        QCOMPARE(r, ready);
        QCOMPARE(x, noRepair);
    }

    void smallCancelClearsReadiness() {
        Editing f({record("1", "OK")});
        f.open(1, [&](TForm3& d) {
            QVERIFY(d.RadioButton1->isChecked());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Qt does not let the checked button of an exclusive group be unchecked directly, so
            // clearing has to suspend the exclusivity. If it were not restored, the two clicks
            // below would leave both buttons checked.
            QVERIFY(!d.RadioButton1->isChecked() && !d.RadioButton2->isChecked());
            QVERIFY(d.isVisible());
            // The group still works as one afterwards.
            d.RadioButton2->click();
            d.RadioButton1->click();
            QVERIFY(d.RadioButton1->isChecked() && !d.RadioButton2->isChecked());
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            ok(d);
        });
        // With neither button selected, OK stores "-", the same mark that opens with both cleared.
        QCOMPARE(f.cell(reg::Readiness, 1), std::string("-"));
        Columns expected = record("1", "-");
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({expected}, 9));
    }

    // The warranty is the term as entered, a blank, and a word form picked by the number: 1 gives
    // "день", 24 "дня", 11 "дней". Days and months outside the known numbers (0, 31, 13) keep the
    // number and the blank with no word, while years fall back to "лет", even for 21.
    void handBack_data() {
        QTest::addColumn<bool>("issued");
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("unit"); // index to pick, or -1 to type `typed`
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<bool>("card");
        QTest::newRow("6 months") << true << "6" << 1 << ""
                                  << "6 месяцев" << true;
        QTest::newRow("1 day") << true << "1" << 0 << ""
                               << "1 день" << true;
        QTest::newRow("24 days") << true << "24" << 0 << ""
                                 << "24 дня" << true;
        QTest::newRow("11 days") << true << "11" << 0 << ""
                                 << "11 дней" << true;
        // The trailing blank is part of the stored text and must stay in the expected value.
        QTest::newRow("0 days") << true << "0" << 0 << ""
                                << "0 " << true;
        QTest::newRow("31 days") << true << "31" << 0 << ""
                                 << "31 " << true;
        QTest::newRow("13 months") << true << "13" << 1 << ""
                                   << "13 " << true;
        QTest::newRow("0 years") << true << "0" << 2 << ""
                                 << "0 лет" << true;
        QTest::newRow("21 years") << true << "21" << 2 << ""
                                  << "21 лет" << true;
        // The number 7 picks the word, but the text is stored as typed, leading zeros included.
        QTest::newRow("007 days") << true << "007" << 0 << ""
                                  << "007 дней" << true;
        // The largest 32-bit signed integer. One more is refused in pastedTerms.
        QTest::newRow("largest") << true << "2147483647" << 2 << ""
                                 << "2147483647 лет" << true;
        // A unit that is not in the list is stored unchanged, with no word form chosen.
        QTest::newRow("typed unit") << true << "5" << -1 << "недель"
                                    << "5 недель" << true;
        // A typed text equal to a list item is treated like that item, so 2 with "лет" becomes "2
        // года".
        QTest::newRow("unit typed as an item") << true << "2" << -1 << "лет"
                                               << "2 года" << true;
        // The fourth item drops the term 6 and suppresses the card, yet the date of handing back
        // is still written.
        QTest::newRow("no warranty") << true << "6" << 3 << ""
                                     << "" << false;
        // An empty term is no conversion error: the warranty stays empty, but the card is offered
        // because a real unit is selected.
        QTest::newRow("empty term") << true << "" << 1 << ""
                                    << "" << true;
        // Without the tick the term and unit are ignored, so neither date nor warranty is stored.
        QTest::newRow("not handed back") << false << "6" << 1 << ""
                                         << "" << false;
    }
    void handBack() {
        QFETCH(bool, issued);
        QFETCH(QString, term);
        QFETCH(int, unit);
        QFETCH(QString, typed);
        QFETCH(QString, warranty);
        QFETCH(bool, card);
        // Record 1 is there to be left alone: the file comparison at the end would show an edit
        // that landed in the wrong row.
        Editing f({record("1", "-"), record("2", "-")});
        QString termSeen, unitSeen;
        bool editorOpen = false;
        f.open(2, [&](TForm3& d) {
            QVERIFY(!d.CheckBox1->isChecked());
            // The click is aimed at the left edge, where the box itself is. The default position
            // is the widget's centre, which can lie beyond the label in a wide check box, where Qt
            // ignores it.
            if (issued)
                QTest::mouseClick(d.CheckBox1, Qt::LeftButton, {}, QPoint(6, d.CheckBox1->height() / 2));
            QCOMPARE(d.CheckBox1->isChecked(), issued);
            d.RadioButton1->click();
            typeText(d.Edit9, term);
            if (unit >= 0)
                d.ComboBox1->setCurrentIndex(unit);
            else
                typeUnit(d, typed);
            d.Edit10->setText(QStringLiteral("замена дисплея"));
            // Queued only when a card is expected. An answer that is never used shows up in
            // unanswered() below, so a card that fails to appear is caught.
            if (card)
                f.prompts.answerExec([&](QDialog* p) {
                    // The card prompt reads the editing dialog while it is still open.
                    editorOpen = f.dialog().isVisible();
                    termSeen = f.dialog().Edit9->text();
                    unitSeen = f.dialog().ComboBox1->currentText();
                    QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
                });
            ok(d);
        });
        QVERIFY(f.dialog().isHidden());
        QCOMPARE(f.cardPrompts(), card ? 1 : 0);
        if (card) {
            QVERIFY(editorOpen);
            QCOMPARE(termSeen, term);
            // The prompt sees the unit as the list has it, not the inflected word: for "1 day" it
            // reads "дней" while the cell gets "1 день".
            QCOMPARE(unitSeen, unit >= 0 ? f.dialog().ComboBox1->itemText(unit) : typed);
        }
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        Columns expected = record("2", "OK", issued ? "07.03.2025" : "", warranty.toUtf8().constData());
        expected[reg::WorkDone] = w("замена дисплея");
        // Comparing the whole row also proves that columns the dialog does not change survive the
        // save.
        for (int c = 0; c < 17; ++c)
            QCOMPARE(f.cell(c, 2), expected[size_t(c)]);
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({record("1", "-"), expected}, 9));
    }

    void termFilterTakesDigitsOnly() {
        Editing f({record("1", "-")});
        QString term, cost, pastedTerm, pastedCost;
        f.open(1, [&](TForm3& d) {
            // The digits 1, 2 and 3 get through, 45 makes it 12345, and Backspace leaves 1234. The
            // filter therefore has to let Backspace pass although it drops other control
            // characters.
            typeText(d.Edit9, QStringLiteral("a1-2.Б 3"));
            // In a QDialog, Return normally presses the default button. The isVisible() check at
            // the end of this step shows that it did not close the dialog.
            QTest::keyClick(d.Edit9, Qt::Key_Return); // no effect
            typeText(d.Edit9, QStringLiteral("45"));
            QTest::keyClick(d.Edit9, Qt::Key_Backspace);
            term = d.Edit9->text();
            // The field opens with the record's 40, which would otherwise stand before the typed
            // text.
            d.Edit7->clear();
            typeText(d.Edit7, QStringLiteral("a1-2."));
            cost = d.Edit7->text();
            // Ctrl+V types a control character: dropped by the term's filter, a paste in the amounts.
            QApplication::clipboard()->setText(QStringLiteral("77"));
            QTest::keyClick(d.Edit9, Qt::Key_V, Qt::ControlModifier);
            pastedTerm = d.Edit9->text();
            QTest::keyClick(d.Edit7, Qt::Key_V, Qt::ControlModifier);
            pastedCost = d.Edit7->text();
            QVERIFY(d.isVisible());
        });
        QCOMPARE(term, QStringLiteral("1234"));
        QCOMPARE(cost, QStringLiteral("a1-2.")); // the amounts take any text
        QCOMPARE(pastedTerm, QStringLiteral("1234"));
        QCOMPARE(pastedCost, QStringLiteral("a1-2.77"));
    }

    // These terms cannot be typed and so reach the conversion only through setText(). A sign and
    // leading blanks are accepted and stay in the stored text; letters, a trailing blank and
    // values over the 32-bit range are refused. Negative numbers find no word form: years fall
    // back to "лет", days keep only the blank.
    void pastedTerms_data() {
        QTest::addColumn<QString>("term");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("warranty"); // empty: the conversion error
        QTest::newRow("negative") << "-5" << 2 << "-5 лет";
        QTest::newRow("negative days") << "-1" << 0 << "-1 ";
        QTest::newRow("plus sign") << "+3" << 1 << "+3 месяца";
        QTest::newRow("leading blanks") << "  7" << 0 << "  7 дней";
        QTest::newRow("above the range") << "2147483648" << 2 << "";
        QTest::newRow("letters") << "1a" << 0 << "";
        QTest::newRow("trailing blank") << "7 " << 0 << "";
    }
    void pastedTerms() {
        QFETCH(QString, term);
        QFETCH(int, unit);
        QFETCH(QString, warranty);
        Editing f({record("1", "-")});
        const QByteArray before = f.readFile("base.dat");
        bool stillOpen = false;
        f.open(1, [&](TForm3& d) {
            d.CheckBox1->setChecked(true);
            d.Edit9->setText(term);
            d.ComboBox1->setCurrentIndex(unit);
            d.Edit1->setText(QStringLiteral("Петров"));
            d.RadioButton2->click();
            // A refused term stops OK before the card is offered, so an answer queued for it would
            // remain unused.
            if (!warranty.isEmpty())
                f.answerCardNo();
            ok(d);
            stillOpen = d.isVisible();
        });
        if (warranty.isEmpty()) {
            QCOMPARE(f.prompts.errors(), QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(term)});
            QVERIFY(stillOpen);
            // Conversion has to come before the first write. The name and readiness were changed
            // in the dialog too, and if cells were filled first, they would differ here although
            // the edit was refused.
            QCOMPARE(f.readFile("base.dat"), before);
            Columns unchanged = record("1", "-");
            for (int c = 0; c < 17; ++c)
                QCOMPARE(f.cell(c, 1), unchanged[size_t(c)]);
            QCOMPARE(f.cardPrompts(), 0);
        } else {
            QVERIFY(f.prompts.errors().isEmpty());
            QCOMPARE(f.cell(reg::Warranty, 1), w(warranty.toUtf8().constData()));
            QCOMPARE(f.cell(reg::ClientName, 1), w("Петров"));
            QCOMPARE(f.cell(reg::Readiness, 1), std::string("X"));
        }
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // Three openings share one dialog. The first finds it fresh and changes nothing, the second
    // leaves the term 2 and years behind, and the third must not apply those leftovers to record
    // 1.
    void termAndUnitCarryOverAndOkKeepsAnEarlierHandBack() {
        Editing f({record("1", "OK", "01.01.2024", "3 месяца"), record("2", "-")});
        // "OK" on the old hand-back with the fresh dialog's "<без гарантии>": date and warranty stay.
        f.open(1, [&](TForm3& d) { ok(d); });
        QCOMPARE(f.cell(reg::DateIssued, 1), std::string("01.01.2024"));
        QCOMPARE(f.cell(reg::Warranty, 1), w("3 месяца"));
        QCOMPARE(f.cardPrompts(), 0);
        // Handing back another record leaves its term and unit in the dialog.
        f.open(2, [&](TForm3& d) {
            d.CheckBox1->setChecked(true);
            typeText(d.Edit9, QStringLiteral("2"));
            d.ComboBox1->setCurrentIndex(2);
            f.answerCardNo();
            ok(d);
        });
        QCOMPARE(f.cell(reg::DateIssued, 2), std::string("07.03.2025"));
        QCOMPARE(f.cell(reg::Warranty, 2), w("2 года"));
        // The clock moves to 10.03.2025, so a date wrongly written again in the next opening could
        // not pass for the old one.
        f.clock = f.clock.addDays(3);
        f.tick();
        f.open(1, [&](TForm3& d) {
            QCOMPARE(d.Edit9->text(), QStringLiteral("2"));
            QCOMPARE(d.ComboBox1->currentIndex(), 2);
            f.answerCardNo(); // offered as before: a unit is selected
            ok(d);
        });
        QCOMPARE(f.cell(reg::DateIssued, 1), std::string("01.01.2024"));
        QCOMPARE(f.cell(reg::Warranty, 1), w("3 месяца"));
        QCOMPARE(f.cardPrompts(), 2);
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // A record handed back earlier without a warranty keeps it empty on "OK", and no card is offered
    // for it, whatever unit the dialog still shows from the record handed back before.
    void aKeptEmptyWarrantyOffersNoCard() {
        Editing f({record("1", "OK", "01.02.2024", ""), record("2", "OK")});
        f.open(2, [&](TForm3& d) {
            d.CheckBox1->setChecked(true);
            typeText(d.Edit9, QStringLiteral("6"));
            d.ComboBox1->setCurrentIndex(1);
            f.answerCardNo();
            ok(d);
        });
        QCOMPARE(f.cell(reg::Warranty, 2), w("6 месяцев"));
        QCOMPARE(f.cardPrompts(), 1);
        f.open(1, [&](TForm3& d) {
            QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("месяцев"));
            // No answer is queued here because no card may appear: months are still selected, but
            // the kept warranty is empty.
            ok(d);
        });
        QCOMPARE(f.cardPrompts(), 1);
        QVERIFY(f.dialog().isHidden());
        QCOMPARE(f.cell(reg::DateIssued, 1), std::string("01.02.2024"));
        QCOMPARE(f.cell(reg::Warranty, 1), std::string());
        QCOMPARE(meaningful(f.readFile("base.dat")),
                 fileOf({record("1", "OK", "01.02.2024", ""), record("2", "OK", "07.03.2025", "6 месяцев")}, 9));
    }

    // "OK" on a record handed back earlier, with "Телефон выдан" still ticked: the date stays, and
    // the warranty unless this opening changed the term or the unit.
    void earlierHandBack_data() {
        // What counts is whether the term and unit at OK differ from those at opening. Unchanged,
        // the row keeps "6 месяцев" although the dialog shows 1 and "лет"; changed, the warranty
        // is rebuilt from both controls, so a new unit alone gives "1 день".
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<QString>("warranty");
        QTest::addColumn<bool>("card");
        // The dialog opens showing the term 1 and the unit "лет" from an earlier record.
        QTest::newRow("phone corrected") << "phone"
                                         << "01.03.2025"
                                         << "6 месяцев" << true;
        QTest::newRow("term changed") << "term"
                                      << "01.03.2025"
                                      << "12 лет" << true;
        QTest::newRow("unit changed") << "unit"
                                      << "01.03.2025"
                                      << "1 день" << true;
        QTest::newRow("unit typed") << "typed unit"
                                    << "01.03.2025"
                                    << "1 недель" << true;
        QTest::newRow("no warranty chosen") << "no warranty"
                                            << "01.03.2025"
                                            << "" << false;
        // Typing 5 makes the term 15 and Backspace returns it to 1. The final text equals the
        // opening one, so this is no change.
        QTest::newRow("term changed back") << "term back"
                                           << "01.03.2025"
                                           << "6 месяцев" << true;
        QTest::newRow("unticked") << "untick"
                                  << ""
                                  << "" << false;
    }
    void earlierHandBack() {
        QFETCH(QString, change);
        QFETCH(QString, issued);
        QFETCH(QString, warranty);
        QFETCH(bool, card);
        Editing f({record("1", "OK", "01.03.2025", "6 месяцев")});
        // Set before the opening, these stand for values left by another record and form the
        // baseline for noticing a change.
        f.dialog().Edit9->setText(QStringLiteral("1"));
        f.dialog().ComboBox1->setCurrentIndex(2);
        // Today becomes 12.03.2025, so the expected 01.03.2025 can only be the kept date.
        f.clock = f.clock.addDays(5);
        f.tick();
        f.open(1, [&](TForm3& d) {
            QVERIFY(d.CheckBox1->isChecked());
            // Changed in every case, so that even the row that keeps its warranty proves that OK
            // saved something.
            d.Edit2->setText(QStringLiteral("8-029-0000000"));
            if (change == "term") {
                // The selection makes 12 replace the leftover 1; otherwise the term would be 112.
                d.Edit9->selectAll();
                typeText(d.Edit9, QStringLiteral("12"));
            } else if (change == "term back") {
                typeText(d.Edit9, QStringLiteral("5"));
                QTest::keyClick(d.Edit9, Qt::Key_Backspace);
            } else if (change == "unit") {
                d.ComboBox1->setCurrentIndex(0);
            } else if (change == "typed unit") {
                typeUnit(d, QStringLiteral("недель"));
            } else if (change == "no warranty") {
                d.ComboBox1->setCurrentIndex(3);
            } else if (change == "untick") {
                d.CheckBox1->click();
            }
            if (card)
                f.answerCardNo();
            ok(d);
        });
        QVERIFY(f.dialog().isHidden());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.cardPrompts(), card ? 1 : 0);
        Columns expected = record("1", "OK", issued.toUtf8().constData(), warranty.toUtf8().constData());
        expected[reg::ClientPhone] = "8-029-0000000";
        for (int c = 0; c < 17; ++c)
            QCOMPARE(f.cell(c, 1), expected[size_t(c)]);
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({expected}, 9));
    }

    // The leftover term and unit match the stored warranty, and unticking still has to empty both
    // columns and offer no card.
    void clearingTheHandBack() {
        Editing f({record("1", "OK", "01.03.2025", "6 месяцев")});
        f.dialog().Edit9->setText(QStringLiteral("6"));
        f.dialog().ComboBox1->setCurrentIndex(1);
        f.open(1, [&](TForm3& d) {
            QVERIFY(d.CheckBox1->isChecked());
            d.CheckBox1->click();
            ok(d);
        });
        QCOMPARE(f.cell(reg::DateIssued, 1), std::string());
        QCOMPARE(f.cell(reg::Warranty, 1), std::string());
        QCOMPARE(f.cardPrompts(), 0);
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({record("1", "OK")}, 9));
    }

    // A cancelled edit must not even rewrite the file, hence the comparison of raw bytes instead
    // of meaningful() parts.
    void cancelWritesNothing() {
        Editing f({record("1", "-")});
        const QByteArray before = f.readFile("base.dat");
        f.open(1, [&](TForm3& d) {
            d.Edit1->setText(QStringLiteral("Петров"));
            d.CheckBox1->setChecked(true);
            QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
            QVERIFY(d.isHidden());
        });
        QCOMPARE(f.cell(reg::ClientName, 1), w("Иванов И.И."));
        QCOMPARE(f.cell(reg::DateIssued, 1), std::string());
        QCOMPARE(f.readFile("base.dat"), before);
    }

    // Uses the plain Fixture with an empty file, which gives a grid with a single empty row. The
    // message replaces the dialog, but the row is remembered in CurrentRow all the same.
    void emptyRowOpensNothing() {
        Fixture f;
        f.writeFile("base.dat", QByteArray());
        f.start();
        TForm1& m = f.main();
        m.BitBtn3->click();
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Данное поле-пустое!")});
        QCOMPARE(m.CurrentRow, 1);
        // The grid's double click on its one empty row does the same.
        QVERIFY(f.showMain());
        StringGrid* g = m.StringGrid1;
        // The model counts rows from 0 without the heading, so its row 0 is grid row 1. The window
        // is shown first so that the cell has a real position to click.
        const QPoint at = g->visualRect(g->model()->index(0, 1)).center();
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(f.prompts.messages().size(), 2);
        QVERIFY(f.prompts.calls().size() == 2); // no window was opened
        QVERIFY(f.program->form3().isHidden());
    }

    void doubleClickOpensTheClickedRow() {
        // The three phones are the same, so it is the "X" of the second record that tells which
        // row was opened.
        Editing f({record("1", "-"), record("2", "X"), record("3", "-")});
        TForm1& m = f.main();
        QVERIFY(f.showMain());
        StringGrid* g = m.StringGrid1;
        QString name;
        bool noRepair = false;
        f.prompts.answerExec([&](QDialog* d) {
            name = static_cast<TForm3*>(d)->Edit2->text();
            noRepair = static_cast<TForm3*>(d)->RadioButton2->isChecked();
        });
        const QPoint at = g->visualRect(g->model()->index(1, 2)).center(); // grid row 2
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m.CurrentRow, 2);
        QVERIFY(noRepair);
        QCOMPARE(name, QStringLiteral("8-029-1112233"));
        QVERIFY(f.prompts.allAnswered());
    }

    // Runs with real prompts instead of scripted ones, to check that the nested modal loops of the
    // editor and the card unwind in the right order.
    void realModalWindowsCloseInTurn() {
        QTemporaryDir dir;
        QFile base(dir.filePath("base.dat"));
        QVERIFY(base.open(QIODevice::WriteOnly));
        base.write(fileOf({record("1", "-")}, 2));
        base.close();
        QtPrompts real;
        Program p(dir.path(), real, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        p.form1().Timer1Timer();
        bool cardOverEditor = false, editorClosed = false;
        // A watchdog: if a window stays open, both are closed after three seconds, the card first
        // because it is on top, and the test fails instead of hanging. Tied to form1(), the timer
        // dies with the form and cannot touch locals that are gone.
        QTimer::singleShot(3000, &p.form1(), [&] {
            p.form8().reject();
            p.form3().reject();
        });
        // Has to be armed before StringGrid1DblClick(), which blocks until the editor closes. The
        // timer fires inside the editor's own event loop.
        QTimer::singleShot(0, &p.form1(), [&] {
            TForm3& d = p.form3();
            d.CheckBox1->setChecked(true);
            d.Edit9->setText(QStringLiteral("3"));
            d.ComboBox1->setCurrentIndex(1);
            // The same trick one level deeper: the click on BitBtn1 blocks while the card is open,
            // so the step that closes the card is scheduled beforehand.
            QTimer::singleShot(0, &p.form1(), [&] {
                cardOverEditor = p.form8().isVisible() && p.form3().isVisible();
                p.form8().BitBtn2->click();
            });
            d.BitBtn1->click();
            // Reached only after the card has closed and the click has returned, when the editor
            // must be hidden already.
            editorClosed = d.isHidden();
        });
        p.form1().StringGrid1DblClick();
        QVERIFY(cardOverEditor);
        QVERIFY(editorClosed);
        QCOMPARE(QApplication::activeModalWidget(), nullptr); // the main window takes input again
        QCOMPARE(p.form1().StringGrid1->cell(reg::Warranty, 1), std::string_view(w("3 месяца")));
    }

    void saveFailureStillOffersTheCard() {
        Editing f({record("1", "-")});
        // A folder named base.dat cannot be opened as a file for writing, which makes the save
        // fail. The file must go first, or mkdir() would not succeed.
        QFile::remove(f.path("base.dat"));
        QVERIFY(QDir(f.dir.path()).mkdir("base.dat"));
        f.open(1, [&](TForm3& d) {
            d.CheckBox1->setChecked(true);
            typeText(d.Edit9, QStringLiteral("14"));
            d.ComboBox1->setCurrentIndex(0);
            f.answerCardNo();
            ok(d);
        });
        // The failed save is reported but undoes nothing: the card is still offered, the dialog
        // closes and the grid keeps the new warranty.
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        QCOMPARE(f.cardPrompts(), 1);
        QVERIFY(f.dialog().isHidden());
        QCOMPARE(f.cell(reg::Warranty, 1), w("14 дней"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included at the end for
// Q_OBJECT to link.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
