// What the intake and editing dialogs point out without asking: the client's earlier receipts by the
// phone number, and an IMEI whose check digit is wrong. Neither takes the focus, changes the Enter
// chain or stops a record from being stored.
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using Columns = std::vector<std::string>;

Columns record(const char* no, const char* phone, const char* date, const char* model, const char* imei) {
    return {no, w("Клиент"), w(phone), w(model), imei, "", w("вода"), date, "", "", "-", "", "", "", "+", "", ""};
}

const std::vector<Columns> kRegister = {
    record("805", "8-900-123-45-67", "01.10.2026", "Siemens C35", "490154203237518"),
    record("806", "-", "02.10.2026", "Sony J5", "490154203237517"),
    record("810", "89001234567", "03.11.2026", "Samsung E250", "49015420323751"),
    record("811", "-", "04.11.2026", "Fly 1", ""),
    record("812", "8 900 123 45 67", "05.11.2026", "Nokia 3310", "356938035643808"),
    record("813", "+7 900 123-45-67", "06.11.2026", "LG 1", "356938035643809"),
};

struct Workshop : Fixture {
    Workshop() {
        QByteArray bytes;
        for (const Columns& c : kRegister)
            bytes += recordBytes(fieldsOf(c), 814);
        writeFile("base.dat", bytes);
        start();
        tick();
    }
    // Opens the intake dialog with "Новый" as the active window and runs `step` in it.
    void intake(const std::function<void(TForm2&)>& step) {
        prompts.answerExec([step](QDialog* d) {
            QApplication::setActiveWindow(d);
            QVERIFY(QTest::qWaitForWindowActive(d));
            step(static_cast<TForm2&>(*d));
        });
        main().BitBtn2->click();
    }
    // Answers the print prompt with "Нет".
    void answerNo() {
        prompts.answerExec([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click(); });
    }
};

