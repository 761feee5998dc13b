// "font.dat" as plain code: the 144-byte record against bytes built by hand, and applying a
// description to a Qt font and back.
#include "filesupport.h"
#include "settings/fontfile.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

#include <cstring>

using settings::FontDescription;
// The font record is tested at two levels: raw bytes are read into descriptions and colours and
// patched back, then descriptions are applied to a QFont and read out of it again. The byte tests
// go through recordOf() and bytesOf(), which copy the whole record, so a changed byte anywhere
// shows in the comparison. The font tests start from fonts with other settings, so that values
// which should be cleared are seen to be cleared. Declaring the metatype lets a FontDescription be
// a column of a data table.
Q_DECLARE_METATYPE(FontDescription)

namespace {

// `bytes` must hold at least 144 bytes, as the copy does not look at its size: three descriptions
// of 44 and three colours of 4 make 132 + 12 = 144.
settings::FontRecord recordOf(const QByteArray& bytes) {
    settings::FontRecord r;
    std::memcpy(r.bytes.data(), bytes.constData(), 144);
    return r;
}

// The length is given, so zero bytes inside the record do not end the copy, and the result does
// not depend on `r` living on.
QByteArray bytesOf(const settings::FontRecord& r) {
    return QByteArray(reinterpret_cast<const char*>(r.bytes.data()), 144);
}

QFont pixelFont(const QString& family, int pixels) {
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

} // namespace

class TestFontRecord : public QObject {
    Q_OBJECT
private slots:
    void recordFromHandBuiltBytes() {
        const QByteArray forty(40, 'N');
        // Descriptions and colours lie in the same order: register, warranty, receipt. Each has
        // different values, so reading the wrong slot shows up.
        const settings::FontRecord r = recordOf(
            fontFileBytes(fontDescription(0xDEADBEEF, -13, 2, 0x0F, 204, "Courier New", char(0x5A)),
                          fontDescription(7, 16, 1, 0x02, 238, "Arial"), fontDescription(0, 0, 0, 0, 0, forty, 0, 40),
                          0x00FF0000, 0xFF000008, 0x00123456));
        const FontDescription g = r.description(settings::RegisterFont);
        QCOMPARE(g.handle, int32_t(0xDEADBEEF));
        QCOMPARE(g.height, -13);
        QCOMPARE(g.pitch, uchar(2));
        QCOMPARE(g.style, uchar(0x0F));
        QCOMPARE(g.charset, uchar(204));
        QCOMPARE(g.name, std::string("Courier New")); // not the 0x5A bytes behind it
        const FontDescription wd = r.description(settings::WarrantyFont);
        QCOMPARE(wd.height, 16);
        QCOMPARE(wd.charset, uchar(238));
        QCOMPARE(wd.name, std::string("Arial"));
        // A length byte above 31 never reaches past the name field.
        QCOMPARE(r.description(settings::ReceiptFont).name, std::string(31, 'N'));
        QCOMPARE(r.color(settings::RegisterFont), int32_t(0x00FF0000));
        // With its top byte set this colour is a negative int32_t; it must come back with all 32
        // bits, not masked to the lower 24.
        QCOMPARE(r.color(settings::WarrantyFont), int32_t(0xFF000008));
        QCOMPARE(r.color(settings::ReceiptFont), int32_t(0x00123456));
    }

    void writingKeepsTheInsignificantBytes() {
        settings::FontRecord r = recordOf(
            fontFileBytes(fontDescription(1, -11, 0, 0, 0, "A long face name", char(0x5A)),
                          QByteArray(44, char(0x33)), QByteArray(44, char(0x44)), 0, 0, 0));
        // Handle and pitch are left at their defaults, and the expected bytes have 0 for both: the
        // old handle 1 is overwritten, not kept.
        FontDescription d;
        d.height = -20;
        d.style = 1;
        d.charset = 204;
        d.name = w("Щука");
        r.setDescription(settings::WarrantyFont, d);
        // 40 characters are more than the name field takes; the expected record holds the first
        // 31.
        d.name = std::string(40, 'x');
        r.setDescription(settings::RegisterFont, d);
        // Only the receipt's colour is set, so its 44 description bytes of 0x44 must stay as they
        // were.
        r.setColor(settings::ReceiptFont, int32_t(0x00ABCDEF));
        QByteArray expected = fontFileBytes(fontDescription(0, -20, 0, 1, 204, QByteArray(31, 'x'), char(0x5A)),
                                            QByteArray(44, char(0x33)), QByteArray(44, char(0x44)), 0, 0, 0x00ABCDEF);
        // The name is shorter than its field, so the bytes behind it keep the old 0x33 instead of
        // being cleared.
        QByteArray warranty = fontDescription(0, -20, 0, 1, 204, wb("Щука"), char(0x33));
        // The second description takes bytes 44 to 87, straight after the register's 44.
        expected.replace(44, 44, warranty);
        QCOMPARE(bytesOf(r), expected);
    }

