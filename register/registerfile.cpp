// Save and Open of "base.dat".
#include "register/registerfile.h"

#include "toolkit/atomicfile.h"
#include "toolkit/cellstore.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace reg {

void recordToRow(const RepairRecord& record, std::string_view* texts) {
    for (int c = 0; c <= ReceiptPrinted; ++c)
        texts[c] = record.field(c);
    texts[Warranty] = record.field(WarrantyField);
    texts[WorkDone] = record.field(WorkDoneField);
}

void rowToRecord(const CellStore& cells, int row, const CarriedSettings& settings, RepairRecord& record) {
    for (int c = 0; c <= ReceiptPrinted; ++c)
        record.setField(c, cells.cell(c, row));
    record.setNextReceiptNo(settings.nextReceiptNo);
    record.setField(FirmInfoField, settings.firmInfo);
    record.setField(MasterNameField, settings.masterName);
    record.setField(MasterContactField, settings.masterContact);
    record.setField(WarrantyField, cells.cell(Warranty, row));
    record.setField(WorkDoneField, cells.cell(WorkDone, row));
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

OpenResult openRegister(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    OpenResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const qint64 size = file.size();
    if (size > 0)
        cells.reserveRows(int(std::min<qint64>(size / kRecordSize + firstRow + 1, INT32_MAX)));

    constexpr qint64 kRecordsPerChunk = 4096;
    std::vector<char> chunk(size_t(kRecordsPerChunk * kRecordSize));
    std::string_view texts[kColumns];
    RepairRecord record;
    int row = firstRow;
    for (;;) {
        qint64 got = 0;
        while (got < qint64(chunk.size())) {
            const qint64 n = file.read(chunk.data() + got, qint64(chunk.size()) - got);
            if (n < 0)
                return result; // read failure: rows so far stay
            if (n == 0)
                break;
            got += n;
        }
        const qint64 whole = got / kRecordSize;
        for (qint64 i = 0; i < whole; ++i) {
            std::memcpy(record.bytes.data(), chunk.data() + i * kRecordSize, kRecordSize);
            recordToRow(record, texts);
            if (texts[ReceiptNo].empty()) {
                bool any = false;
                for (int c = 1; c < kColumns && !any; ++c)
                    any = !texts[c].empty();
                if (!any)
                    continue; // nothing to keep; its settings are not taken either
                texts[ReceiptNo] = "0";
            }
            cells.setRow(row++, texts);
            buffer.bytes = record.bytes;
            ++result.recordsRead;
        }
        if (got < qint64(chunk.size()))
            break;
    }
    result.ok = true;
    return result;
}

} // namespace reg
