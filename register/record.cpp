// RepairRecord fields.
#include "register/record.h"

#include "core/bytes.h"
#include "core/cp1251.h"

#include <algorithm>
#include <cstring>

namespace reg {

QString header(int column) {
    // Indexed by column number, so the order must follow the Column enum.
    static const char16_t* const kHeaders[kColumns] = {
        u"№ кв.",
        u"ФИО",
        u"№ тел",
        u"Модель телефона",
        u"IMEI",
        u"№ АКБ",
        u"Неисправность",
        u"Дата приема",
        u"Ор Цена",
        u"Дата возврата",
        u"Гот.",
        u"Коплект",
        u"Себестоим",
        u"Цена",
        u"Кв",
        u"Гарантия",
        u"Выполненые работы",
    };
    if (column < 0 || column >= kColumns)
        return {};
    return QString::fromUtf16(kHeaders[column]);
}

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

// The fields end at 22 * 51 = 1122, so setting one leaves the counter in bytes 1124 to 1127 alone.
int32_t RepairRecord::nextReceiptNo() const {
    return readInt32(bytes.data() + kNextReceiptNoOffset);
}

void RepairRecord::setNextReceiptNo(int32_t value) {
    writeInt32(bytes.data() + kNextReceiptNoOffset, value);
}

} // namespace reg
