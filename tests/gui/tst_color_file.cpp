// "color.dat" against bytes built by hand, and the general settings dialog: the fill box and the
// colour group, the swatches, "Ок" in its order, "Отмена", and a failed write.
#include "core/colors.h"
#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"
#include "settings/colorfile.h"
#include "settings/windows/unit10.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <csignal>

namespace {

// The record as the file's table lays it out: ready, no repair, in repair, issued, fill, padding.
QByteArray colorFile(uint32_t ready, uint32_t noRepair, uint32_t inRepair, uint32_t issued, uchar fill,
                     const QByteArray& padding = QByteArray(3, '\0')) {
    // Sixteen zero bytes are filled with four colours at offsets 0, 4, 8 and 12. The fill byte
    // then lands at offset 16 and three padding bytes bring the record to 20.
    QByteArray b(16, '\0');
    put32(b, 0, ready);
    put32(b, 4, noRepair);
    put32(b, 8, inRepair);
    put32(b, 12, issued);
    return b + char(fill) + padding;
}

// One client in receipt number 1, with "-" as the eleventh of the seventeen columns. Tests that
// look for the currency pass it here and find it in the file at 0x42F, as a length byte followed
// by the text.
QByteArray oneRecord(const char* currency = "") {
    return recordBytes(fieldsOf({w("1"), w("Иванов"), {}, {}, {}, {}, {}, {}, {}, {}, w("-"), {}, {}, {}, {}, {}, {}},
                                {}, {}, {}, {}, w(currency)),
                       2);
}

// The button is looked up by object name, so the name must exist in the dialog that is open; a
// misspelt one gives a null target.
void click(QWidget* d, const char* name) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

// A scroll area gets its mouse events through its viewport, so the click is sent there and not to
// the swatch itself.
void clickSwatch(ColorSwatch* s) {
    QTest::mouseClick(s->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
}

} // namespace

// The tests follow one pattern: write the files, start the program, queue a handler for the
// dialog, then trigger N13. The dialog is modal, so the handler has to be queued first; it runs
// while the dialog is open, and the checks after the trigger see the finished result.
class TestColorFile : public QObject {
    Q_OBJECT
private slots:
    // There is no "color.dat" at the start, so the defaults are in force with the fill on. It is
    // "Ок" in the dialog that writes the record.
    void firstStartWritesTheDefaultRecord() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QCOMPARE(m.RowFill, uchar(1));
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        m.N13->trigger();
        QVERIFY(f.prompts.unanswered().isEmpty());
        // The length is given because the bytes contain zeros, which would otherwise end the
        // literal early. Each colour is stored lowest byte first: 00 80 00 00 is 0x00008000.
        QCOMPARE(f.readFile("color.dat"), QByteArray("\x00\x80\x00\x00"
                                                     "\xFF\x00\x00\x00"
                                                     "\xFF\xFF\x00\x00"
                                                     "\x0B\x00\x00\xFF"
                                                     "\x01\x00\x00\x00",
                                                     20));
    }

    void readingTheRecord_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("used");
        // The padding is deliberately not zero, so the write-back check can tell bytes carried
        // over from bytes made anew.
        const QByteArray record = colorFile(0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 0, "\xAB\xCD\xEF");
        QTest::newRow("20 bytes") << record << true;
        // One byte short is enough to refuse the whole record, even though the colours and the
        // fill byte are all there.
        QTest::newRow("19 bytes") << record.left(19) << false;
        // Surplus bytes do not spoil the record: the first 20 are used, and the write-back below
        // expects 20 bytes again, without the extra five.
        QTest::newRow("25 bytes") << record + QByteArray("\x01\x02\x03\x04\x05") << true;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void readingTheRecord() {
        QFETCH(QByteArray, file);
        QFETCH(bool, used);
        Fixture f;
        f.writeFile("base.dat", {});
        f.writeFile("color.dat", file);
        TForm1& m = f.start().form1();
        // A refused file leaves no partial values. The 19-byte row holds a fill of 0, so a RowFill
        // of 1 shows that nothing was taken from it.
        if (!used) {
            QCOMPARE(m.RowFill, uchar(1));
            QCOMPARE(m.ColorReady, colors::kGreen);
            QCOMPARE(m.ColorNoRepair, colors::kRed);
            QCOMPARE(m.ColorInRepair, colors::kYellow);
            QCOMPARE(m.ColorIssued, colors::kInactiveBorder);
            return;
        }
        QCOMPARE(m.ColorReady, 0x00112233);
        QCOMPARE(m.ColorNoRepair, 0x00445566);
        QCOMPARE(m.ColorInRepair, 0x00778899);
        QCOMPARE(m.ColorIssued, 0x00AABBCC);
        QCOMPARE(m.RowFill, uchar(0));
        // Written back: the padding as read.
        m.RowFill = 1;
        // Only the fill changed from 0 to 1, so the file must differ from the one read in byte 16
        // alone, apart from any surplus tail.
        m.savecol();
        QCOMPARE(f.readFile("color.dat"),
                 colorFile(0x00112233, 0x00445566, 0x00778899, 0x00AABBCC, 1, "\xAB\xCD\xEF"));
    }

