// Dates and times as the program writes them everywhere.
#include "core/dates.h"

#include "core/convert.h"

// Formats dates and times with fixed patterns, and reads month and year back by position from the
// same date layout.
QString shortDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString longTimeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

MonthYear monthYearOf(std::string_view shown) {
    auto part = [shown](size_t from, size_t count) {
        int v = 0;
        // substr throws when the start lies past the end.
        if (from < shown.size())
            tryStrToInt(shown.substr(from, count), v);
        return v;
    };
    return {part(3, 2), part(6, 4)};
}
