// Earlier receipts of the same phone number.
#include "register/earlier.h"

#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/record.h"

namespace earlier {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The digits of `phone` are exactly `key`; stops at the first digit that differs.
bool sameDigits(std::string_view phone, std::string_view key) {
    size_t k = 0;
    for (const char c : phone) {
        if (!isDigit(c))
            continue;
        if (k == key.size() || c != key[k])
            return false;
        ++k;
    }
    return k == key.size();
}

} // namespace

std::string numberKey(std::string_view phone) {
    std::string key;
    for (const char c : phone)
        if (isDigit(c))
            key += c;
    if (key.size() < size_t(kMinDigits))
        key.clear();
    return key;
}

Found find(const CellStore& cells, int recordCount, std::string_view key) {
    Found found;
    if (key.empty())
        return found;
    for (int row = 1; row <= recordCount; ++row) {
        const std::string_view phone = cells.cell(reg::ClientPhone, row);
        // A phone shorter than the key's digits cannot hold them all.
        if (phone.size() >= key.size() && sameDigits(phone, key)) {
            ++found.count;
            found.lastRow = row;
        }
    }
    return found;
}

QString line(const CellStore& cells, const Found& found) {
    if (found.count == 0)
        return {};
    const int r = found.lastRow;
    return QStringLiteral("Ранее: %1, последняя №%2 от %3, %4")
        .arg(found.count)
        .arg(cp1251::decode(cells.cell(reg::ReceiptNo, r)), cp1251::decode(cells.cell(reg::DateReceived, r)),
             cp1251::decode(cells.cell(reg::PhoneModel, r)));
}

} // namespace earlier
