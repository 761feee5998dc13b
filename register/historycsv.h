// The journal as earlier versions kept it, "history.csv" beside "base.dat", read once into the
// register's database: UTF-8, a byte-order mark and a line of column names first, eight fields
// separated by ";" on each line, a text holding ";", a quote or a line break in quotes (a quote
// doubled), a text a spreadsheet would take for a formula behind an apostrophe.
#pragma once

#include "core/result.h"
#include "register/history.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

namespace reg {

constexpr QLatin1String kOldHistoryFileName("history.csv");

// What a read found: the lines taken, and the damaged places skipped.
struct CsvRead {
    int64_t lines = 0;
    int64_t damaged = 0;
};

// Hands every line of the journal's bytes to `take`, oldest first. A damaged line costs itself
// alone: a line cut short (no line break after it, or a quote never closed) is left out, and a
// line that was appended right behind one cut short, and so begins in the middle of it, is found
// there and read. A line of more than eight fields that is not two lines run together gives its
// first eight. A failure of `take` ends the read with it.
Result<CsvRead> readHistoryCsv(std::string_view bytes, const std::function<Result<void>(HistoryLine&&)>& take);
// The same from the file at `path`, read piece by piece: memory stays small whatever its size.
Result<CsvRead> readHistoryCsvFile(const QString& path, const std::function<Result<void>(HistoryLine&&)>& take);

} // namespace reg
