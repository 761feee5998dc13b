// Number conversions as the program shows and reads them, and the failure type every handler may raise.
#pragma once

#include <QString>
#include <stdexcept>
#include <string>
#include <string_view>

// A failure that no handler catches; the guard shows its message in the default error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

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
