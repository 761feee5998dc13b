// RepairRecord fields.
#include "register/record.h"

#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/convert.h"
#include "core/cp1251.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace reg {

// The view points into `bytes`: it copies nothing, must not outlive the record, and a later
// setField on that field changes what it shows.
std::string_view RepairRecord::field(int index) const {
    return fieldAt(reinterpret_cast<const char*>(bytes.data()), index);
}

// `index` must be 0 to kFields - 1, as nothing checks it here; field 18, say, has its length byte
// at 18 * 51 = 918 and its text from 919.
void RepairRecord::setField(int index, std::string_view text) {
    const std::string_view cut = cutToField(text);
    const size_t at = size_t(index) * kFieldSize;
    bytes[at] = static_cast<unsigned char>(cut.size());
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!cut.empty())
        std::memcpy(bytes.data() + at + 1, cut.data(), cut.size());
}

std::string_view settingOf(const RecordSettings& settings, int field) {
    switch (field) {
    case FirmInfoField:
        return settings.firmInfo;
    case MasterNameField:
        return settings.masterName;
    case MasterContactField:
        return settings.masterContact;
    case ReceiptHeaderField:
        return settings.receiptHeader;
    case CurrencyNameField:
        return settings.currencyName;
    default:
        return {};
    }
}

void setSetting(RecordSettings& settings, int field, std::string_view text) {
    std::string* to = field == FirmInfoField        ? &settings.firmInfo
                      : field == MasterNameField    ? &settings.masterName
                      : field == MasterContactField ? &settings.masterContact
                      : field == ReceiptHeaderField ? &settings.receiptHeader
                      : field == CurrencyNameField  ? &settings.currencyName
                                                    : nullptr;
    if (to)
        to->assign(text);
}

// The fields end at 22 * 51 = 1122, so setting one leaves the counter in bytes 1124 to 1127 alone.
int32_t RepairRecord::nextReceiptNo() const {
    return readInt32(bytes.data() + kNextReceiptNoOffset);
}

void RepairRecord::setNextReceiptNo(int32_t value) {
    writeInt32(bytes.data() + kNextReceiptNoOffset, value);
}

namespace {
// The number a receipt text stands for when it is written as intake writes one (decimal digits, a
// minus for a counter that went round, no blanks or leading zeros).
bool receiptValue(std::string_view receipt, int& value) {
    return !receipt.empty() && tryStrToInt(receipt, value) && std::to_string(value) == receipt;
}
} // namespace

int32_t counterPast(std::string_view receipt, int32_t next) {
    int value = 0;
    if (!receiptValue(receipt, value) || value < next || value == std::numeric_limits<int32_t>::max())
        return next;
    return value + 1;
}

int32_t freeReceiptNo(const CellStore& cells, int32_t recordCount, int32_t from) {
    const std::string wanted = std::to_string(from);
    bool held = false;
    for (int32_t row = 1; row <= recordCount && !held; ++row)
        held = cells.cell(ReceiptNo, row) == wanted;
    if (!held)
        return from;
    // Rare (a register whose counter lags behind its records): every number held from `from` on,
    // in order, and the first gap among them.
    std::vector<int64_t> numbers;
    for (int32_t row = 1; row <= recordCount; ++row)
        if (int value = 0; receiptValue(cells.cell(ReceiptNo, row), value) && value >= from)
            numbers.push_back(value);
    std::sort(numbers.begin(), numbers.end());
    int64_t free = from;
    for (const int64_t n : numbers) {
        if (n > free)
            break;
        if (n == free)
            ++free;
    }
    // Every number up to the largest one is taken: nothing is free above `from`.
    return free > std::numeric_limits<int32_t>::max() ? from : int32_t(free);
}

} // namespace reg
