// TForm4, the report dialog, 'Отчеты'.
#pragma once

#include "reports/report.h"
#include "toolkit/form.h"

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

class TForm4 final : public Form {
    Q_OBJECT
public:
    explicit TForm4(Program& program);

    // Selector line
    QLabel* Label14;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QComboBox* ComboBox2;
    QLabel* Label3;
    QComboBox* ComboBox3;
    QPushButton* Button1;
    QPushButton* Button2;
    // Result area: captions and values
    QLabel* Label4;
    QLabel* Label9;
    QLabel* Label5;
    QLabel* Label10;
    QLabel* Label8;
    QLabel* Label11;
    QLabel* Label6;
    QLabel* Label12;
    QLabel* Label7;
    QLabel* Label13;
    // Export of the rows counted in the shown report; shown with a report.
    QPushButton* Button3;
    // The same rows as an Excel workbook; shown with a report, as the export beside it.
    QPushButton* Button4;
    // The chart of the chosen year's twelve months; always there.
    QPushButton* Button5;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void FormClose();

    // The year list runs from 2008 to the current year; it grows as the years pass.
    static constexpr int kFirstYear = 2008;
    void extendYears(int year);

    // Hides or shows the ten labels of the result area.
    void setResultsVisible(bool visible);

protected:
    void done(int result) override;

private:
    // The period of the report on show: "Показать" sets it when the sums succeed.
    std::optional<report::Period> m_shown;
};
