// Finding a record in the register's cells: prefix search in one column, and the exact client search.
// Texts are Windows-1251 bytes and compare byte by byte, so letter case matters and "ё" is not "е".
#pragma once

#include <string_view>

class CellStore;

namespace reg {

// The grid column searched for an item of the search field list; any other index (no item
// selected, the user typed into the list's own field) searches the receipt number.
int searchColumn(int itemIndex);

// The cell starts with `text`; an empty text matches every cell, a shorter cell never matches.
inline bool startsWith(std::string_view cell, std::string_view text) {
    return cell.size() >= text.size() && cell.compare(0, text.size(), text) == 0;
}

// The first row from `from` to `last` (both included) whose cell in `column` starts with `text`,
// or 0 when there is none.
int findPrefix(const CellStore& cells, int column, std::string_view text, int from, int last);

// The first of rows 1 to `recordCount` whose client name is exactly `text`, or 0.
int findClient(const CellStore& cells, std::string_view text, int recordCount);
// The first of rows 1 to `recordCount` whose receipt number is exactly `receipt`, or 0.
int findReceipt(const CellStore& cells, std::string_view receipt, int recordCount);

} // namespace reg
