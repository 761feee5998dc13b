// Moving the register between the grid's cells and "base.dat".
#pragma once

#include "register/record.h"

#include <QString>
#include <string>

class CellStore;

namespace reg {

// The register's file name in the data folder.
constexpr QLatin1String kRegisterFileName("base.dat");

// What every record of one save carries besides its row.
struct CarriedSettings {
    std::string firmInfo;
    std::string masterName;
    std::string masterContact;
    std::string currencyName;
    int32_t nextReceiptNo = 1;
};

// Writes rows 1, 2, ... up to the first row with an empty receipt number. `buffer` is the transfer
// record: its receipt heading is carried as it is, and afterwards it holds the last record written.
// Raises AppError when the file cannot be written; the previous file then stays as it was.
void saveRegister(const QString& path, const CellStore& cells, const CarriedSettings& settings, RepairRecord& buffer);

struct OpenResult {
    bool ok = false; // false: the file could not be opened or read
    int recordsRead = 0;
};

// Appends the file's records to rows firstRow, firstRow + 1, ...; a tail shorter than one record is
// not read. `buffer` holds the last record loaded. A stored record with an empty receipt number but
// other content gets the receipt number "0", so that the rows behind it stay in the register;
// a record with no content at all is skipped.
OpenResult openRegister(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer);

// Fills a record from one grid row and the carried settings, leaving the receipt heading alone.
void rowToRecord(const CellStore& cells, int row, const CarriedSettings& settings, RepairRecord& record);

} // namespace reg
