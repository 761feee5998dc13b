// The intake's evidence through the windows: the condition and passcode taken in at intake in a
// dialog of their own, kept with the record and its history (the code never shown or written in
// the clear), changed in "Редактирование" and the code gone at hand-back; the act's settings
// window; the intake act and the hand-back signature printed after or below the receipt and the
// card, read back from the PDF, and the hand-back sheet through the real CUPS queue.
#include "intake/windows/unit15.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "pdfsupport.h"
#include "register/evidencestore.h"
#include "register/registerstore.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit16.h"
#include "testsupport.h"
#include "toolkit/memo.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSet>
#include <QTest>

using evidence::Condition;

namespace {

const QString kCode = QStringLiteral("1-5-9-6-3");

void click(QDialog* d, const char* button) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

std::function<bool(QPrinter&)> toPdf(const QString& file) {
    return [file](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    };
}

// The act's settings through "Настройки" / "Акт приёма...".
void setUp(Fixture& f, int act, int handBack, const QStringList& terms, const QStringList& handBackTerms) {
    f.prompts.answerExec([=](QDialog* d) {
        auto& s = static_cast<TForm16&>(*d);
        s.ComboBox1->setCurrentIndex(act);
        s.ComboBox2->setCurrentIndex(handBack);
        s.Memo2->setLines(terms);
        s.Memo3->setLines(handBackTerms);
        click(d, "BitBtn1");
    });
    f.main().N26->trigger();
}

// In the condition dialog: the marks at `ticked` ticked, the note and the code typed, "ОК".
void describe(ScriptedPrompts& prompts, const std::vector<int>& ticked, const QString& note, const QString& code) {
    prompts.answerExec([=](QDialog* d) {
        auto& c = static_cast<TForm15&>(*d);
        for (int i : ticked)
            c.ListBox1->item(i)->setCheckState(Qt::Checked);
        c.Edit1->setText(note);
        typeText(c.Edit2, code);
        click(d, "BitBtn1");
    });
}

// "Новый", a client with the condition described, "ОК"; then `atPrompt` at the receipt's prompt.
// `afterPrompt` queues the answers of what comes after the prompt.
void takeInDescribed(Fixture& f, const std::vector<int>& ticked, const QString& note, const QString& code,
                     const std::function<void(QDialog*)>& atPrompt, const std::function<void()>& afterPrompt = {}) {
    f.prompts.answerExec([&](QDialog* dialog) {
        auto& d = static_cast<TForm2&>(*dialog);
        d.Edit1->setText(QStringLiteral("Петров Пётр"));
        d.Edit2->setText(QStringLiteral("-"));
        d.Edit4->setText(QStringLiteral("3310"));
        d.Edit5->setText(QStringLiteral("353535353535353"));
        describe(f.prompts, ticked, note, code);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        f.prompts.answerExec(atPrompt);
        if (afterPrompt)
            afterPrompt();
        QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
    });
    f.main().BitBtn2->click();
}

// Two phones in repair, neither handed back.
QByteArray twoRecords() {
    return recordBytes(fieldsOf(registerRow("1", "Иванов")), 3) +
           recordBytes(fieldsOf(registerRow("2", "Петров")), 3);
}

QStringList historyOf(Fixture& f, const QString& receipt) {
    QStringList out;
    const Result<std::vector<reg::HistoryLine>> lines = f.program->store().recordHistory(receipt);
    if (!lines)
        return {lines.error()};
    for (const reg::HistoryLine& l : *lines)
        out.prepend(QStringList{l.action, l.field, l.before, l.after}.join(u'|'));
    return out;
}

QStringList evidenceHistoryOf(Fixture& f, const QString& receipt) {
    QStringList out;
    for (const QString& l : historyOf(f, receipt))
        if (l.contains(QStringLiteral("|Состояние")) || l.contains(QStringLiteral("|Код разблокировки")))
            out << l;
    return out;
}

const QStringList kTerms{QStringLiteral("С описанием состояния согласен."),
                         QStringLiteral("За данные в телефоне мастерская не отвечает.")};

// The act's lines as the page shows them after the receipt's own.
const QStringList kActBelow{
    "Акт приёма",
    "Внешний вид и состояние: царапины; следы влаги",
    "Примечание: трещина у камеры",
    "Код разблокировки: сообщён клиентом",
    kTerms[0],
    kTerms[1],
    "Подпись клиента____________",
};

} // namespace

