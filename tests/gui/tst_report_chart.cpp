// The year's chart from "Отчеты": the sums it shows are the month reports' own, the table behind it
// reads them to a screen reader, and it prints.
#include "pdfsupport.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "reportregister.h"
#include "reports/windows/unit12.h"
#include "reports/windows/unit4.h"
#include "testsupport.h"

#include <QAccessible>
#include <QBarSet>
#include <QChartView>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLineSeries>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Months with none, one and several repairs, a loss, a negative cost and a price after a blank,
// other years, dates the month report does not count (a one-digit day, month 13, which the year
// report counts), and one not handed back.
const std::vector<ReportRow> kRegister = {
    {"15.01.2012", "100", "500"},   {"16.01.2012", "", "300"},   {"31.01.2012", "20", ""},
    {"01.03.2012", "200", "150"},   {"15.08.2012", "-5", " 7"},  {"15.08.2013", "50", "80"},
    {"5.08.2012", "1", "1000"},     {"01.13.2012", "1", "1000"}, {"", "10", "20"},
    {"31.12.2012", "1000", "2500"}, {"01.12.2011", "1", "99"},
};

// What a screen reader reads in a table cell.
QString spoken(QTableWidget* table, int row, int column) {
    QAccessibleInterface* t = QAccessible::queryAccessibleInterface(table);
    if (!t || !t->tableInterface())
        return QStringLiteral("<no table>");
    QAccessibleInterface* cell = t->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}

struct Shown {
    QStringList phones, earned;                     // the month reports' labels, January first
    QStringList readPhones, readEarned, readMonths; // the chart's table as a screen reader reads it
    QList<qreal> bars;
    QList<QPointF> line;
    QString yearPhones, yearEarned; // the year report
    QString readYearPhones, readYearEarned;
    QString title;
};

} // namespace

class TestReportChart : public QObject {
    Q_OBJECT
private slots:
    // For each month "Показать" gives the month report; the chart of the year shows the same counts
    // and earnings, as bars, a line and the table; its last row is the year report's, which counts a
    // month 13 that no month does.
    void sumsAreTheReports() {
        Fixture f;
        f.writeFile("base.dat", registerBytes(kRegister));
        f.start();
        Shown s;
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            QVERIFY(r.Button5->isVisible());
            QCOMPARE(r.Button5->text(), QStringLiteral("График за год..."));
            QCOMPARE(r.Button5->accessibleName(), r.Button5->text());
            r.ComboBox3->setEditText(QStringLiteral("2012"));
            for (int m = 1; m <= 12; ++m) {
                r.ComboBox2->setEditText(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
                QTest::mouseClick(r.Button1, Qt::LeftButton);
                s.phones << r.Label9->text();
                s.earned << r.Label13->text();
            }
            r.ComboBox2->setEditText(QStringLiteral("--"));
            QTest::mouseClick(r.Button1, Qt::LeftButton);
            s.yearPhones = r.Label9->text();
            s.yearEarned = r.Label13->text();
            QTest::mouseClick(r.Button5, Qt::LeftButton);
        });
        f.prompts.answerExec([&](QDialog* d) {
            auto& c = static_cast<TForm12&>(*d);
            s.title = c.windowTitle();
            for (int m = 0; m < 13; ++m) {
                s.readMonths << spoken(c.Table1, m, 0);
                s.readPhones << spoken(c.Table1, m, 1);
                s.readEarned << spoken(c.Table1, m, 2);
            }
            for (int m = 0; m < c.earnedBars()->count(); ++m)
                s.bars << c.earnedBars()->at(m);
            s.line = c.phonesLine()->points();
        });
        f.main().N16Click();
        QVERIFY(f.prompts.unanswered().isEmpty());

