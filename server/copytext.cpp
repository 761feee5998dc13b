// The COPY text reader.
#include "server/copytext.h"

#include "core/cp1251.h"

#include <cctype>

namespace srv {

// Expects well-formed UTF-8 and takes `length` in bytes. `out` must not be the buffer `text`
// points into, as it is cleared first.
void utf8ToCp1251(const char* text, int length, std::string& out) {
    out.clear();
    out.reserve(size_t(length));
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(char(b));
            ++p;
            continue;
        }
        char32_t cp = 0;
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        // Keeps the lead byte's payload bits: mask 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
        // bytes. D0 90 gives 0x10, then 0x10 << 6 | 0x10 = 0x410, "А".
        cp = b & (0x3F >> extra);
        ++p;
        // The bound on `p` keeps a sequence cut off at the end from reading past the text.
        for (; extra > 0 && p < end; --extra, ++p)
            cp = (cp << 6) | (*p & 0x3F);
        // Code points above 0xFFFF would be cut by the char16_t cast, so they become "?" first.
        out.push_back(cp > 0xFFFF ? '?' : cp1251::fromUnicode(char16_t(cp)));
    }
}


void unescapeCopyField(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c != '\\' || i + 1 == in.size()) {
            out.push_back(c);
            continue;
        }
        c = in[++i];
        switch (c) {
        case 'b':
            out.push_back('\b');
            break;
        case 'f':
            out.push_back('\f');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'v':
            out.push_back('\v');
            break;
        case 'x': {
            int value = 0, digits = 0;
            // Looks ahead before consuming, so a character that is no hex digit is left for the
            // outer loop.
            for (; digits < 2 && i + 1 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1]));
                 ++digits) {
                const char h = in[++i];
                // Setting bit 0x20 lowers the letter: "C" becomes "c", which gives 12.
                value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            if (digits == 0)
                out.push_back('x');
            else
                out.push_back(char(value));
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                // For \101 the value goes 1, 8, 65, which is "A".
                int value = c - '0';
                for (int digits = 1; digits < 3 && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '7';
                     ++digits)
                    value = value * 8 + (in[++i] - '0');
                out.push_back(char(value));
            } else {
                out.push_back(c);
            }
        }
    }
}

// Expects the row without its newline. On false, `fields` may already be partly overwritten.
bool readCopyRow(std::string_view row, std::array<std::string, reg::kFields>& fields, qint64& version,
                 std::string& scratch) {
    for (int f = 0; f < reg::kFields; ++f) {
        // A raw tab can only be a separator, since COPY writes a tab inside a value as \t.
        const size_t tab = row.find('\t');
        if (tab == std::string_view::npos)
            return false;
        const std::string_view field = row.substr(0, tab);
        row.remove_prefix(tab + 1);
        if (field.find('\\') == std::string_view::npos) {
            utf8ToCp1251(field.data(), int(field.size()), fields[size_t(f)]);
            continue;
        }
        // Tested before unescaping, which would turn the null mark into a plain "N".
        if (field == "\\N")
            return false; // no column is ever null
        // Escapes are undone before decoding because one may stand for a single byte of a UTF-8
        // sequence.
        unescapeCopyField(field, scratch);
        utf8ToCp1251(scratch.data(), int(scratch.size()), fields[size_t(f)]);
    }
    // Up to 18 digits fit qint64, so the sum below cannot overflow.
    if (row.empty() || row.size() > 18)
        return false;
    version = 0;
    // An extra column fails here too, as its tab is no digit.
    for (char c : row) {
        if (c < '0' || c > '9')
            return false;
        version = version * 10 + (c - '0');
    }
    return true;
}

} // namespace srv
