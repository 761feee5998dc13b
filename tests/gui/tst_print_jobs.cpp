// The receipt and the warranty card printed into PDF files, read back as a person would see them,
// and the ways a print can be cancelled or fail.
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "pdfsupport.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"
#include "toolkit/printer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The values are positional: the number is column 0, the fault 6, the completeness 11 and the
// printed mark 14. Column 9, the hand-back date, stays empty and column 10 holds "-", so the phone
// is still in the shop.
std::vector<std::string> row(const char* no, const char* completeness, const char* fault, const char* printed) {
    return {w(no),
            w("Петров Пётр"),
            "",
            w("Nokia 3310"),
            "353535353535353",
            "BL-5C",
            w(fault),
            "01.03.2025",
            "100",
            "",
            "-",
            w(completeness),
            "",
            "",
            w(printed),
            "",
            ""};
}

// The returned function runs later, when the program asks for a printer, so it keeps its own copy
// of the file name. Returning true means the dialog was accepted. The path is not checked here,
// which lets a test name a folder that does not exist and have the print itself fail.
std::function<bool(QPrinter&)> toPdf(const QString& file) {
    return [file](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    };
}

// Finds the button by its object name, so the name must belong to a QPushButton inside the given
// dialog.
void click(QDialog* d, const char* button) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// The same phone after its hand-back: unlike row(), it has a date in column 9, "OK" in column 10,
// the printed mark, and a warranty and the work done in the last two columns.
std::vector<std::string> issued(const char* no) {
    return {w(no),
            w("Петров Пётр"),
            "",
            w("Nokia 3310"),
            "353535353535353",
            "BL-5C",
            w("не включается"),
            "01.03.2025",
            "100",
            "09.03.2025",
            "OK",
            w("ТА"),
            "50",
            "100",
            "+",
            w("5 дней"),
            w("замена экрана")};
}

// A register of two handed-back phones, the second one being edited, its term and work in the dialog.
void prepareCard(Fixture& f, const char* term, const char* unit, const char* work) {
    // Receipt 3 becomes grid row 1 and receipt 4 row 2; the rows of records count from 1.
    f.writeFile("base.dat", recordBytes(fieldsOf(issued("3"), w("ООО Ремонт")), 5) +
                                recordBytes(fieldsOf(issued("4"), w("ООО Ремонт")), 5));
    f.start();
    // Set after the start, once the register has been loaded. The card is then printed for receipt
    // 4.
    f.main().CurrentRow = 2;
    // The editing dialog is filled without being shown. The card takes its term and work from
    // these fields, so a test can give it values that differ from the stored "5 дней" and "замена
    // экрана".
    TForm3& editing = f.program->form3();
    editing.Edit9->setText(QString::fromUtf8(term));
    editing.ComboBox1->setCurrentText(QString::fromUtf8(unit));
    editing.Edit10->setText(QString::fromUtf8(work));
}

// Compared as a whole with the message shown, so it has to match the program's text letter by
// letter.
const QString kFailure = QStringLiteral("Ошибка при печати! Проверте подключение Вашего принтера");

} // namespace

