// The period report: which repairs were handed back in a day, a month or a year, and their totals.
// Texts are Windows-1251 bytes; dates are dd.mm.yyyy.
#pragma once

#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

class CellStore;

namespace report {

enum class Kind { Day, Month, Year };

struct Period {
    Kind kind;
    std::string text; // compared with the part of the issue date that the kind looks at
};

// The kind and the period text from the three texts of the lists; "--" means "not chosen".
Period periodOf(std::string_view day, std::string_view month, std::string_view year);

// The issue date lies in the period: the whole date for a day, its characters 4 to 10 for a
// month, 7 to 10 for a year (fewer when the date is shorter).
bool inPeriod(const Period& period, std::string_view dateIssued);

struct Totals {
    int phones = 0;
    double cost = 0;  // repair cost prices
    double taken = 0; // amounts taken from the clients
};

// Totals over register rows 1 to `recordCount`. A filled cost or price cell that is not a 32-bit
// whole number raises AppError naming the cell's text.
Totals compute(const CellStore& cells, int recordCount, const Period& period);

// The twelve months of `year` (the year list's text), each counted as the month report counts it:
// element 0 is January. One pass over the register; the same failures as `compute`.
std::array<Totals, 12> monthsOf(const CellStore& cells, int recordCount, std::string_view year);

// The rows that `compute` counts, in register order: what a report exports.
std::vector<int> rowsOf(const CellStore& cells, int recordCount, const Period& period);

// The five value texts, top to bottom.
struct Texts {
    QString phones;
    QString cost;
    QString taken;
    QString average;
    QString earned;
};
Texts textsOf(const Totals& totals, const QString& currency, QChar decimalSeparator);
// With the system's decimal separator.
Texts textsOf(const Totals& totals, const QString& currency);

} // namespace report
