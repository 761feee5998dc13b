// Period report totals.
#include "reports/report.h"

#include "core/cellstore.h"
#include "core/convert.h"
#include "register/record.h"

#include <QLocale>

namespace report {

namespace {

// Characters `first` (counting from 1) to `first + count - 1`, fewer when the text is shorter.
std::string_view part(std::string_view text, size_t first, size_t count) {
    return first - 1 < text.size() ? text.substr(first - 1, count) : std::string_view();
}

// A cell's value. Plain numbers of up to nine digits are read here, as they are what a register
// holds and a year's report reads two of them per row; anything else (blanks, a plus sign, ten
// digits, bad text) goes to strToInt for its value or its failure.
int valueOf(std::string_view cell) {
    const bool negative = cell.front() == '-';
    const size_t first = negative ? 1 : 0;
    if (cell.size() > first && cell.size() - first <= 9) {
        int v = 0;
        size_t i = first;
        for (; i < cell.size(); ++i) {
            const unsigned digit = unsigned(cell[i]) - unsigned('0');
            if (digit > 9)
                break;
            v = v * 10 + int(digit);
        }
        if (i == cell.size())
            return negative ? -v : v;
    }
    return strToInt(cell);
}

} // namespace

Period periodOf(std::string_view day, std::string_view month, std::string_view year) {
    if (month == "--")
        return {Kind::Year, std::string(year)};
    std::string text;
    if (day != "--") {
        text.append(day);
        text += '.';
        text.append(month);
        text += '.';
        text.append(year);
        return {Kind::Day, text};
    }
    text.append(month);
    text += '.';
    text.append(year);
    return {Kind::Month, text};
}

bool inPeriod(const Period& period, std::string_view dateIssued) {
    switch (period.kind) {
    case Kind::Day:
        return dateIssued == period.text;
    case Kind::Month:
        return part(dateIssued, 4, 7) == period.text;
    case Kind::Year:
        return part(dateIssued, 7, 4) == period.text;
    }
    return false;
}

Totals compute(const CellStore& cells, int recordCount, const Period& period) {
    Totals t;
    for (int row = 1; row <= recordCount; ++row) {
        if (!inPeriod(period, cells.cell(reg::DateIssued, row)))
            continue;
        ++t.phones;
        if (const std::string_view cost = cells.cell(reg::RepairCost, row); !cost.empty())
            t.cost += valueOf(cost);
        if (const std::string_view price = cells.cell(reg::PriceCharged, row); !price.empty())
            t.taken += valueOf(price);
    }
    return t;
}

std::array<Totals, 12> monthsOf(const CellStore& cells, int recordCount, std::string_view year) {
    std::array<Period, 12> periods;
    for (int m = 0; m < 12; ++m) {
        const char mm[] = {char('0' + (m + 1) / 10), char('0' + (m + 1) % 10)};
        periods[size_t(m)] = periodOf("--", std::string_view(mm, 2), year);
    }
    std::array<Totals, 12> months{};
    for (int row = 1; row <= recordCount; ++row) {
        // A month period's text starts with its two digits, which the date's characters 4 and 5
        // must then be: only that month's period can take the row.
        const std::string_view date = cells.cell(reg::DateIssued, row);
        const std::string_view mm = part(date, 4, 2);
        if (mm.size() != 2 || mm[0] < '0' || mm[0] > '1' || mm[1] < '0' || mm[1] > '9')
            continue;
        const int m = (mm[0] - '0') * 10 + (mm[1] - '0');
        if (m < 1 || m > 12 || !inPeriod(periods[size_t(m - 1)], date))
            continue;
        Totals& t = months[size_t(m - 1)];
        ++t.phones;
        if (const std::string_view cost = cells.cell(reg::RepairCost, row); !cost.empty())
            t.cost += valueOf(cost);
        if (const std::string_view price = cells.cell(reg::PriceCharged, row); !price.empty())
            t.taken += valueOf(price);
    }
    return months;
}

std::vector<int> rowsOf(const CellStore& cells, int recordCount, const Period& period) {
    std::vector<int> rows;
    for (int row = 1; row <= recordCount; ++row)
        if (inPeriod(period, cells.cell(reg::DateIssued, row)))
            rows.push_back(row);
    return rows;
}

Texts textsOf(const Totals& t, const QString& currency, QChar separator) {
    const QString tail = QLatin1Char(' ') + currency;
    const double earned = t.taken - t.cost;
    Texts x;
    x.phones = QString::number(t.phones) + QStringLiteral(" шт.");
    x.cost = floatToStr(t.cost, separator) + tail;
    x.taken = floatToStr(t.taken, separator) + tail;
    x.average = t.phones != 0 ? floatToStr(earned / t.phones, separator) + tail : QLatin1Char('0') + tail;
    x.earned = floatToStr(earned, separator) + tail;
    return x;
}

Texts textsOf(const Totals& t, const QString& currency) {
    return textsOf(t, currency, QLocale::system().decimalPoint().at(0));
}

} // namespace report
