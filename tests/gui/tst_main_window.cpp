// Start-up, the clock, the deferred start-up step, the menu and the windows the program owns.
#include "app/unit6.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit4.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
// Builds a one-record register file whose heading and currency the caller picks, so a test can
// look for them later in the dialogs. Columns that are not set stay empty. `next` goes into the
// record beside its fields: 2 follows receipt 1, just as 5001 follows the 5000 receipts written
// further down.
QByteArray oneRecord(const char* heading, const char* currency, int next = 2) {
    std::vector<std::string> c(17);
    c[0] = "1";
    c[1] = w("Иванов");
    c[10] = "-";
    return recordBytes(fieldsOf(c, w("Фирма"), w("Мастер"), w("Контакт"), w(heading), w(currency)), next);
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The first row needs a leading zero in the day, month, hour, minute and second, while the
    // month itself is the plain number 3. The second row is the last second of a year: a month
    // counted from zero would give 11, and a 12-hour clock would show 11 instead of 23.
    void clock_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::newRow("leading zeros") << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1)) << "07.03.2025"
                                       << "09:05:01" << 3 << 2025;
        QTest::newRow("december") << QDateTime(QDate(2012, 12, 31), QTime(23, 59, 59)) << "31.12.2012"
                                  << "23:59:59" << 12 << 2012;
    }
    void clock() {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, month);
        QFETCH(int, year);
        Fixture f;
        // The program takes the time from the fixture's clock, so the expected strings do not
        // depend on when the test runs.
        f.clock = now;
        TForm1& m = f.start().form1();
        QVERIFY(m.TodayText.empty()); // nothing before the first tick
        QCOMPARE(m.CurrentMonth, 0);
        QCOMPARE(m.CurrentYear, 0);
        // The clock is armed by the start alone, with a period of 500 ms, yet it has written
        // nothing so far: the labels and the month and year are filled by the handler, not by the
        // start.
        QVERIFY(m.Timer1->isActive());
        QCOMPARE(m.Timer1->interval(), 500);
        // Calling the handler directly spares the wait for a timeout. One call has to fill the
        // text, both labels and the two numbers together.
        m.Timer1Timer();
        // The date holds only digits and dots, so reading its bytes as Latin-1 gives the right
        // text.
        QCOMPARE(QString::fromLatin1(m.TodayText.c_str()), date);
        QCOMPARE(m.Label2->text(), date);
        QCOMPARE(m.Label1->text(), time);
        QCOMPARE(m.CurrentMonth, month);
        QCOMPARE(m.CurrentYear, year);
    }

    // The heading and the currency travel from the record in the file to three dialogs, but only
    // when Timer2 fires, 100 ms after the start. That the timer is inactive afterwards shows that
    // it does not repeat.
    void deferredStepRunsOnceAfterALoad() {
        Fixture f;
        f.writeFile("base.dat", oneRecord("Внимание", "руб."));
        Program& p = f.start();
        TForm1& m = p.form1();
        QVERIFY(m.Timer2->isActive());
        QCOMPARE(m.Timer2->interval(), 100);
        // Asking for form10() here already creates the dialogs, so the empty field proves that the
        // step fills it and not the dialog's construction.
        QVERIFY(p.form10().Edit1->text().isEmpty());           // not before the step
        QTRY_VERIFY_WITH_TIMEOUT(!m.Timer2->isActive(), 2000); // it runs from the event loop by itself
        QCOMPARE(p.form10().Edit1->text(), QStringLiteral("руб."));
        QCOMPARE(p.form2().Label11->text(), QStringLiteral("руб."));
        QCOMPARE(p.form7().Edit4->text(), QStringLiteral("Внимание"));
        QCOMPARE(m.FirmInfo, w("Фирма"));
    }

    // A missing base.dat differs from an empty one: here Timer2 stays off, while the test for the
    // empty file expects it to be running.
    void withoutRegisterNothingArmsTheStep() {
        Fixture f;
        f.start();
        QVERIFY(!f.main().Timer2->isActive());
        // 150 ms outlast the timer's interval of 100 ms, so a step armed by mistake would have
        // filled the fields by the time they are read.
        QTest::qWait(150);
        QVERIFY(f.program->form10().Edit1->text().isEmpty());
        QVERIFY(f.program->form7().Edit4->text().isEmpty());
    }

    // A file of zero bytes counts as a loaded register: no message appears, numbering begins at 1
    // and the deferred step is armed. The grid still has two rows, row 0 and one blank row where
    // the first record would go.
    void emptyRegisterFileIsNoFailure() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(m.RecordCount, 0);
        QCOMPARE(m.NextReceiptNo, 1);
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        QVERIFY(m.Timer2->isActive());
    }

    void windowAndMenu() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        TForm1& m = p.form1();
        QCOMPARE(m.windowTitle(), QStringLiteral("Orlakt"));
        // The order matters as well as the wording, since the loop below compares the entries
        // index by index and the first one must be the current choice.
        const QStringList items{"№ квитанции", "Ф.И.О.", "№ телефона", "Модель телефона",
                                "IMEI",        "№ АКБ",  "Дата приема"};
        QCOMPARE(m.ComboBox1->count(), items.size());
        for (int i = 0; i < items.size(); ++i)
            QCOMPARE(m.ComboBox1->itemText(i), items[i]);
        QCOMPARE(m.ComboBox1->currentIndex(), 0);
        QCOMPARE(m.N1->title(), QStringLiteral("Действия"));
        struct Item {
            QAction* action;
            const char* text;
            QKeySequence key;
            bool enabled;
        };
        // The table is filled after the start because it holds the window's own action pointers.
        // An empty `{}` key is compared too, so an action listed with it must have no shortcut at
        // all. Save and load keep their keys although they are disabled; the next test presses
        // those keys.
        const Item menu[] = {
            {m.N3, "Новая квитанция", QKeySequence(Qt::CTRL | Qt::Key_N), true},
            {m.N4, "Удалить", QKeySequence(Qt::Key_Delete), true},
            {m.N16, "Отчеты", QKeySequence(Qt::Key_F1), true},
            {m.N6, "Печать", QKeySequence(Qt::CTRL | Qt::Key_P), true},
            {m.N9, "Сохранить", QKeySequence(Qt::CTRL | Qt::Key_S), false},
            {m.N10, "Загрузить", QKeySequence(Qt::CTRL | Qt::Key_O), false},
            {m.N8, "Квитанция", {}, true},
            {m.N12, "Гарантийный талон", {}, true},
            {m.N13, "Общее настройки", {}, true},
            {m.N2, "О программе", QKeySequence(Qt::Key_F2), true},
            {m.N11, "Выход", {}, true},
        };
        for (const Item& i : menu) {
            QCOMPARE(i.action->text(), QString::fromUtf8(i.text));
            QCOMPARE(i.action->shortcut(), i.key);
            QCOMPARE(i.action->isEnabled(), i.enabled);
        }
        QVERIFY(m.N5->isSeparator());
        QCOMPARE(m.BitBtn2->toolTip(), QStringLiteral("Создать новую квитанцию (запись)"));
        QCOMPARE(m.BitBtn1->toolTip(), QStringLiteral("Удалить выбраную запись"));
        QCOMPARE(m.Image1->toolTip(), QStringLiteral("Искать :)"));
        QCOMPARE(m.StringGrid1->geometry(), QRect(8, 96, 1001, 473));
        QCOMPARE(m.BitBtn3->geometry(), QRect(648, 584, 217, 57));
        // The search field has no caption of its own, so its accessible name repeats the word on
        // the label beside it.
        QCOMPARE(m.Edit1->accessibleName(), QStringLiteral("Искать"));
        QCOMPARE(m.BitBtn2->accessibleName(), QStringLiteral("Новый"));
    }

    // "Действия" holds its own items and its one separator first, in their order; the items that
    // came later follow them, past a separator, none among them.
    void laterItemsFollowTheMenusOwn() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        const QList<QAction*> items = m.N1->actions();
        const QList<QAction*> own{m.N3, m.N4, m.N16, m.N5, m.N6, m.N9, m.N10};
        QCOMPARE(items.mid(0, own.size()), own);
        QVERIFY(m.N5->isSeparator());
        QVERIFY(items.size() > own.size() + 1);
        QVERIFY(items[own.size()]->isSeparator());
        QVERIFY(!items.last()->isSeparator());
        for (QAction* later : {m.N17, m.N18, m.N20, m.N21, m.N22, m.N23, m.N24, m.N27})
            QVERIFY2(items.indexOf(later) > own.size(), qPrintable(later->text()));
        // "Сервер базы..." follows "Настройки"'s own three, then "Штрихкод и этикетки...", and the
        // act's settings follow them.
        QCOMPARE(m.N7->actions(), (QList<QAction*>{m.N8, m.N12, m.N13, m.N14, m.N25, m.N26}));
    }

    void disabledShortcutsDoNothing() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        // Qt matches shortcuts only in the active window, so without this step the keys would do
        // nothing for the wrong reason and the test would prove nothing.
        QVERIFY(f.showMain());
        QTest::keyClick(m.StringGrid1, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(m.StringGrid1, Qt::Key_O, Qt::ControlModifier);
        // The register was written empty, so a save that put any bytes into it would show here.
        QVERIFY(!QFile::exists(f.path("base.dat")) || f.readFile("base.dat").isEmpty());
        QVERIFY(f.prompts.calls().isEmpty());
    }

    void aboutBox() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        QString seen;
        // The answer is queued before the trigger, because the box is opened inside trigger() and
        // the handler must be waiting by then. Joining the title and both labels with "|" lets one
        // comparison check all three.
        f.prompts.answerExec([&](QDialog* d) {
            seen = d->windowTitle() + "|" + d->findChild<QLabel*>("ProductName")->text() + "|" +
                   d->findChild<QLabel*>("Version")->text();
            QTest::mouseClick(d->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        p.form1().N2->trigger();
        QCOMPARE(seen, QStringLiteral("О программе|Orlakt|Версия 1.12"));
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(!p.aboutBox().isVisible());
        QCOMPARE(p.aboutBox().result(), int(QDialog::Accepted));
    }

    // Every control where the window was designed, with its text, tooltip and font.
    void controlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        // Width and height are judged separately. QRect(104, 37, 145, 0) fixes the search field's
        // place and its width of 145 but leaves the height to the style, and a label with 0 by 0
        // takes its size from its text.
        QTest::addColumn<QRect>("geometry"); // an empty size: only the place is fixed
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("boldItalic");
        const QString sans = QStringLiteral("MS Sans Serif");
        const QString times = QStringLiteral("Times New Roman");
        QTest::newRow("Image1") << "Image1" << QRect(8, 8, 73, 73) << ""
                                << "Искать :)" << sans << 11 << false;
        QTest::newRow("Label3") << "Label3" << QRect(64, 40, 0, 0) << "Искать"
                                << "" << sans << 11 << false;
        QTest::newRow("Edit1") << "Edit1" << QRect(104, 37, 145, 0) << ""
                               << "" << sans << 11 << false;
        QTest::newRow("Label4") << "Label4" << QRect(256, 40, 0, 0) << "в поле"
                                << "" << sans << 11 << false;
        QTest::newRow("ComboBox1") << "ComboBox1" << QRect(296, 37, 145, 0) << "№ квитанции"
                                   << "" << sans << 11 << false;
        QTest::newRow("Button1") << "Button1" << QRect(144, 64, 75, 17) << "Очистить"
                                 << "" << sans << 11 << false;
        QTest::newRow("Button2") << "Button2" << QRect(220, 64, 75, 17) << "Далее->"
                                 << "" << sans << 11 << false;
        // The two clock labels are expected to be empty, because the texts are compared before the
        // tick near the end of the test.
        QTest::newRow("Label1") << "Label1" << QRect(856, 0, 0, 0) << ""
                                << "" << times << 48 << false;
        QTest::newRow("Label2") << "Label2" << QRect(856, 56, 0, 0) << ""
                                << "" << times << 32 << false;
        QTest::newRow("StringGrid1") << "StringGrid1" << QRect(8, 96, 1001, 473) << ""
                                     << "" << sans << 11 << false;
        QTest::newRow("BitBtn2") << "BitBtn2" << QRect(112, 584, 217, 57) << "Новый"
                                 << "Создать новую квитанцию (запись)" << times << 35 << true;
        QTest::newRow("BitBtn1") << "BitBtn1" << QRect(376, 584, 217, 57) << "Удалить"
                                 << "Удалить выбраную запись" << times << 35 << true;
        QTest::newRow("BitBtn3") << "BitBtn3" << QRect(648, 584, 217, 57) << "Выдать"
                                 << "" << times << 35 << true;
        QTest::newRow("Button3") << "Button3" << QRect(920, 568, 89, 17) << "Шрифт таблицы"
                                 << "" << sans << 11 << false;
    }
    void controlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, boldItalic);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        m.show();
        auto* c = m.findChild<QWidget*>(name);
        QVERIFY(c);
        QCOMPARE(c->pos(), geometry.topLeft());
        if (geometry.width() > 0)
            QCOMPARE(c->width(), geometry.width());
        if (geometry.height() > 0)
            QCOMPARE(c->height(), geometry.height());
        // The text is read according to the kind of control. One that is none of these four, such
        // as the grid, leaves `shown` empty, and its row in the table expects just that.
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            shown = b->text();
        else if (auto* l = qobject_cast<QLabel*>(c))
            shown = l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(c))
            shown = e->text();
        else if (auto* cb = qobject_cast<QComboBox*>(c))
            shown = cb->currentText();
        QCOMPARE(shown, text);
        QCOMPARE(c->toolTip(), tip);
        QCOMPARE(c->font().family(), family);
        QCOMPARE(c->font().pixelSize(), pixels);
        QCOMPARE(c->font().bold(), boldItalic);
        QCOMPARE(c->font().italic(), boldItalic);
        // Nothing the window shows lies outside it (the clock is written at its first tick).
        m.Timer1Timer();
        // The tick comes first because an empty clock label would fit anywhere; the text it
        // writes, 48 pixels high in Label1, is what could run over the edge. A control's geometry
        // is relative to its parent, hence a rectangle at the origin with the parent's size.
        QVERIFY(QRect(QPoint(), c->parentWidget()->size()).contains(c->geometry()));
        // A label narrower or lower than its size hint would cut its text, so the clock labels
        // must have grown with the tick.
        if (auto* l = qobject_cast<QLabel*>(c))
            QVERIFY(l->width() >= l->sizeHint().width() && l->height() >= l->sizeHint().height());
    }

    // The menu's keys act anywhere in the main window before the focused control does.
    void shortcutsWinOverTheFocusedControl_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("asked"); // a message text, or the window shown
        // The register is empty in this test, so Delete has no record to remove and answers with
        // this message, which is enough to show that the menu action ran.
        const QString nothingHere = QStringLiteral("В данной строчке нет записей");
        QTest::newRow("Delete in the search field") << "Edit1" << int(Qt::Key_Delete) << 0 << nothingHere;
        QTest::newRow("Delete in the field list") << "ComboBox1" << int(Qt::Key_Delete) << 0 << nothingHere;
        QTest::newRow("Delete in the grid") << "StringGrid1" << int(Qt::Key_Delete) << 0 << nothingHere;
        QTest::newRow("F1 in the search field") << "Edit1" << int(Qt::Key_F1) << 0 << "Form4";
        QTest::newRow("F1 in the grid") << "StringGrid1" << int(Qt::Key_F1) << 0 << "Form4";
        QTest::newRow("F2 in the search field") << "Edit1" << int(Qt::Key_F2) << 0 << "AboutBox";
        QTest::newRow("F2 in the grid") << "StringGrid1" << int(Qt::Key_F2) << 0 << "AboutBox";
        QTest::newRow("Ctrl+N in the search field")
            << "Edit1" << int(Qt::Key_N) << int(Qt::ControlModifier) << "Form2";
        QTest::newRow("Ctrl+N in the grid") << "StringGrid1" << int(Qt::Key_N) << int(Qt::ControlModifier) << "Form2";
    }
    void shortcutsWinOverTheFocusedControl() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, asked);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.showMain());
        m.Edit1->setText(QStringLiteral("abc"));
        // With the cursor after the first character, a Delete that reached the field would turn
        // "abc" into "ac". The same position in the field list would remove the space from "№
        // квитанции". The last two checks rely on this.
        m.Edit1->setCursorPosition(1);
        m.ComboBox1->lineEdit()->setCursorPosition(1);
        QWidget* target = m.findChild<QWidget*>(focus);
        // An editable combo box takes its typing in an inner line edit, so the focus and the key
        // have to go there to match what a user does.
        if (auto* combo = qobject_cast<QComboBox*>(target))
            target = combo->lineEdit();
        target->setFocus();
        f.prompts.clearCalls(); // the search that typing started
        // Rows that expect a window queue an empty answer for it before the key is sent. The
        // message rows queue none, and the message must still not be listed as unanswered.
        if (!asked.startsWith(QLatin1String("Form")) && asked != QLatin1String("AboutBox"))
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else {
            f.prompts.answerExec({});
            QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QVERIFY(f.prompts.allAnswered());
        }
        QCOMPARE(f.prompts.calls().size(), 1);
        // For a window the recorded text is its object name, such as "Form4", not its caption; for
        // a message it is the message itself.
        QCOMPARE(f.prompts.calls().first().text, asked);
        QVERIFY(f.prompts.unanswered().isEmpty());
        QCOMPARE(m.Edit1->text(), QStringLiteral("abc")); // the control never saw the key
        QCOMPARE(m.ComboBox1->currentText(), QStringLiteral("№ квитанции"));
    }

    // The four menus' access keys, from the search field as from anywhere in the window: Alt+Д and
    // Alt+Н open their menus, Alt+О and Alt+В run their items. Alt with any other letter types
    // nothing and asks nothing.
    void menuAccessKeys_data() {
        // For a Cyrillic letter Qt's key code is the Unicode value of the capital, 0x0414 for "Д",
        // while the text the key carries is the small letter.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result"); // the menu opened, the window shown, "closed" or nothing
        QTest::newRow("Alt+Д") << 0x0414 << "д"
                               << "N1";
        QTest::newRow("Alt+Н") << 0x041D << "н"
                               << "N7";
        QTest::newRow("Alt+О") << 0x041E << "о"
                               << "AboutBox";
        QTest::newRow("Alt+В") << 0x0412 << "в"
                               << "closed";
        QTest::newRow("Alt+Ж") << 0x0416 << "ж"
                               << "";
        QTest::newRow("Alt+X") << int(Qt::Key_X) << "x"
                               << "";
    }
    void menuAccessKeys() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, result);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.showMain());
        m.Edit1->setFocus();
        f.prompts.clearCalls();
        QString popup;
        if (result == "AboutBox")
            f.prompts.answerExec({});
        // Queued before the key is sent, so that it runs at the next turn of the event loop,
        // whether the open menu or the wait below turns it. It notes the menu's name and closes
        // it, as an open popup would keep taking the input. It fires once: if no menu is open by
        // then, `popup` stays empty and the wait fails.
        if (result.startsWith('N'))
            QTimer::singleShot(0, [&] {
                if (QWidget* open = QApplication::activePopupWidget()) {
                    popup = open->objectName();
                    open->close();
                }
            });
        // sendKeyEvent takes the key code and the text separately. The text is needed, since it is
        // what the search field would insert if the key got through to it.
        QTest::sendKeyEvent(QTest::Press, m.Edit1, Qt::Key(key), text, Qt::AltModifier);
        QTest::sendKeyEvent(QTest::Release, m.Edit1, Qt::Key(key), text, Qt::AltModifier);
        if (result.startsWith('N')) {
            QTRY_VERIFY(!popup.isEmpty());
            QCOMPARE(popup, result);
        }
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QCOMPARE(f.prompts.calls().size(), result == "AboutBox" ? 1 : 0);
        if (result == "AboutBox")
            QCOMPARE(f.prompts.calls().first().text, QStringLiteral("AboutBox"));
        // Only Alt+В may hide the main window; for every other row it must still be there.
        QCOMPARE(m.isVisible(), result != "closed");
        QCOMPARE(m.Edit1->text(), QString()); // nothing typed, so nothing searched
    }

    // The access keys are drawn as the style draws any "&" letter, while the captions and the
    // names screen readers read stay the plain words.
    void menuAccessKeysAreShownUnderlined() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.showMain());
        QMenuBar* bar = m.menuBar();
        QCOMPARE(m.N1->title(), QStringLiteral("Действия"));
        QCOMPARE(m.N7->title(), QStringLiteral("Настройки"));
        QCOMPARE(m.N2->text(), QStringLiteral("О программе"));
        QCOMPARE(m.N11->text(), QStringLiteral("Выход"));
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(bar);
        QVERIFY(access);
        QStringList names;
        for (int i = 0; i < access->childCount(); ++i)
            names << access->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"Действия", "Настройки", "О программе", "Выход"}));
        // The same bar with the letters marked by "&" in its captions, and without any mark.
        const auto drawn = [&](const QStringList& captions) {
            // The reference window copies the font, palette and size, and has two menus followed
            // by two plain actions like the real bar, so that a difference in the pixels can come
            // only from the captions.
            QMainWindow window;
            window.setFont(m.font());
            window.setPalette(m.palette());
            window.resize(m.size());
            window.menuBar()->addMenu(captions[0]);
            window.menuBar()->addMenu(captions[1]);
            window.menuBar()->addAction(captions[2]);
            window.menuBar()->addAction(captions[3]);
            window.show();
            return window.menuBar()->grab().toImage();
        };
        const QImage ours = bar->grab().toImage();
        QCOMPARE(ours, drawn({"&Действия", "&Настройки", "&О программе", "&Выход"}));
        // Where the style hides the underlines until Alt is held, the marked and the unmarked bars
        // look the same, and the last comparison would fail without cause. The comparison above
        // has already been made by then, so only this half is skipped.
        if (!bar->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, bar))
            QSKIP("this style shows access keys only while Alt is held");
        QVERIFY(ours != drawn({"Действия", "Настройки", "О программе", "Выход"}));
    }

    // While one of the program's dialogs is open, the main window's keys do nothing.
    void shortcutsRestWhileADialogIsOpen() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.showMain());
        // The dialog is made the active window first, since that is the state in which the main
        // window's shortcuts must rest. None of the keys sent presses the OK button, so the box is
        // not accepted halfway through the loop.
        f.prompts.answerExec([](QDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            auto* ok = d->findChild<QPushButton*>("OKButton");
            for (const QKeyCombination k :
                 {QKeyCombination(Qt::Key_F2), QKeyCombination(Qt::Key_F1), QKeyCombination(Qt::Key_Delete),
                  QKeyCombination(Qt::ControlModifier, Qt::Key_N), QKeyCombination(Qt::ControlModifier, Qt::Key_P)})
                QTest::keyClick(ok, k.key(), k.keyboardModifiers());
        });
        m.N2->trigger();
        // Any shortcut that got through would add a call here, be it a message or another window.
        QCOMPARE(f.prompts.calls().size(), 1); // the about box itself, nothing behind it
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    void aboutBoxLook() {
        Fixture f;
        f.writeFile("base.dat", {});
        TAboutBox& a = f.start().aboutBox();
        QCOMPARE(a.size(), QSize(298, 213));
        QCOMPARE(a.minimumSize(), QSize(298, 213)); // a fixed dialog border
        QCOMPARE(a.maximumSize(), QSize(298, 213));
        QCOMPARE(a.ProgramIcon->geometry(), QRect(8, 8, 81, 81));
        QVERIFY(a.ProgramIcon->hasScaledContents());
        QVERIFY(!a.ProgramIcon->pixmap().isNull());
        // Positions count from the parent's corner, so the icon's (8, 8) lies inside this panel
        // and not at the same point of the dialog.
        QCOMPARE(a.ProgramIcon->parentWidget()->geometry(), QRect(8, 8, 281, 161));
        QCOMPARE(a.ProductName->geometry(), QRect(96, 8, 125, 45));
        QVERIFY(a.ProductName->wordWrap());
        QCOMPARE(a.ProductName->font().family(), QStringLiteral("Times New Roman"));
        QCOMPARE(a.ProductName->font().pixelSize(), 13);
        QVERIFY(a.ProductName->font().bold());
        // Only the position is fixed; the width follows the text, so the next check asks merely
        // that the version is not cut short.
        QCOMPARE(a.Version->pos(), QPoint(104, 64));
        QVERIFY(a.Version->width() >= a.Version->sizeHint().width());
        QCOMPARE(a.Version->font().family(), QStringLiteral("MS Sans Serif")); // the dialog's own font
        QCOMPARE(a.Version->font().pixelSize(), 11);
        QCOMPARE(a.OKButton->geometry(), QRect(111, 180, 75, 25));
        QVERIFY(a.OKButton->isDefault());
        QCOMPARE(a.OKButton->font().pixelSize(), 11);
    }

    void exitClosesTheMainWindow() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        // The window must be visible before the exit, or the check that it is hidden afterwards
        // would pass by itself.
        m.show();
        m.N11->trigger();
        QVERIFY(!m.isVisible());
        QVERIFY(f.readFile("base.dat").isEmpty()); // nothing is saved at exit
    }

    void tenWindowsInOrder() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        // The captions all differ, so two windows swapped behind their accessors would show up as
        // a mismatch. The about box takes the sixth place, between form5 and form7.
        const QStringList captions{p.form1().windowTitle(), p.form2().windowTitle(), p.form3().windowTitle(),
                                   p.form4().windowTitle(), p.form5().windowTitle(), p.aboutBox().windowTitle(),
                                   p.form7().windowTitle(), p.form8().windowTitle(), p.form9().windowTitle(),
                                   p.form10().windowTitle()};
        QCOMPARE(captions, (QStringList{"Orlakt", "Новая квитанция", "Редактирование", "Отчеты", "Печать",
                                        "О программе", "Настройка квитанции", "Гарантийный талон",
                                        "Настройка гарантийного талона", "Общее настройки"}));
    }

    // The main window is painted first; the dialogs are made on the event loop's next turn, all
    // of them in their order, children of the main window. One asked for earlier makes them then.
    void dialogsAfterTheFirstPaint() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        TForm1& m = f.start().form1();
        QVERIFY(m.findChildren<QDialog*>().isEmpty());
        struct FirstPaint : QObject {
            qsizetype dialogsThen = -1;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::Paint && dialogsThen < 0)
                    dialogsThen = static_cast<QWidget*>(watched)->findChildren<QDialog*>().size();
                return false;
            }
        } paint;
        m.installEventFilter(&paint);
        QVERIFY(f.showMain());
        QTRY_COMPARE(m.findChildren<QDialog*>().size(), 17);
        QCOMPARE(paint.dialogsThen, 0);
        QCOMPARE(m.RecordCount, 1);
        QCOMPARE(f.program->form5().parentWidget(), &m);
        QVERIFY(f.program->form5().windowFlags() & Qt::Dialog);

        Fixture early;
        early.writeFile("base.dat", {});
        Program& p = early.start();
        QCOMPARE(p.form9().objectName(), QStringLiteral("Form9"));
        QCOMPARE(p.form1().findChildren<QDialog*>().size(), 17);
    }

    // After the first paint the jobs given to the program run first, each once on a turn of the
    // event loop, then the dialogs are made one a turn: what arrives meanwhile (here an event posted
    // by the job) is handled before the last dialog is made, not after them all.
    void jobsThenDialogsInTurnsAfterTheFirstPaint() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        Program& p = f.start();
        TForm1& m = p.form1();
        int jobs = 0;
        qsizetype dialogsAtJob = -1, dialogsAtEvent = -1;
        p.afterFirstPaint([&] {
            ++jobs;
            dialogsAtJob = m.findChildren<QDialog*>().size();
            QMetaObject::invokeMethod(
                &m, [&] { dialogsAtEvent = m.findChildren<QDialog*>().size(); }, Qt::QueuedConnection);
        });
        QVERIFY(f.showMain());
        QTRY_COMPARE(m.findChildren<QDialog*>().size(), 17);
        QCOMPARE(jobs, 1);
        QCOMPARE(dialogsAtJob, 0);
        QVERIFY(dialogsAtEvent >= 0 && dialogsAtEvent < 17);
        QCoreApplication::processEvents();
        QCOMPARE(jobs, 1);
        QCOMPARE(p.form10().parentWidget(), &m);
    }

    // The start reads the register before the application object is made and hands the read to
    // the program: the grid is what a start reading it itself shows. A folder whose register is on
    // a server is not read ahead.
    void aReadBegunBeforeTheProgram() {
        // Both folders hold the same file. `plain` starts in the usual way and gives the expected
        // state; `early` is built by hand with the result of the advance read, and the two are
        // then compared.
        Fixture plain, early;
        QByteArray file;
        for (int i = 1; i <= 5000; ++i)
            file += recordBytes(fieldsOf(distinctRow(i), w("Фирма"), w("Мастер")), 5001);
        plain.writeFile("base.dat", file);
        early.writeFile("base.dat", file);
        TForm1& expected = plain.start().form1();
        // This replaces start(), which offers no way here to pass in the read. The clock is
        // captured by reference, so the program sees whatever the fixture's clock holds when it
        // asks.
        early.program = std::make_unique<Program>(
            early.dir.path(), early.prompts, [&] { return early.clock; },
            Program::readRegisterAhead(early.dir.path()));
        TForm1& got = early.main();
        // The fixed number guards the comparisons that follow: two programs that had both loaded
        // nothing would also agree with each other.
        QCOMPARE(got.RecordCount, 5000);
        QCOMPARE(got.RecordCount, expected.RecordCount);
        QCOMPARE(got.NextReceiptNo, expected.NextReceiptNo);
        QCOMPARE(got.FirmInfo, expected.FirmInfo);
        const CellStore& a = expected.StringGrid1->cells();
        const CellStore& b = got.StringGrid1->cells();
        QCOMPARE(b.storedRows(), a.storedRows());
        // The loop includes storedRows() itself, so row 0 is compared as well as the rows after
        // it. The first difference ends the test, which names that cell instead of reporting
        // thousands.
        for (int r = 0; r <= a.storedRows(); ++r)
            for (int c = 0; c < reg::kColumns; ++c)
                if (a.cell(c, r) != b.cell(c, r))
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2 differs").arg(r).arg(c)));
        QCOMPARE(early.readFile("base.dat"), file);

        // base.dat is still in this folder, so the refusal can come only from the new server.ini
        // and not from a missing register.
        plain.writeFile("server.ini", QByteArray("[server]\n"));
        QVERIFY(!Program::readRegisterAhead(plain.dir.path()));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
