// The receipt and warranty text dialogs: their controls and texts, what each opening refills, what
// "Отмена" keeps, and "Ок" in its order.
#include "register/windows/unit1.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// One register record as bytes: the 17 columns first, then firm, master, contact and receipt
// heading. Those four settings travel inside the record, so a test can set what the receipt dialog
// finds by writing base.dat before the start. Column 0 is the receipt number, column 1 the client,
// and the "-" stands at index 10; the other columns stay empty.
QByteArray recordWith(const char* firm, const char* master, const char* contact, const char* heading) {
    return recordBytes(fieldsOf({w("1"), w("Иванов"), {}, {}, {}, {}, {}, {}, {}, {}, w("-"), {}, {}, {}, {}, {}, {}},
                                w(firm), w(master), w(contact), w(heading)),
                       2);
}

// Finds the button by object name, also in nested group boxes, since findChild searches the whole
// tree below d. The name must belong to a QPushButton: the result goes to mouseClick as it is.
void click(QWidget* d, const char* name) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

// Tries label, then button, then group box, because each class keeps its caption under another
// getter. The first match decides.
QString text(QWidget* d, const char* name) {
    if (auto* l = d->findChild<QLabel*>(QLatin1String(name)))
        return l->text();
    // QAbstractButton rather than QPushButton, so that the check box "CheckBox1" is found as well.
    if (auto* b = d->findChild<QAbstractButton*>(QLatin1String(name)))
        return b->text();
    if (auto* g = d->findChild<QGroupBox*>(QLatin1String(name)))
        return g->title();
    // A missing control gives a text no dialog has, so the caller's QCOMPARE fails and prints the
    // name that was not found.
    return QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

} // namespace

