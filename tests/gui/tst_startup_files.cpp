// What the deferred start-up step does and does not do with each of the files present.
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// One register record in base.dat form. The header text "Заголовок" handed to fieldsOf is what
// everythingPresent expects to find in form7's Edit4 after the step.
QByteArray oneRecord() {
    std::vector<std::string> c(17);
    c[0] = "1";
    c[10] = "-";
    return recordBytes(fieldsOf(c, {}, {}, {}, w("Заголовок"), w("грн")), 2);
}

// Stores v with its lowest byte first in the four bytes from at, which must already exist in b.
// The cast to unsigned keeps the shifts well defined for negative heights: -13 is 0xFFFFFFF3 and
// is stored as F3 FF FF FF.
void putInt(QByteArray& b, int at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

// font.dat by the table: three 44-byte descriptions, then three colours.
QByteArray fontFile() {
    // 3 * 44 = 132 bytes of descriptions and 3 * 4 = 12 of colours make 144. The zero fill also
    // serves as the padding after each name.
    QByteArray b(144, '\0');
    // Within a slot the name starts at byte 12, so it may take at most 44 - 12 = 32 bytes; a
    // longer one would run into the next slot. Its length goes in byte 11, without a terminator.
    auto describe = [&](int slot, int32_t height, uint8_t style, uint8_t charset, const char* name) {
        const int at = slot * 44;
        putInt(b, at, 0x1234); // a handle of another run: never applied
        putInt(b, at + 4, height);
        b[at + 9] = char(style);
        b[at + 10] = char(charset);
        b[at + 11] = char(strlen(name));
        memcpy(b.data() + at + 12, name, strlen(name));
    };
    // Slot 0 is checked on the grid, slot 1 on form9's memo and slot 2 on form7's memo. A negative
    // height comes out as a pixel size, so -13 gives 13.
    describe(0, -13, 0, 204, "Arial");
    describe(1, -16, 2, 204, "Times New Roman"); // italic
    describe(2, -14, 1, 204, "Arial");           // bold
    putInt(b, 132, 0x00000000);
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order, so 0xFF is QColor(255,
    // 0, 0).
    putInt(b, 136, 0x000000FF); // red
    putInt(b, 140, 0x00FF0000); // blue
    return b;
}

const QByteArray kText = QByteArray("first\r\nsecond\r\n");

} // namespace

// Each case writes its files into a Fixture before start(), because start() reads them and decides
// whether Timer2 is armed. tick() then lets the deferred step run, and the checks on the two memos
// follow it.
class TestStartupFiles : public QObject {
    Q_OBJECT
private slots:
    void everythingPresent() {
        Fixture f;
        f.writeFile("base.dat", oneRecord());
        f.writeFile("font.dat", fontFile());
        f.writeFile("kvit.dat", kText);
        f.writeFile("garant.dat", QByteArray("garant\r\n"));
        Program& p = f.start();
        // Checked before tick(): the grid font is applied by start() itself and does not wait for
        // the deferred step.
        QCOMPARE(p.form1().StringGrid1->font().pixelSize(), 13);
        f.tick();
        QVERIFY(!p.form1().Timer2->isActive());
        QCOMPARE(p.form7().Memo1->lines(), (QStringList{"first", "second"}));
        QCOMPARE(p.form9().Memo1->lines(), QStringList{"garant"});
        QCOMPARE(p.form9().Memo1->font().pixelSize(), 16);
        QVERIFY(p.form9().Memo1->font().italic());
        QCOMPARE(p.form9().Memo1->fontColor(), QColor(255, 0, 0));
        QVERIFY(p.form7().Memo1->font().bold());
        QCOMPARE(p.form7().Memo1->fontColor(), QColor(0, 0, 255));
        QCOMPARE(p.form7().Edit4->text(), QStringLiteral("Заголовок"));
        // The step runs only once: a second run of the timer would append the texts again.
        QVERIFY(!p.form1().Timer2->isActive());
    }

    void registerWithoutFontFileAppliesTheZeroDescriptions() {
        Fixture f;
        f.writeFile("base.dat", oneRecord());
        f.writeFile("kvit.dat", kText);
        Program& p = f.start();
        const QString family = p.form7().Memo1->font().family();
        f.tick();
        QCOMPARE(p.form7().Memo1->lines(), (QStringList{"first", "second"}));
        QCOMPARE(p.form7().Memo1->font().family(), family); // an empty name keeps the name
        // Without font.dat the colour stays 0, which reads as black.
        QCOMPARE(p.form7().Memo1->fontColor(), QColor(Qt::black));
        QCOMPARE(p.form9().Memo1->fontColor(), QColor(Qt::black));
    }

    void fontFileAloneArmsTheStep() {
        Fixture f;
        f.writeFile("font.dat", fontFile());
        f.writeFile("kvit.dat", kText);
        Program& p = f.start();
        // The missing register is reported once, yet the font file is enough to arm the timer, so
        // the texts still load below.
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Ошибка при открытии базы.")});
        QVERIFY(p.form1().Timer2->isActive());
        f.tick();
        QCOMPARE(p.form7().Memo1->lines(), (QStringList{"first", "second"}));
        QVERIFY(p.form7().Edit4->text().isEmpty());
    }

    void neitherRegisterNorFontFileLeavesTheTextsUnread() {
        Fixture f;
        f.writeFile("kvit.dat", kText);
        f.writeFile("garant.dat", kText);
        Program& p = f.start();
        const QFont designed = p.form7().Memo1->font();
        const QColor colour = p.form7().Memo1->fontColor();
        f.tick();
        // Nothing is expected to happen, so the extra wait gives a wrongly armed timer time to
        // fire before the memos are checked.
        QTest::qWait(150);
        QVERIFY(p.form7().Memo1->lines().isEmpty());
        QVERIFY(p.form9().Memo1->lines().isEmpty());
        QCOMPARE(p.form7().Memo1->font(), designed);
        QCOMPARE(p.form7().Memo1->fontColor(), colour);
    }

    void longTextFileLoadsWhole() {
        Fixture f;
        f.writeFile("base.dat", oneRecord());
        QByteArray text;
        for (int i = 0; i < 3000; ++i)
            text += "line " + QByteArray::number(i) + "\r\n";
        f.writeFile("garant.dat", text);
        Program& p = f.start();
        // "kept" takes index 0, so line i of the file lands at index i + 1 and the total is 1 +
        // 3000.
        p.form9().Memo1->setPlainText(QStringLiteral("kept"));
        f.tick();
        const QStringList lines = p.form9().Memo1->lines();
        QCOMPARE(lines.size(), 3001); // appended after what the area held
        QCOMPARE(lines.first(), QStringLiteral("kept"));
        QCOMPARE(lines.at(1), QStringLiteral("line 0"));
        QCOMPARE(lines.last(), QStringLiteral("line 2999"));
    }

    void shortFontFileIsIgnored() {
        Fixture f;
        f.writeFile("base.dat", {});
        // One byte short of 144. Slot 0 is still intact, so a reader that took what it could would
        // give the grid 13 pixels instead of 11.
        f.writeFile("font.dat", fontFile().left(143));
        Program& p = f.start();
        QCOMPARE(p.form1().StringGrid1->font().pixelSize(), 11); // the designed font stays
    }
};

QTEST_MAIN(TestStartupFiles)
#include "tst_startup_files.moc"
