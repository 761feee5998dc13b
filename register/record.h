// The seventeen register columns and the 1128-byte record of "base.dat".
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CellStore;

namespace reg {

enum Column : int {
    ReceiptNo = 0,
    ClientName = 1,
    ClientPhone = 2,
    PhoneModel = 3,
    Imei = 4,
    BatteryNo = 5,
    Fault = 6,
    DateReceived = 7,
    EstimatedPrice = 8,
    DateIssued = 9,
    Readiness = 10,
    Completeness = 11,
    RepairCost = 12,
    PriceCharged = 13,
    ReceiptPrinted = 14,
    Warranty = 15,
    WorkDone = 16,
};
constexpr int kColumns = 17;

// Header texts of row 0, columns 0 to 16.
QString header(int column);

// Record fields, by number; fields 0 to 14 are columns 0 to 14.
enum Field : int {
    FirmInfoField = 15,
    MasterNameField = 16,
    MasterContactField = 17,
    WarrantyField = 18,
    ReceiptHeaderField = 19,
    WorkDoneField = 20,
    CurrencyNameField = 21,
};
constexpr int kFields = 22;

// The field that holds a grid column: fields 0 to 14 are columns 0 to 14; the warranty and the work
// done lie behind the record settings.
constexpr int fieldOfColumn(int column) {
    return column == Warranty ? WarrantyField : column == WorkDone ? WorkDoneField : column;
}
constexpr int kFieldSize = 51;
constexpr int kMaxText = 50;
constexpr int kRecordSize = 1128;
constexpr int kNextReceiptNoOffset = 1124;

// A field of a record lying at `record` (a file's bytes read in place); a length byte above 50 gives
// the field's own 50 bytes.
inline std::string_view fieldAt(const char* record, int index) {
    const char* at = record + size_t(index) * kFieldSize;
    const size_t length = static_cast<unsigned char>(at[0]);
    return std::string_view(at + 1, length < kMaxText ? length : kMaxText);
}

// One record as it lies in the file. Setting a field writes the length byte and the text and
// leaves the rest of the field as it was, as the file format allows.
struct RepairRecord {
    std::array<unsigned char, kRecordSize> bytes{};

    // The stored text; a length byte above 50 gives the field's own 50 bytes.
    std::string_view field(int index) const;
    // Stores the first 50 characters of `text`.
    void setField(int index, std::string_view text);
    int32_t nextReceiptNo() const;
    void setNextReceiptNo(int32_t value);
};

// The first 50 characters of a text, as a field keeps it.
inline std::string_view cutToField(std::string_view text) {
    return text.substr(0, std::min<size_t>(text.size(), kMaxText));
}

// What every record carries besides its own row: the settings of the receipt and the counter. A
// save to "base.dat" takes the receipt heading from the transfer record instead (see saveRegister).
struct RecordSettings {
    std::string firmInfo;
    std::string masterName;
    std::string masterContact;
    std::string receiptHeader;
    std::string currencyName;
    int32_t nextReceiptNo = 1;
    bool operator==(const RecordSettings&) const = default;
};

// The receipt counter once a record with the number `receipt` is in the register again: past that
// number when it is not below the counter, so that no later intake issues it a second time.
int32_t counterPast(std::string_view receipt, int32_t next);
// The first number from `from` on that no record of rows 1 to `recordCount` holds as its receipt
// (written as intake writes it); `from` itself when no record holds it, which is what one pass finds.
int32_t freeReceiptNo(const CellStore& cells, int32_t recordCount, int32_t from);

} // namespace reg
