// What a screen reader hears: every control a person can reach is named by the text it shows.
#include "intake/windows/unit2.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit4.h"
#include "testsupport.h"
#include "toolkit/fontdialog.h"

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

} // namespace

// The first two tests each build their own Fixture, so a moved clock or a changed month in one
// does not reach the other; the font dialog is tested without a Fixture.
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
