// "font.dat" in the program: the fonts read at start, the three font buttons and which of them write,
// the font dialog, and a failed write (the record and the description mapping: tst_font_record).
#include "core/colors.h"
#include "register/windows/unit1.h"
#include "settings/fontfile.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/fontdialog.h"
#include "toolkit/memo.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdlib>

using settings::FontDescription;
Q_DECLARE_METATYPE(FontDescription)

namespace {

// The file the program writes when nothing was ever chosen or read.
QByteArray designedFile() {
    // Three descriptions of 44 bytes each come first, for the grid, the warranty text and the
    // receipt text, then three colours of 4 bytes in the same order: 3 * 44 + 3 * 4 = 144 bytes.
    // The tests below take their offsets from this: slot * 44 for a description, 132 + 4 * slot
    // for a colour.
    return fontFileBytes(fontDescription(0, -11, 0, 0, 204, "MS Sans Serif"),
                         fontDescription(0, -11, 0, 0, 1, "MS Sans Serif"),
                         fontDescription(0, -11, 0, 0, 1, "MS Sans Serif"), 0xFF000008, 0xFF000008, 0xFF000008);
}

QByteArray bytesOf(const settings::FontRecord& r) {
    // The 144 must match the size of the record's byte array, as the constructor reads that many
    // bytes whatever the array holds. It copies them, so the result stays as it was when the
    // record changes later.
    return QByteArray(reinterpret_cast<const char*>(r.bytes.data()), 144);
}

// The name is looked up through the dialog's whole tree of children. It must exist there, since
// findChild gives null otherwise and there would be no widget to click.
void click(QDialog* d, const char* name) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
}

// The size is set in pixels because a negative height in the file is a pixel size: 17 pixels are
// stored as -17. A size in points would depend on the screen's resolution and the expected bytes
// would differ between machines.
QFont pixelFont(const QString& family, int pixels) {
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

} // namespace

