// The rows of a COPY ... TO STDOUT in its text form, and a record read out of one. Plain code: no
// connection, no driver.
#pragma once

#include "register/record.h"

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace srv {

// UTF-8 from the server to Windows-1251, as cp1251::encode would give it from the decoded text.
void utf8ToCp1251(const char* text, int length, std::string& out);

// The rows of a COPY ... TO STDOUT in its text form, kept as they came, each without its newline.
class CopiedRows {
public:
    void add(const char* data, size_t size) {
        if (size > m_left) {
            const size_t chunk = std::max(kChunk, size);
            m_chunks.emplace_back(new char[chunk]);
            m_free = m_chunks.back().get();
            m_left = chunk;
        }
        std::memcpy(m_free, data, size);
        m_rows.push_back({m_free, size});
        m_free += size;
        m_left -= size;
    }
    size_t size() const { return m_rows.size(); }
    std::string_view row(size_t i) const { return m_rows[i]; }

private:
    static constexpr size_t kChunk = size_t(4) << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::string_view> m_rows;
    char* m_free = nullptr;
    size_t m_left = 0;
};

// One field of a COPY text row, its escapes undone: a backslash before b, f, n, r, t, v stands for
// that control character, before up to three octal digits or x and up to two hex digits for that

// One field of a COPY text row, its escapes undone: a backslash before b, f, n, r, t, v stands for
// that control character, before up to three octal digits or x and up to two hex digits for that
// byte, before anything else for that character itself.
void unescapeCopyField(std::string_view in, std::string& out);

// A COPY text row of the record's 22 fields and its version; false when it is not one.
bool readCopyRow(std::string_view row, std::array<std::string, reg::kFields>& fields, qint64& version,
                 std::string& scratch);

} // namespace srv
