// The colour record.
#include "settings/colorfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"

#include <string_view>

namespace settings {

// Converts the 20-byte colour record to colour values and back, and moves it whole between memory
// and disk. To keep bytes 17 to 19 of an existing file, read its record, encode the new values
// into that same record and write it.
RowColors decodeColorRecord(const ColorRecordBytes& record) {
    RowColors v;
    v.ready = readInt32(record.data() + 0);
    v.noRepair = readInt32(record.data() + 4);
    v.inRepair = readInt32(record.data() + 8);
    v.issued = readInt32(record.data() + 12);
    v.rowFill = record[16];
    return v;
}

void encodeColorRecord(ColorRecordBytes& record, const RowColors& values) {
    writeInt32(record.data() + 0, values.ready);
    writeInt32(record.data() + 4, values.noRepair);
    writeInt32(record.data() + 8, values.inRepair);
    writeInt32(record.data() + 12, values.issued);
    record[16] = values.rowFill;
}

Result<ColorRecordBytes> readColorFile(const QString& path) {
    ColorRecordBytes record{};
    if (Result<void> read = readFileStart(path, record.data(), record.size()); !read)
        return failure(read.error());
    return record;
}

Result<void> writeColorFile(const QString& path, const ColorRecordBytes& record) {
    // The length is passed along with the pointer, so zero bytes inside the record do not cut it
    // short.
    return replaceFile(path, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

} // namespace settings
