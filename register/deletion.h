// Removing one record from the register's cells so that the records stay without gaps.
#pragma once

class CellStore;

namespace reg {

// Empties `row` and moves every following record (up to the first row without a receipt number)
// up by one, all seventeen columns; the row below the last record moved is left empty.
void removeRecord(CellStore& cells, int row);

} // namespace reg
