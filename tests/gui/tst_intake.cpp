// Taking a phone in: the dialog typed key by key, the checks, the filters, the lists' hand-typed
// items, what carries over between intakes, and the record that reaches "base.dat".
#include "core/cp1251.h"
#include "focusatmessage.h"
#include "intake/intake.h"
#include "intake/windows/unit2.h"
#include "printing/windows/unit5.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit10.h"
#include "testsupport.h"
#include "toolkit/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// UTF-8 bytes, so it has to be read with fromUtf8(). The two literals join into one text, and the
// space that ends the first is part of it.
const char* const kPhoneMessage = "Введите номер телефона клиента! Если у клиента нет контактного номера телефона, "
                                  "введите в поле символ \"-\"";

// Pastes as the edit's context menu does: the way in that no key filter sees.
void pasteFromContextMenu(QLineEdit* edit) {
    // The caller owns the menu Qt creates here, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    QAction* paste = nullptr;
    // Compared by its beginning, because Qt may add the shortcut after the words. The match relies
    // on Qt's own untranslated English text.
    for (QAction* a : menu->actions())
        if (a->text().startsWith(QLatin1String("&Paste")))
            paste = a;
    // A failed check here returns from this helper only; the calling test is marked as failed but
    // goes on.
    if (!paste)
        QFAIL("the context menu has no paste");
    // Qt disables the action while the clipboard has nothing to paste, so the clipboard must be
    // filled before this helper is called.
    QVERIFY(paste->isEnabled());
    paste->trigger();
}

// A fresh program over an empty register, the clock already ticked.
struct Intake : Fixture {
    // Stands between the program and the scripted prompts and notes which widget had the focus
    // when each message came up.
    FocusAtMessage asked{prompts};
    Intake() {
        writeFile("base.dat", QByteArray());
        // Built here and not with start(), so that the program asks through `asked`. The clock is
        // read through `this` at each call, so a test that changes `clock` moves the program's
        // time as well.
        program = std::make_unique<Program>(dir.path(), asked, [this] { return clock; });
        tick();
    }
    // `asked` is a member of this struct and would go before the base that holds the program, so
    // the program is released by hand first.
    ~Intake() { program.reset(); } // before the prompts it asks through
    TForm2& dialog() const { return program->form2(); }
    // Answers the print prompt with "Нет".
    void answerNo() {
        // The button is found by its object name, which keeps the helper independent of the
        // prompt's class. Call it before the action that brings the prompt up.
        prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
    }
    // Opens the intake dialog with "Новый" and runs `step` in it.
    void open(const std::function<void(TForm2&)>& step) {
        // The step is queued first, since the click opens the dialog, runs the step and returns
        // only when the dialog is done. A failed check inside a step leaves only the step, so many
        // tests copy values out and compare them afterwards.
        prompts.answerExec([step](QDialog* d) { step(static_cast<TForm2&>(*d)); });
        main().BitBtn2->click();
    }
    // Copies the text, so the result stays valid when the grid changes later.
    std::string cell(int column, int row) const { return std::string(main().StringGrid1->cell(column, row)); }
};

// Asks the dialog for its own focus widget, which Qt keeps even while the window is not active. An
// empty name means that no child has the focus.
QString focusName(QDialog& d) {
    return d.focusWidget() ? d.focusWidget()->objectName() : QString();
}

void enter(QWidget* w) {
    QTest::keyClick(w, Qt::Key_Return);
}

// The required fields filled, the lists on their first items.
void fillRequired(TForm2& d) {
    // With both lists on their first items this gives the model "Nokia 3310". The "-" is the
    // answer the phone message allows for a client without a number. Edit3 and Edit7 are left
    // alone, so a test that selects a list's last item must fill them itself.
    d.Edit1->setText(QStringLiteral("Петров"));
    d.Edit2->setText(QStringLiteral("-"));
    d.Edit4->setText(QStringLiteral("3310"));
    d.Edit5->setText(QStringLiteral("123"));
}

} // namespace

// Each test has its own program and folder. Lists, check boxes and shown edits carry over between
// intakes of one program, so a shared one would make the tests depend on their order.
class TestIntake : public QObject {
    Q_OBJECT
private slots:
    // Goes through the dialog as a user would, with the keyboard alone, then compares the file
    // byte by byte and loads it again in a second program.
    void wholeIntakeTypedKeyByKey() {
        Intake f;
        // The currency from the general settings; it is saved with the record, as the last
        // argument of fieldsOf() below shows.
        f.program->form10().Edit1->setText(QStringLiteral("руб."));
        QString receiptLine, dateLine;
        QStringList focusChain;
        f.open([&](TForm2& d) {
            receiptLine = d.Label10->text();
            dateLine = d.Label9->text();
            // Never chooses a widget: it types wherever the focus is and lets Enter move on. A
            // wrong step in the chain would send the following texts to the wrong fields and show
            // in `focusChain`.
            auto typeHere = [&](const QString& text) {
                focusChain << focusName(d);
                typeText(d.focusWidget(), text);
                enter(d.focusWidget());
            };
            typeHere(QStringLiteral("Иванов Иван Иванович"));
            typeHere(QStringLiteral("8-029-123.45.67"));
            typeHere(QString()); // the manufacturer list, on "Nokia"
            typeHere(QStringLiteral("3310"));
            typeHere(QStringLiteral("356938035643809"));
            typeHere(QStringLiteral("BL-5C"));
            typeHere(QString()); // the fault list, on "не вкл."
            // Must come before the last Enter, which accepts the intake and brings up the print
            // prompt at once.
            f.answerNo();
            typeHere(QStringLiteral("150")); // Enter in the price accepts
        });
        // Edit3 and Edit7 are absent because they stay hidden while the lists stand on ordinary
        // items, and Enter passes them by.
        QCOMPARE(focusChain,
                 (QStringList{"Edit1", "Edit2", "ComboBox1", "Edit4", "Edit5", "Edit6", "ComboBox2", "Edit8"}));
        QCOMPARE(receiptLine, QStringLiteral("Квитанция №1"));
        QCOMPARE(dateLine, QStringLiteral("от 07.03.2025"));
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.dialog().isHidden());

