// CSV writing for spreadsheets.
#include "core/tablefile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/parallel.h"
#include "core/progress.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <numeric>

namespace table {
namespace {

// Each Windows-1251 byte as it goes into a field: UTF-8 (one to three bytes) from the program's own
// code page, and the quote doubled. Four bytes per entry, so a character is copied in one move.
struct Utf8Table {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<unsigned char, 256> size{};
    Utf8Table() {
        for (int b = 0; b < 256; ++b) {
            QByteArray u = QString(cp1251::toUnicode(static_cast<unsigned char>(b))).toUtf8();
            if (b == '"')
                u = "\"\"";
            size[size_t(b)] = static_cast<unsigned char>(u.size());
            for (qsizetype i = 0; i < u.size(); ++i)
                bytes[size_t(b)][size_t(i)] = u[i];
        }
    }
};

const Utf8Table& utf8() {
    static const Utf8Table table;
    return table;
}

bool runsAsFormula(std::string_view cell) {
    if (cell.empty())
        return false;
    const char first = cell.front();
    if ((first == '+' || first == '-') && cell.size() == 1)
        return false;
    return first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r';
}

bool needsQuotes(std::string_view cell) {
    for (const char c : cell)
        if (c == ';' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Rows made at a time: a piece of a typical register is over a megabyte, written in one call.
constexpr size_t kRowsPerPiece = 8192;

// Room a cell needs as a field: three bytes per character (UTF-8, or a doubled quote), the two quotes,
// the apostrophe, and one byte more for the four-byte move of the last character.
size_t fieldBound(std::string_view cell) {
    return cell.size() * 3 + 4;
}

// Writes the field at `p`, which has room for fieldBound(cell) bytes; returns the end.
char* putField(char* p, std::string_view cell) {
    const Utf8Table& t = utf8();
    const bool quoted = needsQuotes(cell);
    if (quoted)
        *p++ = '"';
    if (runsAsFormula(cell))
        *p++ = '\'';
    for (const char c : cell) {
        const auto b = static_cast<unsigned char>(c);
        std::memcpy(p, t.bytes[b].data(), 4);
        p += t.size[b];
    }
    if (quoted)
        *p++ = '"';
    return p;
}

void putRow(std::string& out, const CellStore& cells, int row) {
    size_t bound = 2;
    for (int c = 0; c < cells.columns(); ++c)
        bound += fieldBound(cells.cell(c, row)) + 1;
    const size_t start = out.size();
    if (out.capacity() < start + bound)
        out.reserve(std::max(start + bound, out.capacity() * 2));
    // Room for the longest the row can be; the size is cut back to what was written.
    out.resize(start + bound);
    char* const begin = out.data() + start;
    char* p = begin;
    for (int c = 0; c < cells.columns(); ++c) {
        if (c > 0)
            *p++ = ';';
        p = putField(p, cells.cell(c, row));
    }
    *p++ = '\r';
    *p++ = '\n';
    out.resize(start + size_t(p - begin));
}

} // namespace

void appendField(std::string& out, std::string_view cell) {
    const size_t start = out.size();
    out.resize(start + fieldBound(cell));
    char* const begin = out.data() + start;
    out.resize(start + size_t(putField(begin, cell) - begin));
}

void appendRow(std::string& out, const CellStore& cells, int row) {
    putRow(out, cells, row);
}

Result<int> write(const QString& path, const CellStore& cells, const std::vector<int>& rows, Progress* progress) {
    ReplacingFile file(path, {}, NewFileMode::UserDefault); // the user chose where it goes
    if (progress)
        progress->setTotal(int64_t(rows.size()));
    // The lines are made in pieces on several threads and written in their order as they come.
    const size_t pieces = std::max<size_t>(1, (rows.size() + kRowsPerPiece - 1) / kRowsPerPiece);
    const size_t parts = par::partsFor(pieces, 1, 8);
    auto rowsOf = [&](size_t piece) {
        const size_t from = piece * kRowsPerPiece;
        return std::pair(from, std::min(rows.size(), from + kRowsPerPiece));
    };
    try {
        par::inOrder<std::string>(
            pieces, parts, 2 * parts,
            [&](size_t, size_t piece, std::string& out) {
            out.clear();
            if (piece == 0) {
                out += kByteOrderMark;
                putRow(out, cells, 0);
            }
            const auto [from, to] = rowsOf(piece);
            for (size_t i = from; i < to; ++i)
                putRow(out, cells, rows[i]);
            },
            [&](size_t piece, const std::string& out) {
            file.write(out);
            if (progress) {
                const auto [from, to] = rowsOf(piece);
                progress->advance(int64_t(to - from));
            }
        },
            [&] { return file.failed() || (progress && progress->stopped()); });
    } catch (const std::bad_alloc&) {
        return failure(
            QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), systemMessage(ENOMEM)));
    }
    if (progress && progress->stopped())
        return failure(QStringLiteral("остановлено"));
    // The slow part of putting it in place, while a stop is still taken.
    if (Result<void> synced = file.sync(); !synced)
        return failure(synced.error());
    if (progress && !progress->mayFinish())
        return failure(QStringLiteral("остановлено"));
    if (Result<void> committed = file.commit(); !committed)
        return failure(committed.error());
    return int(rows.size());
}

std::vector<int> registerRows(int recordCount) {
    std::vector<int> rows(size_t(std::max(recordCount, 0)));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
}

} // namespace table
