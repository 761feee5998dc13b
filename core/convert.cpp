// Number conversions.
#include "core/convert.h"

#include "core/cp1251.h"

#include <QLocale>

#include <charconv>
#include <cmath>

// Reads decimal text into 32-bit integers, formats doubles for display and closes messages with a
// full stop. tryStrToInt does the parsing and writes its result only on success, so a failed call
// leaves the caller's value alone; strToInt turns its false into an AppError quoting the text. The
// one-argument floatToStr hands the system's separator to the other overload.
bool tryStrToInt(std::string_view text, int& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone and a lone sign all stop here, as no digit follows.
    if (i == text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Tested after every digit, so v cannot overflow however long the text is. The bound is
        // one past the largest int to let -2147483648 through; the same digits without a minus are
        // refused after the loop.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL || v < -2147483648LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

int strToInt(std::string_view text) {
    int value = 0;
    if (!tryStrToInt(text, value))
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(cp1251::decode(text)));
    return value;
}

QString floatToStr(double value, QChar decimalSeparator) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // "%.15G" as the C locale writes it: printf would follow the user's numeric locale, and the
    // separator asked for is put in below.
    char buf[64];
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, written.ptr - buf).toUpper();
    // "%G" writes exponents as E+15 / E-05; the general form writes E+15 as E15 and E-05 as E-5.
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        const bool neg = exponent.startsWith(QLatin1Char('-'));
        if (exponent.startsWith(QLatin1Char('+')) || neg)
            exponent.remove(0, 1);
        // The last digit is kept even when it is zero.
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        s = mantissa + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exponent;
    }
    // Negative zero, or "-0" in the text, would otherwise show its sign.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    s.replace(QLatin1Char('.'), decimalSeparator);
    return s;
}

QString floatToStr(double value) {
    return floatToStr(value, QLocale::system().decimalPoint().at(0));
}

QString withFullStop(const QString& message) {
    // Compares character codes: a letter, digit or '?' gets the stop, while '.', '!' and ')' do
    // not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}
