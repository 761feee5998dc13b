// The colour record.
#include "settings/colorfile.h"

#include "toolkit/atomicfile.h"

#include <QFile>
#include <cstring>
#include <string_view>

namespace settings {
namespace {

int32_t readInt(const ColorRecordBytes& r, int at) {
    return int32_t(uint32_t(r[at]) | (uint32_t(r[at + 1]) << 8) | (uint32_t(r[at + 2]) << 16) |
                   (uint32_t(r[at + 3]) << 24));
}

void writeInt(ColorRecordBytes& r, int at, int32_t value) {
    for (int i = 0; i < 4; ++i)
        r[at + i] = uchar(uint32_t(value) >> (8 * i));
}

} // namespace

RowColors decodeColorRecord(const ColorRecordBytes& record) {
    RowColors v;
    v.ready = readInt(record, 0);
    v.noRepair = readInt(record, 4);
    v.inRepair = readInt(record, 8);
    v.issued = readInt(record, 12);
    v.rowFill = record[16];
    return v;
}

void encodeColorRecord(ColorRecordBytes& record, const RowColors& values) {
    writeInt(record, 0, values.ready);
    writeInt(record, 4, values.noRepair);
    writeInt(record, 8, values.inRepair);
    writeInt(record, 12, values.issued);
    record[16] = values.rowFill;
}

bool readColorFile(const QString& path, ColorRecordBytes& record) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(kColorRecordSize);
    if (data.size() < kColorRecordSize)
        return false;
    std::memcpy(record.data(), data.constData(), kColorRecordSize);
    return true;
}

void writeColorFile(const QString& path, const ColorRecordBytes& record) {
    replaceFile(path, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

} // namespace settings