    void applyingADescription_data() {
        QTest::addColumn<FontDescription>("description");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("fixedPitch"); // -1 not asked
        QTest::addColumn<int>("styles");     // the four flags as bits, as the file has them
        auto d = [](int32_t height, uchar pitch, uchar style, const char* name) {
            FontDescription x;
            x.handle = 0x7FFFFFFF; // never applied
            x.height = height;
            x.pitch = pitch;
            x.style = style;
            x.charset = 204;
            x.name = w(name);
            return x;
        };
        // A negative height is the character height in pixels, so -11 gives 11. Pitch 0 leaves the
        // pitch open (-1), 1 asks for a variable and 2 for a fixed one.
        QTest::newRow("designed") << d(-11, 0, 0, "MS Sans Serif") << "MS Sans Serif" << 11 << -1 << 0;
        QTest::newRow("fixed bold") << d(-16, 2, 1, "DejaVu Sans Mono") << "DejaVu Sans Mono" << 16 << 1 << 1;
        QTest::newRow("variable italic") << d(-12, 1, 2, "Liberation Serif") << "Liberation Serif" << 12 << 0 << 2;
        QTest::newRow("underline") << d(-11, 0, 4, "Arial") << "Arial" << 11 << -1 << 4;
        QTest::newRow("strike-out") << d(-11, 0, 8, "Arial") << "Arial" << 11 << -1 << 8;
        QTest::newRow("all four") << d(-11, 0, 15, "Arial") << "Arial" << 11 << -1 << 15;
        QTest::newRow("empty name keeps the face") << d(-14, 0, 0, "") << "Keep Me" << 14 << -1 << 0;
        QTest::newRow("Cyrillic name") << d(-11, 0, 0, "Шрифт") << "Шрифт" << 11 << -1 << 0;
    }
    void applyingADescription() {
        QFETCH(FontDescription, description);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(int, fixedPitch);
        QFETCH(int, styles);
        // The starting font differs from the rows on purpose: 30 pixels, bold and fixed pitch. A
        // row with style 0 and pitch 0 passes only if both settings are taken away again.
        QFont font = pixelFont("Keep Me", 30);
        font.setBold(true);
        font.setFixedPitch(true);
        QColor color;
        settings::applyFontDescription(description, int32_t(0x000000FF), font, color);
        QCOMPARE(font.family(), family);
        QCOMPARE(font.pixelSize(), pixels);
        // The resolve mask tells a pitch that was set from one left open; the value of
        // fixedPitch() alone cannot.
        QCOMPARE(bool(font.resolveMask() & QFont::FixedPitchResolved), fixedPitch >= 0);
        if (fixedPitch >= 0)
            QCOMPARE(font.fixedPitch(), fixedPitch == 1);
        QCOMPARE(font.bold(), bool(styles & 1));
        QCOMPARE(font.italic(), bool(styles & 2));
        QCOMPARE(font.underline(), bool(styles & 4));
        QCOMPARE(font.strikeOut(), bool(styles & 8));
        // The lowest byte of the file's colour is red: 0x000000FF becomes (255, 0, 0).
        QCOMPARE(color, QColor(255, 0, 0));

        // Described again, it is the same description (the handle is written as 0).
        FontDescription back = settings::describeFont(font, description.charset);
        QCOMPARE(back.handle, 0);
        QCOMPARE(back.height, description.height);
        QCOMPARE(back.pitch, description.pitch);
        QCOMPARE(back.style, description.style);
        QCOMPARE(back.charset, description.charset);
        QCOMPARE(back.name, description.name.empty() ? w("Keep Me") : description.name);
    }

    void allZeroAndCellHeights() {
        QFont font = pixelFont("MS Sans Serif", 11);
        font.setItalic(true);
        QColor color = Qt::green;
        // Height 0 means the application's default size, an empty name keeps the family, style 0
        // clears the italic and colour 0 is black.
        settings::applyFontDescription(FontDescription{}, 0, font, color);
        QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
        // Both sizes go through QFontInfo, because QFont::pixelSize() is -1 for a font set in
        // points, as the application's may be.
        QCOMPARE(QFontInfo(font).pixelSize(), QFontInfo(QGuiApplication::font()).pixelSize());
        QVERIFY(!font.italic());
        QCOMPARE(color, QColor(Qt::black));

        // A positive height is the cell: the character height is smaller, and the cell it gives is that height.
        FontDescription cell;
        cell.height = 20;
        cell.name = "DejaVu Sans";
        settings::applyFontDescription(cell, 0, font, color);
        QVERIFY2(font.pixelSize() > 10 && font.pixelSize() < 20, qPrintable(QString::number(font.pixelSize())));
        // Pixel sizes are whole numbers, so a cell of 20 may not be met exactly.
        QVERIFY(qAbs(QFontMetricsF(font).height() - 20) <= 1.5);
        // Written back it is a character height, which reads as the same font.
        QCOMPARE(settings::describeFont(font, 0).height, -font.pixelSize());
    }

    void pointSizedFontsAreWrittenInPixels() {
        QFont font("DejaVu Sans");
        font.setPointSize(12);
        // After setPointSize() the font's own pixelSize() is -1; the size in pixels has to come
        // from the resolved font.
        QCOMPARE(settings::describeFont(font, 1).height, -QFontInfo(font).pixelSize());
    }
};

// A GUI application is needed here, since fonts are resolved and measured.
QTEST_MAIN(TestFontRecord)
#include "tst_font_record.moc"
