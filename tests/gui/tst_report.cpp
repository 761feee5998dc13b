// The period report's dialog: its lists, preselection, the shown values and failures (the plain
// rules themselves: tst_report_sums).
#include "core/cellstore.h"
#include "core/convert.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "reportregister.h"
#include "reports/report.h"
#include "reports/windows/unit4.h"
#include "settings/windows/unit10.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

// Drives the period report dialog through the running program: a test writes a register file, sets
// the clock where the period depends on it, starts the program, queues a handler for the next
// modal dialog and opens the form through N16. The handler types or picks the period, presses
// Button1 and copies the labels out, because closing the form hides the results. Expected values
// are worked from the register rows. The order matters: file and first clock value before start,
// tick before opening when month and year should be preselected, handler before the call that
// opens the dialog.
Q_DECLARE_METATYPE(report::Kind)

namespace {

// Fixed order that the expected lists rely on: number of phones, cost, amount taken from clients,
// average earned per phone, total earned.
QStringList values(const TForm4& d) {
    return {d.Label9->text(), d.Label10->text(), d.Label11->text(), d.Label12->text(), d.Label13->text()};
}

// Each caption is followed by its value label; both are listed because the form shows and hides
// them together.
QList<QLabel*> resultLabels(const TForm4& d) {
    return {d.Label4, d.Label9, d.Label5, d.Label10, d.Label8, d.Label11, d.Label6, d.Label12, d.Label7, d.Label13};
}

// isHidden() reads a label's own hide flag and ignores whether the dialog is open, so callers that
// need the labels on screen also check d.isVisible().
bool resultsShown(const TForm4& d) {
    for (QLabel* l : resultLabels(d))
        if (l->isHidden())
            return false;
    return true;
}

// Not the opposite of resultsShown: with only some labels hidden, both return false, so a
// half-switched form fails either check.
bool resultsHidden(const TForm4& d) {
    for (QLabel* l : resultLabels(d))
        if (!l->isHidden())
            return false;
    return true;
}

// Types the period into the lists as a user would, replacing what they show.
void enter(QComboBox* list, const char* text) {
    list->lineEdit()->selectAll();
    // Typing would replace the selection by itself, but empty text types nothing; the Delete key
    // is what clears the field when text is "".
    QTest::keyClick(list->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(list->lineEdit(), text);
}

} // namespace

// Each test builds its own Fixture, so no register, clock or dialog state passes from one to
// another. A failed check inside a handler lambda leaves only that lambda, which is why most
// results are stored in locals and compared after the dialog has closed.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    // Inspects the form as it stands after start, without opening it: list contents, captions,
    // sizes and the hidden results.
    void lists() {
        Fixture f;
        f.writeFile("base.dat", {});
        const TForm4& d = f.start().form4();
        QCOMPARE(d.windowTitle(), QStringLiteral("Отчеты"));
        QCOMPARE(d.size(), QSize(672 - 8, 266 - 27)); // the window less its frame and caption
        // Direct children only, since geometry() is relative to the parent and can be compared
        // with the form's rect just for them.
        for (const QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(d.rect().contains(w->geometry()), qPrintable(w->objectName())); // nothing cut off
        auto items = [](const QComboBox* c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                l << c->itemText(i);
            return l;
        };
        // The day list has "--" first, so the entry for day n sits at index n.
        QStringList days{"--"}, months, years;
        for (int i = 1; i <= 31; ++i)
            days << QString::asprintf("%02d", i);
        for (int i = 1; i <= 12; ++i)
            months << QString::asprintf("%02d", i);
        // Here "--" comes last, after twelve months, at index 12. Other tests pick the whole year
        // with setCurrentIndex(12) and depend on this position.
        months << "--";
        for (int y = 2008; y <= 2025; ++y) // to the clock's year
            years << QString::number(y);
        QCOMPARE(items(d.ComboBox1), days);
        QCOMPARE(items(d.ComboBox2), months);
        QCOMPARE(items(d.ComboBox3), years);
        QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("--"));
        for (const QComboBox* c : {d.ComboBox1, d.ComboBox2, d.ComboBox3})
            QVERIFY(c->isEditable());
        QCOMPARE(d.ComboBox1->width(), 41);
        QCOMPARE(d.ComboBox3->width(), 57);
        QCOMPARE(d.Label14->text(), QStringLiteral("Показать отчет за"));
        const QStringList captions{d.Label1->text(),  d.Label2->text(), d.Label3->text(), d.Button1->text(),
                                   d.Button2->text(), d.Label4->text(), d.Label5->text(), d.Label8->text(),
                                   d.Label6->text(),  d.Label7->text()};
        QCOMPARE(captions,
                 (QStringList{"День", "Месяц", "год", "Показать", "Отмена",
                              "Телефонов отремонтировано:", "Себестоимость всех ремонтов",
                              "С клиентов взято:", "Средний зароботок с одного телефона", "ИТОГО заработано:"}));
        QVERIFY(resultsHidden(d));
        for (const QString& v : values(d))
            QVERIFY(v.isEmpty());
        // The captions of the period fields stay visible while the results are hidden; isHidden()
        // is false for them although the form was never opened.
        QVERIFY(!d.Label1->isHidden() && !d.Label2->isHidden() && !d.Label3->isHidden());
    }

