// Dates and times as the program writes them everywhere.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <string_view>

// A date as dd.mm.yyyy with leading zeros.
QString shortDateText(const QDate& date);
// The time of day as the clock shows it: HH:mm:ss.
QString longTimeText(const QTime& time);

// The month and year of a date shown as dd.mm.yyyy (Windows-1251 bytes): the digits at 4-5 and at
// 7-10, each 0 when missing or not a number.
struct MonthYear {
    int month = 0;
    int year = 0;
};
MonthYear monthYearOf(std::string_view shown);
