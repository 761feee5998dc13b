// The intake's evidence through the windows of two desks on a real PostgreSQL server: one takes a
// phone in with its condition and code, the other sees them in "Редактирование", hands the phone
// back (the code goes), and the act's settings one desk keeps are the other's at its next start.
#include "desk.h"
#include "intake/windows/unit15.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/evidencestore.h"
#include "register/registerstore.h"
#include "register/windows/unit1.h"
#include "serverfixture.h"
#include "settings/windows/unit16.h"
#include "toolkit/memo.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using evidence::Condition;

namespace {

// Finds the button by its object name, so one helper serves windows whose classes differ, and
// sends a real mouse click rather than calling a slot.
void click(QDialog* d, const char* button) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

} // namespace

class TstServerEvidenceDesks : public QObject {
    Q_OBJECT
private slots:
    void twoDesks() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        Desk one(db.settings);
        one.begin();
        // The answer is registered before the click that opens the window, because a modal exec
        // blocks the caller until it closes. Nested windows follow the same rule: each inner
        // answer is set just before the click that needs it.
        one.prompts.answerExec([&](QDialog* dialog) {
            auto& d = static_cast<TForm2&>(*dialog);
            d.Edit1->setText(QStringLiteral("Петров"));
            d.Edit2->setText(QStringLiteral("-"));
            d.Edit4->setText(QStringLiteral("3310"));
            d.Edit5->setText(QStringLiteral("123"));
            one.prompts.answerExec([](QDialog* c) {
                auto& form = static_cast<TForm15&>(*c);
                // Row 3 of the list as it stands at intake is "следы влаги"; the later checks look
                // for it by that text.
                form.ListBox1->item(3)->setCheckState(Qt::Checked);
                typeText(form.Edit2, QStringLiteral("1470"));
                click(c, "BitBtn1");
            });
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            one.prompts.answerExec([](QDialog* p) { click(p, "BitBtn2"); });
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        one.main().BitBtn2->click();
        QVERIFY(one.prompts.unanswered().isEmpty());
        QCOMPARE(one.cell(reg::ReceiptNo, 1), std::string("1"));

        // The act's settings, kept by the first desk.
        one.prompts.answerExec([](QDialog* d) {
            // The new list moves "следы влаги" from row 3 to row 0, so the second desk can show it
            // ticked only if the mark is matched by text and not by position.
            static_cast<TForm16&>(*d).Memo1->setLines({"следы влаги", "сколы"});
            click(d, "BitBtn1");
        });
        one.main().N26->trigger();

        // Built only after the first desk has kept its settings, since a desk picks them up when
        // it starts.
        Desk two(db.settings);
        two.begin();
        QCOMPARE(two.main().RecordCount, 1);
        TForm3& e = two.program->form3();
        QStringList marks;
        // The handler works through e, the program's own form, so it ignores the dialog pointer it
        // is given.
        two.prompts.answerExec([&](QDialog*) {
            two.prompts.answerExec([&](QDialog* c) {
                auto& form = static_cast<TForm15&>(*c);
                for (int i = 0; i < form.ListBox1->count(); ++i)
                    marks << form.ListBox1->item(i)->text() + (form.ListBox1->item(i)->checkState() ? "+" : "");
                QCOMPARE(form.Edit2->text(), QStringLiteral("1470"));
                QCOMPARE(form.Edit2->echoMode(), QLineEdit::Password);
                click(c, "BitBtn1");
            });
            QTest::mouseClick(e.Button2, Qt::LeftButton);
            e.CheckBox1->setChecked(true);
            QTest::mouseClick(e.BitBtn1, Qt::LeftButton);
        });
        // Row 1 holds receipt "1"; it has to be current before the button opens the editing
        // window.
        two.main().StringGrid1->setRow(1);
        two.main().BitBtn3->click();
        QVERIFY(two.prompts.unanswered().isEmpty());
        QCOMPARE(marks, (QStringList{"следы влаги+", "сколы"}));
        // Read through the first desk, though the second made the last change: the mark survives
        // the hand-over.
        QCOMPARE(*one.program->evidence().condition("1"), (Condition{{"следы влаги"}, {}, {}}));
        QStringList lines;
        const Result<std::vector<reg::HistoryLine>> history = one.program->store().recordHistory("1");
        QVERIFY(history);
        for (const reg::HistoryLine& l : *history)
            if (l.field == QStringLiteral("Код разблокировки"))
                lines.prepend(l.action + "|" + l.before + "|" + l.after);
        QCOMPARE(lines, (QStringList{"прием||задан", "изменение|задан|"}));
    }
};

QTEST_MAIN(TstServerEvidenceDesks)
#include "tst_server_evidence_desks.moc"
