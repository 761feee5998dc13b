// График за год
#include "reports/windows/unit12.h"

#include "app/program.h"
#include "core/apperror.h"
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/printjob.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Shows a year's earnings and issued phones by month, as bars, a line and a table, and prints both
// chart and table. The constructor builds the series, axes and month names without figures;
// setYear computes the totals from the main window's grid and fills them in. Printing computes
// nothing anew: it renders the chart view and reads the table's texts, so it gives what setYear
// last showed, and setYear must have run before it.
const std::array<const char*, 12> kMonths = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                             "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const std::array<const char*, 12> kShortMonths = {"янв", "фев", "мар", "апр", "май", "июн",
                                                  "июл", "авг", "сен", "окт", "ноя", "дек"};

double earnedOf(const report::Totals& t) {
    return t.taken - t.cost;
}

// An axis range that holds every value and zero, rounded out to a whole step. Its labels show
// whole amounts, so a step is never less than one: a year that earned nothing, or a few roubles,
// is marked 0, 1, ... rather than "0 0 0 1 1 1".
void fitAxis(QValueAxis* axis, double low, double high) {
    // Earnings are negative when costs exceed takings, so low may lie below zero; zero is pulled
    // into the range because bars start from it.
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    // Keeps the range from being empty: a year of zeros becomes 0 to 1.
    if (high - low < 1)
        high = low + 1;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    // The tick count is tested first so that the division by the number of steps cannot be by
    // zero.
    if (axis->tickCount() > 1 && (axis->max() - axis->min()) / (axis->tickCount() - 1) < 1) {
        // Rounding the lower end down keeps a negative value inside. An axis of 0 to 3.5 in steps
        // of 0.5 gives from 0, span 4, step 8 / 5 = 1 and steps 4, hence the labels 0 to 4.
        const double from = std::floor(axis->min());
        const int span = std::max(1, int(std::ceil(axis->max() - from)));
        const int step = (span + 4) / 5; // at most five steps, each a whole amount
        const int steps = (span + step - 1) / step;
        axis->setRange(from, from + double(steps) * step);
        axis->setTickCount(steps + 1);
    }
}

// The phone count's axis: whole numbers from zero, a step of 1, 2 or 5 times a power of ten that
// gives at most five steps, and room above the highest month.
void fitCountAxis(QValueAxis* axis, int most) {
    // The tenth added is the room above the highest month. A year with no phones counts as 1 here,
    // which gives 1.1, step 1 and an axis of 0 to 2.
    const double wanted = std::max(most, 1) * 1.1;
    int step = 1;
    // For 30 phones wanted is 33: steps 1, 2 and 5 give 33, 16.5 and 6.6 intervals, all too many,
    // then 10 gives 3.3. The break leaves only the inner loop, and the same test then ends the
    // outer one. Rounded up, that is 4 steps, an axis of 0 to 40.
    for (int scale = 1; wanted / step > 5; scale *= 10) {
        for (int m : {1, 2, 5}) {
            step = m * scale;
            if (wanted / step <= 5)
                break;
        }
    }
    const int steps = int(std::ceil(wanted / step));
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(0, double(steps) * step);
    // A tick stands at both ends, so there is one more than there are steps.
    axis->setTickCount(steps + 1);
    axis->setMinorTickCount(0);
}

} // namespace

