// Keys in the dialogs, pressed on their real controls: Alt with a key types nothing anywhere (access
// keys still act), the digit filters keep to digits whatever modifier is held, and Tab leaves the
// text areas.
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/fontdialog.h"
#include "toolkit/memo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A register of one record in repair, the clock ticked.
struct Desk : Fixture {
    // The file has to be in place before start() reads it.
    Desk() {
        writeFile("base.dat", oneRecordRegister());
        start();
        tick();
    }
    // Opens the window `opener` shows and runs `step` in it, the window active as a person sees it.
    void open(const std::function<void()>& opener, const std::function<void(QDialog&)>& step) {
        // The opener does not return until the window closes, so the handler is queued before it
        // is called. A failed QVERIFY in the handler leaves only the handler: the step is skipped,
        // and the test must notice that from its results.
        prompts.answerExec([step](QDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            step(*d);
        });
        opener();
    }
    // Gives the action that opens a window, to be run later by open(). The action refers to the
    // main form, so it must not outlive the Desk.
    std::function<void()> opener(const QString& window) {
        TForm1& m = main();
        if (window == "Form2")
            return [&m] { m.BitBtn2->click(); };
        if (window == "Form3")
            return [&m] {
                // The editing window works on the current row, so the one record is selected
                // first.
                m.StringGrid1->setRow(1);
                m.BitBtn3->click();
            };
        if (window == "Form4")
            return [&m] { m.N16->trigger(); };
        if (window == "Form7")
            return [&m] { m.N8->trigger(); };
        if (window == "Form9")
            return [&m] { m.N12->trigger(); };
        if (window == "Form10")
            return [&m] { m.N13->trigger(); };
        if (window == "Form11")
            return [&m] { m.N14->trigger(); };
        // A name not listed gives an empty function, and calling that throws
        // std::bad_function_call, so a new window in the data tables needs a branch here.
        return {};
    }
};

// Presses `key` with Alt as the keyboard sends it: the key and the character it would type.
void altKey(QWidget* target, int key, const QString& text, Qt::KeyboardModifiers mods = Qt::AltModifier) {
    // The text is passed explicitly, because the tests ask whether that very character gets typed;
    // an event without text could not type anything in the first place.
    QTest::sendKeyEvent(QTest::Press, target, Qt::Key(key), text, mods);
    QTest::sendKeyEvent(QTest::Release, target, Qt::Key(key), text, mods);
}

// Alt with letters of both alphabets, a comma and a digit, then the logo key with a letter.
void altKeys(QWidget* target) {
    // Qt has no named keys for Cyrillic letters; their key code is the capital's Unicode value,
    // while the text is the small letter typed without Shift.
    altKey(target, 0x041E, QStringLiteral("о")); // О
    altKey(target, 0x0414, QStringLiteral("д")); // Д
    altKey(target, 0x042F, QStringLiteral("я")); // Я
    altKey(target, Qt::Key_B, QStringLiteral("b"));
    altKey(target, Qt::Key_Comma, QStringLiteral(","));
    // A digit gets through a digit filter, so only the rule about Alt can keep this one out of the
    // phone, IMEI, price and term fields.
    altKey(target, Qt::Key_5, QStringLiteral("5"));
    altKey(target, Qt::Key_B, QStringLiteral("b"), Qt::MetaModifier);
}

// Where the keys go: an edit, the text box of a list, or a text area.
QWidget* typingTarget(QDialog& d, const QString& control) {
    // A combo box is typed into through its line edit. The result is null when the control is not
    // found or the list is not editable, so callers check it before use.
    QWidget* w = d.findChild<QWidget*>(control);
    if (auto* list = qobject_cast<QComboBox*>(w))
        return list->lineEdit();
    return w;
}

// Any other kind of widget gives "?", which matches no expected text and so fails the comparison.
QString textOf(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* area = qobject_cast<Memo*>(w))
        return area->toPlainText();
    return QStringLiteral("?");
}

} // namespace

