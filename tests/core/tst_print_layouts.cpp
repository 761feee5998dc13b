// The receipt and warranty card as (text, font) pieces per line, the completeness decoding, the
// warranty term, and the text device's arithmetic driven with given text widths.
#include "core/convert.h"
#include "core/printdevice.h"
#include "filesupport.h"
#include "printing/layouts.h"

#include <QTest>

using namespace printing;

namespace {

// Checks what the receipt and the warranty card put on each line, and how the text device
// advances, cuts and pages its output. The layout tests start from sample data, change the fields
// of interest, flatten the result with dump and compare it with strings that p writes in the same
// notation. Expected documents are put together from shared blocks, so a change of wording in one
// block shows up in several tests. The device tests leave the layouts out: they drive TextDevice
// over FakeSurface, whose log of drawing calls gives exact pixel positions.
QString sp(int n) {
    return QString(n, QLatin1Char(' '));
}

// One line as "font:«text»" pieces joined by " + ", an empty line as "empty in font".
QStringList dump(const Layout& layout) {
    QStringList out;
    for (const Line& l : layout.lines) {
        if (l.pieces.empty()) {
            // With no piece to carry a font, the line's own font is written out. It matters for
            // the output, because the device moves an empty line by the height of the current
            // font.
            out << QStringLiteral("empty in %1").arg(l.font);
            continue;
        }
        QStringList pieces;
        for (const Piece& p : l.pieces)
            pieces << QStringLiteral("%1:«%2»").arg(p.font).arg(p.text);
        out << pieces.join(QStringLiteral(" + "));
    }
    return out;
}

// Must match what dump writes for one piece character for character, since the tests compare plain
// strings. The text is filled in last, because a further arg() would replace a "%1" that happened
// to stand inside it.
QString p(int font, const QString& text) {
    return QStringLiteral("%1:«%2»").arg(font).arg(text);
}

QString rule(int font) {
    return p(font, QString(130, QLatin1Char('-')));
}

// Firm, master, contact, heading and text stay unset, so receiptLayout gives only the head and the
// body for this data. Tests add the optional fields they are about. All three parts are present,
// which is why kAllParts belongs to it.
ReceiptData receipt() {
    ReceiptData d;
    d.receiptNo = "17";
    d.dateReceived = "07.03.2025";
    d.clientName = w("Петров П.П.");
    d.phoneModel = "Nokia 3310";
    d.imei = "123456789012345";
    d.batteryNo = "BL-5C";
    d.parts = decodeCompleteness(w("ТА;АКБ;Зар"));
    d.fault = w("не включается");
    return d;
}

// The receipt's lines 6 to 15, which every receipt has.
QStringList receiptBody(const QString& parts) {
    QStringList l;
    // The padding cannot be worked out from the caption's length: 37 blanks and 8 characters make
    // 45 here, 21 and 17 make 38 on the next line. Each count is a fixed part of the expected
    // layout.
    l << p(5, sp(37) + "Ф.И.О.: ") + " + " + p(6, "Петров П.П.");
    l << p(5, sp(21) + "Модель телефона: ") + " + " + p(6, "Nokia 3310");
    l << p(5, sp(44) + "IMEI: ") + " + " + p(6, "123456789012345");
    l << p(5, sp(40) + "№ АКБ: ") + " + " + p(6, "BL-5C");
    // The parts bring their own leading " + ", so an empty string leaves the caption as the only
    // piece of the line and not a dangling separator.
    l << p(5, sp(25) + "Комплектность: ") + parts;
    l << p(5, sp(9) + "Заявленая неисправность: ") + " + " + p(6, "не включается");
    l << p(5, sp(34) + "Подпись мастера" + QString(12, '_'));
    l << "empty in 5" << rule(6) << "empty in 6";
    return l;
}

// Begins with the separator that dump puts between pieces, so it can be appended straight to the
// caption in receiptBody. The "; " after each word is part of the printed text, including after
// the last one.
const QString kAllParts = " + " + p(6, "телефон; ") + " + " + p(6, "аккумулятор; ") + " + " +
                          p(6, "зарядное устройство; ");

QStringList receiptHead() {
    return {"empty in 2", p(2, sp(32) + "Квитанция №17") + " + " + p(3, " от 07.03.2025г.")};
}

// The term is given as finished text, so the card tests do not depend on warrantyTermText.
// Obligations are left unset, and firm and work are filled in for tests to clear.
CardData card() {
    CardData d;
    d.dateIssued = "09.03.2025";
    d.clientName = w("Петров П.П.");
    d.phoneModel = "Nokia 3310";
    d.imei = "123456789012345";
    d.fault = w("не включается");
    d.firm = w("ООО Ремонт");
    d.term = QStringLiteral("14 дней");
    d.workDone = QStringLiteral("замена экрана");
    return d;
}

QStringList cardTail(bool withWork) {
    QStringList l;
    l << p(6, sp(52) + "Ф.И.О.: ") + " + " + p(7, "Петров П.П.");
    l << p(6, sp(33) + "Модель телефона: ") + " + " + p(7, "Nokia 3310");
    l << p(6, sp(56) + "IMEI: ") + " + " + p(7, "123456789012345");
    l << p(6, sp(16) + "Заявленная неисправность: ") + " + " + p(7, "не включается");
    // Without work done the whole line goes, caption included, and the signature line moves up:
    // seven lines with it, six without.
    if (withWork)
        l << p(6, sp(24) + "Выполненные работы: ") + " + " + p(7, "замена экрана");
    l << p(7, sp(29) + "Подпись мастера" + QString(13, '_'));
    l << rule(7);
    return l;
}

// A surface whose every character is `charWidth` pixels wide in a font `height` pixels high.
struct FakeSurface final : PrintSurface {
    // The defaults give lines of exactly 10 characters (100 / 10). Tests widen the page or make it
    // taller when wrapping or page breaks would get in the way of what they measure.
    int width = 100;
    int heightOfPage = 100;
    int charWidth = 10;
    int height = 8;
    // Text and page breaks go into one list in call order, so a test can tell whether a line was
    // drawn before or after the page changed.
    QStringList drawn;
    int pageWidth() const override { return width; }
    int pageHeight() const override { return heightOfPage; }
    int textWidth(const QString& t) const override { return int(t.size()) * charWidth; }
    // Changing the height stands for choosing another font. Tests change it after the TextDevice
    // is built, and the device has to pick up the new value.
    int textHeight() const override { return height; }
    void drawText(int x, int y, const QString& t) override {
        drawn << QStringLiteral("%1,%2:%3").arg(x).arg(y).arg(t);
    }
    void newPage() override { drawn << QStringLiteral("page"); }
};

} // namespace

