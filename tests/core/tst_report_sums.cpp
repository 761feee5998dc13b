// The period report's plain rules: kinds and period texts, matching by the issue date, the sums, and
// the value texts with their number format.
#include "core/cellstore.h"
#include "core/convert.h"
#include "register/record.h"
#include "reportregister.h"
#include "reports/report.h"

#include <QLocale>
#include <QTest>

#include <array>
#include <string>
#include <vector>

// Checks how the report picks rows by issue date, adds them up and words the results. Day, month
// and year texts go through periodOf into a kind and a period text, inPeriod compares that with a
// row's date, compute adds the matching rows, and textsOf turns totals into printed values. The
// tests take these steps one at a time, then check that monthsOf agrees with twelve separate calls
// of compute. Registers are built in memory by cellsOf, with no file involved. The kind is made
// known to Qt's meta-type system here because the data tables carry it in a column.
Q_DECLARE_METATYPE(report::Kind)

namespace {

CellStore cellsOf(const std::vector<ReportRow>& rows) {
    CellStore cells(reg::kColumns);
    // Records start at row 1 and row 0 stays unwritten. The record count passed to compute is
    // therefore also the number of the last row it reads.
    int r = 1;
    for (const ReportRow& row : rows) {
        cells.setCell(reg::ReceiptNo, r, std::to_string(r));
        cells.setCell(reg::DateIssued, r, row.issued);
        cells.setCell(reg::RepairCost, r, row.cost);
        cells.setCell(reg::PriceCharged, r, row.price);
        ++r;
    }
    return cells;
}

} // namespace

