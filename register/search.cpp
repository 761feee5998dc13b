// Prefix and exact search over the register's cells.
#include "register/search.h"

#include "core/cellstore.h"
#include "register/record.h"

#include <algorithm>
#include <iterator>

namespace reg {

// Turns a list position into a grid column and scans rows downward from 1 for the first match. Row
// 0 holds the headings and is never searched, which leaves 0 free to mean "not found".
int searchColumn(int itemIndex) {
    // Order matters: position 1 gives ClientName, position 6 DateReceived, and 7 falls back to
    // ReceiptNo.
    static constexpr int kColumnOfItem[] = {ReceiptNo, ClientName, ClientPhone, PhoneModel,
                                            Imei,      BatteryNo,  DateReceived};
    if (itemIndex < 0 || itemIndex >= int(std::size(kColumnOfItem)))
        return ReceiptNo;
    return kColumnOfItem[itemIndex];
}

int findPrefix(const CellStore& cells, int column, std::string_view text, int from, int last) {
    // A `from` beyond `last` runs no pass and gives 0.
    for (int row = std::max(from, 1); row <= last; ++row)
        if (startsWith(cells.cell(column, row), text))
            return row;
    return 0;
}

int findClient(const CellStore& cells, std::string_view text, int recordCount) {
    for (int row = 1; row <= recordCount; ++row)
        if (cells.cell(ClientName, row) == text)
            return row;
    return 0;
}

} // namespace reg
