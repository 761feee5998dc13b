// Device labels of the selected records, and the barcode and label settings.
#include "app/program.h"
#include "printing/windows/unit14.h"
#include "register/windows/unit1.h"

void TForm1::N24Click() {
    std::vector<int> rows;
    for (int row = StringGrid1->selectionTop(); row <= StringGrid1->selectionBottom(); ++row)
        if (row >= 1 && row <= RecordCount)
            rows.push_back(row);
    m_program.form14().printLabels(this, rows);
}

void TForm1::N25Click() {
    m_program.form14().showModal();
}