// There are no members and no set-up slot; each test builds the cells it needs, so the order of
// the tests does not matter.
class TestReportSums : public QObject {
    Q_OBJECT
private slots:
    void period_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<report::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("day") << "15"
                             << "08"
                             << "2012" << report::Kind::Day << "15.08.2012";
        QTest::newRow("month") << "--"
                               << "08"
                               << "2012" << report::Kind::Month << "08.2012";
        QTest::newRow("year") << "--"
                              << "--"
                              << "2012" << report::Kind::Year << "2012";
        // The month is looked at first: "--" there makes a year report whatever the day says. Only
        // with a real month does "--" as the day choose between a month and a day report.
        QTest::newRow("year, day ignored") << "15"
                                           << "--"
                                           << "2012" << report::Kind::Year << "2012";
        QTest::newRow("day typed as 5") << "5"
                                        << "08"
                                        << "2012" << report::Kind::Day << "5.08.2012";
        // The dot between month and year stays even when the year is empty. The text "03." then
        // matches only dates that end right after that dot.
        QTest::newRow("empty year, month") << "--"
                                           << "03"
                                           << "" << report::Kind::Month << "03.";
        QTest::newRow("empty year, year") << "--"
                                          << "--"
                                          << "" << report::Kind::Year << "";
        QTest::newRow("one dash is a day") << "-"
                                           << "08"
                                           << "2012" << report::Kind::Day << "-.08.2012";
        // Only exactly "--" means "not chosen". With a blank in front it is taken as an ordinary
        // month text and goes into the period unchanged, just as a single dash does for the day.
        QTest::newRow("dashes with a blank") << "--"
                                             << " --"
                                             << "2012" << report::Kind::Month << " --.2012";
        QTest::newRow("empty day") << ""
                                   << "08"
                                   << "2012" << report::Kind::Day << ".08.2012";
    }
    void period() {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(report::Kind, kind);
        QFETCH(QString, text);
        const report::Period p = report::periodOf(day.toStdString(), month.toStdString(), year.toStdString());
        QCOMPARE(p.kind, kind);
        QCOMPARE(QString::fromStdString(p.text), text);
    }

    void matching_data() {
        QTest::addColumn<report::Kind>("kind");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("issued");
        QTest::addColumn<bool>("match");
        using report::Kind;
        QTest::newRow("day") << Kind::Day << "15.08.2012"
                             << "15.08.2012" << true;
        QTest::newRow("day, other day") << Kind::Day << "15.08.2012"
                                        << "16.08.2012" << false;
        // A day report compares the whole date, so a trailing blank is enough to miss. Month and
        // year reports compare a fixed stretch of it and ignore what follows.
        QTest::newRow("day, longer date") << Kind::Day << "15.08.2012"
                                          << "15.08.2012 " << false;
        QTest::newRow("day typed as 5") << Kind::Day << "5.08.2012"
                                        << "05.08.2012" << false;
        QTest::newRow("month") << Kind::Month << "08.2012"
                               << "15.08.2012" << true;
        QTest::newRow("month, other year") << Kind::Month << "08.2012"
                                           << "15.08.2013" << false;
        // The seven characters from the fourth on are compared: "15.08.2012xyz" gives "08.2012",
        // and the tail plays no part.
        QTest::newRow("month, only 7 characters") << Kind::Month << "08.2012"
                                                  << "15.08.2012xyz" << true;
        QTest::newRow("month, not handed back") << Kind::Month << "08.2012"
                                                << "" << false;
        QTest::newRow("month, empty year") << Kind::Month << "08."
                                           << "15.08." << true;
        // The stretch does not shrink to the length of the period text: the date gives "08.2012",
        // which is not equal to "08.".
        QTest::newRow("month, short date") << Kind::Month << "08."
                                           << "15.08.2012" << false;
        QTest::newRow("year") << Kind::Year << "2012"
                              << "15.08.2012" << true;
        // Positions are counted, dots are not searched for. With a one-digit day everything moves
        // left by one, and the four characters from the seventh on are "012".
        QTest::newRow("year, one-digit day") << Kind::Year << "2012"
                                             << "5.08.2012" << false;
        QTest::newRow("year, only 4 characters") << Kind::Year << "2012"
                                                 << "15.08.20123" << true;
        // A date too short to reach the year gives an empty stretch, which equals the empty year.
        // This is how a year report with no year finds the phones not yet handed back.
        QTest::newRow("empty year, not handed back") << Kind::Year << ""
                                                     << "" << true;
        QTest::newRow("empty year, 6 characters") << Kind::Year << ""
                                                  << "15.08." << true;
        // One character past the second dot is enough: the stretch is "2", no longer empty.
        QTest::newRow("empty year, 7 characters") << Kind::Year << ""
                                                  << "15.08.2" << false;
        QTest::newRow("empty year, handed back") << Kind::Year << ""
                                                 << "15.08.2012" << false;
    }
    void matching() {
        QFETCH(report::Kind, kind);
        QFETCH(QString, period);
        QFETCH(QString, issued);
        QFETCH(bool, match);
        QCOMPARE(report::inPeriod({kind, period.toStdString()}, issued.toStdString()), match);
    }

    void sums_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<int>("phones");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("taken");
        QTest::newRow("August 2012") << "--"
                                     << "08"
                                     << "2012" << 3 << 95.0 << 807.0;
        // The expected rows contain one another. The August phone that is not from the 15th adds 0
        // to the cost and 300 to the money taken, and the remaining 2012 phone adds 200 and 150,
        // which gives 295 and 957.
        QTest::newRow("15 August 2012") << "15"
                                        << "08"
                                        << "2012" << 2 << 95.0 << 507.0;
        QTest::newRow("2012") << "--"
                              << "--"
                              << "2012" << 4 << 295.0 << 957.0;
        QTest::newRow("2013") << "--"
                              << "--"
                              << "2013" << 1 << 50.0 << 80.0;
        QTest::newRow("nothing in 2014") << "--"
                                         << "--"
                                         << "2014" << 0 << 0.0 << 0.0;
        QTest::newRow("empty year: not handed back") << "--"
                                                     << "--"
                                                     << "" << 1 << 10.0 << 20.0;
        // The period text is "08.", so the August dates, which carry a year, do not match, and
        // neither does the empty date counted in the row above.
        QTest::newRow("empty year, month") << "--"
                                           << "08"
                                           << "" << 0 << 0.0 << 0.0;
    }
    void sums() {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(int, phones);
        QFETCH(double, cost);
        QFETCH(double, taken);
        const CellStore cells = cellsOf(kReportRegister);
        const report::Totals t = report::compute(cells, int(kReportRegister.size()),
                                                 report::periodOf(day.toStdString(), month.toStdString(),
                                                                  year.toStdString()));
        QCOMPARE(t.phones, phones);
        QCOMPARE(t.cost, cost);
        QCOMPARE(t.taken, taken);
    }

    void sumsOnlyOverTheRecordsAndBeyond32Bits() {
        const CellStore cells = cellsOf({{"15.08.2012", "2147483647", "-2147483648"},
                                         {"15.08.2012", "2147483647", "-2147483648"},
                                         {"15.08.2012", "1", "1"}});
        // The third row lies past the record count of 2 and must not be added, although its date
        // matches. The two sums, 2 * 2147483647 and 2 * -2147483648, do not fit in 32 bits, so the
        // totals have to be wider than the cells.
        const report::Totals t = report::compute(cells, 2, {report::Kind::Year, "2012"});
        QCOMPARE(t.phones, 2);
        QCOMPARE(t.cost, 4294967294.0);
        QCOMPARE(t.taken, -4294967296.0);
        // With a count of 0 no row is read, even though the store holds three.
        QCOMPARE(report::compute(cells, 0, {report::Kind::Year, "2012"}).phones, 0);
    }

    void badCell_data() {
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in the cost") << "abc"
                                             << "5"
                                             << "'abc' is not a valid integer value";
        QTest::newRow("letters in the price") << "5"
                                              << "12a"
                                              << "'12a' is not a valid integer value";
        QTest::newRow("past 32 bits") << "2147483648"
                                      << ""
                                      << "'2147483648' is not a valid integer value";
        // The empty cost passes without an error, so the message comes from the price. An empty
        // cell adds nothing, whereas a single blank, as in the next case, is refused.
        QTest::newRow("a fraction") << ""
                                    << "1,5"
                                    << "'1,5' is not a valid integer value";
        QTest::newRow("a blank") << " "
                                 << ""
                                 << "' ' is not a valid integer value";
    }
    void badCell() {
        QFETCH(QString, cost);
        QFETCH(QString, price);
        QFETCH(QString, message);
        // The bad row stands between a good one and another bad one. The message has to name the
        // middle row's cell, which shows that the sum stops at the first failure.
        const CellStore cells = cellsOf({{"01.01.2012", "1", "1"},
                                         {"15.08.2012", qPrintable(cost), qPrintable(price)},
                                         {"16.08.2012", "abc", "abc"}});
        // Stays empty when nothing is thrown, so a missing exception fails the comparison below.
        QString raised;
        try {
            report::compute(cells, 3, {report::Kind::Year, "2012"});
        } catch (const AppError& e) {
            raised = e.message();
        }
        QCOMPARE(raised, message);
        // A row outside the period is never read.
        QCOMPARE(report::compute(cells, 3, {report::Kind::Day, "01.01.2012"}).cost, 1.0);
    }

    // A cost cell adds exactly what the whole-number conversion reads, or fails as it does.
    void cellValueIsTheWholeNumberConversion_data() {
        QTest::addColumn<QString>("cell");
        // The list covers signs, blanks, leading zeros, the step from nine to ten digits, and both
        // 32-bit limits with the first number past each: 2147483648 and -2147483649.
        for (const char* c : {"0",          "-0",
                              "007",        "5",
                              "-5",         "999999999",
                              "-999999999", "1000000000",
                              "2147483647", "-2147483648",
                              "2147483648", "-2147483649",
                              "+5",         " 5",
                              "5 ",         "-",
                              "+",          "--5",
                              "5-",         "1e3",
                              "0x10",       "12345678901234567890",
                              "\xd0\x9f"})
            QTest::newRow(c) << QString::fromUtf8(c);
    }
    void cellValueIsTheWholeNumberConversion() {
        QFETCH(QString, cell);
        const std::string text = cell.toStdString();
        QString expected, got;
        // The expected result is taken from strToInt itself, either the number or its message, so
        // the table holds no results and the two conversions cannot drift apart unnoticed.
        try {
            expected = QString::number(strToInt(text));
        } catch (const AppError& e) {
            expected = e.message();
        }
        const CellStore cells = cellsOf({{"15.08.2012", text.c_str(), ""}});
        try {
            // The total is a double, so it is written with no decimals and no exponent. The
            // default format would turn 2147483647 into "2.14748e+09", which never equals the
            // integer's text.
            got = QString::number(report::compute(cells, 1, {report::Kind::Year, "2012"}).cost, 'f', 0);
        } catch (const AppError& e) {
            got = e.message();
        }
        QCOMPARE(got, expected);
    }

    void texts_data() {
        QTest::addColumn<int>("phones");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("taken");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("nothing") << 0 << 0.0 << 0.0 << ","
                                 << QStringList{"0 шт.", "0 руб.", "0 руб.", "0 руб.", "0 руб."};
        // The average is the money taken less the cost, divided by the phones: 1000 / 3, printed
        // with 15 significant digits. Whole values get neither a separator nor trailing zeros.
        QTest::newRow("a third, comma") << 3 << 0.0 << 1000.0 << ","
                                        << QStringList{"3 шт.", "0 руб.", "1000 руб.", "333,333333333333 руб.",
                                                       "1000 руб."};
        QTest::newRow("a third, point") << 3 << 0.0 << 1000.0 << "."
                                        << QStringList{"3 шт.", "0 руб.", "1000 руб.", "333.333333333333 руб.",
                                                       "1000 руб."};
        QTest::newRow("loss") << 2 << 500.0 << 300.0 << ","
                              << QStringList{"2 шт.", "500 руб.", "300 руб.", "-100 руб.", "-200 руб."};
        QTest::newRow("half") << 2 << 0.0 << 1.0 << ","
                              << QStringList{"2 шт.", "0 руб.", "1 руб.", "0,5 руб.", "1 руб."};
        QTest::newRow("no thousands separator")
            << 1 << 1234567.0 << 0.0 << ","
            << QStringList{"1 шт.", "1234567 руб.", "0 руб.", "-1234567 руб.", "-1234567 руб."};
        // With no phones the average is given as 0 instead of dividing by zero, while the earnings
        // still show the loss of 5.
        QTest::newRow("no phones, loss")
            << 0 << 5.0 << 0.0 << "," << QStringList{"0 шт.", "5 руб.", "0 руб.", "0 руб.", "-5 руб."};
    }
    void texts() {
        QFETCH(int, phones);
        QFETCH(double, cost);
        QFETCH(double, taken);
        QFETCH(QString, separator);
        QFETCH(QStringList, texts);
        // The separator is passed in, so these rows do not depend on the machine's locale. The
        // column must not be empty, as its first character is taken.
        const report::Texts x = report::textsOf({phones, cost, taken}, QStringLiteral("руб."), separator.at(0));
        QCOMPARE((QStringList{x.phones, x.cost, x.taken, x.average, x.earned}), texts);
    }

    void textsFollowTheSystemSeparator() {
        // Without the third argument the system's decimal separator is used. The expected text is
        // therefore built from the locale, and floatToStr has to agree with it.
        const report::Texts x = report::textsOf({3, 0.0, 1000.0}, QStringLiteral("$"));
        QCOMPARE(x.average,
                 QStringLiteral("333") + QLocale::system().decimalPoint() + QStringLiteral("333333333333 $"));
        QCOMPARE(x.average, floatToStr(1000.0 / 3) + QStringLiteral(" $"));
    }

    // The year's twelve months in one pass are the twelve month reports, whatever the year text and
    // however odd the dates: short ones, month 00 and 13, a year typed short or left empty.
    void monthsAreTheMonthReports_data() {
        QTest::addColumn<QString>("year");
        QTest::newRow("2012") << "2012";
        QTest::newRow("2013") << "2013";
        QTest::newRow("typed short") << "20";
        QTest::newRow("empty") << "";
        QTest::newRow("no such year") << "1999";
    }
    void monthsAreTheMonthReports() {
        QFETCH(QString, year);
        std::vector<ReportRow> rows = kReportRegister;
        // Each odd date tries one way of slipping into a wrong month. "01.03." counts only for the
        // empty year, "01.12.20" only for the year "20", and months 13, 00 and "1a" for none of
        // the twelve. Cost and price are valid numbers, so no row raises an error.
        for (const char* odd : {"5.08.2012", "01.13.2012", "01.00.2012", "01.03.", "01.12.20", "1.12.2012x", "12",
                                "31.12.2012", "01.1a.2012", "01.10.2012 "})
            rows.push_back({odd, "3", "10"});
        const CellStore cells = cellsOf(rows);
        const std::string y = year.toStdString();
        const std::array<report::Totals, 12> months = report::monthsOf(cells, int(rows.size()), y);
        int counted = 0;
        for (int m = 1; m <= 12; ++m) {
            // The month is padded to two digits, 3 becoming "03", because the dates are compared
            // as text.
            const std::string mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')).toStdString();
            const report::Totals one = report::compute(cells, int(rows.size()), report::periodOf("--", mm, y));
            QCOMPARE(months[size_t(m - 1)].phones, one.phones);
            QCOMPARE(months[size_t(m - 1)].cost, one.cost);
            QCOMPARE(months[size_t(m - 1)].taken, one.taken);
            counted += one.phones;
        }
        // Comparing the two ways of counting would also pass if both found nothing, so for 2012
        // the number of phones is fixed as well: four from the shared register and two from the
        // odd dates.
        if (year == QLatin1String("2012"))
            QCOMPARE(counted, 6); // August three times, September, December, October (its blank is past the year)
    }
};

QTEST_MAIN(TestReportSums)
#include "tst_report_sums.moc"
