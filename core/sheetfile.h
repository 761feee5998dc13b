// The register as an Excel workbook (.xlsx): one sheet, the captions bold, frozen and filtered, the
// columns as wide as their texts. Each cell is written as a number, a date or a text by what its
// column holds and what it reads as; a text is always a text, never a formula. Cells are
// Windows-1251 bytes.
#pragma once

#include "core/result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CellStore;
class Progress;

namespace sheet {

// What a column holds: numbers (receipt numbers, amounts), dates, or texts only.
enum class Column { Text, Number, Date };

// A number as a person writes one: an optional minus, digits with blanks (space or no-break space)
// between groups of three, a comma or a point before the fraction, blanks around it. Nothing when the
// text reads otherwise, when it has a leading zero before other digits (a code, not an amount), or
// when it has more than 15 significant digits (a sheet's number would not keep them all).
std::optional<double> numberOf(std::string_view cell);

struct Date {
    int year;
    int month;
    int day;
};
// A date as dd.mm.yyyy that exists in the calendar, from 1900 (the sheet's first day) to 9999.
std::optional<Date> dateOf(std::string_view cell);

// Appends a cell's text as the sheet holds it: UTF-8, and a "_xHHHH_" in the text (which readers
// would take for the escape of one character) with its underscore escaped, so it shows as typed.
// Control characters are escaped by the writer itself.
void appendText(std::string& out, std::string_view cell);

// The most data rows a sheet holds, below its caption row.
constexpr int kMaxRows = 1048575;

// How the sheet is deflated: zlib's level (1 fastest to 9 smallest) and the most threads that make
// and deflate its rows in parallel. The export's own by default.
struct Deflation {
    int level = 1;
    int threads = 8;
};

// The whole workbook: row 0 of `cells` (the captions), then `rows` in the order given, each column
// typed by `columns` (one per column of `cells`). Written to a temporary file in the target's folder,
// read back whole, synced and only then put in place; on a failure (its reason) `path` is as it was.
// Gives the number of data rows. With `progress`, counts the rows written and read back, stops
// (a failure) when asked to, and asks its leave before the file is put in place. `cells` must not
// change meanwhile.
Result<int> write(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  const std::vector<Column>& columns, Progress* progress = nullptr);

// The workbook's bytes alone, written to the open file `fd` as they are made, with nothing of the
// safe write: no temporary file, no read-back, no sync. Gives the bytes written. The writer's own
// speed, for the benchmarks.
Result<uint64_t> writeBytes(int fd, const CellStore& cells, const std::vector<int>& rows,
                            const std::vector<Column>& columns, Deflation deflation = {});

} // namespace sheet
