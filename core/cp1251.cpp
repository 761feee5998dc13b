// Windows-1251 table and conversions.
#include "core/cp1251.h"

#include <array>

namespace cp1251 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Inverse of toUnicode, one byte per UTF-16 code unit. A 0 entry means the code page has no such
// character, so fromUnicode must handle U+0000 itself.
struct ReverseTable {
    // Index by UTF-16 code unit for the ranges that matter; everything else is looked up in kHigh.
    std::array<unsigned char, 0x10000> bytes{};
    ReverseTable() {
        bytes.fill(0);
        for (int b = 0; b < 0x80; ++b)
            bytes[b] = static_cast<unsigned char>(b);
        // Bytes 0x80 to 0xBF come from kHigh by position: U+20AC is at index 8, so its entry
        // becomes 0x88.
        for (int i = 0; i < 64; ++i)
            bytes[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
        for (int i = 0; i < 64; ++i)
            bytes[0x0410 + i] = static_cast<unsigned char>(0xC0 + i);
    }
};

const ReverseTable& reverse() {
    // Built on the first call and shared afterwards; C++ makes this initialisation run once even
    // when threads race to it.
    static const ReverseTable table;
    return table;
}

} // namespace

QChar toUnicode(unsigned char byte) {
    if (byte < 0x80)
        return QChar(char16_t(byte));
    if (byte < 0xC0)
        return QChar(kHigh[byte - 0x80]);
    // 0xC0 gives U+0410 and 0xFF gives U+044F.
    return QChar(char16_t(0x0410 + (byte - 0xC0)));
}

char fromUnicode(char16_t ch) {
    if (ch == 0)
        return 0;
    const unsigned char b = reverse().bytes[ch];
    return b == 0 ? '?' : static_cast<char>(b);
}

QString decode(std::string_view bytes) {
    // Left uninitialised because the loop writes every position: one byte gives exactly one code
    // unit.
    QString out(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* data = out.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        data[i] = toUnicode(static_cast<unsigned char>(bytes[i]));
    return out;
}

std::string encode(const QString& text) {
    std::string out;
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An unpaired surrogate fails this test and goes through fromUnicode, whose table has no
        // entry for it, so it also becomes one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // one character outside the basic plane: one '?'
            out.push_back('?');
            continue;
        }
        out.push_back(fromUnicode(c.unicode()));
    }
    return out;
}

// The result can be shorter than the input, since a surrogate pair shrinks to a single '?';
// positions in the old text may then no longer fit.
QString clamp(const QString& text) {
    return decode(encode(text));
}

} // namespace cp1251