TForm12::TForm12(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form12"), QStringLiteral("График")) {
    setFont(designedFont());
    setFixedSize(880, 440);

    // Created without a parent: the chart view made below takes ownership of it, as the chart does
    // of its series and axes.
    m_chart = new QChart;
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chart->setBackgroundRoundness(0);
    auto* bars = new QBarSeries;
    m_earned = new QBarSet(QStringLiteral("Заработано"));
    m_earned->setColor(QColor(0x3a, 0x6e, 0xa5));
    bars->append(m_earned);
    m_chart->addSeries(bars);
    m_phones = new QLineSeries;
    m_phones->setName(QStringLiteral("Выдано телефонов"));
    m_phones->setPointsVisible(true);
    QPen line(QColor(0xc0, 0x39, 0x2b));
    line.setWidth(2);
    m_phones->setPen(line);
    m_chart->addSeries(m_phones);

    auto* months = new QBarCategoryAxis;
    for (const char* m : kShortMonths)
        months->append(QString::fromUtf8(m));
    QFont small = designedFont();
    small.setPointSize(7);
    months->setLabelsFont(small);
    // An axis can be attached to a series only once both belong to the chart, so addSeries and
    // addAxis come before each attachAxis.
    m_chart->addAxis(months, Qt::AlignBottom);
    bars->attachAxis(months);
    m_phones->attachAxis(months);
    auto* money = new QValueAxis;
    money->setTitleText(QStringLiteral("Заработано"));
    money->setLabelFormat(QStringLiteral("%.0f"));
    // The money axis must be added before the count axis: setYear tells the two vertical axes
    // apart by their order alone.
    m_chart->addAxis(money, Qt::AlignLeft);
    bars->attachAxis(money);
    auto* count = new QValueAxis;
    count->setTitleText(QStringLiteral("Телефонов"));
    count->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(count, Qt::AlignRight);
    m_phones->attachAxis(count);

    Chart1 = named(new QChartView(m_chart, this), "Chart1");
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setGeometry(8, 8, 560, 384);

    // Twelve months and a last row for the whole year.
    Table1 = named(new QTableWidget(13, 3, this), "Table1",
                   QStringLiteral("Заработок и выданные телефоны по месяцам"));
    Table1->setHorizontalHeaderLabels(
        {QStringLiteral("Месяц"), QStringLiteral("Выдано телефонов"), QStringLiteral("Заработано")});
    Table1->verticalHeader()->hide();
    Table1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table1->horizontalHeader()->setStretchLastSection(true);
    Table1->setGeometry(576, 8, 296, 384);
    // With both scroll bars off, whatever does not fit is out of sight, so setYear sizes the
    // columns and rows to the table.
    Table1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first column is filled once; the other two have no items until setYear creates them.
    for (int m = 0; m < 13; ++m)
        Table1->setItem(m, 0,
                        new QTableWidgetItem(m < 12 ? QString::fromUtf8(kMonths[size_t(m)])
                                                    : QStringLiteral("За год")));

    Button1 = makeButton(this, "Button1", QStringLiteral("Печать..."), QRect(680, 404, 89, 25));
    Button2 = makeButton(this, "Button2", QStringLiteral("Закрыть"), QRect(783, 404, 89, 25));
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { reject(); });
}

