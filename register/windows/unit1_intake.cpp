// The main window's ways into intake and editing.
#include "app/program.h"
#include "core/dates.h"
#include "intake/intake.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

// Prepares the intake dialog for a new record, or loads the selected row into the editing dialog.
// A new intake starts from cleared fields and today's date, while editing needs a row whose
// receipt cell is filled.
void TForm1::BitBtn2Click() {
    TForm2& d = m_program.form2();
    d.Label9->setText(intake::dateLine(shortDateText(m_program.now().date())));
    for (QLineEdit* e : {d.Edit1, d.Edit2, d.Edit3, d.Edit5, d.Edit6, d.Edit7, d.Edit8, d.Edit4})
        e->clear();
    d.Label10->setText(intake::receiptLine(NextReceiptNo));
    // A dialog already on screen has just been cleared, but it takes no further number and is not
    // run modally twice.
    if (d.isVisible())
        return;
    d.takeFreeNumber();
    d.showModal();
}

void TForm1::StringGrid1DblClick() {
    CurrentRow = StringGrid1->selectionBottom();
    const StringGrid& grid = *StringGrid1;
    if (grid.cell(reg::ReceiptNo, CurrentRow).empty()) {
        prompts().message(this, QStringLiteral("Данное поле-пустое!"));
        return;
    }
    TForm3& d = m_program.form3();
    d.loadRow(grid, CurrentRow);
    d.showModal();
}
