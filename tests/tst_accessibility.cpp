// What a screen reader hears: every control a person can reach is named by the text it shows.
#include "register/unit1.h"
#include "testsupport.h"
#include "toolkit/fontdialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace {

QString shownText(const QAbstractButton* button) {
    QString text = button->text();
    return text.remove(QLatin1Char('&'));
}

bool reachable(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus;
}

// A combo box's own line edit and pop-up list speak for the combo box.
bool partOfComboBox(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return true;
    return false;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyWindowNamesItsControls() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& main = f.start().form1();
        // The dialogs are children of the main window, so one walk reaches every window.
        int buttons = 0;
        for (QAbstractButton* b : main.findChildren<QAbstractButton*>()) {
            if (!reachable(b) || b->text().isEmpty())
                continue;
            ++buttons;
            QCOMPARE(b->window()->objectName() + "/" + b->objectName() + ": " + b->accessibleName(),
                     b->window()->objectName() + "/" + b->objectName() + ": " + shownText(b));
        }
        QVERIFY(buttons > 30); // the dialogs' buttons were walked too
        const QList<QWidget*> all = main.findChildren<QWidget*>();
        for (QWidget* w : all) {
            if (!reachable(w) || partOfComboBox(w))
                continue;
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QAbstractItemView*>(w)) {
                if (w->accessibleName().isEmpty())
                    QFAIL(qPrintable(w->window()->objectName() + "/" + w->objectName() + " has no accessible name"));
            }
        }
    }

    void fontDialogColourButton() {
        QString name, text;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            if (auto* b = dialog->findChild<QAbstractButton*>("colorButton")) {
                name = b->accessibleName();
                text = shownText(b);
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY(!chooseFont(nullptr, FontChoice{QFont(), QColor(Qt::black)}));
        QVERIFY(!text.isEmpty());
        QCOMPARE(name, text);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
