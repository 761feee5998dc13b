// The receipt and the warranty card in the print preview: the pages it shows are the pages the print
// jobs put on paper, and it prints them through the same questions.
#include "intake/windows/unit3.h"
#include "pdfsupport.h"
#include "printing/windows/unit8.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"
#include "toolkit/printjob.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLayout>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>

namespace {

// Two handed-back phones with a warranty; the firm and master go onto the receipt.
std::vector<std::string> issued(const char* no, const char* printed) {
    return {w(no),       w("Петров Пётр"),   "",           w("Nokia 3310"), "353535353535353",
            "BL-5C",     w("не включается"), "01.03.2025", "100",           "09.03.2025",
            "OK",        w("ТА;Зар"),        "50",         "100",           w(printed),
            w("5 дней"), w("замена экрана")};
}

void writeRegister(Fixture& f) {
    f.writeFile("base.dat",
                recordBytes(fieldsOf(issued("3", "+"), w("ООО Ремонт"), w("Сидоров С.С."), "+7 900 1234567"), 5) +
                    recordBytes(fieldsOf(issued("4", ""), w("ООО Ремонт"), w("Сидоров С.С."), "+7 900 1234567"), 5));
}

// Lines enough for the document to run onto a second page, so that the page breaks are compared too.
QStringList longText() {
    QStringList text;
    for (int i = 1; i <= 90; ++i)
        text << QStringLiteral("Условие %1 хранения и гарантии").arg(i);
    return text;
}

std::function<bool(QPrinter&)> toPdf(const QString& file) {
    return [file](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(file);
        return true;
    };
}

int pdfPages(const QString& pdf) {
    const QString info = pdfInfo(pdf).value_or(QString());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A PDF file's text, page by page, as lines whose blanks are collapsed, each with its indent (in
// pdftotext's columns).
struct Line {
    QString text;
    int indent;
};
QList<QList<Line>> pagesOf(const QString& pdf) {
    QList<QList<Line>> pages;
    for (const QString& page : pdfLines(pdf).join(QLatin1Char('\n')).split(QLatin1Char('\f'))) {
        QList<Line> lines;
        for (const QString& l : page.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                lines.push_back({l.simplified(), int(l.indexOf(QRegularExpression(QStringLiteral("\\S"))))});
        if (!lines.isEmpty())
            pages.push_back(lines);
    }
    return pages;
}

// The same lines on the same pages, each placed alike (within a column: the two files' glyph
// positions are rounded at different resolutions).
void compareLayouts(const QString& actual, const QString& expected) {
    const QList<QList<Line>> a = pagesOf(actual);
    const QList<QList<Line>> e = pagesOf(expected);
    QCOMPARE(a.size(), e.size());
    for (qsizetype page = 0; page < a.size(); ++page) {
        QCOMPARE(a[page].size(), e[page].size());
        for (qsizetype i = 0; i < a[page].size(); ++i) {
            QCOMPARE(a[page][i].text, e[page][i].text);
            QVERIFY2(std::abs(a[page][i].indent - e[page][i].indent) <= 1, qPrintable(a[page][i].text));
        }
    }
}

QPrintPreviewWidget* previewWidget(QDialog* d) {
    return d->findChild<QPrintPreviewWidget*>();
}

// The preview's own page items, first page first, each painted as the preview paints it, one to a
// page of a PDF file of the preview printer's page. As on the screen, the pages are drawn on a device
// of the screen's resolution scaled down from the printer's.
int drawShownPages(QPrintPreviewDialog* d, const QString& file) {
    QGraphicsView* view = previewWidget(d)->findChild<QGraphicsView*>();
    QList<QGraphicsItem*> pages = view->scene()->items();
    std::sort(pages.begin(), pages.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return std::pair(a->pos().y(), a->pos().x()) < std::pair(b->pos().y(), b->pos().x());
    });
    QPrinter out(QPrinter::HighResolution);
    out.setOutputFormat(QPrinter::PdfFormat);
    out.setOutputFileName(file);
    out.setPageLayout(d->printer()->pageLayout());
    out.setResolution(96);
    out.setFullPage(true);
    QPainter painter(&out);
    const qreal scale = qreal(out.resolution()) / d->printer()->resolution();
    painter.scale(scale, scale);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            out.newPage();
        QStyleOptionGraphicsItem option;
        option.exposedRect = pages.at(i)->boundingRect();
        painter.save();
        pages.at(i)->paint(&painter, &option, nullptr);
        painter.restore();
    }
    painter.end();
    return int(pages.size());
}

// The preview's tool bar action Qt names `text`.
QAction* toolAction(QDialog* d, const char* text) {
    const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", text);
    for (QToolBar* bar : d->findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == wanted)
                return a;
    return nullptr;
}

enum class Document { Receipt, Card };

// Prints the document of row 2 through the program's own print flow into `pdf`.
void printTheUsualWay(Fixture& f, Document document, const QString& pdf) {
    TForm1& m = f.main();
    m.CurrentRow = 2;
    if (document == Document::Receipt) {
        f.prompts.answerConfirm(true);
        f.prompts.answerPrint(toPdf(pdf));
        m.N6Click();
    } else {
        // The card goes out after the hand-back, with the term and work the editing dialog holds.
        TForm3& editing = f.program->form3();
        editing.Edit9->setText(QStringLiteral("5"));
        editing.ComboBox1->setCurrentText(QStringLiteral("дней"));
        editing.Edit10->setText(QStringLiteral("замена экрана"));
        f.prompts.answerExec([](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        });
        f.prompts.answerPrint(toPdf(pdf));
        f.program->form8().showModal();
    }
}

QAction* previewItem(TForm1& m, Document document) {
    return document == Document::Receipt ? m.N20 : m.N21;
}

const QString kFailure = QStringLiteral("Ошибка при печати! Проверте подключение Вашего принтера");

} // namespace