        QCOMPARE(s.title, QStringLiteral("График за 2012 год"));
        QCOMPARE(s.readMonths.first(), QStringLiteral("Январь"));
        QCOMPARE(s.readMonths.last(), QStringLiteral("За год"));
        // By hand: January 3 phones, 800 - 120; March 1, 150 - 200; August 1 (the one-digit day and
        // the other year left out), 7 + 5; December 1, 2500 - 1000.
        const QList<qreal> bars = {680, 0, -50, 0, 0, 0, 0, 12, 0, 0, 0, 1500};
        const QList<int> counts = {3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1};
        QCOMPARE(s.bars, bars);
        QCOMPARE(s.line.size(), 12);
        for (int m = 0; m < 12; ++m) {
            QCOMPARE(s.line[m], QPointF(m, counts[m]));
            QCOMPARE(s.readPhones[m] + QStringLiteral(" шт."), s.phones[m]);
            QCOMPARE(s.readEarned[m], s.earned[m]);
        }
        QCOMPARE(s.readPhones[12] + QStringLiteral(" шт."), s.yearPhones);
        QCOMPARE(s.readEarned[12], s.yearEarned);
        QCOMPARE(s.readEarned[0], QStringLiteral("680 руб."));
    }

    // The phones' axis counts in whole numbers: the labels drawn beside it, read bottom to top, are
    // distinct whole numbers from 0, evenly spaced, reaching the busiest month.
    void phoneAxisHasWholeTicks_data() {
        QTest::addColumn<int>("phones");
        for (int n : {0, 1, 2, 3, 5, 7, 12, 48, 120})
            QTest::addRow("%d in March", n) << n;
    }
    void phoneAxisHasWholeTicks() {
        QFETCH(int, phones);
        Fixture f;
        std::vector<ReportRow> rows(size_t(phones), ReportRow{"10.03.2012", "100", "500"});
        rows.push_back({"10.05.2012", "", ""}); // a month with none, and a year shown when none is
        f.writeFile("base.dat", registerBytes(rows));
        f.start();
        TForm12& chart = f.program->form12();
        chart.setYear(QStringLiteral("2012"));
        chart.Chart1->grab(); // lays the chart out and draws it, as on screen
        const qreal right = chart.Chart1->chart()->plotArea().right();
        QMap<qreal, QString> byHeight; // the labels right of the plot, by their height on screen
        for (QGraphicsItem* item : chart.Chart1->scene()->items()) {
            auto* label = dynamic_cast<QGraphicsTextItem*>(item);
            if (label && label->isVisible() && !label->toPlainText().isEmpty() &&
                label->sceneBoundingRect().left() > right && label->toPlainText() != QStringLiteral("Телефонов"))
                byHeight.insert(-label->sceneBoundingRect().center().y(), label->toPlainText());
        }
        const QStringList labels = byHeight.values();
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(' ')));
        QList<int> values;
        for (const QString& text : labels) {
            bool whole = false;
            values << text.toInt(&whole);
            QVERIFY2(whole, qPrintable(labels.join(' ')));
        }
        QCOMPARE(values.first(), 0);
        for (int i = 1; i < values.size(); ++i)
            QVERIFY2(values[i] - values[i - 1] == values[1] && values[1] > 0, qPrintable(labels.join(' ')));
        QVERIFY2(values.last() >= phones, qPrintable(labels.join(' ')));
        QVERIFY2(values.size() <= 7, qPrintable(labels.join(' ')));

        // The money's axis, left of the plot, likewise: distinct amounts evenly spaced from 0 up to
        // the month's earnings, however little was earned (a year with none included).
        const qreal left = chart.Chart1->chart()->plotArea().left();
        QMap<qreal, QString> money;
        for (QGraphicsItem* item : chart.Chart1->scene()->items()) {
            auto* label = dynamic_cast<QGraphicsTextItem*>(item);
            if (label && label->isVisible() && !label->toPlainText().isEmpty() &&
                label->sceneBoundingRect().right() < left && label->toPlainText() != QStringLiteral("Заработано"))
                money.insert(-label->sceneBoundingRect().center().y(), label->toPlainText());
        }
        const QStringList amounts = money.values();
        QVERIFY2(amounts.size() >= 2, qPrintable(amounts.join(' ')));
        QList<int> sums;
        for (const QString& text : amounts) {
            bool whole = false;
            sums << text.toInt(&whole);
            QVERIFY2(whole, qPrintable(amounts.join(' ')));
        }
        QCOMPARE(sums.first(), 0);
        for (int i = 1; i < sums.size(); ++i)
            QVERIFY2(sums[i] - sums[i - 1] == sums[1] && sums[1] > 0, qPrintable(amounts.join(' ')));
        QVERIFY2(sums.last() >= 400 * phones, qPrintable(amounts.join(' ')));
    }

    // A bad amount stops the chart as it stops the report: the error box names it, nothing opens.
    void badAmountStopsIt() {
        Fixture f;
        std::vector<std::string> c(17);
        c[reg::ReceiptNo] = "1";
        c[reg::DateIssued] = "15.01.2012";
        c[reg::RepairCost] = "12x";
        f.writeFile("base.dat", recordBytes(fieldsOf(c), 2));
        f.start();
        f.prompts.answerExec([&](QDialog* d) {
            auto& r = static_cast<TForm4&>(*d);
            r.ComboBox3->setEditText(QStringLiteral("2012"));
            QTest::mouseClick(r.Button5, Qt::LeftButton);
        });
        f.main().N16Click();
        QCOMPARE(f.prompts.errors().size(), 1);
        QVERIFY2(f.prompts.errors()[0].contains(QStringLiteral("12x")), qPrintable(f.prompts.errors()[0]));
        QVERIFY(f.prompts.texts(ScriptedPrompts::Kind::Exec) == QStringList{"Form4"});
    }

    // "Печать..." asks through the print dialog and prints the chart and the table: each month's
    // earnings are on the page.
    void prints() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed page cannot be read back");
        Fixture f;
        f.writeFile("base.dat", registerBytes(kRegister));
        f.start();
        const QString pdf = f.path("chart.pdf");
        f.prompts.answerExec([&](QDialog* d) {
            auto& c = static_cast<TForm12&>(*d);
            QTest::mouseClick(c.Button1, Qt::LeftButton);
        });
        f.prompts.answerPrint([&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            return true;
        });
        TForm12& chart = f.program->form12();
        chart.setYear(QStringLiteral("2012"));
        chart.showModal();
        QVERIFY(f.prompts.errors().isEmpty());
        const QString text = simplified(pdfLines(pdf)).join(QLatin1Char('\n'));
        for (const char* value :
             {"Январь 3 680 руб.", "Март 1 -50 руб.", "Декабрь 1 1500 руб.", "За год 7 3141 руб."})
            QVERIFY2(text.contains(QString::fromUtf8(value)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Заработок и выданные телефоны за 2012 год")), qPrintable(text));
    }
};

QTEST_MAIN(TestReportChart)
#include "tst_report_chart.moc"