    void fillOffOpensWithTheGroupDisabled() {
        Fixture f;
        f.writeFile("base.dat", {});
        f.writeFile("color.dat", colorFile(1, 2, 3, 4, 0));
        f.start();
        // The flags start as the opposite of what is expected, so a handler that never ran fails
        // the test.
        bool checked = true, group = true, swatch = true;
        bool afterTick = false;
        f.prompts.answerExec([&](QDialog* d) {
            auto& t = *static_cast<TForm10*>(d);
            checked = t.CheckBox1->isChecked();
            group = t.GroupBox1->isEnabled();
            swatch = t.Memo3->isEnabled();
            t.CheckBox1->click();
            // Ticking the box must enable the group and its swatches at once, while the dialog is
            // still open.
            afterTick = t.GroupBox1->isEnabled() && t.Memo1->isEnabled() && t.Memo4->isEnabled();
        });
        f.main().N13->trigger();
        QVERIFY(!checked);
        QVERIFY(!group);
        QVERIFY(!swatch);
        QVERIFY(afterTick);
    }

    void swatchesChooseAndNeverKeepTheFocus() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        int32_t first = 0, second = 0;
        bool focusOnEdit = false;
        // The swatches do not stand in file order: Memo1 is the in-repair colour (offset 8), Memo2
        // ready (0), Memo3 no repair (4) and Memo4 issued (12).
        f.prompts.answerExec([&](QDialog* d) {
            auto& t = *static_cast<TForm10*>(d);
            clickSwatch(t.Memo1);
            first = t.Memo1->colorValue();
            focusOnEdit = t.focusWidget() == t.Edit1;
            clickSwatch(t.Memo4);
            second = t.Memo4->colorValue();
            click(d, "BitBtn1");
        });
        // Colour answers are used up in order: the first click, on Memo1, gets this one and the
        // click on Memo4 gets the cancellation.
        f.prompts.answerColor(QColor(0x10, 0x20, 0x30));
        f.prompts.answerColor(std::nullopt); // cancelled: the swatch keeps its colour
        m.N13->trigger();
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        // Red is the lowest byte of a colour value, so red 0x10, green 0x20, blue 0x30 become
        // 0x00302010, and the file holds 10 20 30 00.
        QCOMPARE(first, 0x00302010);
        QCOMPARE(second, colors::kInactiveBorder);
        QVERIFY(focusOnEdit);
        QCOMPARE(m.ColorInRepair, 0x00302010);
        QCOMPARE(m.ColorIssued, colors::kInactiveBorder);
        QCOMPARE(f.readFile("color.dat").mid(8, 4), QByteArray("\x10\x20\x30\x00", 4));
        QCOMPARE(f.readFile("color.dat").mid(12, 4), QByteArray("\x0B\x00\x00\xFF", 4));
    }

    void cancelKeepsTheStoredValuesButNotTheCurrencyField() {
        Fixture f;
        f.writeFile("base.dat", oneRecord("грн"));
        TForm1& m = f.start().form1();
        f.tick();
        // This is the program's one dialog object, reused at each opening. That is why text left
        // in Edit1 can outlive a cancel.
        TForm10& t = f.program->form10();
        QCOMPARE(t.Edit1->text(), QStringLiteral("грн"));
        f.prompts.answerExec([&](QDialog* d) {
            t.Edit1->setText(QStringLiteral("руб."));
            t.CheckBox1->click();
            t.Memo2->setColorValue(0x00010203);
            click(d, "BitBtn2");
        });
        m.N13->trigger();
        QCOMPARE(m.RowFill, uchar(1));
        QCOMPARE(m.ColorReady, colors::kGreen);
        QVERIFY(!QFileInfo::exists(f.path("color.dat")));
        QCOMPARE(f.program->form2().Label11->text(), QStringLiteral("грн")); // only "Ок" passes it on

        bool reset = false;
        // The second opening loads the fill box and the swatches again from the values in force,
        // but leaves Edit1 as it was typed.
        f.prompts.answerExec([&](QDialog*) {
            reset = t.CheckBox1->isChecked() && t.GroupBox1->isEnabled() && t.Memo2->colorValue() == colors::kGreen &&
                    t.Edit1->text() == QStringLiteral("руб.");
        });
        m.N13->trigger();
        QVERIFY(reset);
        // The next register save from anywhere stores the typed currency.
        m.Save();
        // The expected five bytes are the length, 4, and then the four characters of "руб." at one
        // byte each.
        QCOMPARE(f.readFile("base.dat").mid(0x42F, 5), QByteArray("\x04") + wb("руб."));
    }

    void okPassesTheCurrencyOnAndSavesTheRegister() {
        Fixture f;
        f.writeFile("base.dat", oneRecord("грн"));
        TForm1& m = f.start().form1();
        f.tick();
        TForm10& t = f.program->form10();
        f.prompts.answerExec([&](QDialog* d) {
            t.Edit1->setText(QStringLiteral("$"));
            // The fill is on by default, so one click turns it off, which is the 0 looked for at
            // offset 16 below.
            t.CheckBox1->click();
            click(d, "BitBtn1");
        });
        m.N13->trigger();
        QVERIFY(!t.isVisible());
        QCOMPARE(f.program->form2().Label11->text(), QStringLiteral("$"));
        QCOMPARE(f.readFile("base.dat").mid(0x42F, 2), QByteArray("\x01$"));
        QCOMPARE(m.RowFill, uchar(0));
        QCOMPARE(uchar(f.readFile("color.dat")[16]), uchar(0));
    }

    // With no record there is nowhere to keep the currency: the intake window shows it, but
    // "base.dat" stays at zero bytes and the record buffer's field stays empty.
    void okWithAnEmptyRegisterShowsTheCurrencyButStoresNothing() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        TForm10& t = f.program->form10();
        f.prompts.answerExec([&](QDialog* d) {
            t.Edit1->setText(QStringLiteral("руб."));
            click(d, "BitBtn1");
        });
        m.N13->trigger();
        QCOMPARE(f.program->form2().Label11->text(), QStringLiteral("руб."));
        QCOMPARE(f.readFile("base.dat").size(), 0);
        QCOMPARE(std::string(m.RecordBuffer.field(reg::CurrencyNameField)), std::string());
    }

    // "Ок" whose colour file cannot be written: the error box, the dialog stays open, the register is
    // saved, the new values are in force, and the old file is untouched.
    void failedWrite_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a full device") << false;
    }
    void failedWrite() {
        QFETCH(bool, folder);
        Fixture f;
        f.writeFile("base.dat", oneRecord());
        // These colours and padding differ from what the dialog would write, so even a partial
        // overwrite would show in the final comparison.
        const QByteArray old = colorFile(1, 2, 3, 4, 1, "\x09\x08\x07");
        if (folder)
            QVERIFY(QDir(f.dir.path()).mkdir("color.dat"));
        else
            f.writeFile("color.dat", old);
        TForm1& m = f.start().form1();
        f.tick();
        bool stayedOpen = false;
        f.prompts.answerExec([&](QDialog* d) {
            auto& t = *static_cast<TForm10*>(d);
            t.Edit1->setText(QStringLiteral("€"));
            t.Memo3->setColorValue(0x00ABCDEF);
            // A full device fails the register save as well; that one has its own message.
            FileSizeLimit limit(folder ? RLIM_INFINITY : 10);
            // The limit lasts until the handler returns, so it covers this click and not the
            // set-up. At 10 bytes, neither the 20-byte colour record nor the register fits.
            click(d, "BitBtn1");
            stayedOpen = d->isVisible();
        });
        m.N13->trigger();
        QVERIFY(stayedOpen);
        // The colour file's failure is reported as an error in both rows. The register's own
        // failure goes to the messages, so it does not raise this count.
        QCOMPARE(f.prompts.errors().size(), 1);
        QCOMPARE(m.ColorNoRepair, 0x00ABCDEF);
        QCOMPARE(f.program->form2().Label11->text(), QStringLiteral("€"));
        if (folder) {
            QVERIFY(f.prompts.messages().isEmpty());
            // The euro sign is the single byte 0x88 in Windows-1251, after a length of 1. The
            // register was therefore saved although the colour file failed.
            QCOMPARE(f.readFile("base.dat").mid(0x42F, 2), QByteArray("\x01\x88"));
            QVERIFY(QFileInfo(f.path("color.dat")).isDir());
        } else {
            QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при сохраниении базы")});
            QCOMPARE(f.readFile("base.dat"), oneRecord());
            QCOMPARE(f.readFile("color.dat"), old);
        }
    }
};

// The moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file has its
// meta-object code compiled there.
QTEST_MAIN(TestColorFile)
#include "tst_color_file.moc"