        // The 17 columns as the file must hold them. The model joins the list's item and the typed
        // text with a space, and the completeness comes from the two boxes ticked by default.
        const std::vector<std::string> columns = {"1",
                                                  w("Иванов Иван Иванович"),
                                                  "8-029-123.45.67",
                                                  "Nokia 3310",
                                                  "356938035643809",
                                                  "BL-5C",
                                                  w("не вкл."),
                                                  "07.03.2025",
                                                  "150",
                                                  "",
                                                  "-",
                                                  w("ТА;АКБ"),
                                                  "",
                                                  "",
                                                  "",
                                                  "",
                                                  ""};
        // The record already carries the counter 2, the number of the next receipt, and not yet
        // the mark that the answer to the print prompt puts into the grid.
        QCOMPARE(f.readFile("base.dat"), recordBytes(fieldsOf(columns, "", "", "", "", w("руб.")), 2));
        TForm1& m = f.main();
        QCOMPARE(m.RecordCount, 1);
        QCOMPARE(m.NextReceiptNo, 2);
        // The heading and one record.
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        for (int c = 0; c < 17; ++c)
            if (c != reg::ReceiptPrinted)
                QCOMPARE(f.cell(c, 1), columns[size_t(c)]);
        QCOMPARE(f.cell(reg::ReceiptPrinted, 1), std::string("-")); // the prompt's "Нет", in the grid only

