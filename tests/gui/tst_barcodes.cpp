// The receipt number as a barcode through the real windows and printers: set in "Штрихкод и
// этикетки", printed on the receipt and the warranty card (into a PDF, and through the CUPS queue
// "PDF"), read back from the drawn pages by zbar as a shop's scanner reads them; device labels of
// the selected records and from the print prompt; and a scanner at the search field opening the
// record it scanned, while typing by hand keeps searching.
#include "core/barcode.h"
#include "intake/windows/unit3.h"
#include "pdfsupport.h"
#include "printing/codesettings.h"
#include "printing/windows/unit14.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/history.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

std::vector<std::string> record(const char* no, const char* client, const char* model) {
    return {no,           w(client), "", model, "353535353535353", "BL-5C", w("не включается"),
            "01.03.2025", "100",     "", "-",   w("ТА;Зар"),       "",      "",
            "",           "",        ""};
}

// Three phones in repair, 17, 18 and 305.
QByteArray threeRecords() {
    return recordBytes(fieldsOf(record("17", "Петров Пётр", "Nokia 3310"), w("ООО Ремонт")), 306) +
           recordBytes(fieldsOf(record("18", "Иванова Анна", "Siemens C55"), w("ООО Ремонт")), 306) +
           recordBytes(fieldsOf(record("305", "Сидоров Иван", "Motorola C350"), w("ООО Ремонт")), 306);
}

std::function<bool(QPrinter&)> toPdf(const QString& file) {
    return [file](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    };
}

// Where cups-pdf puts the queue's files, from its per-queue settings.
QString cupsPdfFolder(const QString& queue) {
    QFile conf(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue));
    if (!conf.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("Out "))
            return QString::fromLocal8Bit(line.mid(4).trimmed());
    return {};
}

void click(QDialog* d, const char* button) {
    QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
}

// "Штрихкод и этикетки" opened from the menu, set as a person sets it, and "Ок".
void setCodes(Fixture& f, bool pageBarcode, int labelSize = 0) {
    f.prompts.answerExec([=](QDialog* d) {
        auto* form = qobject_cast<TForm14*>(d);
        QVERIFY(form);
        form->CheckBox1->setChecked(pageBarcode);
        form->ComboBox1->setCurrentIndex(labelSize);
        click(d, "BitBtn1");
    });
    f.main().N25->trigger();
}

// The receipt of row 1 reprinted from the menu, or the card of row 1, into `pdf`.
void printPage(Fixture& f, const QString& document, const QString& pdf) {
    if (document == QLatin1String("receipt")) {
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint(toPdf(pdf));
        f.main().N6->trigger();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    toPdf(pdf)(printer);
    f.program->form8().printCard(printer, 1, QStringLiteral("5 дней"), QStringLiteral("замена экрана"));
}

} // namespace

