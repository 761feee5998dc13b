// Number conversions as the program shows and reads them.
#pragma once

#include "core/apperror.h"

#include <QString>

#include <string>
#include <string_view>

// Text to signed 32-bit integer: optional leading blanks, an optional sign, decimal digits.
// Anything else, or a value out of range, raises "'<text>' is not a valid integer value".
int strToInt(std::string_view text);
// The same without raising.
bool tryStrToInt(std::string_view text, int& value);

// General form with 15 significant digits and the system's decimal separator.
QString floatToStr(double value);
QString floatToStr(double value, QChar decimalSeparator);

// The default error box's text: a full stop is added when the last character comes after '.'.
QString withFullStop(const QString& message);