// Most tests here write a register file, start the program, queue answers for the coming dialogs
// and then show the form. The scripted print dialog points the printer at a PDF, whose text,
// indents and fonts are read back. The answers have to be queued before showModal, because the
// dialogs are answered while that call runs. The first tests work on the text device directly,
// without the program.
class TestPrintJobs : public QObject {
    Q_OBJECT
private slots:
    // A skip in initTestCase skips the whole class, so the tests below need not look for the tools
    // themselves.
    void initTestCase() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed PDF cannot be read back");
    }

    void printerFontKeepsPointsAndStyle() {
        QFont screen(QStringLiteral("Times New Roman"));
        // A pixel is 1/96 inch and a point 1/72 inch, so 16 pixels are 16 * 72 / 96 = 12 points.
        screen.setPixelSize(16); // as a stored font height gives it, at 96 dpi
        screen.setBold(true);
        screen.setItalic(true);
        screen.setUnderline(true);
        QFont f = PrinterTextDevice::printerFont(screen);
        QCOMPARE(f.pointSizeF(), 12.0);
        QCOMPARE(f.family(), QStringLiteral("Times New Roman"));
        QVERIFY(f.bold() && f.italic() && f.underline() && !f.strikeOut());
        // Setting a point size replaces the pixel size in a QFont, so there is nothing to convert
        // and the 20 points must come through unchanged.
        screen.setPointSize(20);
        QCOMPARE(PrinterTextDevice::printerFont(screen).pointSizeF(), 20.0);
    }

    // A font chosen in whole points is stored as whole pixels; on paper it has its whole points again.
    void pixelHeightsComeBackAsWholePoints_data() {
        // The exact values are 11 px = 8.25 pt, 13 px = 9.75 pt, 16 px = 12 pt, 19 px = 14.25 pt
        // and 1 px = 0.75 pt. The expected ones are the nearest whole points, so rounding down
        // would fail for 13 px and for 1 px.
        QTest::addColumn<int>("pixels");
        QTest::addColumn<qreal>("points");
        QTest::newRow("8 pt, the designed text font") << 11 << 8.0;
        QTest::newRow("10 pt") << 13 << 10.0;
        QTest::newRow("12 pt") << 16 << 12.0;
        QTest::newRow("14 pt") << 19 << 14.0;
        QTest::newRow("1 pixel") << 1 << 1.0;
    }
    void pixelHeightsComeBackAsWholePoints() {
        QFETCH(int, pixels);
        QFETCH(qreal, points);
        QFont screen(QStringLiteral("Times New Roman"));
        screen.setPixelSize(pixels);
        QCOMPARE(PrinterTextDevice::printerFont(screen).pointSizeF(), points);
    }

    void lineHeightIsInPrinterPixels() {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("h.pdf"));
        QFont font(QStringLiteral("Times New Roman"));
        font.setPointSize(12);
        PrinterTextDevice device(printer);
        // The font is chosen before begin(), so the first line is already measured with it.
        device.setFont(font, Qt::black);
        device.begin(QStringLiteral("test"));
        device.write(QStringLiteral("Текст"));
        device.lineEnd();
        // 12 pt at the printer's resolution: about 12/72 inch plus the font's line gap, and 2 pixels.
        const int expected = QFontMetrics(PrinterTextDevice::printerFont(font), &printer).height() + 2;
        // After one written line the position is the font's height on the printer plus the 2 extra
        // pixels.
        QCOMPARE(device.device().y(), expected);
        // Guards against a height measured for the screen: at 1200 dots per inch 12 points alone
        // are 12 * 1200 / 72 = 200 pixels, far more than the same font takes on a 96 dpi screen.
        QVERIFY2(expected > 12 * printer.resolution() / 72, qPrintable(QString::number(expected)));
        // An empty line moves by the font's height alone.
        device.lineEnd();
        // The first line moved down by `expected`; the empty one adds `expected - 2`, without the
        // 2 pixels a written line gets.
        QCOMPARE(device.device().y(), 2 * expected - 2);
        device.end();
    }

    void longTextRunsOntoNewPages() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("9", "", "", "")), 10));
        f.start();
        QStringList text;
        // Numbered lines, so that one lost, doubled or swapped at a page break shows up in the
        // comparison.
        for (int i = 1; i <= 120; ++i)
            text << QStringLiteral("Строка %1").arg(i);
        f.program->form7().Memo1->setLines(text);
        const QString pdf = f.path("pages.pdf");
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form5().showModal();
        QVERIFY(f.prompts.messages().isEmpty());
        const std::optional<QString> info = pdfInfo(pdf);
        QVERIFY(info.has_value());
        const QString& out = *info;
        // pdfinfo reports the page count as "Pages: N"; two pages or more prove that the text did
        // run over.
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
        QVERIFY2(pages.hasMatch() && pages.captured(1).toInt() >= 2, qPrintable(out));
        QStringList printed;
        // Picks the additional text out of the receipt's own lines, none of which begins with
        // "Строка ".
        for (const QString& l : simplified(pdfLines(pdf)))
            if (l.startsWith(QStringLiteral("Строка ")))
                printed << l;
        QCOMPARE(printed, text);
    }

    void receiptFromThePromptReadsAsTheTableSays() {
        Fixture f;
        // The receipt marked "+" comes first and the unmarked one last: the prompt must print the
        // last record, number 17, and leave the other's mark as it was.
        const QByteArray base =
            recordBytes(fieldsOf(row("16", "", "", "+"), w("ООО Ремонт"), w("Сидоров С.С."), "+7 900 1234567"), 18) +
            recordBytes(fieldsOf(row("17", "ТА;АКБ;Зар", "не включается", ""), w("ООО Ремонт"), w("Сидоров С.С."),
                                 "+7 900 1234567"),
                        18);
        f.writeFile("base.dat", base);
        f.start();
        TForm7& settings = f.program->form7();
        settings.Edit4->setText(QStringLiteral("Спасибо за обращение"));
        settings.Memo1->setLines(
            {QStringLiteral("Телефон хранится 30 дней."), QString(), QStringLiteral("Без квитанции не выдаётся.")});
        // A face, size and weight of its own for the additional text, so that the font list of the
        // PDF can show that the text area's font was used.
        QFont textFont(QStringLiteral("DejaVu Sans"));
        textFont.setPointSize(10);
        textFont.setBold(true);
        settings.Memo1->setFont(textFont);

        const QString pdf = f.path("receipt.pdf");
        // Starts as true, so the check further down also fails if the dialog was never answered.
        bool openAfterYes = true;
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
        });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form5().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(!openAfterYes);
        // Row 2 was loaded with an empty mark and gets its "+" from the print; row 1 had its "+"
        // from the file.
        QCOMPARE(f.main().StringGrid1->cell(14, 2), std::string_view("+"));
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view("+"));
        QCOMPARE(f.readFile("base.dat"), base); // the mark is in the grid only

        // With ORLAKT_KEEP_PDF set to a path, the receipt is copied there to be looked at.
        // QFile::copy does not overwrite, so an existing file at that path stays as it is.
        if (qEnvironmentVariableIsSet("ORLAKT_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("ORLAKT_KEEP_PDF"));
        const QStringList lines = pdfLines(pdf);
        // "ТА;АКБ;Зар" is printed as the three written-out items. The two rules enclose the
        // closing words and the additional text; the empty line in the middle of that text has no
        // entry here.
        const QStringList expected{
            "Квитанция №17 от 01.03.2025г.",
            "ООО Ремонт",
            "Сидоров С.С.",
            "+7 900 1234567",
            "Ф.И.О.: Петров Пётр",
            "Модель телефона: Nokia 3310",
            "IMEI: 353535353535353",
            "№ АКБ: BL-5C",
            "Комплектность: телефон; аккумулятор; зарядное устройство;",
            "Заявленая неисправность: не включается",
            "Подпись мастера____________",
            QString(130, QLatin1Char('-')),
            "Спасибо за обращение",
            "Телефон хранится 30 дней.",
            "Без квитанции не выдаётся.",
            QString(130, QLatin1Char('-')),
        };
        QCOMPARE(simplified(lines), expected);
        // The leading spaces place the captions: widest run for IMEI, the narrowest for the fault.
        const int imei = indentOf(lines, "IMEI:");
        const int battery = indentOf(lines, "№ АКБ:");
        const int name = indentOf(lines, "Ф.И.О.:");
        const int model = indentOf(lines, "Модель");
        const int fault = indentOf(lines, "Заявленая");
        QVERIFY2(imei > battery && battery > name && name > model && model > fault && fault > 0,
                 qPrintable(lines.join('\n')));
        QVERIFY(indentOf(lines, "Спасибо") > imei);
        // The rule starts at the left edge, the reference for the indents above.
        QCOMPARE(indentOf(lines, "---"), 0);
        // Times New Roman is embedded as Liberation Serif, its usual substitute on Linux. The
        // DejaVu face can only come from the font given to the text area.
        const QString fonts = pdfFonts(pdf);
        for (const char* face : {"LiberationSerif-Bold", "LiberationSerif-Italic", "DejaVuSans-Bold"})
            QVERIFY2(fonts.contains(QLatin1String(face)), qPrintable(fonts));
    }

    // The additional text goes out as the text area shows it: a paragraph the area wraps prints as
    // several lines, each indented, although the page would have room for it on one.
    void wrappedParagraphPrintsAsTheDisplayedLines() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("3", "", "", "")), 4));
        f.start();
        Memo& memo = *f.program->form7().Memo1;
        const QString paragraph = QStringLiteral(
            "Гарантия на выполненные работы тридцать дней со дня выдачи телефона владельцу квитанции");
        memo.setLines({paragraph, QStringLiteral("Вторая строка")});
        // Read back from the text area, so these are the lines as wrapped, not the two that were
        // set.
        const QStringList shown = memo.lines();
        // Two paragraphs need at least three displayed lines. Without a wrap the comparison below
        // would pass and prove nothing.
        QVERIFY2(shown.size() >= 3, qPrintable(shown.join('|'))); // the paragraph takes several lines
        const QString pdf = f.path("wrapped.pdf");
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form5().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        const QStringList lines = pdfLines(pdf);
        // The last rule closes the additional text. Searching from the end passes over the first
        // rule, which stands above the text.
        const int rule = int(lines.lastIndexOf(QRegularExpression(QStringLiteral("^-{130}$"))));
        QVERIFY(rule > 0);
        QStringList printed;
        for (const QString& l : lines.mid(0, rule))
            if (!l.trimmed().isEmpty())
                printed << l;
        // The additional text ends right at the closing rule, so its lines are the last ones
        // before it: with four displayed lines, the last four.
        printed = printed.mid(printed.size() - int(shown.size()));
        const int indent = int(printed.front().indexOf(QRegularExpression(QStringLiteral("\\S"))));
        QVERIFY(indent > 0);
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(printed.at(i).simplified(), shown.at(i).simplified());
            // The continuation lines must start in the same column as the first; a page that
            // wrapped the paragraph itself could put them at the margin.
            QCOMPARE(int(printed.at(i).indexOf(QRegularExpression(QStringLiteral("\\S")))), indent);
        }
    }

    // A CR inside a line of "kvit.dat" is printed inside that line: two lines in the file, two on paper.
    void crInsideALinePrintsOnThatLine() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("3", "", "", "")), 4));
        // The lone CR stands inside the first line and the two CR LF pairs end the lines, so the
        // file holds two lines, not three.
        f.writeFile("kvit.dat", wb("Гарантия\r30 дней\r\nВторая строка\r\n"));
        f.start();
        f.tick();
        const QString pdf = f.path("cr.pdf");
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form5().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        const QStringList lines = pdfLines(pdf);
        const int rule = int(lines.lastIndexOf(QRegularExpression(QStringLiteral("^-{130}$"))));
        QVERIFY(rule > 0);
        const QStringList printed = simplified(lines.mid(0, rule));
        QVERIFY2(printed.size() >= 3, qPrintable(printed.join('|')));
        // The CR leaves neither a break nor a space on paper, so the two words touch.
        QCOMPARE(printed.mid(printed.size() - 2), (QStringList{"Гарантия30 дней", "Вторая строка"}));
        // The line above must not hold "Гарантия" as well, as it would if the part before the CR
        // had also been printed by itself.
        QVERIFY(!printed.at(printed.size() - 3).contains(QStringLiteral("Гарантия")));
    }

    void longFaultContinuesOnTheNextLine() {
        Fixture f;
        // 36 characters six times over, 216 in all: too long for one printed line.
        const QString fault = QStringLiteral("не включается после падения в воду, ").repeated(6);
        f.writeFile("base.dat", recordBytes(fieldsOf(row("5", "", "", "")), 6));
        f.start();
        // A stored field holds 50 characters; a longer text in the grid is what a user can type there.
        f.main().StringGrid1->setCellText(6, 1, fault);
        const QString pdf = f.path("long.pdf");
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form5().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        const QStringList lines = simplified(pdfLines(pdf));
        // The caption shares its line with the start of the fault, and the signature three lines
        // further down shows that the fault took exactly three lines.
        const int at = int(lines.indexOf(QRegularExpression(QStringLiteral("^Заявленая неисправность: .*"))));
        QVERIFY(at > 0);
        QCOMPARE(lines.at(at + 3), QStringLiteral("Подпись мастера____________"));
        QString joined = (lines.at(at) + lines.at(at + 1) + lines.at(at + 2));
        // All white space goes from both sides, since a line break may stand where the text had a
        // space. What is left proves that no letter was lost or printed twice at a break.
        joined.remove(QRegularExpression(QStringLiteral("\\s")));
        QString wanted = QStringLiteral("Заявленаянеисправность:") + fault;
        wanted.remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(joined, wanted);
    }

    void cancelledDialogKeepsThePromptOpen() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("1", "", "", "")), 2));
        f.start();
        QStringList seen;
        // Yes is pressed twice and the print dialog refused both times, which shows that the
        // prompt can be used again; only the second button closes it.
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            seen << (d->isVisible() ? "open" : "closed");
            click(d, "BitBtn1");
            seen << (d->isVisible() ? "open" : "closed");
            click(d, "BitBtn2");
            seen << (d->isVisible() ? "open" : "closed");
        });
        QString cancelled;
        // One refusal for each press of Yes. The answers have to match the number of print
        // dialogs, which the check for unanswered ones confirms.
        f.prompts.answerPrint([](QPrinter&) { return false; });
        f.prompts.answerPrint([](QPrinter&) { return false; });
        f.program->form5().showModal();
        QCOMPARE(seen, (QStringList{"open", "open", "closed"}));
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.messages().isEmpty());
        // The cell was empty when loaded. Refusing the print and then closing the prompt leaves
        // "-", while a failing printer leaves the cell empty.
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view("-"));
    }

    void failingPrinterMarksNothing() {
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(row("1", "", "", "")), 2));
        f.start();
        // Starts as false, so only a prompt that was answered and stayed open can make it true.
        bool openAfterYes = false;
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
        });
        // The folder does not exist, so the PDF cannot be created and the print fails after the
        // dialog was accepted.
        f.prompts.answerPrint(toPdf(f.path("no/such/folder/receipt.pdf")));
        f.program->form5().showModal();
        QVERIFY(openAfterYes);
        // The receipt reports the failure as a message of its own and not as an error; a failing
        // card does it the other way round.
        QCOMPARE(f.prompts.messages(), QStringList{kFailure});
        QVERIFY(f.prompts.errors().isEmpty());
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view(""));
    }

    void cardReadsAsTheTableSays() {
        Fixture f;
        // "05" differs from the stored "5 дней". The card must show it with its zero, which proves
        // that the term is taken from the dialog as typed.
        prepareCard(f, "05", "дней", "замена экрана");
        f.program->form9().Memo1->setLines({QStringLiteral("Гарантия не распространяется на следы влаги."), QString(),
                                            QStringLiteral("Талон действителен с квитанцией.")});
        // Read after the register was written and loaded, to show that printing a card changes
        // nothing in the file.
        const QByteArray base = f.readFile("base.dat");
        const QString pdf = f.path("card.pdf");
        bool openAfterYes = true;
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
        });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form8().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.errors().isEmpty());
        QVERIFY(!openAfterYes);
        QCOMPARE(f.readFile("base.dat"), base);
        if (qEnvironmentVariableIsSet("ORLAKT_KEEP_CARD"))
            QFile::copy(pdf, qEnvironmentVariable("ORLAKT_KEEP_CARD"));
        const QStringList lines = pdfLines(pdf);
        // The heading "Гарантийные обязательства" and the second rule belong to the additional
        // text; they are missing when that text is left out, as in the next test.
        const QStringList expected{
            "Гарантийный талон",
            "ООО Ремонт",
            "Дата выдачи: 09.03.2025г. гарантийный срок работы телефона: 05 дней",
            "Ф.И.О.: Петров Пётр",
            "Модель телефона: Nokia 3310",
            "IMEI: 353535353535353",
            "Заявленная неисправность: не включается",
            "Выполненные работы: замена экрана",
            "Подпись мастера_____________",
            QString(130, QLatin1Char('-')),
            "Гарантийные обязательства",
            "Гарантия не распространяется на следы влаги.",
            "Талон действителен с квитанцией.",
            QString(130, QLatin1Char('-')),
        };
        QCOMPARE(simplified(lines), expected);
        // The order differs from the receipt's: here the work done stands between the model and
        // the fault.
        const int imei = indentOf(lines, "IMEI:");
        const int name = indentOf(lines, "Ф.И.О.:");
        const int model = indentOf(lines, "Модель");
        const int work = indentOf(lines, "Выполненные");
        const int fault = indentOf(lines, "Заявленная");
        QVERIFY2(imei > name && name > model && model > work && work > fault && fault > 0,
                 qPrintable(lines.join('\n')));
        const QString fonts = pdfFonts(pdf);
        for (const char* face : {"LiberationSerif-Bold", "LiberationSerif-Italic", "LiberationSerif-BoldItalic"})
            QVERIFY2(fonts.contains(QLatin1String(face)), qPrintable(fonts));
    }

    void cardWithoutWorkOrObligations() {
        Fixture f;
        // The unit follows the number: 1 with "лет" is printed as "1 год". The empty work must
        // leave out its whole line, caption included.
        prepareCard(f, "1", "лет", "");
        // An empty first line leaves out the whole text, even though the second line has words,
        // and with it the heading and the closing rule.
        f.program->form9().Memo1->setLines({QString(), QStringLiteral("ниже пустой строки")});
        const QString pdf = f.path("card.pdf");
        f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form8().showModal();
        const QStringList lines = simplified(pdfLines(pdf));
        // The first two lines, the title and the workshop's name, are skipped; the rest must match
        // to the end, so an extra line would fail too.
        QCOMPARE(lines.mid(2), (QStringList{"Дата выдачи: 09.03.2025г. гарантийный срок работы телефона: 1 год",
                                            "Ф.И.О.: Петров Пётр", "Модель телефона: Nokia 3310",
                                            "IMEI: 353535353535353", "Заявленная неисправность: не включается",
                                            "Подпись мастера_____________", QString(130, QLatin1Char('-'))}));
    }

    // The card printed after "OK" shows what the record stores: a phone handed back earlier keeps
    // its date and warranty, whatever term the dialog still shows from another record; a unit typed
    // by hand is printed as it is stored.
    void cardAfterOkShowsTheStoredWarranty_data() {
        // In the first case the dialog shows 6 months from another phone while the record holds "3
        // месяца". In the second the phone is handed back now, so the card gets the day of the
        // test, 07.03.2025, and the unit that was typed.
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("dateAndTerm");
        QTest::addColumn<QByteArray>("warranty");
        QTest::newRow("earlier hand-back, another record's term shown")
            << "earlier"
            << "Дата выдачи: 01.02.2024г. гарантийный срок работы телефона: 3 месяца" << wb("3 месяца");
        QTest::newRow("handed back now, unit typed")
            << "typed"
            << "Дата выдачи: 07.03.2025г. гарантийный срок работы телефона: 5 недель" << wb("5 недель");
    }
    void cardAfterOkShowsTheStoredWarranty() {
        QFETCH(QString, road);
        QFETCH(QString, dateAndTerm);
        QFETCH(QByteArray, warranty);
        std::vector<std::string> earlier = issued("3");
        earlier[reg::DateIssued] = "01.02.2024";
        earlier[reg::Warranty] = w("3 месяца");
        // Not handed back yet: no date, no warranty and "-" for readiness, so the hand-back in the
        // dialog has to fill them in.
        std::vector<std::string> inRepair = issued("4");
        inRepair[reg::DateIssued] = "";
        inRepair[reg::Warranty] = "";
        inRepair[reg::Readiness] = "-";
        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf(earlier, w("ООО Ремонт")), 5) +
                                    recordBytes(fieldsOf(inRepair, w("ООО Ремонт")), 5));
        TForm1& m = f.start().form1();
        f.tick();
        const QString pdf = f.path("card.pdf");
        // Queues the answer first and then opens the editing dialog for the row, because the click
        // on BitBtn3 does not return before the dialog is done. The step fills the fields, and the
        // click on BitBtn1 that follows is the OK.
        const auto edit = [&](int row, const std::function<void(TForm3&)>& step) {
            f.prompts.answerExec([step](QDialog* d) {
                step(static_cast<TForm3&>(*d));
                QTest::mouseClick(static_cast<TForm3*>(d)->BitBtn1, Qt::LeftButton);
            });
            m.StringGrid1->setRow(row);
            m.BitBtn3->click();
        };
        // The field may still hold the term of the phone edited before, so it is cleared before
        // the new one is typed.
        const auto handBack = [&](TForm3& d, const QString& term) {
            d.CheckBox1->setChecked(true);
            d.Edit9->clear();
            typeText(d.Edit9, term);
        };
        // Called from inside a step, while the editing dialog is open: the answers are then in
        // place when OK brings up the card's prompt.
        const auto cardYes = [&] {
            f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn1"); });
            f.prompts.answerPrint(toPdf(pdf));
        };
        int row = 1;
        if (road == "earlier") {
            // Handing back the other phone leaves 6 "месяцев" in the dialog.
            edit(2, [&](TForm3& d) {
                handBack(d, QStringLiteral("6"));
                d.ComboBox1->setCurrentIndex(1);
                f.prompts.answerExec([](QDialog* d) { click(d, "BitBtn2"); });
            });
            // The dialog still shows the 6 of the other phone. The card must ignore it and print
            // the stored "3 месяца" with the date 01.02.2024.
            edit(1, [&](TForm3& d) {
                QCOMPARE(d.Edit9->text(), QStringLiteral("6"));
                d.Edit2->setText(QStringLiteral("8-029-0000000"));
                cardYes();
            });
        } else {
            row = 2;
            edit(2, [&](TForm3& d) {
                handBack(d, QStringLiteral("5"));
                // The whole unit is selected first, so that the typed word replaces it instead of
                // being added to it.
                d.ComboBox1->setFocus();
                d.ComboBox1->lineEdit()->selectAll();
                typeText(d.ComboBox1, QStringLiteral("недель"));
                cardYes();
            });
        }
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.errors().isEmpty());
        // The grid holds the text as bytes, so it is compared with the bytes from wb() and not
        // with a QString.
        QCOMPARE(QByteArray(m.StringGrid1->cell(reg::Warranty, row).data(),
                            qsizetype(m.StringGrid1->cell(reg::Warranty, row).size())),
                 warranty);
        // The third line carries the date and the term. value() gives an empty string when there
        // are fewer lines, so a short card fails the comparison instead of stopping the program.
        QCOMPARE(simplified(pdfLines(pdf)).value(2), dateAndTerm);
    }

    void cardBadTermStopsBeforeTheDialog_data() {
        // Nothing, no digits, and a number beyond the 2147483647 a 32-bit integer can hold: each
        // must be refused as a term.
        QTest::addColumn<QString>("term");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "пять";
        QTest::newRow("too big") << "99999999999";
    }
    void cardBadTermStopsBeforeTheDialog() {
        QFETCH(QString, term);
        Fixture f;
        // The temporary byte array lives until the end of this statement, long enough for
        // prepareCard to copy the term into the field.
        prepareCard(f, term.toUtf8().constData(), "месяцев", "");
        bool openAfterYes = false;
        // No print answer is queued, so the check for unanswered dialogs would catch a print
        // dialog. The prompt stays open after the error and the second button closes it.
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
            click(d, "BitBtn2");
        });
        f.program->form8().showModal();
        QVERIFY(openAfterYes);
        QCOMPARE(f.prompts.errors(), QStringList{QStringLiteral("'%1' is not a valid integer value.").arg(term)});
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.program->form8().isHidden());
    }

    void cardCancelledOrFailing() {
        Fixture f;
        prepareCard(f, "12", "месяцев", "");
        bool openAfterYes = true;
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
        });
        // A refused print dialog closes the card's prompt, whereas the receipt's prompt stays open
        // after the same refusal.
        f.prompts.answerPrint([](QPrinter&) { return false; });
        f.program->form8().showModal();
        QVERIFY(!openAfterYes);
        QVERIFY(f.prompts.errors().isEmpty());

        // The same form is shown a second time. The first round left openAfterYes at false, so
        // true can only come from this one.
        f.prompts.answerExec([&](QDialog* d) {
            click(d, "BitBtn1");
            openAfterYes = d->isVisible();
        });
        f.prompts.answerPrint(toPdf(f.path("no/such/folder/card.pdf")));
        f.program->form8().showModal();
        QVERIFY(openAfterYes);
        // A failing card is reported as an error and not as a message, and its prompt stays open.
        QCOMPARE(f.prompts.errors().size(), 1);
        QVERIFY2(f.prompts.errors().front().contains(QStringLiteral("печать")),
                 qPrintable(f.prompts.errors().front()));
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(f.prompts.unanswered().isEmpty());
    }

    void intakeThenYesPrintsTheNewReceipt() {
        Fixture f;
        // The register ends with receipt 41, so the phone taken in below must become number 42.
        f.writeFile("base.dat", recordBytes(fieldsOf(row("41", "", "", "+")), 42));
        f.start();
        f.tick();
        const QString pdf = f.path("intake.pdf");
        f.prompts.answerExec([](QDialog* intake) {
            typeText(intake->findChild<QLineEdit*>(QStringLiteral("Edit1")), QStringLiteral("Сидорова Анна"));
            typeText(intake->findChild<QLineEdit*>(QStringLiteral("Edit2")), QStringLiteral("89001234567"));
            typeText(intake->findChild<QLineEdit*>(QStringLiteral("Edit4")), QStringLiteral("3310"));
            typeText(intake->findChild<QLineEdit*>(QStringLiteral("Edit5")), QStringLiteral("111222333444555"));
            // The first and third items are ticked and the second is not, which must print as
            // "телефон; зарядное устройство;".
            intake->findChild<QAbstractButton*>(QStringLiteral("CheckBox1"))->setChecked(true);
            intake->findChild<QAbstractButton*>(QStringLiteral("CheckBox2"))->setChecked(false);
            intake->findChild<QAbstractButton*>(QStringLiteral("CheckBox3"))->setChecked(true);
            click(intake, "BitBtn1");
        });
        // Answers are used in the order they were queued: the first is for the intake dialog, this
        // one for the receipt prompt that follows its OK.
        f.prompts.answerExec([](QDialog* prompt) { click(prompt, "BitBtn1"); });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form2().showModal();
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QVERIFY2(f.prompts.messages().isEmpty(), qPrintable(f.prompts.messages().join('\n')));
        QCOMPARE(f.main().RecordCount, 2);
        QCOMPARE(f.main().StringGrid1->cell(14, 2), std::string_view("+"));
        const QStringList lines = simplified(pdfLines(pdf));
        // No workshop name, closing words or additional text are set, so the name follows the
        // title directly: seven lines of the receipt, the signature and one rule.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.at(0), QStringLiteral("Квитанция №42 от 07.03.2025г."));
        QCOMPARE(lines.at(1), QStringLiteral("Ф.И.О.: Сидорова Анна"));
        QVERIFY2(lines.contains(QStringLiteral("IMEI: 111222333444555")), qPrintable(lines.join('\n')));
        QCOMPARE(lines.at(5), QStringLiteral("Комплектность: телефон; зарядное устройство;"));
        QCOMPARE(lines.at(7), QStringLiteral("Подпись мастера____________"));
    }

    void menuReprint() {
        Fixture f;
        // The part before the semicolon is empty, so the reprint must name the charger alone.
        f.writeFile("base.dat", recordBytes(fieldsOf(row("7", ";Зар", "", "+")), 8) +
                                    recordBytes(fieldsOf(row("8", "", "", "")), 9));
        f.start();
        TForm1& m = f.main();
        m.CurrentRow = 1;

        // Cancel in the confirmation: no print dialog.
        f.prompts.answerConfirm(false);
        m.N6Click();
        QVERIFY(f.prompts.unanswered().isEmpty());
        // One call in all, the confirmation itself: after Cancel nothing else may be asked or
        // shown.
        QCOMPARE(f.prompts.calls().size(), 1);

        // Cancelled print dialog: nothing marked.
        m.CurrentRow = 2;
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint([](QPrinter&) { return false; });
        m.N6Click();
        // Unlike the prompt after an intake, the menu leaves the empty mark empty and does not
        // write "-".
        QCOMPARE(m.StringGrid1->cell(14, 2), std::string_view(""));

        // A failing printer: the message, nothing marked.
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint(toPdf(f.path("no/such/folder/r.pdf")));
        m.N6Click();
        QCOMPARE(f.prompts.messages(), QStringList{kFailure});
        QCOMPARE(m.StringGrid1->cell(14, 2), std::string_view(""));

        // A receipt already marked prints again and stays marked.
        m.CurrentRow = 1;
        // The failing print before this one must not hinder a later print in the same run.
        const QString pdf = f.path("again.pdf");
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint(toPdf(pdf));
        m.N6Click();
        QCOMPARE(m.StringGrid1->cell(14, 1), std::string_view("+"));
        const QStringList lines = simplified(pdfLines(pdf));
        QVERIFY(lines.contains(QStringLiteral("Квитанция №7 от 01.03.2025г.")));
        QVERIFY(lines.contains(QStringLiteral("Комплектность: зарядное устройство;")));
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY(f.prompts.allAnswered());
        const QStringList confirms = f.prompts.texts(ScriptedPrompts::Kind::Confirm);
        // One confirmation for each use of the menu so far: cancelled, refused print dialog,
        // failing printer and the reprint.
        QCOMPARE(confirms.size(), 4);
        QCOMPARE(confirms.front(), QStringLiteral("Вы действительно хотите напечатать квитанцию для данной записи?"));

        // A row without a receipt number.
        f.prompts.clearCalls();
        // With two records loaded, row 3 has no receipt number. The message must come in place of
        // the confirmation, which makes it the one call recorded.
        m.CurrentRow = 3;
        m.N6Click();
        QCOMPARE(f.prompts.messages(), QStringList{QStringLiteral("Данное поле пустое!")});
        QCOMPARE(f.prompts.calls().size(), 1);
    }
};

QTEST_MAIN(TestPrintJobs)
#include "tst_print_jobs.moc"
