// The whole register as a spreadsheet file.
#include "app/program.h"
#include "core/tablefile.h"
#include "register/columns.h"
#include "register/windows/unit1.h"
#include "toolkit/tableexport.h"

// Both handlers pass the grid's cells, with the rows chosen by RecordCount, to a shared export
// helper: one writes a .csv, the other an .xlsx that also takes column descriptions.
void TForm1::N17Click() {
    exportRows(this, m_program, prompts(), m_program.exportFolder(), QStringLiteral("Реестр.csv"),
               StringGrid1->cells(), table::registerRows(RecordCount));
}

void TForm1::N18Click() {
    exportSheet(this, m_program, prompts(), m_program.exportFolder(), QStringLiteral("Реестр.xlsx"),
                StringGrid1->cells(), table::registerRows(RecordCount), reg::sheetColumns());
}