class TestBarcodes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!havePdfTools() || !haveBarcodeTools())
            QSKIP("pdftotext, pdftoppm or zbarimg (poppler-utils, zbar-tools) is missing: no page can be read back");
    }

    // On: the page carries the number as Code 128 and its text is what it was; off (as a register
    // that never had the setting): no barcode at all.
    void pagesCarryTheReceiptNumber_data() {
        QTest::addColumn<QString>("document");
        QTest::newRow("receipt") << "receipt";
        QTest::newRow("warranty card") << "card";
    }
    void pagesCarryTheReceiptNumber() {
        QFETCH(QString, document);
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        f.start();
        f.tick();
        const QString off = f.path("off.pdf"), on = f.path("on.pdf");
        printPage(f, document, off);
        setCodes(f, true);
        printPage(f, document, on);
        QCOMPARE(pdfBarcodes(off), (QList<QStringList>{{}}));
        QCOMPARE(pdfBarcodes(on), (QList<QStringList>{{"CODE-128:17"}}));
        QCOMPARE(pdfLines(on), pdfLines(off));
        setCodes(f, false);
        printPage(f, document, f.path("off-again.pdf"));
        QCOMPARE(pdfBarcodes(f.path("off-again.pdf")), (QList<QStringList>{{}}));
    }

    // A receipt whose text runs onto a second page has its barcode on the first.
    void longReceiptHasItOnTheFirstPage() {
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        f.writeFile("kvit.dat", QByteArray("Условия ремонта\r\n").repeated(80));
        f.writeFile("font.dat", {});
        f.start();
        f.tick();
        setCodes(f, true);
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint(toPdf(f.path("long.pdf")));
        f.main().CurrentRow = 3;
        f.main().N6->trigger();
        const QList<QStringList> pages = pdfBarcodes(f.path("long.pdf"));
        QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
        QCOMPARE(pages.front(), QStringList{"CODE-128:305"});
        for (qsizetype i = 1; i < pages.size(); ++i)
            QCOMPARE(pages[i], QStringList());
    }

    // The receipt through a real CUPS queue: the PDF the queue writes carries the number.
    void receiptThroughTheQueue() {
        const QString queue = QStringLiteral("PDF");
        if (!QPrinterInfo::availablePrinterNames().contains(queue))
            QSKIP("no CUPS print queue \"PDF\" here (tools/print-queue.sh sets one up when run as root)");
        const QString folder = cupsPdfFolder(queue);
        if (folder.isEmpty() || !QDir(folder).exists())
            QSKIP("the \"PDF\" queue has no cups-pdf output folder (tools/print-queue.sh sets one up)");
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        f.start();
        f.tick();
        setCodes(f, true);
        const QStringList before = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint([&](QPrinter& p) {
            p.setPrinterName(queue);
            return true;
        });
        f.main().CurrentRow = 2;
        f.main().N6->trigger();
        QVERIFY(f.prompts.messages().isEmpty());
        QList<QStringList> codes;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && codes.isEmpty()) {
            for (const QString& name : QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
                if (before.contains(name))
                    continue;
                const QString file = QDir(folder).filePath(name);
                if (!pdfLines(file).join(QLatin1Char('\n')).contains(QStringLiteral("Иванова Анна")))
                    continue;
                codes = pdfBarcodes(file);
                QFile::remove(file);
            }
            if (codes.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!codes.isEmpty(), "no PDF from the queue within 20 s (see lpstat -o and the cups error log)");
        QCOMPARE(codes, (QList<QStringList>{{"CODE-128:18"}}));
    }

    // "Печать этикеток..." prints one label per selected record, on the label size set, each
    // with its number as text and barcode, the client and the phone.
    void labelsOfTheSelectedRecords_data() {
        QTest::addColumn<int>("sizeIndex");
        QTest::addColumn<QSizeF>("pageMm");
        QTest::newRow("58 x 40") << 0 << QSizeF(58, 40);
        QTest::newRow("62 x 29") << 1 << QSizeF(62, 29);
    }
    void labelsOfTheSelectedRecords() {
        QFETCH(int, sizeIndex);
        QFETCH(QSizeF, pageMm);
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        TForm1& m = f.start().form1();
        f.tick();
        setCodes(f, false, sizeIndex);
        QVERIFY(f.showMain());
        m.StringGrid1->setRow(2);
        QTest::keyClick(m.StringGrid1, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m.StringGrid1->selectionTop(), 2);
        QCOMPARE(m.StringGrid1->selectionBottom(), 3);
        const QString pdf = f.path("labels.pdf");
        f.prompts.answerPrint(toPdf(pdf));
        m.N24->trigger();
        QCOMPARE(pdfBarcodes(pdf), (QList<QStringList>{{"CODE-128:18"}, {"CODE-128:305"}}));
        const std::optional<QString> info = pdfInfo(pdf);
        QVERIFY(info);
        // The PDF gives its pages in whole points.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts")).match(*info);
        QVERIFY2(size.hasMatch(), qPrintable(*info));
        QVERIFY(qAbs(size.captured(1).toDouble() - pageMm.width() * 72 / 25.4) <= 0.5);
        QVERIFY(qAbs(size.captured(2).toDouble() - pageMm.height() * 72 / 25.4) <= 0.5);
        const QString text = simplified(pdfLines(pdf)).join(QLatin1Char('\n'));
        for (const char* shown : {"№18", "Иванова Анна", "Siemens C55", "01.03.2025", "№305", "Сидоров Иван"})
            QVERIFY2(text.contains(QString::fromUtf8(shown)), qPrintable(text));
    }

    // The complaint labels get most: a number cut off. On the smallest label a long number is
    // printed whole, smaller, and its barcode still reads.
    void longNumberStaysWholeOnTheSmallestLabel() {
        Fixture f;
        f.writeFile("base.dat",
                    recordBytes(fieldsOf(record("2025123456", "Константинопольский Александр", "Nokia 3310")), 7));
        TForm1& m = f.start().form1();
        f.tick();
        setCodes(f, false, 4); // 40 x 30 mm
        const QString pdf = f.path("label.pdf");
        f.prompts.answerPrint(toPdf(pdf));
        m.StringGrid1->setRow(1);
        m.N24->trigger();
        QCOMPARE(pdfBarcodes(pdf), (QList<QStringList>{{"CODE-128:2025123456"}}));
        const QString text = simplified(pdfLines(pdf)).join(QLatin1Char(' '));
        QVERIFY2(text.contains(QStringLiteral("№2025123456")), qPrintable(text));
    }

    // From the print prompt after an intake: "Этикетка" prints the new record's label and the
    // prompt stays for the receipt's answer.
    void labelFromThePrintPrompt() {
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        TForm1& m = f.start().form1();
        f.tick();
        const QString pdf = f.path("label.pdf");
        f.prompts.answerExec([&](QDialog* d) {
            f.prompts.answerPrint(toPdf(pdf));
            click(d, "BitBtn3");
            QVERIFY(d->isVisible());
            click(d, "BitBtn2");
        });
        QCOMPARE(m.RecordCount, 3);
        f.program->form5().showModal();
        QCOMPARE(pdfBarcodes(pdf), (QList<QStringList>{{"CODE-128:305"}}));
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 3), std::string_view("-"));
    }

    // A scanner types the number and Enter within milliseconds: the record opens for editing at
    // once. Typed by hand, the field only searches, as it always did.
    void scanOpensTheRecord_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("keyDelay"); // ms between keys
        QTest::addColumn<int>("item");     // the search list's item
        QTest::addColumn<int>("opened");   // the row opened for editing, 0: none
        QTest::addColumn<int>("current");  // the current row after it
        QTest::newRow("scanned") << "305" << 0 << 0 << 3 << 3;
        QTest::newRow("scanned, a prefix of another") << "18" << 0 << 0 << 2 << 2;
        QTest::newRow("typed by hand") << "305" << 120 << 0 << 0 << 3;
        QTest::newRow("scanned into the name search") << "305" << 0 << 1 << 0 << 1;
    }
    void scanOpensTheRecord() {
        QFETCH(QString, typed);
        QFETCH(int, keyDelay);
        QFETCH(int, item);
        QFETCH(int, opened);
        QFETCH(int, current);
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        TForm1& m = f.start().form1();
        f.tick();
        QVERIFY(f.showMain());
        m.ComboBox1->setCurrentIndex(item);
        m.Edit1->setFocus();
        int editedRow = 0;
        if (opened) {
            f.prompts.answerExec([&](QDialog* d) {
                QCOMPARE(d->objectName(), QStringLiteral("Form3"));
                editedRow = m.CurrentRow;
                d->reject();
            });
        }
        QTest::keyClicks(m.Edit1, typed, Qt::NoModifier, keyDelay);
        QTest::keyClick(m.Edit1, Qt::Key_Return, Qt::NoModifier, keyDelay);
        QVERIFY(f.prompts.allAnswered());
        QCOMPARE(editedRow, opened);
        // The name search finds none of "3", "0" and "5" (each replacing the last, not found);
        // the number search finds each prefix.
        QCOMPARE(f.prompts.messages(), item == 0 ? QStringList() : QStringList(3, QStringLiteral("Не найдено!")));
        QCOMPARE(m.StringGrid1->row(), current);
        if (opened) {
            // The next scan replaces the number.
            QCOMPARE(m.Edit1->selectedText(), typed);
        }
    }

    // The figure of the note: from the scan's Enter to the record's editing window shown, beside
    // one key's own handling in the search field.
    void scanToTheOpenedRecord() {
        Fixture f;
        f.writeFile("base.dat", threeRecords());
        TForm1& m = f.start().form1();
        f.tick();
        QVERIFY(f.showMain());
        m.Edit1->setFocus();
        QElapsedTimer t;
        qint64 toWindow = -1;
        f.prompts.answerExec([&](QDialog* d) {
            toWindow = t.nsecsElapsed();
            d->reject();
        });
        QTest::keyClicks(m.Edit1, QStringLiteral("30"));
        t.start();
        QTest::keyClick(m.Edit1, Qt::Key_5);
        const qint64 key = t.nsecsElapsed();
        t.restart();
        QTest::keyClick(m.Edit1, Qt::Key_Return);
        QVERIFY(toWindow >= 0);
        qInfo("one key in the search field: %.3f ms; the scan's Enter to the editing window: %.3f ms", key / 1e6,
              toWindow / 1e6);
    }
};

QTEST_MAIN(TestBarcodes)
#include "tst_barcodes.moc"