// The class has no members, so each slot can run alone. Qt Test calls a slot once for each row of
// the slot with the same name plus "_data".
class TestPrintLayouts : public QObject {
    Q_OBJECT
private slots:
    void completeness_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("battery");
        QTest::addColumn<bool>("charger");
        QTest::newRow("all three parts") << "ТА;АКБ;Зар" << true << true << true;
        QTest::newRow("charger alone") << ";Зар" << false << false << true;
        QTest::newRow("empty") << "" << false << false << false;
        QTest::newRow("small letters") << "та;акб;зар" << false << false << false;
        QTest::newRow("reversed order") << ";ЗарТА" << true << false << true;
        // Neither ТА nor АКБ occurs in this text, yet phone and battery are set. The decoding
        // therefore does not need the whole marks, and replacing it with a search for them would
        // change how hand-typed cells print.
        QTest::newRow("typed by hand") << "Кабель, Телефон" << true << true << false;
        QTest::newRow("latin look-alikes") << "TAKZ" << false << false << false;
    }
    void completeness() {
        QFETCH(QString, cell);
        QFETCH(bool, phone);
        QFETCH(bool, battery);
        QFETCH(bool, charger);
        // The temporary byte array lives until the end of the whole expression, so the pointer
        // stays valid while w and decodeCompleteness run.
        const Completeness c = decodeCompleteness(w(cell.toUtf8().constData()));
        QCOMPARE(c.phone, phone);
        QCOMPARE(c.battery, battery);
        QCOMPARE(c.charger, charger);
    }

    void receiptWithEverything() {
        ReceiptData d = receipt();
        d.firm = w("ООО Ремонт, ул. Ленина 1");
        d.master = w("Сидоров С.С.");
        d.contact = "+7 900 000-00-00";
        d.heading = QStringLiteral("Спасибо!");
        // The empty entry in the middle must come out as a line holding only the 16 blanks of
        // padding. Only an empty first entry suppresses the text.
        d.text = QStringList{"Срок хранения 30 дней.", "", "Без квитанции не выдаётся."};
        const Layout l = receiptLayout(d);
        QCOMPARE(l.startFont, int(Label2));
        QStringList expected = receiptHead();
        expected << p(4, sp(53) + "ООО Ремонт, ул. Ленина 1") << p(4, sp(53) + "Сидоров С.С.")
                 << p(4, sp(53) + "+7 900 000-00-00");
        expected << receiptBody(kAllParts);
        expected << p(5, sp(60) + "Спасибо!");
        expected << p(100, sp(16) + "Срок хранения 30 дней.") << p(100, sp(16))
                 << p(100, sp(16) + "Без квитанции не выдаётся.") << rule(6);
        QCOMPARE(dump(l), expected);
    }

    void receiptSettingsLinesOneByOne_data() {
        QTest::addColumn<QString>("firm");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("contact");
        QTest::newRow("none") << ""
                              << ""
                              << "";
        QTest::newRow("master only") << ""
                                     << "М"
                                     << "";
        QTest::newRow("firm and contact") << "Ф"
                                          << ""
                                          << "К";
        // The test is for an empty string, not for visible content: a single blank still gives a
        // line of 53 + 1 blanks.
        QTest::newRow("a blank counts") << " "
                                        << ""
                                        << "";
    }
    void receiptSettingsLinesOneByOne() {
        QFETCH(QString, firm);
        QFETCH(QString, master);
        QFETCH(QString, contact);
        ReceiptData d = receipt();
        d.firm = w(firm.toUtf8().constData());
        d.master = w(master.toUtf8().constData());
        d.contact = w(contact.toUtf8().constData());
        QStringList expected = receiptHead();
        // Uses the same order as the layout and leaves no gap for an empty setting: with firm and
        // contact filled, the contact line follows the firm line directly.
        for (const QString& s : {firm, master, contact})
            if (!s.isEmpty())
                expected << p(4, sp(53) + s);
        expected << receiptBody(kAllParts);
        QCOMPARE(dump(receiptLayout(d)), expected);
    }

    void receiptHeadingAndTextAreIndependent() {
        ReceiptData d = receipt();
        d.heading = QStringLiteral("Заголовок");
        // A heading alone brings no closing rule. The rule in font 6 belongs to the text, as the
        // next case shows, where the text has no heading.
        QCOMPARE(dump(receiptLayout(d)),
                 receiptHead() + receiptBody(kAllParts) + QStringList(p(5, sp(60) + "Заголовок")));

        d.heading.clear();
        d.text = QStringList{"Текст"};
        QCOMPARE(dump(receiptLayout(d)),
                 receiptHead() + receiptBody(kAllParts) + (QStringList() << p(100, sp(16) + "Текст") << rule(6)));

        // A text whose first line is empty is not printed at all, however much follows.
        d.text = QStringList{"", "Текст ниже"};
        QCOMPARE(dump(receiptLayout(d)), receiptHead() + receiptBody(kAllParts));
    }

    void receiptCompletenessWordsInFixedOrder_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("parts");
        QTest::newRow("all") << "ТА;АКБ;Зар" << kAllParts;
        // The order of printing is phone, battery, charger, whatever the order in the cell, so
        // "charger then phone" still prints the phone first.
        QTest::newRow("charger then phone") << ";ЗарТА"
                                            << " + " + p(6, "телефон; ") + " + " + p(6, "зарядное устройство; ");
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("small letters") << "та;акб"
                                       << "";
    }
    void receiptCompletenessWordsInFixedOrder() {
        QFETCH(QString, cell);
        QFETCH(QString, parts);
        ReceiptData d = receipt();
        d.parts = decodeCompleteness(w(cell.toUtf8().constData()));
        QCOMPARE(dump(receiptLayout(d)), receiptHead() + receiptBody(parts));
    }

    void cardWithEverything() {
        CardData d = card();
        d.obligations = QStringList{"Гарантия на замену экрана.", "", "Без талона не действует."};
        QStringList expected{p(2, sp(34) + "Гарантийный талон"), p(3, sp(48) + "ООО Ремонт"),
                             p(4, sp(12) + "Дата выдачи:  ") + " + " + p(5, "09.03.2025г. ") + " + " +
                                 p(4, "гарантийный срок работы телефона: ") + " + " + p(5, "14 дней")};
        expected << cardTail(true);
        // Unlike the receipt, whose heading comes from the data, the card's heading is fixed and
        // appears only together with the obligations.
        expected << p(8, sp(54) + "Гарантийные обязательства") << p(100, sp(16) + "Гарантия на замену экрана.")
                 << p(100, sp(16)) << p(100, sp(16) + "Без талона не действует.") << rule(7);
        const Layout l = cardLayout(d);
        QCOMPARE(l.startFont, int(Label2));
        QCOMPARE(dump(l), expected);
    }

    void cardWithoutFirmWorkOrObligations() {
        CardData d = card();
        d.firm.clear();
        d.workDone.clear();
        // The empty first entry drops the heading, the text and the rule after it, so the card
        // ends with the rule of cardTail. The missing firm likewise leaves no empty line.
        d.obligations = QStringList{"", "Текст ниже пустой первой строки"};
        QStringList expected{p(2, sp(34) + "Гарантийный талон"),
                             p(4, sp(12) + "Дата выдачи:  ") + " + " + p(5, "09.03.2025г. ") + " + " +
                                 p(4, "гарантийный срок работы телефона: ") + " + " + p(5, "14 дней")};
        expected << cardTail(false);
        QCOMPARE(dump(cardLayout(d)), expected);
    }

    void warrantyTerm_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("printed");
        QTest::newRow("1 day") << "1"
                               << "дней"
                               << "1 день";
        QTest::newRow("22 days") << "22"
                                 << "дней"
                                 << "22 дня";
        // The number is printed as typed, zero included, while the word is chosen by its value: 05
        // counts as 5 and takes "дней".
        QTest::newRow("leading zero") << "05"
                                      << "дней"
                                      << "05 дней";
        // A number with no word for its unit is not an error: the number and the blank after it
        // are printed, and the word is left out. The same holds for a unit that is not known.
        QTest::newRow("31 days, no word") << "31"
                                          << "дней"
                                          << "31 ";
        QTest::newRow("0 days, no word") << "0"
                                         << "дней"
                                         << "0 ";
        QTest::newRow("4 months") << "4"
                                  << "месяцев"
                                  << "4 месяца";
        QTest::newRow("13 months, no word") << "13"
                                            << "месяцев"
                                            << "13 ";
        QTest::newRow("3 years") << "3"
                                 << "лет"
                                 << "3 года";
        QTest::newRow("typed with a sign") << "+2"
                                           << "лет"
                                           << "+2 года";
        QTest::newRow("unit typed by hand") << "2"
                                            << "недель"
                                            << "2 ";
    }
    void warrantyTerm() {
        QFETCH(QString, typed);
        QFETCH(QString, unit);
        QFETCH(QString, printed);
        QCOMPARE(warrantyTermText(typed, unit), printed);
    }

    void badWarrantyTermRaises_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "две";
        // 2147483648 is 2 to the power 31, one more than a signed 32-bit number can hold.
        QTest::newRow("beyond 32 bits") << "2147483648";
    }
    void badWarrantyTermRaises() {
        QFETCH(QString, typed);
        try {
            warrantyTermText(typed, QStringLiteral("дней"));
            QFAIL("no failure");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(typed));
        }
    }

    void lineAdvanceByTallestPiecePlusTwo() {
        FakeSurface s;
        s.width = 1000;
        s.heightOfPage = 1000;
        TextDevice d(s);
        d.write(QStringLiteral("ab"));
        QCOMPARE(d.x(), 20);
        s.height = 30; // a taller font for the second piece
        d.write(QStringLiteral("c"));
        s.height = 5;
        d.write(QStringLiteral("d"));
        // The line keeps its tallest height, 30, although the last piece is only 5 high. Ending
        // the line then moves y to 30 + 2 = 32, and the empty line after it to 32 + 12 = 44.
        QCOMPARE(d.lineHeight(), 30);
        d.lineEnd();
        QCOMPARE(d.x(), 0);
        QCOMPARE(d.y(), 32);
        // A line with nothing on it moves by the current font's height, without the 2 pixels.
        s.height = 12;
        d.lineEnd();
        QCOMPARE(d.y(), 44);
        d.write(QStringLiteral("e"));
        QCOMPARE(s.drawn, (QStringList{"0,0:ab", "20,0:c", "30,0:d", "0,44:e"}));
    }

    void tooLongPieceIsCutAndContinuesAtTheLeftEdge() {
        FakeSurface s; // 10 characters to a line
        s.heightOfPage = 1000;
        TextDevice d(s);
        d.write(QStringLiteral("caption: "));
        d.write(QStringLiteral("0123456789ABCDEFGHIJKLMN"));
        QCOMPARE(s.drawn, (QStringList{"0,0:caption: ", "90,0:0", "0,10:123456789A", "0,20:BCDEFGHIJK", "0,30:LMN"}));
        QCOMPARE(d.x(), 30);
        // A piece that exactly fills the room left stays on its line.
        FakeSurface t;
        t.heightOfPage = 1000;
        TextDevice e(t);
        e.write(QStringLiteral("12345"));
        e.write(QStringLiteral("67890"));
        QCOMPARE(t.drawn, (QStringList{"0,0:12345", "50,0:67890"}));
        QCOMPARE(e.y(), 0);
    }

    void characterWiderThanThePageStillGoesOut() {
        FakeSurface s;
        s.width = 5;
        s.heightOfPage = 1000;
        TextDevice d(s);
        d.write(QStringLiteral("xy"));
        // At least one character must go out per line even when it does not fit; otherwise cutting
        // the piece would never get any further.
        QCOMPARE(s.drawn, (QStringList{"0,0:x", "0,10:y"}));
    }

    void pageBreakWhenTheNextLineWouldNotFit() {
        FakeSurface s;
        s.width = 1000;
        s.heightOfPage = 50; // lines of 8 + 2: a new page once y passes 50 - 2 * 8 = 34
        TextDevice d(s);
        for (int i = 0; i < 3; ++i) {
            d.write(QStringLiteral("line"));
            d.lineEnd();
        }
        QCOMPARE(d.y(), 30);
        QCOMPARE(d.page(), 0);
        d.write(QStringLiteral("line"));
        d.lineEnd(); // y would be 40 > 34
        QCOMPARE(d.page(), 1);
        QCOMPARE(d.y(), 0);
        d.write(QStringLiteral("top"));
        // The first three lines are skipped. The fourth is still drawn on the old page at y 30,
        // because the break comes at the end of a line and not before drawing.
        QCOMPARE(s.drawn.mid(3), (QStringList{"0,30:line", "page", "0,0:top"}));
        // After an empty line the limit is the page height itself.
        FakeSurface e;
        e.heightOfPage = 20;
        e.height = 10;
        TextDevice de(e);
        de.lineEnd();
        de.lineEnd();
        QCOMPARE(de.page(), 0);
        // Reaching the limit is still allowed: y is 20 on a page 20 high. Only the third empty
        // line, which would give 30, starts a new page.
        QCOMPARE(de.y(), 20);
        de.lineEnd();
        QCOMPARE(de.page(), 1);
        QCOMPARE(de.y(), 0);
    }
};

QTEST_MAIN(TestPrintLayouts)
#include "tst_print_layouts.moc"
