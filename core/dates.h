// Dates and times as the program writes them everywhere.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// A date as dd.mm.yyyy with leading zeros.
QString shortDateText(const QDate& date);
// The time of day as the clock shows it: HH:mm:ss.
QString longTimeText(const QTime& time);