        // A restart reads back exactly that register.
        Fixture again;
        again.writeFile("base.dat", f.readFile("base.dat"));
        again.start();
        QCOMPARE(again.main().RecordCount, 1);
        QCOMPARE(again.main().NextReceiptNo, 2);
        QCOMPARE(again.main().StringGrid1->cell(reg::PhoneModel, 1), std::string_view("Nokia 3310"));
    }

    void dialogControls() {
        Intake f;
        TForm2& d = f.dialog();
        QCOMPARE(d.windowTitle(), QStringLiteral("Новая квитанция"));
        QCOMPARE(d.size(), QSize(605, 305));
        QCOMPARE(d.ComboBox1->count(), 15);
        // The hand-typed item comes last in both lists: index 14 here and 13 in the fault list.
        // The other tests select it by these numbers.
        QCOMPARE(d.ComboBox1->itemText(14), QStringLiteral("другой"));
        QCOMPARE(d.ComboBox1->currentIndex(), 0);
        QCOMPARE(d.ComboBox2->count(), 14);
        QCOMPARE(d.ComboBox2->itemText(13), QStringLiteral("другое"));
        QCOMPARE(d.ComboBox2->currentIndex(), 0);
        // Item 8 is shown with the Ukrainian letter (0xBA in the code page).
        QCOMPARE(cp1251::encode(d.ComboBox2->itemText(8)),
                 std::string("\xE2\xFB\xEA\xEB\xFE\xF7\xE0\xBA\xF2\xF1\xFF"));
        QVERIFY(d.Edit3->isHidden());
        QVERIFY(d.Edit7->isHidden());
        QVERIFY(d.CheckBox1->isChecked());
        QVERIFY(d.CheckBox2->isChecked());
        QVERIFY(!d.CheckBox3->isChecked());
        QCOMPARE(d.BitBtn1->text(), QStringLiteral("ОК"));
        // A dialog's buttons are auto-default in Qt, and Enter in an edit would then press one of
        // them. Here Enter has to move the focus from field to field.
        QVERIFY(!d.BitBtn1->autoDefault() && !d.BitBtn2->autoDefault());
        // A plain QLineEdit stops at 32767 characters, so the limit has to be raised explicitly.
        QVERIFY(d.Edit1->maxLength() > 1000000); // no length limit
        QCOMPARE(intake::checkMessage(intake::Check::Phone).size(), 105);
        QCOMPARE(intake::checkMessage(intake::Check::Phone), QString::fromUtf8(kPhoneMessage));
    }

    // `empty` names the edits cleared before accepting, the two numbers are list positions, and
    // `focus` is the field that must be complained about. The rows with several empty edits name
    // them out of order on purpose: the first in the dialog's order wins, not the first in the
    // list.
    void failedCheckNamesItsFieldAndWritesNothing_data() {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<int>("manufacturer");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("byEnter");
        struct Row {
            const char* name;
            QStringList empty;
            int manufacturer, fault;
            const char* focus;
            const char* message;
        };
        const Row rows[] = {
            {"name", {"Edit1"}, 0, 0, "Edit1", "Введите Ф.И.О."},
            {"phone", {"Edit2"}, 0, 0, "Edit2", kPhoneMessage},
            {"hand-typed manufacturer", {"Edit3"}, 14, 0, "Edit3", "Введите производителя телефона"},
            {"model", {"Edit4"}, 0, 0, "Edit4", "Введите модель телефона"},
            {"imei", {"Edit5"}, 0, 0, "Edit5", "Введите IMEI"},
            {"hand-typed fault", {"Edit7"}, 0, 13, "Edit7", "Введите неисправность"},
            {"first of several", {"Edit5", "Edit2", "Edit4"}, 14, 13, "Edit2", kPhoneMessage},
            {"model before imei", {"Edit5", "Edit4", "Edit7"}, 0, 13, "Edit4", "Введите модель телефона"},
        };
        // Eight situations, each accepted by the button and by Enter in the price, make sixteen
        // rows.
        for (const Row& r : rows)
            for (bool byEnter : {false, true})
                QTest::addRow("%s%s", r.name, byEnter ? ", Enter in the price" : "")
                    << r.empty << r.manufacturer << r.fault << QString::fromLatin1(r.focus)
                    << QString::fromUtf8(r.message) << byEnter;
    }
    // Fills the whole dialog, empties the edits of the row and tries to accept. One message, the
    // focus on the field and an untouched register are expected, with the dialog still open.
    void failedCheckNamesItsFieldAndWritesNothing() {
        QFETCH(QStringList, empty);
        QFETCH(int, manufacturer);
        QFETCH(int, fault);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        QFETCH(bool, byEnter);
        Intake f;
        bool stillOpen = false;
        QString focused;
        f.open([&](TForm2& d) {
            fillRequired(d);
            // Position 14 or 13 makes the hand-typed edit required. With other positions that edit
            // may be empty, as the other tests show.
            d.ComboBox1->setCurrentIndex(manufacturer);
            d.Edit3->setText(QStringLiteral("Alcatel"));
            d.ComboBox2->setCurrentIndex(fault);
            d.Edit7->setText(QStringLiteral("экран"));
            d.Edit8->setText(QStringLiteral("10"));
            // Runs last, after everything has been filled, so that exactly the named edits are
            // empty.
            for (const QString& name : empty)
                d.findChild<QLineEdit*>(name)->clear();
            if (byEnter) {
                d.Edit8->setFocus();
                enter(d.Edit8);
            } else {
                QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            }
            // Read while the step runs, since the dialog is gone from the screen once open()
            // returns.
            stillOpen = d.isVisible();
            focused = focusName(d);
        });
        QVERIFY(stillOpen);
        QCOMPARE(focused, focus);
        // `focused` is taken after the message; this is the focus at the moment it appeared. The
        // single entry also shows that only one message came.
        QCOMPARE(f.asked.focus, QStringList{focus}); // already there when the message came up
        QCOMPARE(f.prompts.messages(), QStringList{message});
        QVERIFY(f.prompts.unanswered().isEmpty()); // no print prompt
        QCOMPARE(f.main().RecordCount, 0);
        QCOMPARE(f.main().NextReceiptNo, 1);
        QCOMPARE(f.cell(reg::ReceiptNo, 1), std::string());
        // The file was created empty and must still be, so the failed check stopped the intake
        // before any save.
        QCOMPARE(f.readFile("base.dat"), QByteArray());
    }

    void enterInAnEmptyRequiredEditKeepsTheFocus_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << "Edit1"
                              << "Введите Ф.И.О.";
        QTest::newRow("phone") << "Edit2" << QString::fromUtf8(kPhoneMessage);
        QTest::newRow("manufacturer") << "Edit3"
                                      << "Введите производителя телефона";
        QTest::newRow("model") << "Edit4"
                               << "Введите модель телефона";
        QTest::newRow("imei") << "Edit5"
                              << "Введите IMEI";
        QTest::newRow("fault") << "Edit7"
                               << "Введите неисправность";
    }
    // Here Enter is pressed in the empty field itself. All the other edits are empty too, yet only
    // the field being left is complained about, and the focus does not move on.
    void enterInAnEmptyRequiredEditKeepsTheFocus() {
        QFETCH(QString, edit);
        QFETCH(QString, message);
        Intake f;
        QString focused;
        f.open([&](TForm2& d) {
            // The last items bring Edit3 and Edit7 onto the screen; while hidden they could not
            // take the focus for their rows.
            d.ComboBox1->setCurrentIndex(14);
            d.ComboBox2->setCurrentIndex(13);
            auto* e = d.findChild<QLineEdit*>(edit);
            e->setFocus();
            enter(e);
            focused = focusName(d);
        });
        QCOMPARE(focused, edit);
        QCOMPARE(f.asked.focus, QStringList{edit});
        QCOMPARE(f.prompts.messages(), QStringList{message});
        QCOMPARE(f.main().RecordCount, 0);
    }

    // Types the same mixed text into free and filtered edits, then tries the two ways in that send
    // no ordinary key presses: an input method and the context menu's paste.
    void numericFiltersDropLettersButNotPastedText() {
        Intake f;
        QMap<QString, QString> typed;
        QString pasted;
        f.open([&](TForm2& d) {
            for (QLineEdit* e : {d.Edit1, d.Edit2, d.Edit4, d.Edit5, d.Edit6, d.Edit8}) {
                // The filtered edits keep digits, "-" and ".", so this leaves "1-2.3", and the
                // Backspace after it makes "1-2.". The others keep everything and lose only the
                // "+".
                typeText(e, QStringLiteral("a1Б-2. x3,+"));
                QTest::keyClick(e, Qt::Key_Backspace);
                typed[e->objectName()] = e->text();
            }
            // A character composed by an input method is filtered as well.
            d.Edit5->clear();
            // Delivers a whole text in one event. The filter has to go through it character by
            // character: of "7жq-.8" it keeps "7-.8".
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("7жq-.8"));
            QApplication::sendEvent(d.Edit5, &composed);
            typed["composed"] = d.Edit5->text();
            // Set before the paste, whose menu item would otherwise be disabled.
            QApplication::clipboard()->setText(QStringLiteral("abc"));
            d.Edit2->clear();
            pasteFromContextMenu(d.Edit2);
            pasted = d.Edit2->text();
        });
        const QString all = QStringLiteral("a1Б-2. x3,");
        QCOMPARE(typed.value("Edit1"), all);
        QCOMPARE(typed.value("Edit4"), all);
        QCOMPARE(typed.value("Edit6"), all);
        // Backspace passes the filter too: it took the last kept character.
        QCOMPARE(typed.value("Edit2"), QStringLiteral("1-2."));
        QCOMPARE(typed.value("Edit5"), QStringLiteral("1-2."));
        QCOMPARE(typed.value("Edit8"), QStringLiteral("1-2."));
        QCOMPARE(typed.value("composed"), QStringLiteral("7-.8"));
        QCOMPARE(pasted, QStringLiteral("abc")); // pasted text is not filtered
    }

    // Ctrl with a letter types a control character, which the numeric filter drops like any other:
    // the key's paste, cut, undo or copy does not happen there. The unfiltered edits keep them.
    void ctrlKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("filteredText");
        QTest::addColumn<QString>("filteredClipboard");
        QTest::addColumn<QString>("plainText");
        QTest::addColumn<QString>("plainClipboard");
        // Each edit holds 12-39, the 9 typed last, all of it selected; the clipboard holds 45.
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << "12-39"
                                << "45"
                                << "45"
                                << "45";
        // A cut that works empties the edit and moves 12-39 to the clipboard; in the filtered
        // edits neither happens.
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << "12-39"
                                << "45"
                                << ""
                                << "12-39";
        // Undo takes back the 9, the only typed character, and gives 12-3.
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << "12-39"
                                << "45"
                                << "12-3"
                                << "45";
        // The text alone could not tell whether the copy happened, so the clipboard is compared as
        // well.
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << "12-39"
                                << "45"
                                << "12-39"
                                << "12-39";
    }
    void ctrlKeys() {
        QFETCH(int, key);
        QFETCH(QString, filteredText);
        QFETCH(QString, filteredClipboard);
        QFETCH(QString, plainText);
        QFETCH(QString, plainClipboard);
        Intake f;
        QMap<QString, QString> texts, clipboards;
        f.open([&](TForm2& d) {
            for (QLineEdit* e : {d.Edit1, d.Edit2, d.Edit5, d.Edit8}) {
                // Set again for each edit, because a cut or copy in the one before has replaced
                // it.
                QApplication::clipboard()->setText(QStringLiteral("45"));
                e->setFocus();
                // setText() clears the undo history, so the 9 typed next is the one step Ctrl+Z
                // can take back.
                e->setText(QStringLiteral("12-3"));
                typeText(e, QStringLiteral("9"));
                e->selectAll();
                QTest::keyClick(e, Qt::Key(key), Qt::ControlModifier);
                texts[e->objectName()] = e->text();
                clipboards[e->objectName()] = QApplication::clipboard()->text();
            }
        });
        for (const char* filtered : {"Edit2", "Edit5", "Edit8"}) {
            QCOMPARE(texts.value(filtered), filteredText);
            QCOMPARE(clipboards.value(filtered), filteredClipboard);
        }
        QCOMPARE(texts.value("Edit1"), plainText);
        QCOMPARE(clipboards.value("Edit1"), plainClipboard);
        QCOMPARE(f.main().RecordCount, 0);
    }

    // Follows one dialog through four openings, as the list's position and the visibility of its
    // edit outlive an intake: accepted, accepted after a complaint, cancelled, and opened once
    // more.
    void handTypedManufacturerAndWhatCarriesOver() {
        Intake f;
        // First intake: "другой" shows its edit and puts the focus there.
        f.open([&](TForm2& d) {
            QVERIFY(d.Edit3->isHidden());
            d.ComboBox1->setCurrentIndex(14);
            QVERIFY(d.Edit3->isVisible());
            QCOMPARE(focusName(d), QStringLiteral("Edit3"));
            // Goes back to the list on purpose, to show that Enter there leads to the model and
            // skips the edit even while it is shown.
            d.ComboBox1->setFocus();
            enter(d.ComboBox1); // the list passes Enter on to the model, "другой" or not
            QCOMPARE(focusName(d), QStringLiteral("Edit4"));
            d.Edit3->setFocus();
            typeText(d.Edit3, QStringLiteral("Alcatel"));
            enter(d.Edit3);
            QCOMPARE(focusName(d), QStringLiteral("Edit4"));
            d.Edit1->setText(QStringLiteral("Сидоров"));
            d.Edit2->setText(QStringLiteral("-"));
            d.Edit4->setText(QStringLiteral("OT-535"));
            d.Edit5->setText(QStringLiteral("1"));
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(f.cell(reg::PhoneModel, 1), std::string("Alcatel OT-535"));
        // Accepting hides the edit but leaves the list on position 14, and that pair is what the
        // second intake starts from.
        QVERIFY(f.dialog().Edit3->isHidden());

        // Second intake: the list still on "другой", its edit hidden and empty; "ОК" asks for it.
        bool hiddenAtStart = false;
        QString focused;
        f.open([&](TForm2& d) {
            QCOMPARE(d.ComboBox1->currentIndex(), 14);
            hiddenAtStart = d.Edit3->isHidden();
            QVERIFY(d.Edit3->text().isEmpty());
            fillRequired(d);
            // The first click fails, since position 14 needs a text and the edit is empty. It
            // shows the edit again and puts the focus in it, and the second click goes through.
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            focused = focusName(d);
            QVERIFY(d.Edit3->isVisible()); // shown again so the manufacturer can be typed
            typeText(d.Edit3, QStringLiteral("Fly"));
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QVERIFY(hiddenAtStart);
        QCOMPARE(focused, QStringLiteral("Edit3"));
        // One message in all: the first intake gave none and the second one only for its first
        // click.
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Введите производителя телефона")});
        QCOMPARE(f.cell(reg::PhoneModel, 2), std::string("Fly 3310"));

        // Another item and then "другой" again shows the edit; a cancelled intake leaves it shown.
        f.open([&](TForm2& d) {
            QVERIFY(d.Edit3->isHidden());
            // The list already stands on 14, and selecting the current item changes nothing. Going
            // over item 3 makes it a real change, which shows the edit.
            d.ComboBox1->setCurrentIndex(3);
            d.ComboBox1->setCurrentIndex(14);
            QVERIFY(d.Edit3->isVisible());
            QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
        });
        QVERIFY(f.dialog().isHidden());
        f.open([&](TForm2& d) {
            // Cancelling, unlike accepting, does not hide the edit. Its text is still cleared when
            // the dialog opens.
            QVERIFY(d.Edit3->isVisible());
            QVERIFY(d.Edit3->text().isEmpty());
            d.reject();
        });
        QCOMPARE(f.main().RecordCount, 2);
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // The fault list differs from the manufacturer list: its edit stays visible after an accepted
    // intake, so the next one opens with it shown and empty.
    void handTypedFaultStaysShown() {
        Intake f;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.ComboBox2->setCurrentIndex(13);
            QVERIFY(d.Edit7->isVisible());
            QCOMPARE(focusName(d), QStringLiteral("Edit7"));
            typeText(d.Edit7, QStringLiteral("разбит экран"));
            enter(d.Edit7);
            QCOMPARE(focusName(d), QStringLiteral("Edit8"));
            f.answerNo();
            enter(d.Edit8);
        });
        QCOMPARE(f.cell(reg::Fault, 1), w("разбит экран"));
        f.open([&](TForm2& d) {
            QCOMPARE(d.ComboBox2->currentIndex(), 13);
            QVERIFY(d.Edit7->isVisible());
            QVERIFY(d.Edit7->text().isEmpty());
            fillRequired(d);
            // The edit was emptied at opening and fillRequired() does not fill it, so accepting
            // stops at the fault.
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
            QCOMPARE(focusName(d), QStringLiteral("Edit7"));
        });
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Введите неисправность")});
        QCOMPARE(f.main().RecordCount, 1);
    }

    // Typing over a selected item has to take the list off that item, index -1, and hide the edit
    // that belonged to it, without moving the focus out of the box.
    void textTypedIntoAListSelectsNothing() {
        Intake f;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.ComboBox1->setCurrentIndex(14);
            d.ComboBox1->setFocus();
            // With the whole text selected, the first typed character replaces "другой" instead of
            // being added to it.
            d.ComboBox1->lineEdit()->selectAll();
            // A first character the code page lacks is replaced as it comes in; the focus stays in the
            // list's box all along.
            typeText(d.ComboBox1, QStringLiteral("\u4E2DAlcatel"));
            // The character outside the code page becomes "?" and the rest follows it, so what is
            // shown is already what can be stored.
            QCOMPARE(d.ComboBox1->currentText(), QStringLiteral("?Alcatel"));
            QCOMPARE(d.ComboBox1->currentIndex(), -1);
            QVERIFY(d.Edit3->isHidden());
            QCOMPARE(focusName(d), QStringLiteral("ComboBox1"));
            d.ComboBox2->setFocus();
            d.ComboBox2->lineEdit()->selectAll();
            typeText(d.ComboBox2, QStringLiteral("экран"));
            QCOMPARE(d.ComboBox2->currentIndex(), -1);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        // What was typed is stored, as the hand-typed item's edit would store it.
        QCOMPARE(f.cell(reg::PhoneModel, 1), w("?Alcatel 3310"));
        QCOMPARE(f.cell(reg::Fault, 1), w("экран"));
    }

    // Text typed into a list's own box with no item selected is stored, as the hand-typed item's
    // edit stores its text; a typed text that spells an item is that item. Enter goes on as before
    // and nothing is asked.
    void textTypedIntoAListIsStored_data() {
        QTest::addColumn<QString>("manufacturer"); // typed into the manufacturer list's box
        QTest::addColumn<QString>("fault");        // typed into the fault list's box
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("neither is an item") << "Alcatel"
                                            << "не заряжается" << wb("Alcatel 3310") << wb("не заряжается");
        // The typed fault has the Ukrainian letter, as the list shows it, and the stored one the
        // Russian letter: a text that spells an item is stored the way the item is.
        QTest::newRow("items spelled") << "Samsung"
                                       << "выключаєтся" << wb("Samsung 3310") << wb("выключается");
        // An emptied box stores an empty text. The model then keeps the space that joins it to the
        // manufacturer and becomes " 3310"; no check stops the intake.
        QTest::newRow("boxes emptied") << ""
                                       << "" << wb(" 3310") << QByteArray();
    }
    void textTypedIntoAListIsStored() {
        QFETCH(QString, manufacturer);
        QFETCH(QString, fault);
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, stored);
        Intake f;
        QStringList focus;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.ComboBox1->setFocus();
            d.ComboBox1->lineEdit()->selectAll();
            // Empties the box by key. In the row with empty texts nothing is typed afterwards, so
            // without this the first item would remain.
            QTest::keyClick(d.ComboBox1->lineEdit(), Qt::Key_Backspace);
            typeText(d.ComboBox1->lineEdit(), manufacturer);
            // Holds for "Samsung" too: typing does not select the item, and the spelling is
            // matched only when the intake is stored.
            QCOMPARE(d.ComboBox1->currentIndex(), -1);
            enter(d.ComboBox1->lineEdit());
            focus << focusName(d);
            d.ComboBox2->setFocus();
            d.ComboBox2->lineEdit()->selectAll();
            QTest::keyClick(d.ComboBox2->lineEdit(), Qt::Key_Backspace);
            typeText(d.ComboBox2->lineEdit(), fault);
            QCOMPARE(d.ComboBox2->currentIndex(), -1);
            enter(d.ComboBox2->lineEdit());
            focus << focusName(d);
            f.answerNo();
            enter(d.Edit8);
        });
        // Enter leads from each list to the same field as with a selected item, and with no
        // message on the way.
        QCOMPARE(focus, (QStringList{"Edit4", "Edit8"}));
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(QByteArray::fromStdString(f.cell(reg::PhoneModel, 1)), model);
        QCOMPARE(QByteArray::fromStdString(f.cell(reg::Fault, 1)), stored);
        // Looks for the model in the saved file as well, so the text reached the disk and not just
        // the grid.
        QVERIFY(f.readFile("base.dat").contains(model));
    }

    // Enter on a focused button presses it, as Space does: Tab from the last check box onto "ОК"
    // or "Отмена", then Enter; and "Да" of the print prompt, which has the focus as it opens.
    void enterPressesTheFocusedButton_data() {
        // `tabs` counts the steps from the last check box: one reaches "ОК", two reach "Отмена".
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("ОК, Return") << 1 << int(Qt::Key_Return) << 0;
        QTest::newRow("ОК, the keypad's Enter") << 1 << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Отмена") << 2 << int(Qt::Key_Return) << 0;
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // Sends the row's key with its modifiers; the keypad's Enter is a separate key code in Qt
        // and comes with a modifier of its own.
        const auto press = [&](QWidget* w) { QTest::keyClick(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); };
        Intake f;
        QString onButton, inPrompt;
        bool stillOpen = true;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.CheckBox3->setFocus();
            for (int i = 0; i < tabs; ++i)
                QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            onButton = focusName(d);
            // Only "ОК" leads to the prompts. Answers queued for "Отмена" would stay unused and
            // fail the allAnswered() check below.
            if (tabs == 1) {
                f.prompts.answerExec([&](QDialog* p) {
                    // As the prompt opens modally: active, the focus on its first button.
                    QApplication::setActiveWindow(p);
                    QVERIFY(QTest::qWaitForWindowActive(p));
                    inPrompt = p->focusWidget() ? p->focusWidget()->objectName() : QString();
                    press(p->focusWidget() ? p->focusWidget() : p);
                });
                // "Да" goes on to the printer dialog, and false declines it, so nothing is
                // printed.
                f.prompts.answerPrint([](QPrinter&) { return false; });
            }
            // For "ОК" this returns after the print prompt and the printer dialog have both been
            // answered.
            press(d.focusWidget());
            stillOpen = d.isVisible();
        });
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.messages().isEmpty());
        if (tabs == 1) {
            QCOMPARE(onButton, QStringLiteral("BitBtn1"));
            QCOMPARE(inPrompt, QStringLiteral("BitBtn1"));
            QCOMPARE(f.main().RecordCount, 1);
            // Exactly one request to print shows that Enter pressed "Да" and not the other button.
            QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Print).size(), 1);
        } else {
            QCOMPARE(onButton, QStringLiteral("BitBtn2"));
            QVERIFY(!stillOpen);
            QCOMPARE(f.main().RecordCount, 0);
        }
    }

    // Item 8 is the special case: the list shows it with 0xBA and the record gets 0xE5. The first
    // item and item 12 are stored as ordinary code page text.
    void faultTexts_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("first") << 0 << wb("не вкл.");
        QTest::newRow("8 in Russian") << 8 << QByteArray("\xE2\xFB\xEA\xEB\xFE\xF7\xE0\xE5\xF2\xF1\xFF");
        QTest::newRow("12") << 12 << wb("Не видит SIM");
    }
    void faultTexts() {
        QFETCH(int, index);
        QFETCH(QByteArray, stored);
        Intake f;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.ComboBox2->setCurrentIndex(index);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(QByteArray::fromStdString(f.cell(reg::Fault, 1)), stored);
    }

    // The battery and the charger each bring their own ";" in front, and the phone brings none.
    // Without the phone the text therefore starts with ";", as in ";АКБ", and with nothing ticked
    // it is empty.
    void completeness_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<bool>("charger");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << true << true << true << "ТА;АКБ;Зар";
        QTest::newRow("phone, charger") << true << false << true << "ТА;Зар";
        QTest::newRow("phone") << true << false << false << "ТА";
        QTest::newRow("battery") << false << true << false << ";АКБ";
        QTest::newRow("charger") << false << false << true << ";Зар";
        QTest::newRow("none") << false << false << false << "";
    }
    void completeness() {
        QFETCH(bool, phone);
        QFETCH(bool, battery);
        QFETCH(bool, charger);
        QFETCH(QString, text);
        Intake f;
        f.open([&](TForm2& d) {
            fillRequired(d);
            d.CheckBox1->setChecked(phone);
            d.CheckBox2->setChecked(battery);
            d.CheckBox3->setChecked(charger);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(f.cell(reg::Completeness, 1), w(text.toUtf8().constData()));
    }

    // Changes every kind of control in a first intake and opens the dialog again a day later. The
    // edits are emptied and the number and date renewed, while lists, check boxes and the currency
    // label stay.
    void nextOpeningResetsTheEditsOnly() {
        Intake f;
        f.dialog().Label11->setText(QStringLiteral("грн")); // as the general settings leave it
        f.open([&](TForm2& d) {
            QCOMPARE(focusName(d), QStringLiteral("Edit1"));
            fillRequired(d);
            d.Edit6->setText(QStringLiteral("B"));
            d.Edit8->setText(QStringLiteral("5"));
            d.ComboBox1->setCurrentIndex(3);
            d.ComboBox2->setCurrentIndex(2);
            d.CheckBox1->setChecked(false);
            d.CheckBox3->setChecked(true);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(f.cell(reg::PhoneModel, 1), std::string("Samsung 3310"));
        // Moves the program's clock too, as it reads this member at each call.
        f.clock = f.clock.addDays(1);
        f.open([&](TForm2& d) {
            QCOMPARE(focusName(d), QStringLiteral("Edit1"));
            for (QLineEdit* e : {d.Edit1, d.Edit2, d.Edit3, d.Edit4, d.Edit5, d.Edit6, d.Edit7, d.Edit8})
                QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
            QCOMPARE(d.Label10->text(), QStringLiteral("Квитанция №2"));
            QCOMPARE(d.Label9->text(), QStringLiteral("от 08.03.2025")); // read from the clock at opening
            QCOMPARE(d.ComboBox1->currentIndex(), 3);
            QCOMPARE(d.ComboBox2->currentIndex(), 2);
            QCOMPARE(d.Label11->text(), QStringLiteral("грн"));
            QVERIFY(!d.CheckBox1->isChecked());
            QVERIFY(d.CheckBox2->isChecked());
            QVERIFY(d.CheckBox3->isChecked());
            fillRequired(d);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        QCOMPARE(f.cell(reg::ReceiptNo, 2), std::string("2"));
        // The second record is filled with the required edits alone, so its fault and completeness
        // come from what carried over: item 2 and the boxes left by the first intake.
        QCOMPARE(f.cell(reg::Fault, 2), w("сеть"));
        QCOMPARE(f.cell(reg::Completeness, 2), w(";АКБ;Зар"));
        QCOMPARE(f.main().RecordCount, 2);
        QCOMPARE(f.main().StringGrid1->rowCount(), 3);
        // A record always takes 1128 bytes, whatever its texts, so two of them make 2256.
        QCOMPARE(f.readFile("base.dat").size(), 2 * 1128);
    }

    void cancelChangesNothing() {
        // Intake starts from an empty file, and this test needs one record and a counter of 5, so
        // it sets up a Fixture itself.
        Fixture f;
        std::vector<std::string> c(17);
        c[0] = "4";
        c[1] = w("Иванов");
        c[10] = "-";
        const QByteArray base = recordBytes(fieldsOf(c), 5);
        f.writeFile("base.dat", base);
        f.start();
        f.tick();
        // The second round must show receipt 5 again, which proves that the first cancel did not
        // use the number up.
        for (bool byEscape : {false, true}) {
            f.prompts.answerExec([byEscape](QDialog* dlg) {
                auto& d = static_cast<TForm2&>(*dlg);
                QCOMPARE(d.Label10->text(), QStringLiteral("Квитанция №5"));
                fillRequired(d);
                if (byEscape)
                    QTest::keyClick(d.Edit1, Qt::Key_Escape);
                else
                    QTest::mouseClick(d.BitBtn2, Qt::LeftButton);
                QVERIFY(d.isHidden());
            });
            f.main().BitBtn2->click();
        }
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(f.main().NextReceiptNo, 5);
        // The row after the last record is still empty, so nothing of the cancelled dialog reached
        // the grid.
        QCOMPARE(f.main().StringGrid1->cell(reg::ReceiptNo, 2), std::string_view());
        QCOMPARE(f.readFile("base.dat"), base);
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // The one record has number 8 and the counter stands at 12. The gap shows that the new number
    // comes from the counter and not from the last record plus one.
    void newRowFollowsTheLastRecord() {
        Fixture f;
        std::vector<std::string> c(17);
        c[0] = "8";
        c[1] = w("Иванов");
        c[10] = "OK";
        f.writeFile("base.dat", recordBytes(fieldsOf(c), 12));
        f.start();
        f.tick();
        QString line;
        f.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm2&>(*dlg);
            line = d.Label10->text();
            fillRequired(d);
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        // Answers are used in the order they were queued: the first goes to the intake dialog and
        // this one to the print prompt that follows it.
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
        f.main().BitBtn2->click();
        QCOMPARE(line, QStringLiteral("Квитанция №12"));
        TForm1& m = f.main();
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 2), std::string_view("12"));
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 1), std::string_view("8"));
        QCOMPARE(m.RecordCount, 2);
        QCOMPARE(m.NextReceiptNo, 13);
        const QByteArray file = f.readFile("base.dat");
        QCOMPARE(file.size(), 2 * 1128);
        // A length byte and then the text. The literal is split because "\x0212" would be read as
        // one long hex escape. The 3 gives the size: one byte for the length and two digits.
        QCOMPARE(file.mid(1128, 3), QByteArray("\x02"
                                               "12",
                                               3));
        // The counter fills the last four bytes of a record, from offset 1124, lowest byte first:
        // 0x0D is 13.
        QCOMPARE(file.mid(1128 + 1124, 4), QByteArray("\x0D\0\0\0", 4));
        QCOMPARE(file.mid(1124, 4), QByteArray("\x0D\0\0\0", 4)); // every record carries the new number
    }

    // The save fails, but the intake stays in the grid and in the counter for this session, and
    // the print prompt still appears.
    void saveFailureStillCountsTheIntake() {
        Intake f;
        // The file has to go first, because a folder cannot be made under a name that is in use.
        QFile::remove(f.path("base.dat"));
        QVERIFY(QDir(f.dir.path()).mkdir("base.dat")); // nothing can replace a folder
        f.open([&](TForm2& d) {
            fillRequired(d);
            f.answerNo();
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        // One message only, although the program goes on to the print prompt after it.
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(f.main().NextReceiptNo, 2);
        QCOMPARE(f.cell(reg::ReceiptNo, 1), std::string("1"));
        QCOMPARE(f.cell(reg::ReceiptPrinted, 1), std::string("-")); // the prompt was shown
        QVERIFY(f.dialog().isHidden());
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    void realModalWindowsCloseInTurn_data() {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("ОК clicked") << false;
        QTest::newRow("Enter in the price") << true;
    }
    // The scripted prompts never run a modal loop, so this test uses the real ones. Timers do the
    // user's part, as every call that opens a window blocks until that window closes.
    void realModalWindowsCloseInTurn() {
        // The real question seam: each window runs its own modal loop inside its caller's.
        QFETCH(bool, byEnter);
        QTemporaryDir dir;
        QFile base(dir.filePath("base.dat"));
        QVERIFY(base.open(QIODevice::WriteOnly));
        base.close();
        QtPrompts real;
        Program p(dir.path(), real, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        TForm1& m = p.form1();
        // Called directly, so the clock is read without waiting for the timer.
        m.Timer1Timer();
        m.show();
        bool promptWasOverIntake = false, mainBlocked = false, intakeClosed = false;
        // Closes the prompt before the dialog below it, so a test that got stuck ends in failed
        // checks instead of waiting forever.
        QTimer::singleShot(3000, &m, [&] { // never hang the suite
            p.form5().reject();
            p.form2().reject();
        });
        // Fires only once BitBtn2Click() below runs the intake's event loop, so the dialog is
        // already open when this code starts.
        QTimer::singleShot(0, &m, [&] {
            TForm2& d = p.form2();
            fillRequired(d);
            // Has to be set before accepting: the next steps block inside the print prompt, and
            // this timer then fires in the prompt's own loop.
            QTimer::singleShot(0, &m, [&] {
                promptWasOverIntake = p.form5().isVisible() && p.form2().isVisible();
                // The topmost modal window is the prompt, which keeps input from the main window
                // and the intake alike.
                mainBlocked = QApplication::activeModalWidget() == &p.form5();
                p.form5().BitBtn2->click();
            });
            if (byEnter) {
                d.Edit8->setFocus();
                QTest::keyClick(d.Edit8, Qt::Key_Return);
            } else {
                d.BitBtn1->click();
            }
            // Reached after the prompt has closed and control is back from accepting, by which
            // time the intake must be hidden too.
            intakeClosed = d.isHidden();
        });
        // Returns when the intake has closed, so the flags below have their final values.
        m.BitBtn2Click();
        QVERIFY(promptWasOverIntake);
        QVERIFY(mainBlocked);
        QVERIFY(intakeClosed);
        QCOMPARE(m.RecordCount, 1);
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 1), std::string_view("-"));
        // Back in the main window, which takes input again and opens the next intake.
        QVERIFY(m.isVisible() && m.isEnabled());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QString nextLine;
        // The same pattern for a second intake, which is cancelled as soon as its number has been
        // read.
        QTimer::singleShot(0, &m, [&] {
            nextLine = p.form2().Label10->text();
            p.form2().BitBtn2->click();
        });
        m.BitBtn2Click();
        QCOMPARE(nextLine, QStringLiteral("Квитанция №2"));
        QVERIFY(p.form2().isHidden());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // Opens the dialog by the menu item and by Ctrl+N, and also presses "Новый" while it is open.
    void menuItemAndShortcutOpenTheDialog() {
        Intake f;
        TForm1& m = f.main();
        QCOMPARE(m.N3->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        int opened = 0;
        f.prompts.answerExec([&](QDialog* d) {
            ++opened;
            static_cast<TForm2&>(*d).Edit1->setText(QStringLiteral("x"));
            // "Новый" while the dialog is on screen refreshes it and opens nothing more.
            f.main().BitBtn2Click();
            QVERIFY(static_cast<TForm2&>(*d).Edit1->text().isEmpty());
        });
        m.N3->trigger();
        QCOMPARE(opened, 1);
        // Needed for the key press below, since the shortcut works only in a shown window;
        // trigger() above did without one.
        QVERIFY(f.showMain());
        f.prompts.answerExec([&](QDialog*) { ++opened; });
        QTest::keyClick(&m, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(opened, 2);
        // A second opening from inside the dialog would have found no queued answer and been
        // listed here.
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.allAnswered());
    }
};

// Creates the QApplication the windows need and runs the slots. The generated source is included
// below because the class with Q_OBJECT is defined in this file.
QTEST_MAIN(TestIntake)
#include "tst_intake.moc"
