// The colour file reader on any bytes: a short file leaves the record as it was, a whole one is
// decoded and encoded back to the same 20 bytes, and every value gives a colour.
#include "core/colors.h"
#include "scratch.h"
#include "settings/colorfile.h"

#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startApplication(); // the system colours come from the application's palette
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::put(QStringLiteral("color.dat"), data, size);
    const Result<settings::ColorRecordBytes> read = settings::readColorFile(path);
    fuzz::check(read.has_value() == (size >= size_t(settings::kColorRecordSize)),
                "read exactly when the record is whole");
    if (!read) {
        fuzz::check(!read.error().isEmpty(), "a failed read says nothing");
        return 0;
    }
    const settings::ColorRecordBytes& record = *read;
    fuzz::check(std::memcmp(record.data(), data, record.size()) == 0, "the record is the file's first 20 bytes");
    const settings::RowColors values = settings::decodeColorRecord(record);
    settings::ColorRecordBytes again = record;
    settings::encodeColorRecord(again, values);
    fuzz::check(again == record, "decoded and encoded again, the record changed");
    for (int32_t v : {values.ready, values.noRepair, values.inRepair, values.issued})
        fuzz::check(colors::toColor(v).isValid(), "a stored colour gave no colour");
    return 0;
}