// The windows are opened through the main form's own buttons and menu items, and the keys are sent
// to the controls inside them. Results are copied out of the handler and compared after the window
// has closed.
class TestDialogKeys : public QObject {
    Q_OBJECT
private slots:
    // Alt with a key, whatever the key, types nothing into any dialog's control, filtered or not;
    // the plain keys around it type as before.
    void altTypesNothing_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("before"); // typed plainly before the Alt keys
        QTest::addColumn<QString>("after");  // typed plainly after them
        QTest::addColumn<QString>("shown");
        QTest::newRow("intake, name") << "Form2"
                                      << "Edit1"
                                      << "Тест"
                                      << ""
                                      << "Тест";
        // In digit fields the plain "b" typed after the Alt keys must be dropped as well. "1", the
        // Alt keys and "b" leave "1", so the filter still works afterwards.
        QTest::newRow("intake, phone") << "Form2"
                                       << "Edit2"
                                       << "1"
                                       << "b"
                                       << "1";
        QTest::newRow("intake, manufacturer list") << "Form2"
                                                   << "ComboBox1"
                                                   << "Alcatel"
                                                   << ""
                                                   << "Alcatel";
        QTest::newRow("intake, IMEI") << "Form2"
                                      << "Edit5"
                                      << "1"
                                      << "b"
                                      << "1";
        QTest::newRow("intake, price") << "Form2"
                                       << "Edit8"
                                       << "1"
                                       << "b"
                                       << "1";
        // Free text fields have nothing to type afterwards, as they have no filter to try; here
        // the Alt keys alone must leave "Тест" as it was.
        QTest::newRow("editing, name") << "Form3"
                                       << "Edit1"
                                       << "Тест"
                                       << ""
                                       << "Тест";
        QTest::newRow("editing, term") << "Form3"
                                       << "Edit9"
                                       << "6"
                                       << "b"
                                       << "6";
        QTest::newRow("editing, cost") << "Form3"
                                       << "Edit7"
                                       << "40"
                                       << ""
                                       << "40";
        QTest::newRow("report, day") << "Form4"
                                     << "ComboBox1"
                                     << "05"
                                     << ""
                                     << "05";
        QTest::newRow("receipt settings, firm") << "Form7"
                                                << "Edit1"
                                                << "Фирма"
                                                << ""
                                                << "Фирма";
        QTest::newRow("receipt settings, text") << "Form7"
                                                << "Memo1"
                                                << "Текст"
                                                << ""
                                                << "Текст";
        QTest::newRow("warranty text") << "Form9"
                                       << "Memo1"
                                       << "Текст"
                                       << ""
                                       << "Текст";
        QTest::newRow("general settings, currency") << "Form10"
                                                    << "Edit1"
                                                    << "руб."
                                                    << ""
                                                    << "руб.";
        QTest::newRow("server settings, server") << "Form11"
                                                 << "Edit1"
                                                 << "host"
                                                 << ""
                                                 << "host";
    }
    void altTypesNothing() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, shown);
        Desk f;
        // Filled by the handler. If that stops early, the text stays empty, and since no row
        // expects an empty text, the comparison fails.
        QString text;
        f.open(f.opener(window), [&](QDialog& d) {
            QWidget* target = typingTarget(d, control);
            QVERIFY2(target, qPrintable(control));
            target->setFocus();
            // The control may open with a text already in it, as when a record is edited. It is
            // cleared so that the result holds only what was typed here.
            if (auto* edit = qobject_cast<QLineEdit*>(target))
                edit->clear();
            else
                static_cast<Memo*>(target)->clear();
            typeText(target, before);
            altKeys(target);
            typeText(target, after);
            text = textOf(target);
            QVERIFY(d.isVisible());
        });
        // This runs once the window has closed, on the copy taken while the control still existed.
        QCOMPARE(text, shown);
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.prompts.calls().size(), 1); // the window itself, nothing the keys asked
    }

    // What the filtered fields show is what is stored: Alt's keys leave the phone a phone and the
    // term a whole number, so "OK" stores the warranty instead of failing on "5я".
    void altKeysReachNoRecord() {
        Desk f;
        f.open(f.opener("Form2"), [&](QDialog& d) {
            auto& intake = static_cast<TForm2&>(d);
            // Each field gets a plain "1" and then the Alt keys, so any character let through
            // would show next to the "1" in the stored record.
            for (QLineEdit* e : {intake.Edit1, intake.Edit2, intake.Edit4, intake.Edit5}) {
                e->setFocus();
                typeText(e, QStringLiteral("1"));
                altKeys(e);
            }
            // The receipt prompt opens inside the click below, while the intake window is still
            // open, so its answer is queued from within this handler.
            f.prompts.answerExec([](QDialog*) {}); // the receipt prompt
            QTest::mouseClick(intake.BitBtn1, Qt::LeftButton);
        });
        // The record from the file and the one just taken in, which is why row 2 is read below.
        QCOMPARE(f.main().RecordCount, 2);
        for (int column : {reg::ClientName, reg::ClientPhone, reg::Imei})
            QCOMPARE(std::string(f.main().StringGrid1->cell(column, 2)), std::string("1"));
        // The model column joins the manufacturer with the text of Edit4, so a clean "1" there
        // gives "Nokia 1".
        QCOMPARE(std::string(f.main().StringGrid1->cell(reg::PhoneModel, 2)), std::string("Nokia 1"));

        f.open(f.opener("Form3"), [&](QDialog& d) {
            auto& editing = static_cast<TForm3&>(d);
            editing.CheckBox1->setChecked(true);
            editing.ComboBox1->setCurrentIndex(1); // "месяцев"
            editing.Edit9->setFocus();
            editing.Edit9->clear();
            // Neither Alt key may leave a trace: the field stays empty and the plain "6" gives "6
            // месяцев". Had the 5 got in, the term would read 56.
            altKey(editing.Edit9, Qt::Key_5, QStringLiteral("5"));
            altKey(editing.Edit9, 0x042F, QStringLiteral("я"));
            typeText(editing.Edit9, QStringLiteral("6"));
            // Saving opens one more window from inside the click; it is dismissed by this answer.
            f.prompts.answerExec([](QDialog* card) { card->reject(); });
            QTest::mouseClick(editing.BitBtn1, Qt::LeftButton);
        });
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.main().StringGrid1->cellText(reg::Warranty, 1), QStringLiteral("6 месяцев"));
        QVERIFY(f.prompts.allAnswered());
    }

    // Where a dialog has access keys, Alt with the key's letter still acts: the font chooser's
    // captions move the focus to their fields, and nothing is typed there.
    void accessKeysStillAct() {
        QStringList moved;
        QString typed;
        int keys = 0;
        // chooseFont() blocks in an event loop of its own, so the steps are posted first. The
        // timer fires inside that loop, when the chooser is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QApplication::setActiveWindow(dialog);
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            auto* chooser = dialog->findChild<QFontDialog*>();
            QVERIFY(chooser);
            QLineEdit* start = nullptr;
            // The first visible line edit is the place each key is sent from. Hidden ones are
            // skipped because they cannot take the focus.
            for (QLineEdit* e : chooser->findChildren<QLineEdit*>())
                if (e->isVisible() && !start)
                    start = e;
            QVERIFY(start);
            for (QLabel* caption : chooser->findChildren<QLabel*>()) {
                // The access key is the letter after "&" in a caption that has a buddy. In "Font
                // st&yle" the mark is at 7, the letter at 8 is "y", and the key sent is Alt+Y. A
                // caption ending in "&" has no letter and is passed over.
                const qsizetype amp = caption->text().indexOf(QLatin1Char('&'));
                if (!caption->buddy() || !caption->isVisible() || amp < 0 || amp + 1 >= caption->text().size())
                    continue;
                QWidget* field = caption->buddy();
                const QChar letter = caption->text().at(amp + 1);
                ++keys;
                // The previous key may have moved the focus, so each round starts from the same
                // edit. Otherwise the focus could already be on the field under test, or the key
                // could go to another widget.
                start->setFocus();
                const QString before = start->text();
                altKey(QApplication::focusWidget(), int(letter.toUpper().unicode()), QString(letter.toLower()));
                QWidget* now = QApplication::focusWidget();
                // The focus may rest on the field itself, on a widget inside it, or on one that
                // names the field as its focus proxy; each counts as having moved there.
                if (now == field || (now && field->isAncestorOf(now)) || (now && now->focusProxy() == field))
                    moved << caption->text();
                if (start->text() != before)
                    typed += start->text();
            }
            // Closing the dialog ends the loop that chooseFont() is waiting in, and a rejected
            // dialog gives no font choice.
            dialog->reject();
        });
        QVERIFY(!chooseFont(nullptr, FontChoice{QFont(QStringLiteral("DejaVu Sans")), QColor(Qt::black)}));
        // Without a minimum, a chooser with no captions found would pass the next comparison as 0
        // equal to 0.
        QVERIFY(keys >= 2);
        QCOMPARE(moved.size(), keys);
        QCOMPARE(typed, QString());
    }

    // Tab leaves a text area for the next control, Shift+Tab for the one before, with or without
    // Ctrl; no TAB is typed, and the stored text holds none.
    void tabLeavesTheTextAreas_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus");
        // The table carries keys and modifiers as plain integers, which the test turns back into
        // Qt's types. Qt reports Tab with Shift as Key_Backtab, so the rows going backwards use
        // that key together with the Shift modifier.
        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
        QTest::newRow("warranty, Tab") << "Form9" << int(Qt::Key_Tab) << 0 << "Button1";
        QTest::newRow("warranty, Shift+Tab") << "Form9" << int(Qt::Key_Backtab) << shift << "BitBtn2";
        QTest::newRow("warranty, Ctrl+Tab") << "Form9" << int(Qt::Key_Tab) << ctrl << "Button1";
        QTest::newRow("warranty, Ctrl+Shift+Tab") << "Form9" << int(Qt::Key_Backtab) << (ctrl | shift) << "BitBtn2";
        QTest::newRow("receipt, Tab") << "Form7" << int(Qt::Key_Tab) << 0 << "Button1";
        QTest::newRow("receipt, Shift+Tab") << "Form7" << int(Qt::Key_Backtab) << shift << "Edit4";
        // Ctrl must make no difference: this row expects the same neighbour, Button1, as plain Tab
        // does.
        QTest::newRow("receipt, Ctrl+Tab") << "Form7" << int(Qt::Key_Tab) << ctrl << "Button1";
    }
    void tabLeavesTheTextAreas() {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        Desk f;
        QString text, focused, afterSix;
        f.open(f.opener(window), [&](QDialog& d) {
            auto* area = d.findChild<Memo*>(QStringLiteral("Memo1"));
            area->setFocus();
            typeText(area, QStringLiteral("abc"));
            // The key is sent to the area itself, with "abc" already in it, so a typed TAB would
            // show up in the text.
            QTest::keyClick(area, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            text = area->toPlainText();
            // With nothing focused the name is empty and matches no expected control, so losing
            // the focus altogether fails too.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            // Six more, each from the text area: still nothing typed.
            for (int i = 0; i < 6; ++i) {
                // The key before has moved the focus away, so the area takes it back before each
                // further press.
                area->setFocus();
                QTest::keyClick(area, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            }
            afterSix = area->toPlainText();
            // BitBtn1 stores the text, so the file can be checked as well as the control.
            QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        });
        QCOMPARE(text, QStringLiteral("abc"));
        QCOMPARE(focused, focus);
        QCOMPARE(afterSix, QStringLiteral("abc"));
        // After seven presses the file holds the three letters and a line end, which is added on
        // saving, and no TAB. Form9 writes "garant.dat" and Form7 "kvit.dat"; a window added to
        // the table needs its file named here.
        QCOMPARE(f.readFile(window == "Form9" ? "garant.dat" : "kvit.dat"), QByteArray("abc\r\n"));
    }
};

QTEST_MAIN(TestDialogKeys)
#include "tst_dialog_keys.moc"
