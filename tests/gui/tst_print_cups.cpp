// One receipt through a real CUPS queue, as a user's printer receives it: the queue "PDF" of
// cups-pdf writes the job into a PDF file, which is read back.
#include "pdfsupport.h"
#include "printing/windows/unit5.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit12.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

// The name serves twice: Qt selects the print queue by it, and it completes the path of the
// queue's settings file, here /etc/cups/cups-pdf-PDF.conf.
const QString kQueue = QStringLiteral("PDF");

// Where cups-pdf puts the queue's files, from its per-queue settings.
QString outputFolder() {
    // A settings file that cannot be opened gives an empty folder name, which the tests take as a
    // reason to skip, not to fail.
    QFile conf(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(kQueue));
    if (!conf.open(QIODevice::ReadOnly))
        return {};
    // The first line that begins with "Out " decides. Cutting four characters and trimming turns
    // "Out  /some/folder" into "/some/folder"; a commented-out "#Out" line does not match.
    for (const QByteArray& line : conf.readAll().split('\n'))
        if (line.startsWith("Out "))
            return QString::fromLocal8Bit(line.mid(4).trimmed());
    return {};
}

// A set, so that subtracting the names seen before a print leaves just the files that have
// appeared since.
QSet<QString> pdfsIn(const QString& folder) {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

// Both tests take the same road: skip unless the PDF tools, the queue and its output folder are
// there, note the files already present, queue the scripted answers, show the form, then poll the
// folder for a new PDF with the awaited text. CUPS works in its own time, so the result is waited
// for instead of read straight after the print.
class TestPrintCups : public QObject {
    Q_OBJECT
private slots:
    void receiptThroughTheQueue() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed job cannot be read back");
        if (!QPrinterInfo::availablePrinterNames().contains(kQueue))
            QSKIP("no CUPS print queue \"PDF\" here (tools/print-queue.sh sets one up when run as root)");
        const QString folder = outputFolder();
        if (folder.isEmpty() || !QDir(folder).exists())
            QSKIP("the \"PDF\" queue has no cups-pdf output folder (tools/print-queue.sh sets one up)");

        Fixture f;
        f.writeFile("base.dat", recordBytes(fieldsOf({"17", w("Петров Пётр"), "", "Nokia 3310", "353535353535353",
                                                      "BL-5C", w("не включается"), "01.03.2025", "100", "", "-",
                                                      w("ТА;Зар"), "", "", "", "", ""},
                                                     w("ООО Ремонт 24")),
                                            18));
        f.start();
        // Taken before the print: a file left by an earlier job could hold the same signature line
        // and would otherwise be read as this receipt.
        const QSet<QString> before = pdfsIn(folder);
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        });
        // Returning true is the accepted print dialog; the printer name set here is what sends the
        // job to the queue.
        f.prompts.answerPrint([](QPrinter& p) {
            p.setPrinterName(kQueue);
            return true;
        });
        f.program->form5().showModal();
        QVERIFY(f.prompts.unanswered().isEmpty());
        QVERIFY2(f.prompts.messages().isEmpty(), qPrintable(f.prompts.messages().join('\n')));
        // Column 14 of the stored record is empty, so the "+" comes from this print.
        QCOMPARE(f.main().StringGrid1->cell(14, 1), std::string_view("+"));

        // The job takes about a second; a file still being written reads as no text yet.
        QStringList lines;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            const QSet<QString> now = pdfsIn(folder);
            for (const QString& name : now - before) {
                const QStringList text = pdfLines(QDir(folder).filePath(name));
                // The signature stands near the foot of the receipt, so a file that already shows
                // it is taken as complete. A new file without it is left alone and read again 200
                // ms later.
                if (text.join(QLatin1Char('\n')).contains(QStringLiteral("Подпись мастера"))) {
                    lines = text;
                    QFile::remove(QDir(folder).filePath(name));
                }
            }
            if (!lines.isEmpty())
                break;
            QTest::qWait(200);
        }
        QVERIFY2(!lines.isEmpty(), "no PDF from the queue within 20 s (see lpstat -o and the cups error log)");
        const QStringList shown = simplified(lines);
        const QStringList expected{
            "Квитанция №17 от 01.03.2025г.",
            "ООО Ремонт 24",
            "Ф.И.О.: Петров Пётр",
            "Модель телефона: Nokia 3310",
            "IMEI: 353535353535353",
            "№ АКБ: BL-5C",
            "Комплектность: телефон; зарядное устройство;",
            "Заявленая неисправность: не включается",
            "Подпись мастера____________",
            QString(130, QLatin1Char('-')),
        };
        QCOMPARE(shown, expected);
    }

    // The year's chart through the same queue: the page carries its title and the year's row.
    void chartThroughTheQueue() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed job cannot be read back");
        if (!QPrinterInfo::availablePrinterNames().contains(kQueue))
            QSKIP("no CUPS print queue \"PDF\" here (tools/print-queue.sh sets one up when run as root)");
        const QString folder = outputFolder();
        if (folder.isEmpty() || !QDir(folder).exists())
            QSKIP("the \"PDF\" queue has no cups-pdf output folder (tools/print-queue.sh sets one up)");
        Fixture f;
        // Handed back on 05.03.2025 with 400 and 1500 in columns 12 and 13: the chart must count
        // one phone and 1500 - 400 = 1100 for March.
        f.writeFile("base.dat",
                    recordBytes(fieldsOf({"17", w("Петров Пётр"), "", "Nokia 3310", "", "", "", "01.03.2025", "100",
                                          "05.03.2025", "OK", "", "400", "1500", "+", "", ""},
                                         {}, {}, {}, {}, w("руб.")),
                                18));
        f.start();
        // The output folder is shared with other jobs, so this test too looks only at names that
        // appear after this point.
        const QSet<QString> before = pdfsIn(folder);
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
        });
        f.prompts.answerPrint([](QPrinter& p) {
            p.setPrinterName(kQueue);
            return true;
        });
        f.program->form12().setYear(QStringLiteral("2025"));
        f.program->form12().showModal();
        QVERIFY(f.prompts.errors().isEmpty());
        QString text;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && text.isEmpty()) {
            for (const QString& name : pdfsIn(folder) - before) {
                const QString page = simplified(pdfLines(QDir(folder).filePath(name))).join(QLatin1Char('\n'));
                // "За год" begins the total row. The title says "за 2025 год", so it cannot be
                // mistaken for that row.
                if (page.contains(QStringLiteral("За год"))) {
                    text = page;
                    QFile::remove(QDir(folder).filePath(name));
                }
            }
            if (text.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(!text.isEmpty(), "no PDF from the queue within 20 s (see lpstat -o and the cups error log)");
        QVERIFY2(text.contains(QStringLiteral("Заработок и выданные телефоны за 2025 год")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Март 1 1100 руб.")), qPrintable(text));
        // With a single record in the register the year's total equals March's row.
        QVERIFY2(text.contains(QStringLiteral("За год 1 1100 руб.")), qPrintable(text));
    }
};

QTEST_MAIN(TestPrintCups)
#include "tst_print_cups.moc"
