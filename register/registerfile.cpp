// Save and Open of "base.dat".
#include "register/registerfile.h"

#include "core/atomicfile.h"
#include "core/platform.h"
#include "core/cellstore.h"

#include <QFile>
#include <cstring>
#include <memory>
#include <vector>

namespace reg {

void rowToRecord(const CellStore& cells, int row, const CarriedSettings& settings, RepairRecord& record) {
    for (int c = 0; c < kColumns; ++c)
        record.setField(fieldOfColumn(c), cells.cell(c, row));
    // The two bytes before the counter carry nothing and are written as zeros, whatever the transfer
    // record last read held there.
    std::memset(record.bytes.data() + kNextReceiptNoOffset - 2, 0, 2);
    record.setNextReceiptNo(settings.nextReceiptNo);
    record.setField(FirmInfoField, settings.firmInfo);
    record.setField(MasterNameField, settings.masterName);
    record.setField(MasterContactField, settings.masterContact);
    record.setField(CurrencyNameField, settings.currencyName);
}

void saveRegister(const QString& path, const CellStore& cells, const CarriedSettings& settings,
                  RepairRecord& buffer) {
    ReplacingFile file(path);
    for (int row = 1; !cells.cell(ReceiptNo, row).empty(); ++row) {
        rowToRecord(cells, row, settings, buffer);
        file.write(std::string_view(reinterpret_cast<const char*>(buffer.bytes.data()), kRecordSize));
    }
    file.commit();
}

namespace {
// Appends the records in `bytes` (whole records only); returns the last one loaded, or null.
const char* loadRecords(const char* bytes, qint64 count, CellStore& cells, int& row, int& loaded) {
    std::string_view texts[kColumns];
    const char* lastLoaded = nullptr;
    for (qint64 i = 0; i < count; ++i) {
        const char* stored = bytes + i * kRecordSize;
        for (int c = 0; c < kColumns; ++c)
            texts[c] = fieldAt(stored, fieldOfColumn(c));
        if (texts[ReceiptNo].empty()) {
            bool any = false;
            for (int c = 1; c < kColumns && !any; ++c)
                any = !texts[c].empty();
            if (!any)
                continue; // nothing to keep; its settings are not taken either
            texts[ReceiptNo] = "0";
        }
        cells.setRow(row++, texts);
        lastLoaded = stored;
        ++loaded;
    }
    return lastLoaded;
}
} // namespace

namespace {
void openInto(OpenResult& result, const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    const qint64 size = file.size();
    const qint64 records = size / kRecordSize;
    if (records > 0)
        cells.reserveRows(int(std::min<qint64>(records + firstRow + 1, INT32_MAX)));
    int row = firstRow;

    // Parsed straight from the page cache where the file can be mapped.
    if (records > 0) {
        if (uchar* mapped = file.map(0, records * kRecordSize)) {
            platform::adviseSequentialRead(mapped, size_t(records * kRecordSize));
            if (const char* last = loadRecords(reinterpret_cast<const char*>(mapped), records, cells, row,
                                               result.recordsRead))
                std::memcpy(buffer.bytes.data(), last, kRecordSize);
            file.unmap(mapped);
            result.ok = true;
            return;
        }
    }

    constexpr size_t kChunkBytes = 58 * kRecordSize; // about 64 KiB: stays in the cache from read to parse
    std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
    for (;;) {
        qint64 got = 0;
        while (got < qint64(kChunkBytes)) {
            const qint64 n = file.read(chunk.get() + got, qint64(kChunkBytes) - got);
            if (n < 0)
                return; // read failure: the rows so far stay
            if (n == 0)
                break;
            got += n;
        }
        if (const char* last = loadRecords(chunk.get(), got / kRecordSize, cells, row, result.recordsRead))
            std::memcpy(buffer.bytes.data(), last, kRecordSize);
        if (got < qint64(kChunkBytes))
            break;
    }
    result.ok = true;
}
} // namespace

OpenResult openRegister(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    OpenResult result;
    try {
        openInto(result, path, cells, firstRow, buffer);
    } catch (const std::exception&) {
        // A register too large for the memory is a failure to open like any other: the rows loaded
        // so far stay, counted.
        result.ok = false;
    }
    return result;
}

} // namespace reg
