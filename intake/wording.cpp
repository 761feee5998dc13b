// Warranty term wording: days and months up to their table's end, years for every value.
#include "intake/wording.h"

#include "toolkit/convert.h"
#include "toolkit/cp1251.h"

namespace {
const std::string& w(const char16_t* text, std::string& cache) {
    if (cache.empty())
        cache = cp1251::encode(QString::fromUtf16(text));
    return cache;
}
} // namespace

std::string WarrantyTermWording(int32_t n, std::string_view unit) {
    static std::string days, months, years, den, dnya, mesyats, mesyatsa, god, goda;
    if (unit == w(u"дней", days)) {
        if (n == 1 || n == 21)
            return w(u"день", den);
        if ((n >= 2 && n <= 4) || (n >= 22 && n <= 24))
            return w(u"дня", dnya);
        if ((n >= 5 && n <= 20) || (n >= 25 && n <= 30))
            return days;
        return {};
    }
    if (unit == w(u"месяцев", months)) {
        if (n == 1)
            return w(u"месяц", mesyats);
        if (n >= 2 && n <= 4)
            return w(u"месяца", mesyatsa);
        if (n >= 5 && n <= 12)
            return months;
        return {};
    }
    if (unit == w(u"лет", years)) {
        if (n == 1)
            return w(u"год", god);
        if (n >= 2 && n <= 4)
            return w(u"года", goda);
        return years;
    }
    return {};
}

std::string WarrantyTermWithUnit(std::string_view term, std::string_view unit) {
    return std::string(term) + ' ' + WarrantyTermWording(strToInt(term), unit);
}
