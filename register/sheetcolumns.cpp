// The register's columns as sheet columns.
#include "register/sheetcolumns.h"

#include "register/record.h"

namespace reg {

// Builds a vector indexed by register column number: all entries start as Text and the listed ones
// are then overwritten, so an unlisted column stays text.
std::vector<sheet::Column> sheetColumns() {
    std::vector<sheet::Column> columns(size_t(kColumns), sheet::Column::Text);
    for (const int c : {ReceiptNo, EstimatedPrice, RepairCost, PriceCharged})
        columns[size_t(c)] = sheet::Column::Number;
    for (const int c : {DateReceived, DateIssued})
        columns[size_t(c)] = sheet::Column::Date;
    return columns;
}

} // namespace reg