Q_DECLARE_METATYPE(Document)

class TestPrintPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed PDF cannot be read back");
    }

    // Under "Действия" after the exports, in their group; a screen reader hears each by the text it
    // shows.
    void menuItems() {
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        QCOMPARE(m.N20->text(), QStringLiteral("Просмотр квитанции..."));
        QCOMPARE(m.N21->text(), QStringLiteral("Просмотр гарантийного талона..."));
        const QList<QAction*> items = m.N1->actions();
        QCOMPARE(items.indexOf(m.N20), items.indexOf(m.N18) + 1);
        QCOMPARE(items.indexOf(m.N21), items.indexOf(m.N20) + 1);
        QVERIFY(m.N20->isEnabled() && m.N21->isEnabled());
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m.N1);
        QVERIFY(menu);
        QStringList heard;
        for (int i = 0; i < menu->childCount(); ++i)
            if (QAccessibleInterface* item = menu->child(i); item->role() == QAccessible::MenuItem)
                heard << item->text(QAccessible::Name);
        QVERIFY2(heard.contains(m.N20->text()) && heard.contains(m.N21->text()), qPrintable(heard.join('|')));
    }

    // As the print actions: a row without a receipt number is named empty, and nothing else is asked.
    void noRecordSelected_data() {
        QTest::addColumn<Document>("document");
        QTest::addColumn<QString>("message");
        QTest::newRow("receipt, as Печать") << Document::Receipt << QStringLiteral("Данное поле пустое!");
        QTest::newRow("card, as Выдать") << Document::Card << QStringLiteral("Данное поле-пустое!");
    }
    void noRecordSelected() {
        QFETCH(Document, document);
        QFETCH(QString, message);
        Fixture f;
        f.writeFile("base.dat", {});
        TForm1& m = f.start().form1();
        previewItem(m, document)->trigger();
        QCOMPARE(f.prompts.messages(), QStringList{message});
        QCOMPARE(f.prompts.calls().size(), 1);
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 1), std::string_view(""));
    }

    // The pages shown are the printed job's pages, line for line and page for page, and the
    // preview's print button puts the same pages on the printer chosen in the print dialog.
    void showsAndPrintsThePrintedPages_data() {
        QTest::addColumn<Document>("document");
        QTest::newRow("receipt") << Document::Receipt;
        QTest::newRow("card") << Document::Card;
    }
    void showsAndPrintsThePrintedPages() {
        QFETCH(Document, document);
        Fixture f;
        writeRegister(f);
        f.start();
        f.tick(); // the stored fonts are in place, as when a person prints
        f.program->form7().Edit4->setText(QStringLiteral("Спасибо за обращение"));
        f.program->form7().Memo1->setLines(longText());
        f.program->form9().Memo1->setLines(longText());
        TForm1& m = f.main();

        const QString printed = f.path("printed.pdf");
        printTheUsualWay(f, document, printed);
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QVERIFY(f.prompts.messages().isEmpty() && f.prompts.errors().isEmpty());
        const QStringList printedLines = simplified(pdfLines(printed));
        QVERIFY2(printedLines.size() > 90, qPrintable(printedLines.join('\n')));
        const int printedPages = pdfPages(printed);
        QVERIFY(printedPages >= 2);

        // The form the program's editing left behind plays no part in the preview: the row does.
        f.program->form3().Edit10->setText(QStringLiteral("не то"));
        m.StringGrid1->setCell(reg::ReceiptPrinted, 2, "");
        m.CurrentRow = 2;
        const QString shown = f.path("shown.pdf");
        const QString again = f.path("again.pdf");
        QString title;
        int shownPages = -1;
        int drawnPages = -1;
        bool setupOffered = true;
        bool openAfterPrint = true;
        bool printShown = false;
        int result = -1;
        f.prompts.answerExec([&](QDialog* d) {
            auto* preview = qobject_cast<QPrintPreviewDialog*>(d);
            QVERIFY(preview);
            title = d->windowTitle() + "|" + d->accessibleName();
            shownPages = previewWidget(d)->pageCount();
            drawnPages = drawShownPages(preview, shown);
            QAction* setup = toolAction(d, "Page setup");
            setupOffered = setup && setup->isVisible();
            QAction* print = toolAction(d, "Print");
            QVERIFY(print && print->isVisible() && print->isEnabled());
            // The window is wide enough for the whole tool bar: the print button is not folded away.
            const QToolBar* bar = d->findChild<QToolBar*>();
            bar->layout()->activate();
            printShown = bar->widgetForAction(print) && bar->widgetForAction(print)->isVisible();
            print->trigger();
            openAfterPrint = d->isVisible();
            result = d->result();
        });
        f.prompts.answerPrint(toPdf(again));
        previewItem(m, document)->trigger();
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QVERIFY(f.prompts.allAnswered());
        QVERIFY(f.prompts.messages().isEmpty() && f.prompts.errors().isEmpty());
        const QStringList execs = f.prompts.texts(ScriptedPrompts::Kind::Exec);
        QCOMPARE(execs.last(), QLatin1String(printing::kPreviewName));
        const QString name = document == Document::Receipt ? QStringLiteral("Просмотр квитанции")
                                                           : QStringLiteral("Просмотр гарантийного талона");
        QCOMPARE(title, name + "|" + name);
        QVERIFY(!setupOffered);
        QVERIFY(printShown);

        QCOMPARE(shownPages, printedPages);
        QCOMPARE(drawnPages, printedPages);
        QCOMPARE(pdfPages(shown), printedPages);
        compareLayouts(shown, printed);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!openAfterPrint);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(pdfPages(again), printedPages);
        compareLayouts(again, printed);
        if (QTest::currentTestFailed())
            return;
        // A receipt printed from the preview is marked printed, as by "Печать".
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 2),
                 std::string_view(document == Document::Receipt ? "+" : ""));
    }

    // Cancelling the print dialog, or a printer that fails, keeps the preview open and marks nothing;
    // closing the preview prints nothing.
    void printFromThePreviewCancelledOrFailing_data() {
        QTest::addColumn<Document>("document");
        QTest::addColumn<bool>("fails");
        QTest::newRow("receipt, cancelled") << Document::Receipt << false;
        QTest::newRow("receipt, failing printer") << Document::Receipt << true;
        QTest::newRow("card, cancelled") << Document::Card << false;
        QTest::newRow("card, failing printer") << Document::Card << true;
    }
    void printFromThePreviewCancelledOrFailing() {
        QFETCH(Document, document);
        QFETCH(bool, fails);
        Fixture f;
        writeRegister(f);
        f.start();
        TForm1& m = f.main();
        m.CurrentRow = 2;
        bool openAfterPrint = false;
        f.prompts.answerExec([&](QDialog* d) {
            toolAction(d, "Print")->trigger();
            openAfterPrint = d->isVisible();
        });
        if (fails)
            f.prompts.answerPrint(toPdf(f.path("no/such/folder/out.pdf")));
        else
            f.prompts.answerPrint([](QPrinter&) { return false; });
        previewItem(m, document)->trigger();
        QVERIFY(openAfterPrint);
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 2), std::string_view(""));
        if (!fails) {
            QVERIFY(f.prompts.messages().isEmpty() && f.prompts.errors().isEmpty());
        } else if (document == Document::Receipt) {
            // The reprint's message; a card's failure goes to the error box, as from its prompt.
            QCOMPARE(f.prompts.messages(), QStringList{kFailure});
            QVERIFY(f.prompts.errors().isEmpty());
        } else {
            QVERIFY(f.prompts.messages().isEmpty());
            QCOMPARE(f.prompts.errors().size(), 1);
            QVERIFY2(f.prompts.errors().front().contains(QStringLiteral("печать")),
                     qPrintable(f.prompts.errors().front()));
        }

        // Shown and closed: no print dialog, nothing marked.
        f.prompts.clearCalls();
        f.prompts.answerExec([](QDialog* d) { d->reject(); });
        previewItem(m, document)->trigger();
        QCOMPARE(f.prompts.calls().size(), 1);
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptPrinted, 2), std::string_view(""));
    }

    // Qt's own texts in Russian, as the program loads them: the print button still asks through the
    // prompts, and the page set-up stays out.
    void printButtonFoundInRussian() {
        QTranslator russian;
        if (!russian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QSKIP("Qt's Russian texts (qt6-translations-l10n) are not installed");
        QApplication::installTranslator(&russian);
        const auto uninstall = qScopeGuard([&] { QApplication::removeTranslator(&russian); });
        QVERIFY(QCoreApplication::translate("QPrintPreviewDialog", "Print") != QLatin1String("Print"));
        Fixture f;
        writeRegister(f);
        f.start();
        f.main().CurrentRow = 1;
        bool setupOffered = true;
        f.prompts.answerExec([&](QDialog* d) {
            QAction* setup = toolAction(d, "Page setup");
            setupOffered = !setup || setup->isVisible();
            toolAction(d, "Print")->trigger();
        });
        f.prompts.answerPrint([](QPrinter&) { return false; });
        f.main().N20->trigger();
        QVERIFY(!setupOffered);
        QVERIFY2(f.prompts.unanswered().isEmpty(), qPrintable(f.prompts.unanswered().join('\n')));
        QCOMPARE(f.prompts.texts(ScriptedPrompts::Kind::Print).size(), 1);
    }

    // The real window in its own modal loop: the pages are drawn before it shows, and closing it
    // prints nothing.
    void realWindow() {
        QtPrompts prompts;
        textlayout::Layout layout;
        for (int i = 0; i < 200; ++i)
            layout.lines.push_back({{{QStringLiteral("Строка %1").arg(i), textlayout::kFirstSampleFont}}});
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPointSize(12);
        int painted = 0;
        bool printAsked = false;
        printing::Preview preview;
        preview.title = QStringLiteral("Просмотр");
        preview.paint = [&](QPrinter& p) {
            ++painted;
            printing::printLayout(
                p, layout,
                [&](int) {
                return FontChoice{font, Qt::black};
                },
                preview.title);
        };
        preview.print = [&](QWidget*, QPrinter&) { return printAsked = true; };
        QString seen;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = d->windowTitle() + "|" + QString::number(previewWidget(d)->pageCount());
            d->reject();
        });
        QPrinter printer(QPrinter::HighResolution);
        printing::showPreview(prompts, nullptr, printer, preview);
        QCOMPARE(painted, 1);
        QVERIFY2(seen.startsWith(QStringLiteral("Просмотр|")) && seen.section('|', 1).toInt() >= 2, qPrintable(seen));
        QVERIFY(!printAsked);
    }
};

QTEST_MAIN(TestPrintPreview)
#include "tst_print_preview.moc"