// Each slot builds its own Fixture, so no register, folder or dialog text carries over from one
// test to the next. Dialogs are answered by a callback handed to answerExec before the menu action
// is triggered, because trigger() comes back only after the dialog has ended.
class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    // Reads the three dialogs without opening them: the program has built them by the time start()
    // returns.
    void controlsAndTexts() {
        Fixture f;
        f.writeFile("base.dat", {});
        f.start();
        TForm7& r = f.program->form7();
        QCOMPARE(r.windowTitle(), QStringLiteral("Настройка квитанции"));
        // 454 - 8 = 446 wide and 605 - 27 = 578 high. The same 8 and 27 come off the other two
        // dialogs below.
        QCOMPARE(r.size(), QSize(454 - 8, 605 - 27)); // the window less its frame and caption
        QCOMPARE(text(&r, "Label4"),
                 QStringLiteral("Введите свои данные. Они будут напечатаны в квитанции между строчкой "
                                "\"Квитанция№\" и информацией о ремонте"));
        QCOMPARE(text(&r, "Label1"), QStringLiteral("Название и адрес Вашей фирмы"));
        QCOMPARE(text(&r, "Label2"), QStringLiteral("Ф.И.О. мастера"));
        QCOMPARE(text(&r, "Label3"), QStringLiteral("Контактная информация мастера"));
        QCOMPARE(text(&r, "Label5"), QStringLiteral("Дополнительная информация"));
        QVERIFY(r.Label5->font().bold());
        QCOMPARE(r.Label5->font().pixelSize(), 19);
        QCOMPARE(text(&r, "Label8"),
                 QStringLiteral(
                     "Поле \"Заголовок\" будет распечатано (при условии его заполнения) под основным блоком "
                     "квитанции по центру, жирным шрифтом. Поле \"Текст\" будет распечатано (при условии "
                     "его заполнения, и независимо от поля \"Заголовок\") внизу квитанции. Вы можете для "
                     "него выбрать любой шрифт, цвет, размер и свойства. "));
        QCOMPARE(text(&r, "Label6"), QStringLiteral("Заголовок"));
        QCOMPARE(text(&r, "Label7"), QStringLiteral("Текст"));
        QCOMPARE(r.Memo1->size(), QSize(345, 185));
        QCOMPARE(text(&r, "Button1"), QStringLiteral("Шрифт"));
        QCOMPARE(text(&r, "BitBtn1"), QStringLiteral("Ок"));
        QCOMPARE(text(&r, "BitBtn2"), QStringLiteral("Отмена"));
        // The one-line edits have no length limit of their own.
        const QString long40k(40000, QLatin1Char('x'));
        // A QLineEdit stops at 32767 characters unless told otherwise, so 40000 shows that this
        // default was lifted. With the default in place the size would come back as 32767.
        for (QLineEdit* e : {r.Edit1, r.Edit2, r.Edit3, r.Edit4}) {
            e->setText(long40k);
            QCOMPARE(e->text().size(), long40k.size());
            e->clear();
        }
        QCOMPARE(r.Memo1->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(r.Memo1->font().pixelSize(), 11);
        // No kvit.dat was written for this start, so there is no receipt text to show.
        QVERIFY(r.Memo1->toPlainText().isEmpty());

        TForm9& g = f.program->form9();
        QCOMPARE(g.windowTitle(), QStringLiteral("Настройка гарантийного талона"));
        QCOMPARE(g.size(), QSize(562 - 8, 662 - 27));
        QCOMPARE(text(&g, "Label1"), QStringLiteral("Гарантийные обязательства"));
        QCOMPARE(g.Memo1->size(), QSize(529, 537));
        QCOMPARE(text(&g, "Button1"), QStringLiteral("Шрифт"));
        // Spelled with a Latin "k" here, while the other two dialogs use the Cyrillic "Ок". The
        // strings look alike but do not compare equal.
        QCOMPARE(text(&g, "BitBtn1"), QStringLiteral("Ok"));
        QCOMPARE(text(&g, "BitBtn2"), QStringLiteral("Отмена"));

        TForm10& s = f.program->form10();
        QCOMPARE(s.windowTitle(), QStringLiteral("Общее настройки"));
        QCOMPARE(s.size(), QSize(310 - 8, 380 - 27));
        QCOMPARE(text(&s, "Label1"), QStringLiteral("Валюта"));
        QCOMPARE(s.Edit1->width(), 65);
        s.Edit1->setText(long40k);
        QCOMPARE(s.Edit1->text().size(), long40k.size());
        s.Edit1->clear();
        QCOMPARE(text(&s, "CheckBox1"), QStringLiteral("Заливка строк в таблице"));
        QCOMPARE(text(&s, "GroupBox1"), QStringLiteral("Цвета"));
        QCOMPARE(text(&s, "Label2"), QStringLiteral("Телефон на ремонте"));
        QCOMPARE(text(&s, "Label3"), QStringLiteral("Телефон готов, но не выдан"));
        QCOMPARE(text(&s, "Label4"), QStringLiteral("Телефон без ремонта"));
        QCOMPARE(text(&s, "Label5"), QStringLiteral("Телефон выдан"));
        // The swatches show a colour and take a click but no typing: they are read-only and stay
        // out of the Tab order. The cursor is asked of the viewport, the child widget that lies
        // under the mouse.
        for (ColorSwatch* sw : {s.Memo1, s.Memo2, s.Memo3, s.Memo4}) {
            QCOMPARE(sw->size(), QSize(25, 25));
            QCOMPARE(sw->focusPolicy(), Qt::NoFocus);
            QVERIFY(sw->isReadOnly());
            QCOMPARE(sw->viewport()->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(text(&s, "BitBtn1"), QStringLiteral("Ок"));
        QCOMPARE(text(&s, "BitBtn2"), QStringLiteral("Отмена"));

        // No button presses itself on Enter.
        for (QDialog* d : std::initializer_list<QDialog*>{&r, &g, &s})
            for (QPushButton* b : d->findChildren<QPushButton*>())
                QVERIFY2(!b->autoDefault() && !b->isDefault(), qPrintable(b->objectName()));
    }

    // Opens the dialog twice with a cancel in between. What was typed into Edit1 is gone at the
    // second opening, refilled from the register's value, while Edit4 and Memo1 still show the
    // cancelled text.
    void receiptDialogRefillsOnlyTheFirstThreeFields() {
        Fixture f;
        f.writeFile("base.dat", recordWith("Фирма", "Мастер", "8-900", "Внимание"));
        TForm1& m = f.start().form1();
        f.tick();
        TForm7& d = f.program->form7();
        // Filled inside the callback and compared outside it: a failing QCOMPARE in the lambda
        // would leave only the lambda, and the test would run on.
        QString seen;
        f.prompts.answerExec([&](QDialog* dialog) {
            seen = d.Edit1->text() + "|" + d.Edit2->text() + "|" + d.Edit3->text() + "|" + d.Edit4->text();
            d.Edit1->setText("Другая фирма");
            d.Edit4->setText("Новый заголовок");
            d.Memo1->setPlainText("набранный текст");
            // Last in the callback, since the click ends the dialog whose fields are set above.
            click(dialog, "BitBtn2");
        });
        m.N8->trigger();
        QCOMPARE(seen, QStringLiteral("Фирма|Мастер|8-900|Внимание"));
        // The cancel stored nothing: the firm and the heading are still those from base.dat, and
        // no receipt text file came into being.
        QCOMPARE(m.FirmInfo, w("Фирма"));
        QCOMPARE(std::string(m.RecordBuffer.field(reg::ReceiptHeaderField)), w("Внимание"));
        QVERIFY(!QFileInfo::exists(f.path("kvit.dat")));

        // Only reads this time. Edit1 is back to "Фирма"; the heading and the text are the ones
        // typed before "Отмена".
        f.prompts.answerExec(
            [&](QDialog*) { seen = d.Edit1->text() + "|" + d.Edit4->text() + "|" + d.Memo1->toPlainText(); });
        m.N8->trigger();
        QCOMPARE(seen, QStringLiteral("Фирма|Новый заголовок|набранный текст"));

        // The warranty dialog refills nothing at all.
        f.program->form9().Memo1->setPlainText("условия");
        f.prompts.answerExec([&](QDialog* dialog) { click(dialog, "BitBtn2"); });
        m.N12->trigger();
        QCOMPARE(f.program->form9().Memo1->toPlainText(), QStringLiteral("условия"));
        QVERIFY(!QFileInfo::exists(f.path("garant.dat")));
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    // Follows the values from the fields into memory, into the bytes of the two files, and from
    // there into a second program.
    void receiptOkStoresEverythingAndSurvivesARestart() {
        Fixture f;
        f.writeFile("base.dat", recordWith("", "", "", ""));
        TForm1& m = f.start().form1();
        f.tick();
        TForm7& d = f.program->form7();
        // 60 characters, ten more than the heading's place in the record holds. The "!" at the end
        // must be lost in the file, which shows that the cut takes the tail.
        const QString sixty = QString(59, QChar(0x0416)) + "!"; // "ЖЖЖ...!"
        f.prompts.answerExec([&](QDialog* dialog) {
            typeText(d.Edit1, "ООО Ремонт");
            d.Edit2->setText("Кузнецов");
            d.Edit3->setText("8-800");
            d.Edit4->setText(sixty);
            d.Memo1->setPlainText("Спасибо");
            click(dialog, "BitBtn1");
        });
        m.N8->trigger();
        QVERIFY(!d.isVisible());
        QCOMPARE(m.FirmInfo, w("ООО Ремонт"));
        QCOMPARE(m.MasterContact, w("8-800"));
        QCOMPARE(d.Edit4->text(), sixty); // the field keeps all of it
        // The memo's line is written in the code page and closed with CR LF, although the text was
        // set without a line break.
        QCOMPARE(f.readFile("kvit.dat"), wb("Спасибо\r\n"));
        const QByteArray base = f.readFile("base.dat");
        // The \x0A is a length, not a line feed: "ООО Ремонт" has 10 characters, one byte each, so
        // 11 bytes are compared. The master's name starts 51 bytes on, at 816: one length byte and
        // room for 50 characters.
        QCOMPARE(base.mid(765, 11), QByteArray("\x0A") + wb("ООО Ремонт"));
        QCOMPARE(base.mid(816, 9), QByteArray("\x08") + wb("Кузнецов"));
        // The heading was cut from 60 to 50: the length byte says 50, and 50 times 0xC6, "Ж" in
        // the code page, follow.
        QCOMPARE(uchar(base[969]), uchar(50));
        QCOMPARE(base.mid(970, 50), QByteArray(50, char(0xC6)));

        // A second program with a folder of its own. It knows only the two files copied into it,
        // so whatever it shows has come through the disk.
        Fixture g;
        g.writeFile("base.dat", base);
        g.writeFile("kvit.dat", f.readFile("kvit.dat"));
        g.start();
        g.tick();
        // After the restart the field shows what the file held, 50 characters, no longer the 60
        // that the first dialog kept.
        QCOMPARE(g.program->form7().Edit4->text(), sixty.left(50));
        // The closing CR LF ends the only line and does not add an empty second one.
        QCOMPARE(g.program->form7().Memo1->lines(), QStringList{"Спасибо"});
        QCOMPARE(g.main().MasterName, w("Кузнецов"));
    }

    // A failed save of the register gives one message, yet the dialog closes, the receipt text is
    // written and the heading stays in memory.
    void receiptOkStillClosesWhenTheRegisterCannotBeSaved() {
        Fixture f;
        f.writeFile("base.dat", recordWith("", "", "", ""));
        TForm1& m = f.start().form1();
        f.tick();
        // A folder in the file's place makes the save fail whatever rights the user has. This must
        // come after the start, which still needs the readable register.
        QVERIFY(QFile::remove(f.path("base.dat")));
        QVERIFY(QDir(f.dir.path()).mkdir("base.dat"));
        // Starts as true, so the test also fails if the callback never runs.
        bool open = true;
        f.prompts.answerExec([&](QDialog* dialog) {
            f.program->form7().Edit4->setText("Заголовок");
            f.program->form7().Memo1->setPlainText("текст");
            click(dialog, "BitBtn1");
            // Read right after the click, while the callback still runs, so it is "Ок" itself that
            // has hidden the dialog.
            open = dialog->isVisible();
        });
        m.N8->trigger();
        QVERIFY(!open);
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.readFile("kvit.dat"), wb("текст\r\n"));
        QCOMPARE(std::string(m.RecordBuffer.field(reg::ReceiptHeaderField)), w("Заголовок"));
    }

    // Every setting made through the dialogs, found again after a restart.
    void everySettingSurvivesARestart() {
        Fixture f;
        f.writeFile("base.dat", recordWith("", "", "", ""));
        TForm1& m = f.start().form1();
        f.tick();
        TForm7& r = f.program->form7();
        TForm9& g = f.program->form9();
        TForm10& s = f.program->form10();
        // The three fonts differ in family, size, style and colour, so settings stored under the
        // wrong window would show up after the restart.
        QFont gridFont("DejaVu Sans Mono");
        gridFont.setPixelSize(13);
        QFont warrantyFont("DejaVu Serif");
        warrantyFont.setPixelSize(15);
        warrantyFont.setItalic(true);
        QFont receiptFont("Liberation Sans");
        receiptFont.setPixelSize(12);
        receiptFont.setBold(true);

        f.prompts.answerFont(FontChoice{gridFont, QColor(0, 0, 128)});
        m.Button3->click();
        f.prompts.answerExec([&](QDialog* d) {
            r.Edit1->setText("Фирма");
            r.Edit2->setText("Мастер");
            r.Edit3->setText("Контакт");
            r.Edit4->setText("Заголовок");
            r.Memo1->setPlainText("Строка 1\nСтрока 2");
            // "Шрифт" before "Ок": the font is asked for while the dialog is open. Its answer is
            // queued below, after the callback is defined but before trigger() runs it.
            click(d, "Button1");
            click(d, "BitBtn1");
        });
        f.prompts.answerFont(FontChoice{receiptFont, QColor(128, 0, 0)});
        m.N8->trigger();
        f.prompts.answerExec([&](QDialog* d) {
            g.Memo1->setPlainText("Гарантия");
            click(d, "Button1");
            click(d, "BitBtn1");
        });
        f.prompts.answerFont(FontChoice{warrantyFont, QColor(0, 128, 0)});
        m.N12->trigger();
        f.prompts.answerExec([&](QDialog* d) {
            s.Edit1->setText("руб.");
            // Sent to the viewport, at a point inside the 25 by 25 swatch. The click asks for a
            // colour, which the answer queued below supplies.
            QTest::mouseClick(s.Memo2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
            click(d, "BitBtn1");
        });
        f.prompts.answerColor(QColor(1, 2, 3));
        m.N13->trigger();
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());

        Fixture n;
        // These five files are all that the second program gets from the first.
        for (const char* name : {"base.dat", "font.dat", "color.dat", "kvit.dat", "garant.dat"})
            n.writeFile(name, f.readFile(name));
        TForm1& m2 = n.start().form1();
        n.tick();
        QVERIFY(n.prompts.messages().isEmpty());
        TForm7& r2 = n.program->form7();
        TForm9& g2 = n.program->form9();
        QCOMPARE(m2.FirmInfo, w("Фирма"));
        QCOMPARE(m2.MasterName, w("Мастер"));
        QCOMPARE(m2.MasterContact, w("Контакт"));
        QCOMPARE(r2.Edit4->text(), QStringLiteral("Заголовок"));
        QCOMPARE(r2.Memo1->lines(), (QStringList{"Строка 1", "Строка 2"}));
        QCOMPARE(g2.Memo1->lines(), QStringList{"Гарантия"});
        QCOMPARE(n.program->form10().Edit1->text(), QStringLiteral("руб."));
        // Red sits in the lowest byte: QColor(1, 2, 3) becomes 0x00030201.
        QCOMPARE(m2.ColorReady, 0x00030201);
        // This colour was not picked in the dialog. The cast is needed because the literal does
        // not fit a signed 32-bit number, and QCOMPARE wants both sides of one type.
        QCOMPARE(m2.ColorIssued, int32_t(0xFF00000B));
        QCOMPARE(m2.StringGrid1->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(m2.StringGrid1->font().pixelSize(), 13);
        QCOMPARE(m2.StringGrid1->fontColor(), QColor(0, 0, 128));
        QCOMPARE(g2.Memo1->font().family(), QStringLiteral("DejaVu Serif"));
        QVERIFY(g2.Memo1->font().italic());
        QCOMPARE(g2.Memo1->fontColor(), QColor(0, 128, 0));
        QCOMPARE(r2.Memo1->font().family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(r2.Memo1->font().pixelSize(), 12);
        QVERIFY(r2.Memo1->font().bold());
        QCOMPARE(r2.Memo1->fontColor(), QColor(128, 0, 0));
        // Nothing changed, written again: the same font file.
        m2.Savef();
        // Compared byte by byte, so a size, style or colour that shifted on its way through
        // loading and saving would be noticed.
        QCOMPARE(n.readFile("font.dat"), f.readFile("font.dat"));
    }

    // Firm, master, contact and heading are kept inside the records. With no record to carry them,
    // "Ок" changes the value in memory and base.dat stays at 0 bytes.
    void receiptValuesLastOnlyTheRunOnAnEmptyRegister() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        f.prompts.answerExec([&](QDialog* dialog) {
            f.program->form7().Edit1->setText("Фирма");
            click(dialog, "BitBtn1");
        });
        m.N8->trigger();
        QCOMPARE(m.FirmInfo, w("Фирма"));
        QCOMPARE(f.readFile("base.dat").size(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included after it
// because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settings_dialogs.moc"
