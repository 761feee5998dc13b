// Opening the period report.
#include "app/program.h"
#include "register/unit1.h"
#include "reports/unit4.h"

#include <QComboBox>

void TForm1::N16Click() {
    TForm4& report = m_program.form4();
    // The month and the year follow today at every opening; the day stays as last chosen.
    const int month = CurrentMonth >= 1 && CurrentMonth <= 12 ? CurrentMonth - 1 : 12;
    report.ComboBox2->setCurrentIndex(month);
    report.ComboBox2->setEditText(report.ComboBox2->itemText(month));
    const int year = CurrentYear >= 2008 && CurrentYear <= 2020 ? CurrentYear - 2008 : -1;
    report.ComboBox3->setCurrentIndex(year);
    report.ComboBox3->setEditText(year >= 0 ? report.ComboBox3->itemText(year) : QString());
    report.showModal();
}
