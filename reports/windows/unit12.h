// TForm12, the year's report as a picture: the twelve months' earnings as bars, the phones handed
// back as a line, and the same values in a table beside it (what a screen reader reads) and on paper.
#pragma once

#include "reports/report.h"
#include "toolkit/form.h"

#include <array>

class QChart;
class QChartView;
class QBarSet;
class QLineSeries;
class QPrinter;
class QPushButton;
class QTableWidget;

class TForm12 final : public Form {
    Q_OBJECT
public:
    explicit TForm12(Program& program);

    QChartView* Chart1;
    QTableWidget* Table1; // a row per month and one for the year: month, phones, earned
    QPushButton* Button1; // "Печать..."
    QPushButton* Button2; // "Закрыть"

    // Counts the months of `year` (the report's year list text) in the register and shows them.
    void setYear(const QString& year);
    void Button1Click();

    // What is shown: the months' totals, January first, and the bars and the line drawn from them.
    const std::array<report::Totals, 12>& months() const { return m_months; }
    QBarSet* earnedBars() const { return m_earned; }
    QLineSeries* phonesLine() const { return m_phones; }

    // Draws the chart and the table on the printer's page; raises AppError when the printer refuses.
    void printOn(QPrinter& printer);

private:
    QChart* m_chart;
    QBarSet* m_earned;
    QLineSeries* m_phones;
    std::array<report::Totals, 12> m_months{};
    QString m_year;
    QString m_printerName;
};
