// Closing the gap a deleted record leaves.
#include "register/deletion.h"

#include "register/record.h"
#include "core/cellstore.h"

namespace reg {

void removeRecord(CellStore& cells, int row) {
    cells.clearRow(row);
    for (int r = row; !cells.cell(ReceiptNo, r + 1).empty(); ++r)
        cells.moveRow(r + 1, r);
}

} // namespace reg