// What a screen reader says a control is called.
QString spokenName(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

void typeAndEnter(QLineEdit* e, const QString& text) {
    e->setFocus();
    typeText(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

} // namespace

class TestIntakeHints : public QObject {
    Q_OBJECT
private slots:
    // Enter in the phone field: the line names the count and the latest receipt; the focus goes on
    // along the Enter chain as before, and the record stores the number as typed.
    void earlierReceiptsOnEnter() {
        Workshop f;
        bool hiddenAtOpening = false;
        QString shown, spoken, focusAfter;
        Qt::FocusPolicy policy = Qt::StrongFocus;
        f.intake([&](TForm2& d) {
            hiddenAtOpening = d.Label12->isHidden();
            typeAndEnter(d.Edit1, QStringLiteral("Иванов"));
            typeAndEnter(d.Edit2, QStringLiteral("8-900-1234567"));
            focusAfter = d.focusWidget()->objectName();
            shown = d.Label12->isVisible() ? d.Label12->text() : QString();
            spoken = spokenName(d.Label12);
            policy = d.Label12->focusPolicy();
            d.Edit4->setText(QStringLiteral("6310"));
            d.Edit5->setText(QStringLiteral("1"));
            f.answerNo();
            d.BitBtn1->click();
        });
        QVERIFY(hiddenAtOpening);
        QCOMPARE(shown, QStringLiteral("Ранее: 3, последняя №812 от 05.11.2026, Nokia 3310"));
        QCOMPARE(spoken, shown);
        QCOMPARE(policy, Qt::NoFocus);
        QCOMPARE(focusAfter, QStringLiteral("ComboBox1"));
        QCOMPARE(f.main().RecordCount, 7);
        QCOMPARE(f.main().StringGrid1->cell(reg::ClientPhone, 7), std::string_view("8-900-1234567"));
        QVERIFY(f.prompts.messages().isEmpty());
    }

    // Leaving the field by Tab or by the mouse looks the number up as well; typing again hides the
    // line until the number is looked up again.
    void earlierReceiptsOnLeavingTheField() {
        Workshop f;
        QString afterTab, afterClick;
        bool hiddenWhileTyping = false;
        f.intake([&](TForm2& d) {
            d.Edit2->setFocus();
            typeText(d.Edit2, QStringLiteral("7-900-123-45-67"));
            QTest::keyClick(d.Edit2, Qt::Key_Tab);
            afterTab = d.Label12->isVisible() ? d.Label12->text() : QString();
            d.Edit2->setFocus();
            typeText(d.Edit2, QStringLiteral("8"));
            hiddenWhileTyping = d.Label12->isHidden();
            d.Edit2->clear();
            typeText(d.Edit2, QStringLiteral("8.900.123.45.67"));
            QTest::mouseClick(d.Edit6, Qt::LeftButton);
            afterClick = d.Label12->isVisible() ? d.Label12->text() : QString();
        });
        QCOMPARE(afterTab, QStringLiteral("Ранее: 1, последняя №813 от 06.11.2026, LG 1"));
        QVERIFY(hiddenWhileTyping);
        QCOMPARE(afterClick, QStringLiteral("Ранее: 3, последняя №812 от 05.11.2026, Nokia 3310"));
    }

    // No earlier receipt, "-" for "no phone" (two receipts carry it) and an empty field show nothing;
    // the next opening starts without the line.
    void nothingShownWithoutEarlierReceipts_data() {
        QTest::addColumn<QString>("phone");
        QTest::newRow("new number") << "8-900-000-00-00";
        QTest::newRow("no phone") << "-";
        QTest::newRow("too short to be a number") << "12-3";
    }
    void nothingShownWithoutEarlierReceipts() {
        QFETCH(QString, phone);
        Workshop f;
        bool hidden = false, hiddenNextTime = false;
        f.intake([&](TForm2& d) {
            typeAndEnter(d.Edit2, QStringLiteral("89001234567"));
            QVERIFY(d.Label12->isVisible());
            d.Edit2->clear();
            typeAndEnter(d.Edit2, phone);
            hidden = d.Label12->isHidden();
            d.Edit2->setText(QStringLiteral("89001234567"));
            QTest::keyClick(d.Edit2, Qt::Key_Return);
        });
        f.intake([&](TForm2& d) { hiddenNextTime = d.Label12->isHidden(); });
        QVERIFY(hidden);
        QVERIFY(hiddenNextTime);
    }

    // The mark beside the IMEI field follows what is typed; a marked IMEI is stored all the same.
    void intakeMarksAMistypedImei_data() {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<bool>("marked");
        QTest::newRow("valid") << "490154203237518" << false;
        QTest::newRow("last digit wrong") << "490154203237517" << true;
        QTest::newRow("two digits swapped") << "490154203273518" << true;
        QTest::newRow("14 digits") << "49015420323751" << false;
        QTest::newRow("with hyphens") << "49-015420-323751-7" << false;
    }
    void intakeMarksAMistypedImei() {
        QFETCH(QString, imei);
        QFETCH(bool, marked);
        Workshop f;
        bool shown = !marked;
        QString text, spoken, hint;
        f.intake([&](TForm2& d) {
            d.Edit1->setText(QStringLiteral("Иванов"));
            d.Edit2->setText(QStringLiteral("-"));
            d.Edit4->setText(QStringLiteral("3310"));
            d.Edit5->setFocus();
            typeText(d.Edit5, imei);
            shown = d.Label13->isVisible();
            text = d.Label13->text();
            spoken = spokenName(d.Label13);
            hint = d.Label13->toolTip();
            f.answerNo();
            QTest::keyClick(d.Edit5, Qt::Key_Return); // on along the chain
            QCOMPARE(d.focusWidget(), d.Edit6);
            d.BitBtn1->click();
        });
        QCOMPARE(shown, marked);
        QCOMPARE(text, QStringLiteral("IMEI с ошибкой?"));
        QCOMPARE(spoken, text);
        QVERIFY(!hint.isEmpty());
        QCOMPARE(f.main().RecordCount, 7);
        QCOMPARE(f.main().StringGrid1->cellText(reg::Imei, 7), imei);
        QVERIFY(f.prompts.messages().isEmpty());
    }

    // The editing dialog shows no IMEI field: its mark names the record's number; "OK" stores the
    // record with its IMEI unchanged.
    void editingMarksTheRecordsImei_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("mark");
        QTest::newRow("valid") << 1 << QString();
        QTest::newRow("wrong check digit") << 2 << "IMEI 490154203237517 с ошибкой?";
        QTest::newRow("14 digits") << 3 << QString();
        QTest::newRow("empty") << 4 << QString();
        QTest::newRow("another wrong one") << 5 << "IMEI 356938035643808 с ошибкой?";
    }
    void editingMarksTheRecordsImei() {
        QFETCH(int, row);
        QFETCH(QString, mark);
        Workshop f;
        // The previous opening's mark must not stay: open a marked record first.
        f.prompts.answerExec([](QDialog*) {});
        f.main().StringGrid1->setRow(2);
        f.main().BitBtn3->click();
        QString shown, spoken;
        f.prompts.answerExec([&](QDialog* d) {
            auto& e = static_cast<TForm3&>(*d);
            shown = e.Label12->isVisible() ? e.Label12->text() : QString();
            spoken = spokenName(e.Label12);
            e.BitBtn1->click();
        });
        f.main().StringGrid1->setRow(row);
        f.main().BitBtn3->click();
        QCOMPARE(shown, mark);
        QCOMPARE(spoken, mark);
        QCOMPARE(std::string(f.main().StringGrid1->cell(reg::Imei, row)), kRegister[size_t(row - 1)][reg::Imei]);
    }

    // The new lines lie in free space: inside their window or group, clear of every other control.
    void newLinesInFreeSpace() {
        Workshop f;
        TForm2& d = f.program->form2();
        TForm3& e = f.program->form3();
        // The longest line the intake dialog shows fits its place.
        d.Edit2->setText(QStringLiteral("89001234567"));
        d.showEarlierRepairs();
        QCOMPARE(d.Label12->text(), d.Label12->toolTip()); // not cut short
        QVERIFY(d.Label12->width() >= d.Label12->sizeHint().width());
        for (QLabel* l : {d.Label12, d.Label13, e.Label12}) {
            QWidget* parent = l->parentWidget();
            QVERIFY(QRect(QPoint(), parent->size()).contains(l->geometry()));
            for (QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != l)
                    QVERIFY2(!other->geometry().intersects(l->geometry()),
                             qPrintable(l->objectName() + " meets " + other->objectName()));
        }
    }
};

QTEST_MAIN(TestIntakeHints)
#include "tst_intake_hints.moc"
