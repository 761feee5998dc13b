// Start-up, the clock, the deferred start-up step, the menu and the windows the program owns.
#include "app/unit6.h"
#include "intake/unit2.h"
#include "intake/unit3.h"
#include "printing/unit5.h"
#include "printing/unit8.h"
#include "reports/unit4.h"
#include "register/unit1.h"
#include "settings/unit10.h"
#include "settings/unit7.h"
#include "settings/unit9.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>

namespace {
// Builds the bytes of a register with a single record: receipt "1", client name in column 1, "-"
// in column 10, the other columns empty. The heading and currency travel inside the record, which
// is how the deferred-step test can later find them in the settings windows. The default next
// number of 2 follows on from receipt 1.
QByteArray oneRecord(const char* heading, const char* currency, int next = 2) {
    std::vector<std::string> c(17);
    c[0] = "1";
    c[1] = w("Иванов");
    c[10] = "-";
    return recordBytes(fieldsOf(c, w("Фирма"), w("Мастер"), w("Контакт"), w(heading), w(currency)), next);
}
} // namespace

// Each test makes its own Fixture, so no window, clock or file carries over to the next. Files and
// the clock must be set before start(), because the program reads them from then on.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void clock_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        // One-digit day, month, hour, minute and second: 7 March at 9:05:01 must come out as
        // 07.03.2025 and 09:05:01, while the month stays the plain number 3.
        QTest::newRow("leading zeros") << QDateTime(QDate(2025, 3, 7), QTime(9, 5, 1)) << "07.03.2025" << "09:05:01"
                                       << 3 << 2025;
        // The last second of a year shows that months count from 1: December is 12, not 11.
        QTest::newRow("december") << QDateTime(QDate(2012, 12, 31), QTime(23, 59, 59)) << "31.12.2012" << "23:59:59"
                                  << 12 << 2012;
    }
    void clock() {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, month);
        QFETCH(int, year);
        Fixture f;
        f.clock = now;
        TForm1& m = f.start().form1();
        // These checks hold only because no event loop has run since start(); a wait placed above
        // them would let the 500 ms timer fill the fields.
        QVERIFY(m.TodayText.empty()); // nothing before the first tick
        QCOMPARE(m.CurrentMonth, 0);
        QCOMPARE(m.CurrentYear, 0);
        QVERIFY(m.Timer1->isActive());
        QCOMPARE(m.Timer1->interval(), 500);
        // Called directly rather than awaited, so the result depends on the fixture's clock alone
        // and not on real time.
        m.Timer1Timer();
        QCOMPARE(QString::fromLatin1(m.TodayText.c_str()), date);
        QCOMPARE(m.Label2->text(), date);
        QCOMPARE(m.Label1->text(), time);
        QCOMPARE(m.CurrentMonth, month);
        QCOMPARE(m.CurrentYear, year);
    }

    void deferredStepRunsOnceAfterALoad() {
        Fixture f;
        f.writeFile("base.dat", oneRecord("Внимание", "руб."));
        Program& p = f.start();
        TForm1& m = p.form1();
        QVERIFY(m.Timer2->isActive());
        QCOMPARE(m.Timer2->interval(), 100);
        // Has to come before the wait below: it proves that the loaded currency reaches the window
        // through the deferred step and not during start().
        QVERIFY(p.form10().Edit1->text().isEmpty()); // not before the step
        // The wait turns the event loop, and the timer going inactive shows that the step stops
        // its own timer and so runs once. 2000 ms leaves ample slack over the 100 ms interval on a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m.Timer2->isActive(), 2000); // it runs from the event loop by itself
        QCOMPARE(p.form10().Edit1->text(), QStringLiteral("руб."));
        QCOMPARE(p.form2().Label11->text(), QStringLiteral("руб."));
        QCOMPARE(p.form7().Edit4->text(), QStringLiteral("Внимание"));
        // Compared in the register's own byte form, unlike the widget texts above, which are
        // already Unicode.
        QCOMPARE(m.FirmInfo, w("Фирма"));
    }

    void withoutRegisterNothingArmsTheStep() {
        Fixture f;
        f.start();
        QVERIFY(!f.main().Timer2->isActive());
        // Longer than the step's 100 ms interval, so a step armed by mistake would have run before
        // the fields are checked.
        QTest::qWait(150);
        QVERIFY(f.program->form10().Edit1->text().isEmpty());
        QVERIFY(f.program->form7().Edit4->text().isEmpty());
    }

    void emptyRegisterFileIsNoFailure() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(m.RecordCount, 0);
        QCOMPARE(m.NextReceiptNo, 1);
        // Zero records still leave two grid rows, so the row count is not the record count plus
        // one here.
        QCOMPARE(m.StringGrid1->rowCount(), 2);
        // An empty file counts as a load and arms the step; only a missing file leaves it unarmed.
        QVERIFY(m.Timer2->isActive());
    }

    void windowAndMenu() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        TForm1& m = p.form1();
        QCOMPARE(m.windowTitle(), QStringLiteral("Orlakt"));
        const QStringList items{"№ квитанции", "Ф.И.О.", "№ телефона", "Модель телефона", "IMEI", "№ АКБ", "Дата приема"};
        // The count is compared first, since the loop below would not notice extra entries at the
        // end.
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
        // An empty key means the item must have no shortcut at all. Save and load keep their
        // shortcuts although they are disabled; disabledShortcutsDoNothing relies on that pair.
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
        QCOMPARE(m.Edit1->accessibleName(), QStringLiteral("Искать"));
        QCOMPARE(m.BitBtn2->accessibleName(), QStringLiteral("Новый"));
    }

    void disabledShortcutsDoNothing() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        m.show();
        QApplication::setActiveWindow(&m);
        // Shortcuts fire only in the active window. Without this wait the key presses could be
        // lost and the test would pass having tried nothing.
        QVERIFY(QTest::qWaitForWindowActive(&m));
        QTest::keyClick(m.StringGrid1, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(m.StringGrid1, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(!QFile::exists(f.path("base.dat")) || f.readFile("base.dat").isEmpty());
        QVERIFY(f.prompts.calls().isEmpty());
    }

    void aboutBox() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        QString seen;
        // The answer must be queued before the menu item is triggered, because the dialog runs
        // inside that call. The texts are copied out here, while it is open, and the click on OK
        // is what ends it.
        f.prompts.answerExec([&](QDialog* d) {
            seen = d->windowTitle() + "|" + d->findChild<QLabel*>("ProductName")->text() + "|" +
                   d->findChild<QLabel*>("Version")->text();
            QTest::mouseClick(d->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        });
        p.form1().N2->trigger();
        QCOMPARE(seen, QStringLiteral("О программе|Orlakt|Версия 1.12"));
        // Shows that the dialog really came up and used the queued answer; the result checked
        // below must then be Accepted, from the OK button.
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(!p.aboutBox().isVisible());
        QCOMPARE(p.aboutBox().result(), int(QDialog::Accepted));
    }

    void exitClosesTheMainWindow() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        m.show();
        m.N11->trigger();
        QVERIFY(!m.isVisible());
        QVERIFY(f.readFile("base.dat").isEmpty()); // nothing is saved at exit
    }

    void tenWindowsInOrder() {
        Fixture f;
        f.writeFile("base.dat", {});
        Program& p = f.start();
        // The about box stands sixth, between form5 and form7. Captions are compared as one list,
        // so two swapped windows fail just as a wrong caption does.
        const QStringList captions{p.form1().windowTitle(),  p.form2().windowTitle(), p.form3().windowTitle(),
                                   p.form4().windowTitle(),  p.form5().windowTitle(), p.aboutBox().windowTitle(),
                                   p.form7().windowTitle(),  p.form8().windowTitle(), p.form9().windowTitle(),
                                   p.form10().windowTitle()};
        QCOMPARE(captions, (QStringList{"Orlakt", "Новая квитанция", "Редактирование", "Отчеты", "Печать",
                                        "О программе", "Настройка квитанции", "Гарантийный талон",
                                        "Настройка гарантийного талона", "Общее настройки"}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
