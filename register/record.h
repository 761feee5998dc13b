// The 1128-byte record of "base.dat" (its fields and the grid's columns: columns.h).
#pragma once

#include "register/columns.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CellStore;

namespace reg {

constexpr int kFieldSize = 51;
constexpr int kMaxText = 50;
constexpr int kRecordSize = 1128;
constexpr int kNextReceiptNoOffset = 1124;
// Every byte of the record is taken: its fields, two bytes that carry nothing, the counter. A new
// field has no room here; what a new column stores goes into a table of its own.
static_assert(kFields * kFieldSize + 2 == kNextReceiptNoOffset && kNextReceiptNoOffset + 4 == kRecordSize);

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
// The text of a record setting's field (isRecordSetting); empty for any other field.
std::string_view settingOf(const RecordSettings& settings, int field);
// Sets a record setting's field; any other field is left alone.
void setSetting(RecordSettings& settings, int field, std::string_view text);

// The receipt counter once a record with the number `receipt` is in the register again: past that
// number when it is not below the counter, so that no later intake issues it a second time.
int32_t counterPast(std::string_view receipt, int32_t next);
// The first number from `from` on that no record of rows 1 to `recordCount` holds as its receipt
// (written as intake writes it); `from` itself when no record holds it, which is what one pass finds.
int32_t freeReceiptNo(const CellStore& cells, int32_t recordCount, int32_t from);

} // namespace reg
