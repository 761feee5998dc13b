// The register as a spreadsheet reads it: CSV in UTF-8 with a byte-order mark, ";" between fields,
// as Russian-locale spreadsheets expect. Cells are Windows-1251 bytes.
#pragma once

#include "core/result.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class CellStore;
class Progress;

namespace table {

// Appends one cell as a field: converted to UTF-8; a text that a spreadsheet would run as a formula
// (it starts with "=", "+", "-", "@", a tab or a carriage return) gets a leading apostrophe so it is
// shown as text; a lone "+" or "-" (the status marks, "no phone") has nothing to run and stays as it
// is; a field holding ";", a quote, CR or LF is quoted, its quotes doubled.
void appendField(std::string& out, std::string_view cell);

// Appends a line of fields, each cell of `row` in column order, ended by CR LF.
void appendRow(std::string& out, const CellStore& cells, int row);

// The whole file: the byte-order mark, row 0 (the column captions), then `rows` in the order given.
// Written through a temporary file that replaces `path` only when complete; on a failure (the
// system's reason) `path` is as it was. Gives the number of data rows. With `progress`, counts the
// rows written, stops (a failure) when asked to, and asks its leave before the file is put in
// place. `cells` must not change meanwhile.
Result<int> write(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  Progress* progress = nullptr);

// Rows 1 to `recordCount`: the register in its own order.
std::vector<int> registerRows(int recordCount);

} // namespace table