    void preselection_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::newRow("past 2020") << QDate(2025, 3, 7) << "03"
                                   << "2025";
        QTest::newRow("first entries") << QDate(2008, 1, 31) << "01"
                                       << "2008";
        QTest::newRow("last entries") << QDate(2020, 12, 1) << "12"
                                      << "2020";
        // The year list starts at 2008, so 2007 has no entry and the year stays empty, while the
        // month is still preselected as "08".
        QTest::newRow("before 2008") << QDate(2007, 8, 15) << "08"
                                     << "";
    }
    void preselection() {
        QFETCH(QDate, today);
        QFETCH(QString, month);
        QFETCH(QString, year);
        Fixture f;
        f.clock = QDateTime(today, QTime(10, 0));
        f.writeFile("base.dat", {});
        Program& p = f.start();
        // Month and year reach the form from a clock tick; without it they would be 0 and nothing
        // would be preselected.
        f.tick();
        QStringList seen;
        auto look = [&](QDialog*) {
            const TForm4& d = p.form4();
            seen << d.ComboBox1->currentText() + "|" + d.ComboBox2->currentText() + "|" + d.ComboBox3->currentText();
            enter(d.ComboBox1, "15"); // the day is kept for the next opening, the others are not
            enter(d.ComboBox2, "xx");
            enter(d.ComboBox3, "1999");
        };
        // Both handlers are queued before the first opening, and each opening takes one. For 7
        // March 2025 they see "--|03|2025", then "15|03|2025": the typed "xx" and "1999" have been
        // replaced from the clock.
        f.prompts.answerExec(look);
        f.prompts.answerExec(look);
        p.form1().N16->trigger();
        p.form1().N16->trigger();
        QCOMPARE(seen, (QStringList{"--|" + month + "|" + year, "15|" + month + "|" + year}));
        QVERIFY(f.prompts.allAnswered());
    }

    // The year list ends at the clock's year and takes in a new year while the program runs, so the
    // year preselected is always one of its entries and a year report needs no typing.
    void yearListGrowsWithTheClock() {
        Fixture f;
        f.clock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        // Each row earns 20 (30 - 10 and 25 - 5), so a report covering both years would read 2
        // phones and 40 instead of 1 and 20.
        f.writeFile("base.dat", registerBytes({{"31.12.2026", "10", "30"}, {"01.01.2027", "5", "25"}}, "грн"));
        Program& p = f.start();
        f.tick();
        const TForm4& d = p.form4();
        QCOMPARE(d.ComboBox3->itemText(d.ComboBox3->count() - 1), QStringLiteral("2026"));
        // From 23:59:59 on 31 December two seconds lead to 00:00:01 on 1 January 2027; the tick
        // that follows lets the program notice it.
        f.clock = f.clock.addSecs(2); // a new year
        f.tick();
        QStringList seen;
        auto look = [&](QDialog*) {
            TForm4& r = p.form4();
            r.ComboBox2->setCurrentIndex(12); // the year's report
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            seen << r.ComboBox3->currentText() + "|" + r.Label9->text() + "|" + r.Label13->text();
        };
        f.prompts.answerExec(look);
        p.form1().N16->trigger();
        f.prompts.answerExec(look);
        p.form1().N16->trigger(); // the list grows once
        QVERIFY(f.prompts.allAnswered());
        QCOMPARE(seen, (QStringList{"2027|1 шт.|20 грн", "2027|1 шт.|20 грн"}));
        QStringList years;
        for (int i = 0; i < d.ComboBox3->count(); ++i)
            years << d.ComboBox3->itemText(i);
        // 2008 to 2027 is 20 entries, with 2027 at index 19. A second opening that appended the
        // year again would give 21.
        QCOMPARE(years.size(), 2027 - 2008 + 1);
        QCOMPARE(years.front(), QStringLiteral("2008"));
        QCOMPARE(years.mid(years.size() - 2), (QStringList{"2026", "2027"}));
        QCOMPARE(d.ComboBox3->currentIndex(), 2027 - 2008);
    }

    void monthOutsideTheListGivesDashes() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start(); // no clock tick: month and year are still 0
        QString seen;
        f.prompts.answerExec(
            [&](QDialog*) { seen = p.form4().ComboBox2->currentText() + "|" + p.form4().ComboBox3->currentText(); });
        p.form1().N16Click();
        QCOMPARE(seen, QStringLiteral("--|"));
        // Index -1 means that no entry is selected, so the empty year is not a blank item in the
        // list.
        QCOMPARE(p.form4().ComboBox3->currentIndex(), -1);
    }

    // The report as a user runs it: F1, the period typed or picked, "Показать", another period.
    void showReports() {
        Fixture f;
        f.clock = QDateTime(QDate(2012, 8, 20), QTime(10, 0));
        f.writeFile("base.dat", registerBytes(kReportRegister, "грн"));
        Program& p = f.start();
        f.tick();
        QList<QStringList> shown;
        bool visibleAfterShow = false;
        f.prompts.answerExec([&](QDialog*) {
            TForm4& d = p.form4();
            QTest::mouseClick(d.Button1, Qt::LeftButton); // August 2012, preselected
            // Read inside the handler, while the dialog is open, because closing it hides the
            // labels.
            visibleAfterShow = resultsShown(d) && d.isVisible();
            shown << values(d);
            enter(d.ComboBox1, "15");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            shown << values(d);
            enter(d.ComboBox1, "5"); // not "05"
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            shown << values(d);
            d.ComboBox2->setCurrentIndex(12); // "--": the year, whatever the day
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            shown << values(d);
            // The month is still "--" and the day still "5" from the steps above, so only an empty
            // year is left as the period. It still matches one repair: 20 - 10 = 10.
            enter(d.ComboBox3, "");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            shown << values(d);
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        p.form1().N16->trigger();
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.errors().isEmpty());
        QVERIFY(visibleAfterShow);
        // The average is shown with the system's decimal separator, so the expected text takes it
        // from the same locale and holds on any machine.
        const QString sep = QLocale::system().decimalPoint();
        // Earned is taken less cost, 807 - 95 = 712, and the average is 712 / 3. value() gives an
        // empty list if the handler stopped early, so the comparison fails instead of reading past
        // the end.
        QCOMPARE(shown.value(0),
                 (QStringList{"3 шт.", "95 грн", "807 грн", "237" + sep + "333333333333 грн", "712 грн"}));
        QCOMPARE(shown.value(1), (QStringList{"2 шт.", "95 грн", "507 грн", "206 грн", "412 грн"}));
        // With no phones the average is shown as 0, so the division by the count must not be made
        // for an empty period.
        QCOMPARE(shown.value(2), (QStringList{"0 шт.", "0 грн", "0 грн", "0 грн", "0 грн"}));
        // The day field still holds "5" here, yet all four repairs of the year count: 957 - 295 =
        // 662, and 662 / 4 = 165.5.
        QCOMPARE(shown.value(3), (QStringList{"4 шт.", "295 грн", "957 грн", "165" + sep + "5 грн", "662 грн"}));
        QCOMPARE(shown.value(4), (QStringList{"1 шт.", "10 грн", "20 грн", "10 грн", "10 грн"}));
        TForm4& d = p.form4();
        QVERIFY(!d.isVisible());
        QVERIFY(resultsHidden(d)); // hidden, holding the last values
        QCOMPARE(values(d), shown.value(4));
    }

    void typedDayStaysAsTyped() {
        Fixture f;
        f.clock = QDateTime(QDate(2012, 8, 20), QTime(10, 0));
        // The only row is dated the 10th, so completing "1" to "10" would show up twice: in the
        // day's text and as 1 phone instead of 0.
        f.writeFile("base.dat", registerBytes({{"10.08.2012", "1", "2"}}));
        Program& p = f.start();
        f.tick();
        QString day, phones;
        f.prompts.answerExec([&](QDialog* d) {
            QApplication::setActiveWindow(d);
            QLineEdit* field = p.form4().ComboBox1->lineEdit();
            field->setFocus();
            // Focus may arrive late, so this waits for it. If it never comes, the handler returns
            // early, day stays empty and the comparison below fails.
            QTRY_VERIFY(field->hasFocus());
            field->selectAll();
            QTest::keyClicks(field, "1"); // no completion to "10"
            QTest::mouseClick(p.form4().Button1, Qt::LeftButton);
            day = p.form4().ComboBox1->currentText();
            phones = p.form4().Label9->text();
        });
        p.form1().N16Click();
        QCOMPARE(day, QStringLiteral("1"));
        QCOMPARE(phones, QStringLiteral("0 шт."));
    }

    void closingInAnyWayHidesTheResults() {
        Fixture f;
        f.writeFile("base.dat", registerBytes(kReportRegister));
        Program& p = f.start();
        f.prompts.answerExec([&](QDialog*) { QTest::mouseClick(p.form4().Button1, Qt::LeftButton); });
        f.prompts.answerExec([&](QDialog* d) {
            QVERIFY(resultsHidden(p.form4())); // hidden at the next opening
            // Shows the results again before Escape; otherwise they would still be hidden from the
            // first closing and the last check would prove nothing about this one.
            QTest::mouseClick(p.form4().Button1, Qt::LeftButton);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        p.form1().N16Click(); // left open: the seam closes it
        QVERIFY(resultsHidden(p.form4()));
        p.form1().N16Click();
        QVERIFY(!p.form4().isVisible());
        QVERIFY(resultsHidden(p.form4()));
        QVERIFY(f.prompts.allAnswered());
    }

    void badCellStopsWithNoValueChanged() {
        Fixture f;
        f.clock = QDateTime(QDate(2012, 8, 20), QTime(10, 0));
        // A copy, so the added row does not reach the register shared by the other tests.
        std::vector<ReportRow> rows = kReportRegister;
        // Dated September, so the August report succeeds first and leaves values on the form that
        // the failing report could overwrite.
        rows.push_back({"02.09.2012", "abc", "1"});
        f.writeFile("base.dat", registerBytes(rows));
        Program& p = f.start();
        f.tick();
        QStringList before, after;
        bool visible = false;
        f.prompts.answerExec([&](QDialog*) {
            TForm4& d = p.form4();
            QTest::mouseClick(d.Button1, Qt::LeftButton); // August: fine
            before = values(d);
            enter(d.ComboBox2, "09");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            after = values(d);
            visible = resultsShown(d) && d.isVisible();
        });
        p.form1().N16Click();
        QCOMPARE(f.prompts.errors(), QStringList{"'abc' is not a valid integer value."});
        QCOMPARE(before.value(0), QStringLiteral("3 шт."));
        // All five labels must be unchanged, so the sums have to be complete before the first
        // label is written.
        QCOMPARE(after, before);
        QVERIFY(visible);
    }

    void badCellAtTheFirstReportLeavesTheValuesEmpty() {
        Fixture f;
        f.writeFile("base.dat", registerBytes({{"", "abc", ""}}));
        Program& p = f.start(); // year past the list: the empty year matches the row not handed back
        f.prompts.answerExec([&](QDialog*) {
            p.form4().ComboBox2->setCurrentIndex(12);
            QTest::mouseClick(p.form4().Button1, Qt::LeftButton);
        });
        p.form1().N16Click();
        QCOMPARE(f.prompts.errors(), QStringList{"'abc' is not a valid integer value."});
        // No earlier report filled the labels, so any text here would come from the failed one.
        for (const QString& v : values(p.form4()))
            QVERIFY(v.isEmpty());
    }

    // The currency is the one the register last stored (loaded or saved), not what the settings
    // field shows before the next save; the value labels show it as typed, markup included.
    void currencyIsTheOneTheRegisterLastStored() {
        Fixture f;
        f.writeFile("base.dat", registerBytes({{"15.08.2012", "1", "3"}}, "грн"));
        Program& p = f.start();
        f.tick();
        // Opens the dialog, runs the report for 2012 and returns the labels' text. The year is
        // typed because the preselected one follows the clock; the result is copied before the
        // dialog closes.
        auto show = [&] {
            QStringList shown;
            f.prompts.answerExec([&](QDialog*) {
                p.form4().ComboBox2->setCurrentIndex(12);
                enter(p.form4().ComboBox3, "2012");
                QTest::mouseClick(p.form4().Button1, Qt::LeftButton);
                shown = values(p.form4());
            });
            p.form1().N16Click();
            return shown;
        };
        QCOMPARE(p.form10().Edit1->text(), QStringLiteral("грн"));
        // Changes the settings field only. The next report must still say "грн", and the new text
        // appears after Save().
        p.form10().Edit1->setText(QStringLiteral("<b>$</b>"));
        QCOMPARE(show().value(1), QStringLiteral("1 грн"));
        p.form1().Save();
        QCOMPARE(show(), (QStringList{"1 шт.", "1 <b>$</b>", "3 <b>$</b>", "2 <b>$</b>", "2 <b>$</b>"}));
        const TForm4& d = p.form4();
        // A label that rendered the markup would need room for just "1 $"; a size hint at least as
        // wide as the raw string shows that the tags are drawn as plain text.
        for (const QLabel* l : {d.Label9, d.Label10, d.Label11, d.Label12, d.Label13})
            QVERIFY2(l->sizeHint().width() >= QFontMetrics(l->font()).horizontalAdvance(l->text()),
                     qPrintable(l->objectName()));
        QVERIFY(f.prompts.allAnswered());
    }

    // With no rows the sums are 0 and the currency is empty, but the space between number and
    // currency remains, hence "0 ". The "шт." after the count does not come from the register.
    void emptyRegister() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        QStringList shown;
        f.prompts.answerExec([&](QDialog*) {
            p.form4().ComboBox2->setCurrentIndex(12);
            QTest::mouseClick(p.form4().Button1, Qt::LeftButton);
            shown = values(p.form4());
        });
        p.form1().N16->trigger();
        // No register record: no currency either.
        QCOMPARE(shown, (QStringList{"0 шт.", "0 ", "0 ", "0 ", "0 "}));
    }
};

// Supplies main() with the QApplication that widgets need. The moc include has to follow because
// the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
