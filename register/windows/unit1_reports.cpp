// Opening the period report.
#include "app/program.h"
#include "register/windows/unit1.h"
#include "reports/windows/unit4.h"

#include <QComboBox>

void TForm1::N16Click() {
    TForm4& report = m_program.form4();
    // The month and the year follow today at every opening; the day stays as last chosen.
    const int month = CurrentMonth >= 1 && CurrentMonth <= 12 ? CurrentMonth - 1 : 12;
    report.ComboBox2->setCurrentIndex(month);
    report.ComboBox2->setEditText(report.ComboBox2->itemText(month));
    // A new year since the list was filled joins it first, so the year preselected is always there.
    report.extendYears(CurrentYear);
    const int year = CurrentYear >= TForm4::kFirstYear && CurrentYear - TForm4::kFirstYear < report.ComboBox3->count()
                         ? CurrentYear - TForm4::kFirstYear
                         : -1;
    report.ComboBox3->setCurrentIndex(year);
    report.ComboBox3->setEditText(year >= 0 ? report.ComboBox3->itemText(year) : QString());
    report.showModal();
}