class TestEvidence : public QObject {
    Q_OBJECT
private slots:
    // Settings off: the intake keeps the condition and its history, and asks nothing more.
    void intakeKeepsTheCondition() {
        Fixture f;
        f.writeFile("base.dat", {});
        f.start();
        takeInDescribed(f, {0, 3}, QStringLiteral("трещина у камеры"), kCode,
                        [](QDialog* p) { click(p, "BitBtn2"); });
        QVERIFY(f.prompts.unanswered().isEmpty());
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(*f.program->evidence().condition("1"),
                 (Condition{{"царапины", "следы влаги"}, "трещина у камеры", kCode}));
        QCOMPARE(evidenceHistoryOf(f, "1"),
                 (QStringList{"прием|Состояние||царапины; следы влаги",
                              "прием|Состояние: примечание||трещина у камеры", "прием|Код разблокировки||задан"}));
        for (const QString& l : historyOf(f, "1"))
            QVERIFY2(!l.contains(kCode), qPrintable(l));
        // The next intake starts with no condition.
        f.prompts.answerExec([&](QDialog* d) {
            QVERIFY(static_cast<TForm2&>(*d).condition().empty());
            click(d, "BitBtn2");
        });
        f.main().BitBtn2->click();
    }

    // Where the register's database cannot be written, the intake is done all the same and says
    // what was not kept, and where to give it again.
    void conditionNotKeptIsTold() {
        Fixture f;
        f.writeFile("base.dat", {});
        QVERIFY(QDir(f.dir.path()).mkdir("orlakt.db")); // no database can be made there
        f.start();
        takeInDescribed(f, {0}, {}, kCode, [](QDialog* p) { click(p, "BitBtn2"); });
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(f.main().StringGrid1->cell(reg::ReceiptNo, 1), std::string_view("1"));
        const QStringList told = f.prompts.messages().filter(QStringLiteral("Состояние телефона не сохранено ("));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].endsWith(
                     QStringLiteral("Его можно ввести снова в «Редактирование» (кнопка «Состояние...»).")),
                 qPrintable(told[0]));
        QVERIFY(!told[0].contains(QStringLiteral("5-9")));
    }

    // The code is masked on screen and for a screen reader, shown only while "Показать" is ticked,
    // and gone from the dialog once it closes.
    void passcodeIsMasked() {
        Fixture f;
        f.writeFile("base.dat", {});
        f.start();
        TForm15& c = f.program->form15();
        Condition condition{{}, {}, kCode};
        f.prompts.answerExec([&](QDialog*) {
            QCOMPARE(c.ListBox1->count(), 6);
            QCOMPARE(c.ListBox1->item(1)->text(), QStringLiteral("разбит экран"));
            QCOMPARE(c.Edit2->echoMode(), QLineEdit::Password);
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.Edit2);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Код разблокировки"));
            QVERIFY(!a->text(QAccessible::Value).contains(QStringLiteral("5-9")));
            QVERIFY(!c.Edit2->displayText().contains(QStringLiteral("5-9")));
            c.CheckBox1->click();
            QCOMPARE(c.Edit2->displayText(), kCode);
            click(&c, "BitBtn2");
        });
        QVERIFY(!c.edit(condition, evidence::defaultMarks()));
        QCOMPARE(condition.passcode, kCode);
        QVERIFY(c.Edit2->text().isEmpty());
        QVERIFY(!c.CheckBox1->isChecked());
    }

    // The act on a sheet of its own after the receipt, or on the receipt's page below it; the
    // receipt's own lines stay as they are.
    void actAfterOrBelowTheReceipt_data() {
        QTest::addColumn<int>("place");
        QTest::newRow("after") << int(evidence::Place::After);
        QTest::newRow("below") << int(evidence::Place::Below);
    }
    void actAfterOrBelowTheReceipt() {
        QFETCH(int, place);
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed PDF cannot be read back");
        Fixture f;
        f.writeFile("base.dat", {});
        f.start();
        f.tick();
        setUp(f, place, 0, kTerms, {});
        const QString pdf = f.path("act.pdf");
        if (place == int(evidence::Place::After)) {
            takeInDescribed(
                f, {0, 3}, QStringLiteral("трещина у камеры"), kCode, [](QDialog* p) { click(p, "BitBtn2"); },
                [&] {
                f.prompts.answerConfirm(true);
                f.prompts.answerPrint(toPdf(pdf));
                });
        }
        if (place == int(evidence::Place::Below)) {
            takeInDescribed(f, {0, 3}, QStringLiteral("трещина у камеры"), kCode, [&](QDialog* p) {
                f.prompts.answerPrint(toPdf(pdf));
                click(p, "BitBtn1");
            });
        }
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QVERIFY(f.prompts.allAnswered());
        const QString text = pdfLines(pdf).join(u'\n');
        QVERIFY(!text.contains(QStringLiteral("5-9")));
        const QStringList shown = simplified(pdfLines(pdf));
        if (place == int(evidence::Place::After)) {
            QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Confirm), QStringList{"Печатать акт приёма?"});
            QCOMPARE(shown, (QStringList{"Акт приёма к квитанции №1 от 07.03.2025г.", "Ф.И.О.: Петров Пётр",
                                         "Модель телефона: Nokia 3310", "IMEI: 353535353535353"} +
                             kActBelow.mid(1) + QStringList{"Подпись мастера____________"}));
        } else {
            const QStringList receipt{"Квитанция №1 от 07.03.2025г.",
                                      "Ф.И.О.: Петров Пётр",
                                      "Модель телефона: Nokia 3310",
                                      "IMEI: 353535353535353",
                                      "№ АКБ:",
                                      "Комплектность: телефон; аккумулятор;",
                                      "Заявленая неисправность: не вкл.",
                                      "Подпись мастера____________",
                                      QString(130, QLatin1Char('-'))};
            QCOMPARE(shown, receipt + kActBelow);
        }
    }

    // Changed in "Редактирование" with its history; handed back, the phone's code is no longer kept.
    void editingAndHandBack() {
        Fixture f;
        f.writeFile("base.dat", twoRecords());
        f.start();
        f.tick();
        QVERIFY(f.program->evidence().keep("2", Condition{{"царапины", "вмятины"}, {}, kCode}, reg::action::intake));
        TForm3& d = f.program->form3();
        f.prompts.answerExec([&](QDialog*) {
            f.prompts.answerExec([&](QDialog* c) {
                auto& form = static_cast<TForm15&>(*c);
                QCOMPARE(form.ListBox1->item(0)->checkState(), Qt::Checked);
                QCOMPARE(form.ListBox1->item(2)->checkState(), Qt::Checked);
                QCOMPARE(form.Edit2->text(), kCode);
                QCOMPARE(form.Edit2->echoMode(), QLineEdit::Password);
                form.ListBox1->item(0)->setCheckState(Qt::Unchecked);
                form.Edit1->setText(QStringLiteral("потёрт"));
                click(c, "BitBtn1");
            });
            QTest::mouseClick(d.Button2, Qt::LeftButton);
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        f.main().StringGrid1->setRow(2);
        f.main().BitBtn3->click();
        QCOMPARE(*f.program->evidence().condition("2"), (Condition{{"вмятины"}, "потёрт", kCode}));
        // Handed back with no warranty: no card, and the code goes.
        f.prompts.answerExec([&](QDialog*) {
            d.CheckBox1->setChecked(true);
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        f.main().BitBtn3->click();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QCOMPARE(*f.program->evidence().condition("2"), (Condition{{"вмятины"}, "потёрт", {}}));
        QCOMPARE(evidenceHistoryOf(f, "2"),
                 (QStringList{"прием|Состояние||царапины; вмятины", "прием|Код разблокировки||задан",
                              "изменение|Состояние|царапины; вмятины|вмятины",
                              "изменение|Состояние: примечание||потёрт", "изменение|Код разблокировки|задан|"}));
        // The other record has none, and an edit of it keeps none.
        f.prompts.answerExec([&](QDialog*) { QTest::mouseClick(d.BitBtn1, Qt::LeftButton); });
        f.main().StringGrid1->setRow(1);
        f.main().BitBtn3->click();
        QVERIFY(f.program->evidence().condition("1")->empty());
        QVERIFY(evidenceHistoryOf(f, "1").isEmpty());
    }

    // A deleted record's code goes with it; its condition stays for the record brought back.
    void deletionForgetsTheCode() {
        Fixture f;
        f.writeFile("base.dat", twoRecords());
        f.start();
        f.tick();
        QVERIFY(f.program->evidence().keep("2", Condition{{"вмятины"}, "n", kCode}, reg::action::intake));
        f.main().StringGrid1->setRow(2);
        f.main().CurrentRow = 2;
        f.prompts.answerConfirm(true);
        f.main().BitBtn1->click();
        QCOMPARE(f.main().RecordCount, 1);
        QCOMPARE(*f.program->evidence().condition("2"), (Condition{{"вмятины"}, "n", {}}));
        QCOMPARE(evidenceHistoryOf(f, "2").last(), QStringLiteral("изменение|Код разблокировки|задан|"));
    }

    // The hand-back signature after the card, or below it.
    void handBackSignature_data() {
        QTest::addColumn<int>("place");
        QTest::newRow("after") << int(evidence::Place::After);
        QTest::newRow("below") << int(evidence::Place::Below);
    }
    void handBackSignature() {
        QFETCH(int, place);
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed PDF cannot be read back");
        Fixture f;
        f.writeFile("base.dat", twoRecords());
        f.start();
        f.tick();
        QVERIFY(f.program->evidence().keep("1", Condition{{"следы влаги"}, {}, kCode}, reg::action::intake));
        setUp(f, 0, place, {}, {QStringLiteral("Телефон получил, претензий нет.")});
        TForm3& d = f.program->form3();
        const QString pdf = f.path("card.pdf");
        f.prompts.answerExec([&](QDialog*) {
            d.CheckBox1->setChecked(true);
            d.Edit9->setText(QStringLiteral("6"));
            d.ComboBox1->setCurrentIndex(1); // месяцев
            if (place == int(evidence::Place::After)) {
                f.prompts.answerExec([](QDialog* card) { click(card, "BitBtn2"); });
                f.prompts.answerConfirm(true);
            } else {
                f.prompts.answerExec([](QDialog* card) { click(card, "BitBtn1"); });
            }
            f.prompts.answerPrint(toPdf(pdf));
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        f.main().StringGrid1->setRow(1);
        f.main().BitBtn3->click();
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QVERIFY(f.program->evidence().condition("1")->passcode.isEmpty());
        const QStringList shown = simplified(pdfLines(pdf));
        QCOMPARE(shown.mid(shown.size() - 2),
                 (QStringList{"Телефон получил, претензий нет.", "Подпись клиента____________"}));
        if (place == int(evidence::Place::After)) {
            QCOMPARE(shown, (QStringList{"Акт выдачи к квитанции №1", "Дата выдачи: 07.03.2025г.", "Ф.И.О.: Иванов",
                                         "Модель телефона: Nokia 3310", "IMEI: 351234567890123",
                                         "Состояние при приёме: следы влаги", "Телефон получил, претензий нет.",
                                         "Подпись клиента____________"}));
        } else {
            QCOMPARE(shown.first(), QStringLiteral("Гарантийный талон"));
            QCOMPARE(shown[shown.size() - 3], QString(130, QLatin1Char('-')));
        }
    }

    // The settings window shows what is kept; "Отмена" keeps nothing; the marks edited are the
    // ones the intake offers.
    void settingsWindow() {
        Fixture f;
        f.writeFile("base.dat", {});
        f.start();
        TForm16& s = f.program->form16();
        f.prompts.answerExec([&](QDialog* d) {
            QCOMPARE(s.Memo1->lines(), evidence::defaultMarks());
            QCOMPARE(s.ComboBox1->currentText(), QStringLiteral("не печатать"));
            s.Memo1->setLines({"сколы", "  ", "сколы", "нет крышки"});
            s.ComboBox1->setCurrentIndex(2);
            click(d, "BitBtn2");
        });
        f.main().N26->trigger();
        QCOMPARE(f.program->evidence().actSettings()->act, evidence::Place::Off);
        QVERIFY(!QFile::exists(f.path("orlakt.db")));
        f.prompts.answerExec([&](QDialog* d) {
            QCOMPARE(s.Memo1->lines(), evidence::defaultMarks());
            s.Memo1->setLines({"сколы", "  ", "сколы", "нет крышки"});
            click(d, "BitBtn1");
        });
        f.main().N26->trigger();
        QCOMPARE(f.program->evidence().actSettings()->marks, (QStringList{"сколы", "нет крышки"}));
        f.prompts.answerExec([&](QDialog* d) {
            QCOMPARE(static_cast<TForm15&>(*d).ListBox1->count(), 2);
            click(d, "BitBtn2");
        });
        Condition c;
        f.program->form15().edit(c, f.program->evidence().actSettings()->marks);
    }

    // The hand-back sheet through the real queue of cups-pdf, as the shop's printer gets it. Its
    // text names this run, so that a test printing at the same time takes no file of another's
    // (and it has no "Подпись мастера", which the receipt's own queue test looks for).
    void handBackThroughTheQueue() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed job cannot be read back");
        if (!QPrinterInfo::availablePrinterNames().contains(QStringLiteral("PDF")))
            QSKIP("no CUPS print queue \"PDF\" here (tools/print-queue.sh sets one up when run as root)");
        QString folder;
        QFile conf(QStringLiteral("/etc/cups/cups-pdf-PDF.conf"));
        if (conf.open(QIODevice::ReadOnly))
            for (const QByteArray& line : conf.readAll().split('\n'))
                if (line.startsWith("Out "))
                    folder = QString::fromLocal8Bit(line.mid(4).trimmed());
        if (folder.isEmpty() || !QDir(folder).exists())
            QSKIP("the \"PDF\" queue has no cups-pdf output folder (tools/print-queue.sh sets one up)");
        const auto pdfs = [&] {
            const QStringList names = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
            return QSet<QString>(names.begin(), names.end());
        };
        const QString run = QStringLiteral("Телефон получил, прогон %1.").arg(QCoreApplication::applicationPid());
        Fixture f;
        f.writeFile("base.dat", twoRecords());
        f.start();
        f.tick();
        QVERIFY(f.program->evidence().keep("1", Condition{{"следы влаги"}, {}, kCode}, reg::action::intake));
        setUp(f, 0, int(evidence::Place::After), {}, {run});
        const QSet<QString> before = pdfs();
        TForm3& d = f.program->form3();
        f.prompts.answerExec([&](QDialog*) {
            d.CheckBox1->setChecked(true);
            f.prompts.answerConfirm(true);
            f.prompts.answerPrint([](QPrinter& p) {
                p.setPrinterName(QStringLiteral("PDF"));
                return true;
            });
            QTest::mouseClick(d.BitBtn1, Qt::LeftButton);
        });
        f.main().StringGrid1->setRow(1);
        f.main().BitBtn3->click();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QStringList lines;
        QElapsedTimer waited;
        waited.start();
        while (lines.isEmpty() && waited.elapsed() < 20000) {
            for (const QString& name : pdfs() - before) {
                const QStringList text = pdfLines(QDir(folder).filePath(name));
                if (text.join(u'\n').contains(run)) {
                    lines = text;
                    QFile::remove(QDir(folder).filePath(name));
                    break;
                }
            }
            QTest::qWait(200);
        }
        QVERIFY2(!lines.isEmpty(), "no PDF from the queue within 20 s (see lpstat -o and the cups error log)");
        QCOMPARE(simplified(lines),
                 (QStringList{"Акт выдачи к квитанции №1", "Дата выдачи: 07.03.2025г.", "Ф.И.О.: Иванов",
                              "Модель телефона: Nokia 3310", "IMEI: 351234567890123",
                              "Состояние при приёме: следы влаги", run, "Подпись клиента____________"}));
    }
};

QTEST_MAIN(TestEvidence)
#include "tst_intake_evidence.moc"
