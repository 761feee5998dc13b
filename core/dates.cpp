// Dates and times as the program writes them everywhere.
#include "core/dates.h"

QString shortDateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString longTimeText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}