class TestFontFile : public QObject {
    Q_OBJECT
private slots:
    // Heights no screen can show, from a damaged or hand-made file: read without overflow (the
    // square of a cell above 46340, the opposite of the most negative value) and shown at the
    // largest size; the grid keeps rows a person can read.
    void heightsOutOfRange_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("pixels"); // 0: the largest size
        // The opposite of this value does not fit in 32 bits, so a plain negation to get the pixel
        // size would overflow.
        QTest::newRow("most negative") << int(INT32_MIN) << 0;
        QTest::newRow("large negative") << -1000000 << 0;
        // This row and the next stand on both sides of the limit: the first must be brought down
        // to it, the second must come through exactly.
        QTest::newRow("one above the largest") << -(settings::kMaxFontPixels + 1) << 0;
        QTest::newRow("the largest") << -settings::kMaxFontPixels << settings::kMaxFontPixels;
        // 46341 * 46341 is 2147488281, just above the 32-bit maximum of 2147483647, while 46340 *
        // 46340 still fits.
        QTest::newRow("cell whose square overflows") << 46341 << 0;
        QTest::newRow("largest cell") << int(INT32_MAX) << 0;
    }
    // The height is tried twice: first on a bare font through applyFontDescription(), where the
    // resulting size can be checked closely, then from a file through the running program, where
    // the grid and both text areas have to cope with it.
    void heightsOutOfRange() {
        QFETCH(int, height);
        QFETCH(int, pixels);
        FontDescription d;
        d.height = height;
        d.name = "DejaVu Sans";
        QFont font = pixelFont("DejaVu Sans", 11);
        QColor color;
        settings::applyFontDescription(d, 0, font, color);
        // A size in the file's pixels has one exact answer. For the rest a range is accepted, from
        // two thirds of the largest size up to it, because a positive height measures the cell and
        // the font size that fits it depends on the face.
        if (pixels)
            QCOMPARE(font.pixelSize(), pixels);
        else
            QVERIFY2(font.pixelSize() >= settings::kMaxFontPixels * 2 / 3 &&
                         font.pixelSize() <= settings::kMaxFontPixels,
                     qPrintable(QString::number(font.pixelSize())));

        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("font.dat", fontFileBytes(fontDescription(0, height, 0, 0, 204, "DejaVu Sans"),
                                              fontDescription(0, height, 0, 0, 1, "DejaVu Sans"),
                                              fontDescription(0, height, 0, 0, 1, "DejaVu Sans"), 0, 0, 0));
        TForm1& m = f.start().form1();
        // The grid has its font after start(), but the text areas get theirs in the deferred step,
        // so form9 and form7 may be looked at only after this tick.
        f.tick();
        for (const QFont& shown :
             {m.StringGrid1->font(), f.program->form9().Memo1->font(), f.program->form7().Memo1->font()})
            QVERIFY2(shown.pixelSize() >= 1 && shown.pixelSize() <= settings::kMaxFontPixels,
                     qPrintable(QString::number(shown.pixelSize())));
        // A row taller than the viewport could not be seen whole, so the row height has to be
        // limited as well as the font.
        QVERIFY(m.StringGrid1->rowHeight(1) <= m.StringGrid1->viewport()->height());
        // Saved, the file holds the size shown.
        m.Savef();
        const Result<settings::FontRecord> saved = settings::readFontFile(f.path("font.dat"));
        QVERIFY(saved);
        // The out-of-range height is not carried over: the file now has the negated pixel size of
        // the grid's font, so the next start reads a usable value.
        QCOMPARE(saved->description(settings::RegisterFont).height, -m.StringGrid1->font().pixelSize());
    }

    // The record is 144 bytes. One byte less and the file counts for nothing; more bytes are
    // accepted and the surplus is dropped.
    void fileLength_data() {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("used");
        QTest::newRow("143 bytes") << -1 << false;
        QTest::newRow("144 bytes") << 0 << true;
        QTest::newRow("200 bytes") << 56 << true;
    }
    void fileLength() {
        QFETCH(int, extra);
        QFETCH(bool, used);
        // The three entries differ in face, size, style and colour, so a mix-up of slots would
        // show. Style 1 is bold, 2 italic and 4 underline. The red part of a colour is its lowest
        // byte: 0x000000FF is red, 0x0000FF00 green and 0x00FF0000 blue.
        QByteArray file = fontFileBytes(fontDescription(0x11111111, -18, 2, 1, 204, "DejaVu Sans Mono"),
                                        fontDescription(0, -15, 0, 2, 1, "Liberation Serif"),
                                        fontDescription(0, -13, 0, 4, 1, "DejaVu Sans"), 0x000000FF, 0x0000FF00,
                                        0x00FF0000);
        // An extra of -1 takes one byte off and leaves 143. An extra of 56 appends bytes of 0x77,
        // which must turn up neither in the record nor in the file written later.
        if (extra < 0)
            file.chop(-extra);
        else
            file += QByteArray(extra, char(0x77));
        Fixture f;
        f.writeFile("font.dat", file);
        TForm1& m = f.start().form1();
        // A short file must not be used in part: the 143 bytes contain a complete grid
        // description, yet the record stays all zero and the grid keeps its designed font.
        if (!used) {
            QCOMPARE(m.StringGrid1->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(m.StringGrid1->font().pixelSize(), 11);
            QCOMPARE(bytesOf(m.FontRecord), QByteArray(144, '\0'));
            QVERIFY(!m.Timer2->isActive()); // nothing armed the deferred step
            return;
        }
        // The record keeps the bytes as read, the handle 0x11111111 included; it is cleared only
        // on the way back to the file.
        QCOMPARE(bytesOf(m.FontRecord), file.left(144));
        QCOMPARE(m.StringGrid1->font().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(m.StringGrid1->font().pixelSize(), 18);
        QVERIFY(m.StringGrid1->font().bold());
        QCOMPARE(m.StringGrid1->fontColor(), QColor(255, 0, 0));
        // Reading a full record arms the timer for the deferred step, and tick() then carries that
        // step out. The grid is checked before it and the text areas after it.
        QVERIFY(m.Timer2->isActive());
        f.tick();
        const Memo& warranty = *f.program->form9().Memo1;
        const Memo& receipt = *f.program->form7().Memo1;
        QCOMPARE(warranty.font().family(), QStringLiteral("Liberation Serif"));
        QCOMPARE(warranty.font().pixelSize(), 15);
        QVERIFY(warranty.font().italic());
        QCOMPARE(warranty.fontColor(), QColor(0, 255, 0));
        QCOMPARE(receipt.font().pixelSize(), 13);
        QVERIFY(receipt.font().underline());
        QCOMPARE(receipt.fontColor(), QColor(0, 0, 255));

        // Written again unchanged, the file is the same but for the handle.
        m.Savef();
        // Only the first entry had a handle, so one zero at offset 0 is enough here. Comparing
        // with 144 bytes also shows that the 200-byte file has shrunk to the plain record.
        QByteArray expected = file.left(144);
        put32(expected, 0, 0);
        QCOMPARE(f.readFile("font.dat"), expected);
    }

    // A file from the machine the fonts were designed on: the face may be missing here, the stored
    // name stays what it was.
    void designedFontsFromAnotherMachine() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        // The last argument fills the bytes that carry no meaning with 0x5A, so that a rewrite
        // which cleared them would be noticed. Each entry has a handle of its own, to show that
        // all three are cleared.
        const QByteArray file = fontFileBytes(fontDescription(0x0A0B0C0D, -11, 0, 0, 204, "MS Sans Serif",
                                                              char(0x5A)),
                                              fontDescription(0x0A0B0C0E, -11, 0, 0, 1, "MS Sans Serif", char(0x5A)),
                                              fontDescription(0x0A0B0C0F, -11, 0, 0, 1, "MS Sans Serif", char(0x5A)),
                                              0xFF000008, 0xFF000008, 0xFF000008);
        f.writeFile("font.dat", file);
        TForm1& m = f.start().form1();
        f.tick();
        // QFontInfo describes the font really used for drawing, which may be a substitute, while
        // QFont keeps the name asked for. Checking the former shows that a missing face still
        // gives 11 pixels and some real family.
        QCOMPARE(QFontInfo(m.StringGrid1->font()).pixelSize(), 11);
        QVERIFY(!QFontInfo(m.StringGrid1->font()).family().isEmpty());
        QCOMPARE(m.StringGrid1->fontColor(), colors::toColor(colors::kWindowText));
        m.Savef();
        QByteArray expected = file;
        // The handles are at offsets 0, 44 and 88, the start of each description. They are the
        // only bytes that may change.
        for (int slot = 0; slot < 3; ++slot)
            put32(expected, slot * 44, 0);
        QCOMPARE(f.readFile("font.dat"), expected); // name tails and padding as read
    }

    // There is a register but no "font.dat", so the record is all zero when the deferred step
    // runs. The text areas take their description and colour from it, while the grid keeps the
    // designed font.
    void firstStartWithARegisterAppliesTheAllZeroDescriptions() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        TForm1& m = f.start().form1();
        f.tick();
        const Memo& receipt = *f.program->form7().Memo1;
        QCOMPARE(receipt.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(receipt.fontColor(), QColor(Qt::black));
        // A cancelled choice at the grid's button still writes the file, which lets the test see
        // the fonts' state without changing it.
        f.prompts.answerFont(std::nullopt);
        m.Button3->click();
        const QByteArray file = f.readFile("font.dat");
        QCOMPARE(file.left(44), fontDescription(0, -11, 0, 0, 204, "MS Sans Serif"));
        // The text areas got height 0 from the all-zero record and keep it.
        QCOMPARE(file.mid(44, 44), fontDescription(0, 0, 0, 0, 0, "MS Sans Serif"));
        // The colours are stored lowest byte first: the grid's 0xFF000008 becomes 08 00 00 FF, and
        // the two text areas have 0, which is black.
        QCOMPARE(file.mid(132, 12), QByteArray("\x08\x00\x00\xFF\x00\x00\x00\x00\x00\x00\x00\x00", 12));
    }

    // Height 0 is the platform's default size, here the application's default font. The controls
    // show it at a real size, and "font.dat" is written with height 0 again, as the font's state
    // is, not with the pixel size shown; the next start shows the same fonts.
    void allZeroFileIsWrittenBackWithHeightZero() {
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("font.dat", QByteArray(144, '\0'));
        TForm1& m = f.start().form1();
        f.tick();
        // The default font is usually given in points, for which QFont::pixelSize() returns -1.
        // QFontInfo gives the size in pixels after the font has been resolved.
        const int standard = QFontInfo(QGuiApplication::font()).pixelSize();
        QVERIFY(standard > 0);
        // These are copies, so they can still be compared with the fonts of the second program
        // further down.
        const QFont shown[] = {m.StringGrid1->font(), f.program->form9().Memo1->font(),
                               f.program->form7().Memo1->font()};
        for (const QFont& font : shown)
            QCOMPARE(QFontInfo(font).pixelSize(), standard);
        f.prompts.answerFont(std::nullopt);
        m.Button3->click();
        const QByteArray file = f.readFile("font.dat");
        // Here the grid's entry comes from the file too, so it has 0 where a grid without a font
        // file has 204 and -11.
        for (int slot = 0; slot < 3; ++slot)
            QCOMPARE(file.mid(slot * 44, 44), fontDescription(0, 0, 0, 0, 0, "MS Sans Serif"));

        // A second Fixture has its own folder and program, so handing it the written bytes amounts
        // to the next start.
        Fixture g;
        g.writeFile("base.dat", oneRecordRegister());
        g.writeFile("font.dat", file);
        TForm1& again = g.start().form1();
        g.tick();
        const QFont restarted[] = {again.StringGrid1->font(), g.program->form9().Memo1->font(),
                                   g.program->form7().Memo1->font()};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(QFontInfo(restarted[i]).pixelSize(), standard);
            QCOMPARE(QFontInfo(restarted[i]).pixelSize(), QFontInfo(shown[i]).pixelSize());
        }
    }

    // A stored height 0 is kept as 0 while the font keeps the default size it gave: the grid's
    // button cancelled or confirmed without a change writes 0 again, a chosen size writes that
    // size; the other entries keep what they held (a pixel height, an all-zero entry).
    void heightZeroIsWrittenBackAsZero_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("height");
        QTest::newRow("cancelled") << "cancel" << 0;
        QTest::newRow("confirmed unchanged") << "same" << 0;
        QTest::newRow("another size") << "other" << -17;
    }
    void heightZeroIsWrittenBackAsZero() {
        QFETCH(QString, answer);
        QFETCH(int, height);
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        // Each slot holds a different case: height 0 with a name and bold style, an ordinary pixel
        // height, and an entry with nothing in it. Only the first belongs to the button pressed
        // below.
        QByteArray file = fontFileBytes(fontDescription(0, 0, 0, 1, 204, "DejaVu Sans"),
                                        fontDescription(0, -13, 0, 0, 1, "Liberation Serif"), QByteArray(44, '\0'),
                                        0x000000FF, 0xFF000008, 0);
        f.writeFile("font.dat", file);
        TForm1& m = f.start().form1();
        f.tick();
        const int standard = QFontInfo(QGuiApplication::font()).pixelSize();
        QCOMPARE(QFontInfo(m.StringGrid1->font()).pixelSize(), standard);
        QVERIFY(m.StringGrid1->font().bold());
        if (answer == "cancel") {
            f.prompts.answerFont(std::nullopt);
        } else {
            // The grid's font already has the real default size. Confirming it must still count as
            // no change, or the 0 in the file would turn into that pixel size.
            QFont chosen = m.StringGrid1->font(); // as the font dialog gives it back when left as it was
            if (answer == "other")
                chosen.setPixelSize(17);
            f.prompts.answerFont(FontChoice{chosen, m.StringGrid1->fontColor()});
        }
        m.Button3->click();
        QVERIFY(f.prompts.errors().isEmpty());
        // Each replacement is as long as what it replaces, 44 bytes, so the later offsets hold: 88
        // is the third description, and the colours from 132 on are left as they were.
        QByteArray expected = file;
        expected.replace(0, 44, fontDescription(0, height, 0, 1, 204, "DejaVu Sans"));
        // The all-zero entry keeps the text area's name, as applying it did.
        expected.replace(88, 44, fontDescription(0, 0, 0, 0, 0, "MS Sans Serif"));
        QCOMPARE(f.readFile("font.dat"), expected);
    }

    // A positive height is a cell height: each control shows it at the pixel size that gives that
    // cell, and "font.dat" gets the height back as it was read, byte for byte, until the user picks
    // another size; then that size is written as a character height.
    void cellHeightsAreWrittenBackAsRead_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("height"); // what the grid's entry holds afterwards
        QTest::newRow("cancelled") << "cancel" << 20;
        QTest::newRow("confirmed unchanged") << "same" << 20;
        QTest::newRow("another size") << "other" << -13;
    }
    void cellHeightsAreWrittenBackAsRead() {
        QFETCH(QString, answer);
        QFETCH(int, height);
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        const QByteArray file = fontFileBytes(fontDescription(0, 20, 0, 0, 204, "DejaVu Sans"),
                                              fontDescription(0, 16, 2, 2, 204, "DejaVu Sans Mono"),
                                              fontDescription(0, 12, 1, 1, 1, "Liberation Serif"), 0x000000FF,
                                              0x00008000, 0xFF000008);
        QCOMPARE(file.mid(0x5C, 4), QByteArray("\x0C\x00\x00\x00", 4)); // the receipt text's +12
        f.writeFile("font.dat", file);
        TForm1& m = f.start().form1();
        f.tick();
        const QFont shown[] = {m.StringGrid1->font(), f.program->form9().Memo1->font(),
                               f.program->form7().Memo1->font()};
        const int cells[] = {20, 16, 12};
        for (int i = 0; i < 3; ++i) {
            // Shown at the size whose cell is the stored one, which is smaller than the cell.
            QVERIFY2(shown[i].pixelSize() < cells[i], qPrintable(QString::number(shown[i].pixelSize())));
            QVERIFY(std::abs(QFontMetrics(shown[i]).height() - cells[i]) <= 1);
        }
        if (answer == "cancel") {
            f.prompts.answerFont(std::nullopt);
        } else {
            QFont chosen = m.StringGrid1->font();
            if (answer == "other") {
                QVERIFY(chosen.pixelSize() != 13);
                chosen.setPixelSize(13);
            }
            f.prompts.answerFont(FontChoice{chosen, m.StringGrid1->fontColor()});
        }
        m.Button3->click();
        QVERIFY(f.prompts.errors().isEmpty());
        QByteArray expected = file;
        expected.replace(0, 44, fontDescription(0, height, 0, 0, 204, "DejaVu Sans"));
        QCOMPARE(f.readFile("font.dat"), expected);
    }

    // Which font buttons write "font.dat", confirmed or cancelled.
    void fontButtons_data() {
        QTest::addColumn<int>("button"); // 0 grid, 1 warranty dialog, 2 receipt dialog
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("writes");
        QTest::newRow("grid, confirmed") << 0 << true << true;
        QTest::newRow("grid, cancelled") << 0 << false << true;
        QTest::newRow("warranty, confirmed") << 1 << true << true;
        QTest::newRow("warranty, cancelled") << 1 << false << true;
        QTest::newRow("receipt, confirmed") << 2 << true << true;
        // The receipt's button is the exception: when cancelled it writes nothing, whereas the
        // other two write the fonts as they stand.
        QTest::newRow("receipt, cancelled") << 2 << false << false;
    }
    void fontButtons() {
        QFETCH(int, button);
        QFETCH(bool, confirm);
        QFETCH(bool, writes);
        // No register is written and the deferred step is not run, so the text areas keep their
        // designed height of -11. That is why designedFile() can serve as the expected content,
        // unlike in the test of the first start with a register.
        Fixture f;
        f.start();
        TForm1& m = f.main();
        QFont chosen = pixelFont("DejaVu Serif", 17);
        chosen.setUnderline(true);
        chosen.setStrikeOut(true);
        const QColor red(255, 0, 0);
        auto answer = [&] {
            if (confirm)
                f.prompts.answerFont(FontChoice{chosen, red});
            else
                f.prompts.answerFont(std::nullopt);
        };
        if (button == 0) {
            answer();
            m.Button3->click();
        } else {
            // Two answers are queued in the order they are needed: the first presses Button1 in
            // the dialog that the menu item opens, the second answers the font dialog which that
            // press brings up. Both must be in place before the trigger.
            f.prompts.answerExec([](QDialog* d) { click(d, "Button1"); });
            answer();
            (button == 1 ? m.N12 : m.N8)->trigger();
        }
        // Both sides are checked: no queued answer was left over, and no question came up without
        // one. Otherwise a button that never asked for a font could pass as a cancelled one.
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(QFileInfo::exists(f.path("font.dat")), writes);
        if (!writes)
            return;
        QByteArray expected = designedFile();
        // For the receipt, button 2, the description goes to offset 88 and the colour to 132 + 8 =
        // 140. The style is 4 + 8 = 12.
        if (confirm) {
            // Underline 4 and strike-out 8 in the style; the colour in its slot, not in the description.
            expected.replace(button * 44, 44, fontDescription(0, -17, 0, 12, button == 0 ? 204 : 1, "DejaVu Serif"));
            put32(expected, 132 + 4 * button, 0x000000FF);
        }
        QCOMPARE(f.readFile("font.dat"), expected);
        const QFont shown = button == 0   ? m.StringGrid1->font()
                            : button == 1 ? f.program->form9().Memo1->font()
                                          : f.program->form7().Memo1->font();
        QCOMPARE(shown.family(), confirm ? QStringLiteral("DejaVu Serif") : QStringLiteral("MS Sans Serif"));
    }

    // A description has room for 31 bytes of name: the length is at offset 11 and the text follows
    // from offset 12. Of the 40 letters chosen the first 31 are stored, one byte each, and the
    // next start asks for that shortened name.
    void aLongNameIsStoredCutAndReadBackCut() {
        Fixture f;
        f.start();
        const QString forty = QStringLiteral("Очень длинное имя шрифта для проверки!!!");
        QCOMPARE(forty.size(), 40);
        f.prompts.answerFont(FontChoice{pixelFont(forty, 12), Qt::black});
        f.main().Button3->click();
        const QByteArray file = f.readFile("font.dat");
        QCOMPARE(uchar(file[11]), uchar(31));
        QCOMPARE(file.mid(12, 31), wb("Очень длинное имя шрифта для пр"));

        Fixture g;
        g.writeFile("font.dat", file);
        g.start();
        QCOMPARE(g.main().StringGrid1->font().family(), forty.left(31));
    }

    void aChosenFontSurvivesARestart() {
        Fixture f;
        f.start();
        QFont chosen = pixelFont("DejaVu Sans Mono", 15);
        chosen.setBold(true);
        chosen.setItalic(true);
        // Three different parts make a swapped order visible: the file must have 12 34 56 00, red
        // first.
        f.prompts.answerFont(FontChoice{chosen, QColor(0x12, 0x34, 0x56)});
        f.main().Button3->click();
        const QByteArray first = f.readFile("font.dat");
        QCOMPARE(first.mid(132, 4), QByteArray("\x12\x34\x56\x00", 4));

        Fixture g;
        g.writeFile("font.dat", first);
        TForm1& m = g.start().form1();
        QCOMPARE(m.StringGrid1->font().family(), chosen.family());
        QCOMPARE(m.StringGrid1->font().pixelSize(), 15);
        QVERIFY(m.StringGrid1->font().bold() && m.StringGrid1->font().italic());
        QCOMPARE(m.StringGrid1->fontColor(), QColor(0x12, 0x34, 0x56));
        g.prompts.answerFont(std::nullopt);
        m.Button3->click();
        // Only the grid's description and colour are compared, as those are what was chosen before
        // the restart.
        QCOMPARE(g.readFile("font.dat").left(44), first.left(44));
        QCOMPARE(g.readFile("font.dat").mid(132, 4), first.mid(132, 4));
    }

    void aHandleMeansNothingWhenRead() {
        Fixture f;
        f.writeFile("font.dat", fontFileBytes(fontDescription(0xFFFFFFFF, -14, 0, 0, 204, "DejaVu Sans"), {44, '\0'},
                                              {44, '\0'}, 0, 0, 0));
        Fixture g;
        // This program has to be running before the second file is built, because the address of
        // its grid goes into that file as the handle.
        TForm1& fm = f.start().form1();
        // The identifier of a live object of this run.
        const uint32_t live = uint32_t(reinterpret_cast<quintptr>(fm.StringGrid1));
        g.writeFile("font.dat", fontFileBytes(fontDescription(live, -14, 0, 0, 204, "DejaVu Sans"), {44, '\0'},
                                              {44, '\0'}, 0, 0, 0));
        TForm1& gm = g.start().form1();
        QCOMPARE(gm.StringGrid1->font(), fm.StringGrid1->font());
        QCOMPARE(gm.StringGrid1->font().pixelSize(), 14);
    }

    // The real font dialog: confirmed as it opened, it gives back the font it was given, style
    // included; a face chosen in it comes back with the colour beside it. Its words are Russian.
    void fontDialog_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("boldItalic");
        QTest::addColumn<bool>("change");
        QTest::newRow("confirmed unchanged") << "MS Sans Serif" << false << false;
        QTest::newRow("bold italic, unchanged") << "DejaVu Sans" << true << false;
        QTest::newRow("a face whose regular style is called Book") << "DejaVu Sans" << false << false;
        QTest::newRow("another face") << "MS Sans Serif" << false << true;
    }
    void fontDialog() {
        QFETCH(QString, family);
        QFETCH(bool, boldItalic);
        QFETCH(bool, change);
        // Qt's dialogs in Russian, as the program has them.
        QTranslator russian;
        // If the translation cannot be loaded the test goes on, and only the check of Qt's own
        // words is skipped at the end. The translator removes itself from the application when it
        // is destroyed.
        if (russian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&russian);
        QFont initial = pixelFont(family, 11);
        initial.setBold(boldItalic);
        initial.setItalic(boldItalic);
        initial.setUnderline(boldItalic);
        QStringList words;
        // chooseFont() does not return until the dialog is closed, so the steps that operate it
        // are queued first and run inside the dialog's own event loop. The word list may be
        // captured by reference because it outlives that call.
        QTimer::singleShot(0, [change, &words] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                words << label->text();
            for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                words << button->text();
            if (change) {
                QFont other("DejaVu Serif");
                other.setPointSize(14);
                dialog->findChild<QFontDialog*>()->setCurrentFont(other);
            }
            // The words have been collected by now; this click closes the dialog and lets
            // chooseFont() return.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const std::optional<FontChoice> choice = chooseFont(nullptr, FontChoice{initial, Qt::red});
        QVERIFY(choice);
        QCOMPARE(choice->color, QColor(Qt::red));
        // The new face was set in points and comes back in points. The unchanged font must still
        // have its 11 pixels, so it may not be converted to points on its way through the dialog.
        if (change) {
            QCOMPARE(choice->font.family(), QStringLiteral("DejaVu Serif"));
            QCOMPARE(choice->font.pointSize(), 14);
        } else {
            QCOMPARE(choice->font.family(), family);
            QCOMPARE(choice->font.pixelSize(), 11);
        }
        // Bold 1, italic 2 and underline 4 add up to 7. A plain font must give 0 even where the
        // face calls its regular style by another name.
        if (!change)
            QCOMPARE(settings::describeFont(choice->font, 1).style, uchar(boldItalic ? 7 : 0));
        // This label must be there with or without Qt's translation, so it is checked before the
        // skip.
        QVERIFY(words.contains(QStringLiteral("Цвет...")));
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ru.qm"))
            QSKIP("no Russian translation of Qt's dialogs here");
        QVERIFY2(words.contains(QStringLiteral("&Размер")) && words.contains(QStringLiteral("Отмена")),
                 qPrintable(words.join('|')));
    }

    // Esc anywhere in the font dialog cancels it whole, as "Отмена" does: the embedded chooser is a
    // dialog of its own and must not close alone and leave an empty window.
    void escCancelsTheFontDialog_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("the face list") << "list";
        QTest::newRow("a box of the chooser") << "box";
        QTest::newRow("the colour button") << "colour";
    }
    void escCancelsTheFontDialog() {
        QFETCH(QString, where);
        // The pointer turns null by itself if the dialog is deleted, so the later look can ask
        // about it after the dialog has gone.
        QPointer<QDialog> shown;
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            auto* chooser = shown->findChild<QFontDialog*>();
            QWidget* target = nullptr;
            // value(0) gives null when the chooser has no such child, and the check below then
            // reports it instead of a crash.
            if (where == "list")
                target = chooser->findChildren<QListView*>().value(0);
            else if (where == "box")
                target = chooser->findChildren<QLineEdit*>().value(0);
            else
                target = shown->findChild<QPushButton*>("colorButton");
            QVERIFY(target);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
        });
        // A window left open after Esc would wait for ever: a later look notes it and closes it.
        bool leftOpen = false, chooserGone = false;
        // The timer is a local object: when the dialog closes in time the test ends and the timer
        // goes with it, so its function cannot run later on variables that no longer exist.
        QTimer later;
        later.setSingleShot(true);
        connect(&later, &QTimer::timeout, [&] {
            if (!shown || !shown->isVisible())
                return;
            leftOpen = true;
            // This tells the two failures apart: the embedded chooser closed and left its window
            // empty, or Esc had no effect at all. The reject() that follows ends the wait in
            // chooseFont().
            chooserGone = shown->findChild<QFontDialog*>()->isHidden();
            shown->reject();
        });
        later.start(1000);
        const std::optional<FontChoice> choice = chooseFont(nullptr,
                                                            FontChoice{pixelFont("DejaVu Sans", 11), Qt::red});
        QVERIFY2(!leftOpen, chooserGone ? "the chooser closed alone, its window stayed" : "the dialog stayed open");
        QVERIFY(!choice);
    }

    // A settings write that fails: the default error box, the chosen font stays, the old file stays whole.
    void failedWrite_data() {
        QTest::addColumn<bool>("folder");
        // A folder of that name cannot be opened as a file, so the write fails at its start. The
        // full device fails part of the way through.
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a full device") << false;
    }
    void failedWrite() {
        QFETCH(bool, folder);
        Fixture f;
        const QByteArray old = designedFile();
        if (folder)
            QVERIFY(QDir(f.dir.path()).mkdir("font.dat"));
        else
            f.writeFile("font.dat", old);
        TForm1& m = f.start().form1();
        f.prompts.answerFont(FontChoice{pixelFont("DejaVu Serif", 19), Qt::blue});
        {
            // 100 bytes are fewer than the 144 of the record, so the write cannot be completed.
            // The limit applies only inside these braces and is lifted before the results are
            // read.
            FileSizeLimit limit(folder ? RLIM_INFINITY : 100);
            m.Button3->click();
        }
        QCOMPARE(f.prompts.errors().size(), 1);
        QVERIFY(!f.prompts.errors().front().isEmpty());
        QCOMPARE(m.StringGrid1->font().family(), QStringLiteral("DejaVu Serif"));
        // The record follows the chosen font although the file does not, so the program goes on
        // with what the user sees.
        QCOMPARE(m.FontRecord.description(settings::RegisterFont).height, -19);
        if (folder)
            QVERIFY(QFileInfo(f.path("font.dat")).isDir());
        else
            QCOMPARE(f.readFile("font.dat"), old);
        // Hidden files are counted too, so a partly written temporary file with "font" in its name
        // would show. The folder itself is no file, hence 0 in that case.
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).filter("font").size(), folder ? 0 : 1);
    }
};

QTEST_MAIN(TestFontFile)
#include "tst_font_file.moc"
