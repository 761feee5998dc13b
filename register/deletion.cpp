// Closing the gap a deleted record leaves.
#include "register/deletion.h"

#include "core/cellstore.h"
#include "register/record.h"

namespace reg {

void removeRecord(CellStore& cells, int row) {
    int end = row + 1;
    while (!cells.cell(ReceiptNo, end).empty())
        ++end;
    cells.removeRow(row, end);
}

} // namespace reg
