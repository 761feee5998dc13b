// What a screen reader hears: every control a person can reach is named by the text it shows.
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "reports/windows/unit4.h"
#include "testsupport.h"
#include "toolkit/fontdialog.h"
#include "toolkit/stringgrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// The ampersand that marks a keyboard shortcut is part of the button's text but is not seen as a
// letter, so "&Save" has to be named "Save".
QString shownText(const QAbstractButton* button) {
    QString text = button->text();
    return text.remove(QLatin1Char('&'));
}

// Any focus policy but NoFocus counts, whether by Tab or by click. Visibility is not asked, so
// controls of dialogs that are not on screen are checked too.
bool reachable(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus;
}

// A combo box's own line edit and pop-up list speak for the combo box.
bool partOfComboBox(const QWidget* w) {
    // The walk starts at the parent, so a combo box is not part of itself and still needs a name.
    // It climbs through all ancestors because the pop-up list sits in a container of its own
    // inside the combo box.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

QAccessibleInterface* accessible(QObject* o) {
    return QAccessible::queryAccessibleInterface(o);
}

// The names of what a screen reader gives as the labels of `o`.
QStringList labelsOf(QObject* o) {
    QStringList names;
    for (const auto& [other, relation] : accessible(o)->relations(QAccessible::Label))
        names << other->text(QAccessible::Name);
    return names;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyWindowNamesItsControls() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& main = f.start().form1();
        // The dialogs are made after the main window's first paint, or all at once when one is
        // asked for.
        f.program->aboutBox();
        // The dialogs are children of the main window, so one walk reaches every window.
        int buttons = 0;
        for (QAbstractButton* b : main.findChildren<QAbstractButton*>()) {
            if (!reachable(b) || b->text().isEmpty())
                continue;
            ++buttons;
            // Window and object names stand on both sides only so that a failure tells which
            // button is wrong.
            QCOMPARE(b->window()->objectName() + "/" + b->objectName() + ": " + b->accessibleName(),
                     b->window()->objectName() + "/" + b->objectName() + ": " + shownText(b));
        }
        // Without this floor the loop above would pass even if the dialogs had not been made.
        QVERIFY(buttons > 30); // the dialogs' buttons were walked too
        const QList<QWidget*> all = main.findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (!reachable(w) || partOfComboBox(w))
                continue;
            // These controls show what the user enters or picks, not a fixed caption, so there is
            // no text to compare with and only an empty name fails.
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QAbstractItemView*>(w)) {
                if (w->accessibleName().isEmpty())
                    QFAIL(qPrintable(w->window()->objectName() + "/" + w->objectName() + " has no accessible name"));
            }
        }
    }

    // A label that shows a value is read as that value, the new one after every change; what the
    // value is comes as its description, and the report's captions are tied to their values.
    void valueLabelsReadWhatTheyShow() {
        Fixture f;
        std::vector<std::string> c(17);
        c[reg::ReceiptNo] = "1";
        c[reg::DateIssued] = "07.03.2025";
        c[reg::Readiness] = "OK";
        c[reg::RepairCost] = "100";
        c[reg::PriceCharged] = "250";
        // The report works on this one record: 250 charged less 100 for the repair gives the 150
        // expected below, and its March date keeps it out of January.
        f.writeFile("base.dat", recordBytes(fieldsOf(c, {}, {}, {}, {}, w("руб.")), 15));
        Program& p = f.start();
        f.tick();
        struct Seen {
            QString text, name, description, labelledBy;
        };
        auto seen = [](const QLabel* l) {
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(l));
            Seen s{l->text(), i->text(QAccessible::Name), i->text(QAccessible::Description), {}};
            // Names of several captions would run together here, so a label tied to one caption
            // too many fails the comparison.
            for (const auto& [other, relation] : i->relations(QAccessible::Label))
                s.labelledBy += other->text(QAccessible::Name);
            return s;
        };
        // The empty default for the caption is a check as well: such a label must have no caption
        // tied to it. A failed check leaves only this lambda; the test is marked failed but runs
        // on.
        auto check = [&](const QLabel* l, const QString& description, const QString& caption = {}) {
            const Seen s = seen(l);
            // An empty label would match an empty name, so the text is checked first.
            QVERIFY2(!s.text.isEmpty(), qPrintable(l->objectName()));
            QCOMPARE(s.name, s.text);
            QCOMPARE(s.description, description);
            QCOMPARE(s.labelledBy, caption);
        };

        TForm1& m = p.form1();
        check(m.Label1, "Время");
        check(m.Label2, "Дата");
        // Moving the clock from 14:05:09 to 14:05:12 shows that the name follows the text and is
        // not set once.
        f.clock = f.clock.addSecs(3);
        f.tick();
        QCOMPARE(seen(m.Label1).name, QStringLiteral("14:05:12"));

        TForm2& intake = p.form2();
        // The answer is set before the click, because the click runs the dialog and the labels
        // have to be read while it is open.
        f.prompts.answerExec([&](QDialog*) {
            check(intake.Label10, "Номер квитанции");
            QCOMPARE(seen(intake.Label10).name, QStringLiteral("Квитанция №15"));
            check(intake.Label9, "Дата");
            check(intake.Label11, "Валюта", "Информация о ремонте"); // inside that group box
            QCOMPARE(seen(intake.Label11).name, QStringLiteral("руб."));
        });
        m.BitBtn2->click();

        TForm4& report = p.form4();
        // Value first, caption second; the caption's text is expected both as the description and
        // through the label relation.
        const std::pair<QLabel*, QLabel*> values[] = {{report.Label9, report.Label4},
                                                      {report.Label10, report.Label5},
                                                      {report.Label11, report.Label8},
                                                      {report.Label12, report.Label6},
                                                      {report.Label13, report.Label7}};
        f.prompts.answerExec([&](QDialog*) {
            QTest::mouseClick(report.Button1, Qt::LeftButton);
            for (const auto& [value, caption] : values)
                check(value, caption->text(), caption->text());
            QCOMPARE(seen(report.Label13).name, QStringLiteral("150 руб."));
            report.ComboBox2->setCurrentIndex(0); // January: nothing handed back
            QTest::mouseClick(report.Button1, Qt::LeftButton);
            QCOMPARE(seen(report.Label13).name, QStringLiteral("0 руб."));
            QCOMPARE(seen(report.Label9).name, QStringLiteral("0 шт."));
        });
        m.N16->trigger();
        // The checks inside the answers run only if both dialogs opened; otherwise the test would
        // pass without having made them.
        QVERIFY(f.prompts.allAnswered());
    }

    // Every list is named by its caption and gives the text it shows as its value; the caption
    // label beside it is its label, and the text box where the typing goes is named as the list.
    void listsAreNamedByTheirCaptions_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("captionBeside"); // a label of that text stands beside the list
        QTest::newRow("search field") << "Form1"
                                      << "ComboBox1"
                                      << "в поле"
                                      << "№ квитанции" << true;
        QTest::newRow("manufacturer") << "Form2"
                                      << "ComboBox1"
                                      << "Производитель"
                                      << "Nokia" << true;
        QTest::newRow("fault") << "Form2"
                               << "ComboBox2"
                               << "Неисправность"
                               << "не вкл." << true;
        // "Гарантия:" is the term's label; the unit list beside the term is named by it too.
        QTest::newRow("warranty unit") << "Form3"
                                       << "ComboBox1"
                                       << "Гарантия:"
                                       << "<без гарантии>" << false;
        QTest::newRow("day") << "Form4"
                             << "ComboBox1"
                             << "День"
                             << "--" << true;
        QTest::newRow("month") << "Form4"
                               << "ComboBox2"
                               << "Месяц"
                               << "03" << true;
        QTest::newRow("year") << "Form4"
                              << "ComboBox3"
                              << "год"
                              << "2025" << true;
    }
    void listsAreNamedByTheirCaptions() {
        QFETCH(QString, window);
        QFETCH(QString, list);
        QFETCH(QString, caption);
        QFETCH(QString, value);
        QFETCH(bool, captionBeside);
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        TForm1& m = f.start().form1();
        f.tick();
        auto check = [&](QWidget* w) {
            auto* combo = w->findChild<QComboBox*>(list);
            QVERIFY(combo);
            QAccessibleInterface* i = accessible(combo);
            QCOMPARE(i->role(), QAccessible::ComboBox);
            QCOMPARE(i->text(QAccessible::Name), caption);
            QCOMPARE(i->text(QAccessible::Value), value);
            QCOMPARE(labelsOf(combo).contains(caption), captionBeside);
            QAccessibleInterface* typing = i->focusChild();
            QVERIFY(typing);
            QCOMPARE(typing->object(), combo->lineEdit());
            QCOMPARE(typing->text(QAccessible::Name), caption);
            QCOMPARE(typing->text(QAccessible::Value), value);
            // The value follows what the list shows.
            combo->setCurrentIndex(combo->count() - 1);
            QCOMPARE(i->text(QAccessible::Value), combo->itemText(combo->count() - 1));
            QCOMPARE(i->text(QAccessible::Name), caption);
        };
        if (window == "Form1") {
            check(&m);
            return;
        }
        f.prompts.answerExec([&](QDialog* d) { check(d); });
        if (window == "Form2")
            m.BitBtn2->click();
        else if (window == "Form3")
            m.BitBtn3->click();
        else
            m.N16->trigger();
        QVERIFY(f.prompts.allAnswered());
    }

    // In every window, a caption standing beside the control it names is that control's label, and
    // the control is named by it once: the caption is heard where the control is.
    void captionsAreTheLabelsOfTheirControls() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& main = f.start().form1();
        f.program->aboutBox();
        int tied = 0;
        for (QLabel* caption : main.findChildren<QLabel*>()) {
            if (caption->text().isEmpty() || !caption->parentWidget())
                continue;
            for (QObject* o : caption->parentWidget()->children()) {
                auto* control = qobject_cast<QWidget*>(o);
                if (!control || qobject_cast<QLabel*>(control) || control->accessibleName() != caption->text() ||
                    !reachable(control))
                    continue;
                const QString where = control->window()->objectName() + "/" + control->objectName();
                QCOMPARE(accessible(control)->text(QAccessible::Name), caption->text());
                if (qobject_cast<QAbstractItemView*>(control))
                    continue; // a table tells no labels; its caption is its name
                const QStringList labels = labelsOf(control);
                if (labels.contains(caption->text()))
                    ++tied;
                else if (caption->buddy() == nullptr || caption->buddy() == control)
                    QFAIL(qPrintable(where + " is not labelled by \"" + caption->text() + "\": " + labels.join('|')));
            }
        }
        QVERIFY2(tied >= 30, qPrintable(QString::number(tied))); // the dialogs' fields were walked too
    }

    // A value label with nothing to show is heard as nothing, its caption as its label: before a
    // report is shown, and after one that stopped on a bad amount. A caption is heard once.
    void emptyValuesAreSilent() {
        Fixture f;
        std::vector<std::string> c(17);
        c[reg::ReceiptNo] = "1";
        c[reg::DateIssued] = "07.03.2025";
        c[reg::Readiness] = "OK";
        c[reg::RepairCost] = "abc";
        f.writeFile("base.dat", recordBytes(fieldsOf(c), 2));
        Program& p = f.start();
        f.tick();
        TForm4& report = p.form4();
        const std::pair<QLabel*, QLabel*> values[] = {{report.Label9, report.Label4},
                                                      {report.Label10, report.Label5},
                                                      {report.Label11, report.Label8},
                                                      {report.Label12, report.Label6},
                                                      {report.Label13, report.Label7}};
        auto silent = [&](const char* when) {
            for (const auto& [value, caption] : values) {
                const QString what = QLatin1String(when) + ": " + value->objectName();
                QVERIFY2(value->text().isEmpty(), qPrintable(what));
                QVERIFY2(accessible(value)->text(QAccessible::Name).isEmpty(), qPrintable(what));
                QCOMPARE(labelsOf(value), QStringList{caption->text()});
                QCOMPARE(accessible(caption)->text(QAccessible::Name), caption->text());
            }
        };
        f.prompts.answerExec([&](QDialog*) {
            silent("before");
            QTest::mouseClick(report.Button1, Qt::LeftButton);
            QVERIFY(report.Label9->isVisible());
            silent("after the error");
        });
        p.form1().N16->trigger();
        QCOMPARE(f.prompts.errors(), QStringList{QStringLiteral("'abc' is not a valid integer value.")});
        // The intake's currency, empty while no currency is set: nothing, inside its group box.
        TForm2& intake = p.form2();
        QVERIFY(intake.Label11->text().isEmpty());
        QVERIFY(accessible(intake.Label11)->text(QAccessible::Name).isEmpty());
        QCOMPARE(labelsOf(intake.Label11), QStringList{QStringLiteral("Информация о ремонте")});
    }

    // The history window is named by the caption it shows, whichever it shows.
    void historyWindowIsNamedByItsCaption() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        TForm1& m = f.start().form1();
        f.tick();
        QStringList heard;
        auto hear = [&](QDialog* d) {
            heard << accessible(d)->text(QAccessible::Name) + " / " + d->windowTitle() + " / " +
                         accessible(static_cast<TForm13*>(d)->Table1)->text(QAccessible::Name);
        };
        f.prompts.answerExec(hear);
        m.N23->trigger();
        f.prompts.answerExec(hear);
        m.StringGrid1->setRow(1);
        m.N22->trigger();
        f.prompts.answerExec(hear);
        m.N23->trigger();
        QCOMPARE(heard, (QStringList{"Удалённые записи / Удалённые записи / Удалённые записи",
                                     "История записи №1 / История записи №1 / История записи №1",
                                     "Удалённые записи / Удалённые записи / Удалённые записи"}));
    }

    // After the last record is deleted the grid's selection is the row above, the one drawn blue,
    // and that row is the one a screen reader hears as selected; the record acted on next is still
    // the vacated row until the user picks one.
    void theRowDrawnSelectedIsReportedSelected() {
        Fixture f;
        QByteArray bytes;
        for (int n = 1; n <= 3; ++n)
            bytes += recordBytes(fieldsOf(distinctRow(n)), 4);
        f.writeFile("base.dat", bytes);
        TForm1& m = f.start().form1();
        f.tick();
        m.StringGrid1->setRow(3);
        f.prompts.answerConfirm(true);
        m.BitBtn1->click();
        QCOMPARE(m.RecordCount, 2);
        QCOMPARE(m.CurrentRow, 3);
        const int blue = m.StringGrid1->selectionBottom();
        QCOMPARE(blue, 2);
        QAccessibleTableInterface* table = accessible(m.StringGrid1)->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->selectedRows(), QList<int>{blue - 1}); // the view's rows start under the header
        for (int column : {0, 16}) {
            QAccessibleInterface* cell = table->cellAt(blue - 1, column);
            QVERIFY(cell);
            QVERIFY(cell->state().selected);
            QVERIFY(!table->cellAt(0, column)->state().selected);
        }
    }

    void fontDialogColourButton() {
        QString name, text;
        // chooseFont blocks in the dialog's own event loop, so the timer is set beforehand and
        // fires inside that loop. Both strings are copied out for comparison after the dialog has
        // closed.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            if (auto* b = dialog->findChild<QAbstractButton*>("colorButton")) {
                name = b->accessibleName();
                text = shownText(b);
            }
            // Rejecting ends the dialog's loop, which lets chooseFont return, and with no choice
            // made its result is empty.
            static_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY(!chooseFont(nullptr, FontChoice{QFont(), QColor(Qt::black)}));
        // If the button was not found, both strings are empty and would compare equal; this line
        // makes that a failure.
        QVERIFY(!text.isEmpty());
        QCOMPARE(name, text);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
