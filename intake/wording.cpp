// Warranty term wording: days and months up to their table's end, years for every value.
#include "intake/wording.h"

#include "core/convert.h"
#include "core/cp1251.h"

namespace {
// Turns a warranty term and its unit into Russian text in Windows-1251. WarrantyTermWording picks
// the word form for the number, WarrantyTermWithUnit puts the typed term in front of it, and
// WarrantyTermAsStored keeps a hand-typed unit instead. Units are compared byte for byte, so the
// literals are encoded here before any comparison.
std::string w(const char16_t* text) {
    return cp1251::encode(QString::fromUtf16(text));
}
} // namespace

std::string WarrantyTermWording(int32_t n, std::string_view unit) {
    static const std::string days = w(u"дней"), months = w(u"месяцев"), years = w(u"лет");
    if (unit == days) {
        if (n == 1 || n == 21)
            return w(u"день");
        if ((n >= 2 && n <= 4) || (n >= 22 && n <= 24))
            return w(u"дня");
        if ((n >= 5 && n <= 20) || (n >= 25 && n <= 30))
            return days;
        // The table for days covers 1 to 30; 0, 31 and negative numbers get an empty word.
        return {};
    }
    if (unit == months) {
        if (n == 1)
            return w(u"месяц");
        if (n >= 2 && n <= 4)
            return w(u"месяца");
        if (n >= 5 && n <= 12)
            return months;
        return {};
    }
    if (unit == years) {
        if (n == 1)
            return w(u"год");
        if (n >= 2 && n <= 4)
            return w(u"года");
        return years;
    }
    return {};
}

// The term is copied as typed and its number serves only to choose the word: "3" with "месяцев"
// gives "3 месяца".
std::string WarrantyTermWithUnit(std::string_view term, std::string_view unit) {
    return std::string(term) + ' ' + WarrantyTermWording(strToInt(term), unit);
}

bool IsWarrantyUnitItem(std::string_view unit) {
    static const std::string items[] = {w(u"дней"), w(u"месяцев"), w(u"лет"), w(u"<без гарантии>")};
    for (const std::string& item : items)
        if (unit == item)
            return true;
    return false;
}

std::string WarrantyTermAsStored(std::string_view term, std::string_view unit) {
    std::string byTable = WarrantyTermWithUnit(term, unit); // a bad term fails here
    if (IsWarrantyUnitItem(unit))
        return byTable;
    return std::string(term) + ' ' + std::string(unit);
}
