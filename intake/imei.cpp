// The IMEI check digit.
#include "intake/imei.h"

#include <algorithm>

namespace imei {

// Computes the Luhn digit and judges a typed IMEI by it: mistyped() calls checkDigit(), and the
// texts word the mark. A 7 at an odd index doubles to 14 and counts as 5; the outer % 10 turns a
// 10 into 0 when the sum ends in 0.
int checkDigit(std::string_view digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[i] - '0';
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10;
}

bool mistyped(std::string_view text) {
    if (text.size() != 15 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Safe to index and subtract '0' only after the length and digit test above.
    return checkDigit(text.substr(0, 14)) != text[14] - '0';
}

QString markText() {
    return QStringLiteral("IMEI с ошибкой?");
}

QString hintText() {
    return QStringLiteral("Последняя цифра не сходится с контрольной: проверьте IMEI по телефону (*#06#) "
                          "или по наклейке. Записать можно и так.");
}

QString markTextFor(const QString& imei) {
    return QStringLiteral("IMEI %1 с ошибкой?").arg(imei);
}

} // namespace imei
