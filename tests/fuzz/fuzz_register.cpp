// The register file reader on any bytes: whole records only, no text from beyond its own field,
// and what was read is saved and read back unchanged.
#include "core/cellstore.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "scratch.h"

#include <QFile>

#include <cstring>

namespace {

// Starts at row 1, where the records are loaded, and looks at no row past the given count, so the
// caller has to compare the counts itself.
bool sameRows(const CellStore& a, const CellStore& b, int rows) {
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < reg::kColumns; ++c)
            if (a.cell(c, r) != b.cell(c, r))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::put(QStringLiteral("base.dat"), data, size);
    CellStore cells(reg::kColumns);
    reg::RepairRecord buffer;
    const reg::OpenResult opened = reg::openRegister(path, cells, 1, buffer);
    fuzz::check(opened.has_value(), "a readable file failed to open");
    const int records = reg::recordsRead(opened);
    // The sign is tested first, since a negative count cast to size_t would become huge. The
    // division drops a partial record at the end: two and a half records allow at most 2.
    fuzz::check(records >= 0 && size_t(records) <= size / reg::kRecordSize,
                "more records than whole records in the file");
    for (int r = 1; r <= records; ++r) {
        fuzz::check(!cells.cell(reg::ReceiptNo, r).empty(), "a loaded row without a receipt number");
        for (int c = 0; c < reg::kColumns; ++c)
            fuzz::check(cells.cell(c, r).size() <= size_t(reg::kMaxText), "a text longer than its field");
    }
    // With no records this is row 1, which must then be empty.
    fuzz::check(cells.cell(reg::ReceiptNo, records + 1).empty(), "a row past the records");
    for (int f = 0; f < reg::kFields; ++f)
        fuzz::check(buffer.field(f).size() <= size_t(reg::kMaxText), "a settings text longer than its field");

    // Saved and read back, the rows come back as they were.
    reg::RecordSettings recordSettings;
    recordSettings.firmInfo = std::string(buffer.field(reg::FirmInfoField));
    recordSettings.nextReceiptNo = buffer.nextReceiptNo();
    // Saving works on a copy, so the record filled by the first load is left as it was.
    reg::RepairRecord out = buffer;
    const QString copy = QStringLiteral("%1.saved").arg(path);
    reg::saveRegister(copy, cells, recordSettings, out);
    // Bytes of a partial record in the input must not reach the copy. The count is widened before
    // multiplying, so the product is not computed in int.
    fuzz::check(QFile(copy).size() == qint64(records) * reg::kRecordSize, "saved size");
    CellStore again(reg::kColumns);
    reg::RepairRecord back;
    const reg::OpenResult reopened = reg::openRegister(copy, again, 1, back);
    // Has to pass before the rows are compared, as sameRows does not notice extra rows.
    fuzz::check(reopened && reopened->recordsRead == records, "saved records read back");
    fuzz::check(sameRows(cells, again, records), "saved rows read back changed");
    // The settings are stored inside the records, so a register without records saves as an empty
    // file and has none to give back.
    if (records > 0)
        fuzz::check(back.nextReceiptNo() == recordSettings.nextReceiptNo &&
                        back.field(reg::FirmInfoField) == recordSettings.firmInfo,
                    "record settings read back changed");
    return 0;
}
