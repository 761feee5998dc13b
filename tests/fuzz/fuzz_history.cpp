// The old journal's reader on any bytes: it ends, gives a line only for a line break, counts what
// it gives, and the file read piece by piece gives the lines the bytes give.
#include "register/historycsv.h"
#include "scratch.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<QStringList> fieldsOf(const std::vector<reg::HistoryLine>& lines) {
    std::vector<QStringList> out;
    for (const reg::HistoryLine& l : lines)
        out.push_back({l.time, l.user, l.computer, l.receipt, l.action, l.field, l.before, l.after});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<reg::HistoryLine> lines;
    const Result<reg::CsvRead> read = reg::readHistoryCsv(bytes, [&](reg::HistoryLine&& l) -> Result<void> {
        lines.push_back(std::move(l));
        return {};
    });
    fuzz::check(read.has_value(), "bytes in memory failed to read");
    fuzz::check(size_t(read->lines) == lines.size(), "the lines given and counted differ");
    fuzz::check(lines.size() <= size_t(std::count(bytes.begin(), bytes.end(), '\n')), "more lines than line breaks");
    fuzz::check(read->damaged <= int64_t(size), "more damaged places than bytes");

    const QString path = fuzz::put(QStringLiteral("history.csv"), data, size);
    std::vector<reg::HistoryLine> fromFile;
    const Result<reg::CsvRead> again = reg::readHistoryCsvFile(path, [&](reg::HistoryLine&& l) -> Result<void> {
        fromFile.push_back(std::move(l));
        return {};
    });
    fuzz::check(again.has_value(), "a readable file failed to read");
    fuzz::check(fieldsOf(fromFile) == fieldsOf(lines), "the file gives other lines than its bytes");
    fuzz::check(again->damaged == read->damaged, "the file has other damaged places than its bytes");
    return 0;
}