// Takes the grid as it stands at the call, so later changes to the register show only after
// another call. All the totals are computed into locals first, and the members and controls are
// changed after that.
void TForm12::setYear(const QString& year) {
    const TForm1& main = program().form1();
    // A bad number stops here, before anything shown changes, as in the report.
    const std::string yearText = cp1251::encode(year);
    const std::array<report::Totals, 12> months = report::monthsOf(main.StringGrid1->cells(), main.RecordCount,
                                                                   yearText);
    // The last row is the year report itself, which also counts a date whose month is no month.
    const report::Totals whole = report::compute(main.StringGrid1->cells(), main.RecordCount,
                                                 report::periodOf("--", "--", yearText));
    const QString currency = cp1251::decode(main.RecordBuffer.field(reg::CurrencyNameField));
    m_months = months;
    m_year = year;
    const QString title = QStringLiteral("Заработок и выданные телефоны за %1 год").arg(year);
    setWindowTitle(QStringLiteral("График за %1 год").arg(year));
    setAccessibleName(windowTitle());
    m_chart->setTitle(title);
    Chart1->setAccessibleName(title);

    QList<qreal> earned;
    QList<QPointF> phones;
    double low = 0, high = 0;
    int most = 0;
    for (int m = 0; m < 12; ++m) {
        const report::Totals& t = months[size_t(m)];
        earned << earnedOf(t);
        // The bar axis centres category m on x = m, so each point stands over its month's bar,
        // January at 0.
        phones << QPointF(m, t.phones);
        low = std::min(low, earnedOf(t));
        high = std::max(high, earnedOf(t));
        most = std::max(most, t.phones);
    }
    // The bar set lives on between calls; without this a second year's values would be appended
    // after the first twelve.
    m_earned->remove(0, m_earned->count());
    m_earned->append(earned);
    m_phones->replace(phones);
    const QList<QAbstractAxis*> vertical = m_chart->axes(Qt::Vertical);
    // The casts are unchecked and rely on the constructor's order: 0 is money, 1 is the phone
    // count.
    fitAxis(static_cast<QValueAxis*>(vertical.at(0)), low, high);
    auto* count = static_cast<QValueAxis*>(vertical.at(1));
    fitCountAxis(count, most);

    for (int m = 0; m < 13; ++m) {
        // The last row is not the sum of the rows above: an issue date of 05.13.2024 counts for
        // the year 2024 but for no month.
        const report::Totals& t = m < 12 ? months[size_t(m)] : whole;
        // The table owns its items, and setItem deletes the one it replaces, so repeated calls do
        // not pile them up.
        Table1->setItem(m, 1, new QTableWidgetItem(QString::number(t.phones)));
        Table1->setItem(m, 2, new QTableWidgetItem(report::textsOf(t, currency).earned));
        Table1->item(m, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Table1->item(m, 2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Done after the texts are set, since the widths depend on this year's amounts.
    Table1->resizeColumnsToContents();
    Table1->horizontalHeader()->setStretchLastSection(true);
    // Thirteen rows under the captions fill the table's height.
    const int rowHeight = (Table1->height() - 2 * Table1->frameWidth() - Table1->horizontalHeader()->height()) / 13;
    // The height was divided rounding down, so the thirteen rows add up to no more than the space,
    // with at most 12 pixels left over.
    for (int m = 0; m < 13; ++m)
        Table1->setRowHeight(m, rowHeight);
}

void TForm12::Button1Click() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // When no printer is chosen, nothing is printed and the window stays as it was.
    if (!printing::choosePrinter(prompts(), this, printer, m_printerName))
        return;
    printOn(printer);
}

void TForm12::printOn(QPrinter& printer) {
    // Must come before begin: QPrinter refuses a new document name while it is being painted on.
    printer.setDocName(windowTitle());
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(QStringLiteral("Не удалось начать печать на принтере \"%1\"").arg(printer.printerName()));
    const QRect page = painter.viewport();
    // The chart on the left two thirds, drawn at its size on screen and scaled to the page; the
    // table's values on the right, in the window's font at a printed size.
    const QRect chartArea(page.left(), page.top(), page.width() * 2 / 3, page.height());
    Chart1->render(&painter, chartArea, Chart1->viewport()->rect(), Qt::KeepAspectRatio);
    QFont font = designedFont();
    font.setPointSizeF(10);
    // Tying the font to the printer makes its point size count in the printer's resolution, so the
    // line height below is in the same pixels as the page.
    painter.setFont(QFont(font, painter.device()));
    const int line = painter.fontMetrics().height() * 3 / 2;
    const int left = chartArea.right() + page.width() / 30;
    // On a page 3000 pixels wide the chart ends at 1999 and left is 2099; the columns take 333 and
    // 250, and the third gets the remaining 317 up to the right edge.
    const int widths[] = {page.width() / 9, page.width() / 12};
    int y = page.top() + line;
    // Draws one line of the table at y and moves y down; y is captured by reference, so the calls
    // must come in order from the top.
    auto row = [&](const QString& a, const QString& b, const QString& c) {
        painter.drawText(QRect(left, y, widths[0], line), Qt::AlignLeft | Qt::AlignVCenter, a);
        painter.drawText(QRect(left + widths[0], y, widths[1], line), Qt::AlignRight | Qt::AlignVCenter, b);
        painter.drawText(QRect(left + widths[0] + widths[1], y, page.right() - left - widths[0] - widths[1], line),
                         Qt::AlignRight | Qt::AlignVCenter, c);
        y += line;
    };
    row(Table1->horizontalHeaderItem(0)->text(), QStringLiteral("Телефонов"),
        Table1->horizontalHeaderItem(2)->text());
    // Each item is used without a null check, which is why setYear must have filled the table. No
    // new page is started, so the captions and all the rows share one page.
    for (int m = 0; m < Table1->rowCount(); ++m)
        row(Table1->item(m, 0)->text(), Table1->item(m, 1)->text(), Table1->item(m, 2)->text());
    // Ended explicitly rather than by the destructor, which could not report that finishing the
    // job failed.
    if (!painter.end())
        throw AppError(QStringLiteral("Не удалось завершить печать на принтере \"%1\"").arg(printer.printerName()));
}
