// The IMEI's own check: 15 digits whose last one is the Luhn check digit of the other 14.
#pragma once

#include <QString>

#include <string_view>

namespace imei {

// The check digit of 14 digits: every second digit from the left doubled (its digits added), the
// sum made up to a multiple of ten. `digits` holds exactly 14 digits.
int checkDigit(std::string_view digits);

// 15 digits whose last one is not their check digit: a typing slip. Any other text (fewer or more
// digits, separators, a "-" for "none") is not judged, since the field stays free text.
bool mistyped(std::string_view text);

// The mark shown beside the field, and the hint behind it.
QString markText();
QString hintText();
// The editing dialog shows no IMEI field, so its mark names the number.
QString markTextFor(const QString& imei);

} // namespace imei
