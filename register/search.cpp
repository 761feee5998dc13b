// Prefix and exact search over the register's cells.
#include "register/search.h"

#include "core/cellstore.h"
#include "register/record.h"

#include <algorithm>
#include <vector>

namespace reg {

int searchColumn(int itemIndex) {
    // Built on the first call and kept for all later ones.
    static const std::vector<int> kColumnOfItem = searchColumns();
    // Checked before the cast below: -1 as size_t would index far past the end.
    if (itemIndex < 0 || itemIndex >= int(kColumnOfItem.size()))
        return ReceiptNo;
    return kColumnOfItem[size_t(itemIndex)];
}

int findPrefix(const CellStore& cells, int column, std::string_view text, int from, int last) {
    // Row 0 holds the headers, so from = 0 starts at row 1; from = 6 with last = 5 runs no pass
    // and gives 0.
    for (int row = std::max(from, 1); row <= last; ++row)
        if (startsWith(cells.cell(column, row), text))
            return row;
    return 0;
}

namespace {
// Whole cells are compared, so "12" does not find "123"; an empty text finds the first empty cell.
int findExact(const CellStore& cells, int column, std::string_view text, int recordCount) {
    for (int row = 1; row <= recordCount; ++row)
        if (cells.cell(column, row) == text)
            return row;
    return 0;
}
} // namespace

int findClient(const CellStore& cells, std::string_view text, int recordCount) {
    return findExact(cells, ClientName, text, recordCount);
}

int findReceipt(const CellStore& cells, std::string_view receipt, int recordCount) {
    return findExact(cells, ReceiptNo, receipt, recordCount);
}

} // namespace reg
