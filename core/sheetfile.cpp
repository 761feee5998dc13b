// The Excel workbook: cells typed here, the file written by libxlsxwriter into a temporary file
// beside the target, which is synced and renamed into place.
#include "core/sheetfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/cp1251.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

namespace sheet {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\xA0'; // a space or Windows-1251's no-break space
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Each Windows-1251 byte as UTF-8, one to three bytes.
struct Utf8Table {
    std::array<std::string, 256> bytes;
    Utf8Table() {
        for (int b = 0; b < 256; ++b)
            bytes[size_t(b)] = QString(cp1251::toUnicode(static_cast<unsigned char>(b))).toUtf8().toStdString();
    }
};

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" starts at `i`: the sheet's escape of one character, which readers turn into it.
bool escapeAt(std::string_view text, size_t i) {
    return i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
           isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_';
}

} // namespace

void appendText(std::string& out, std::string_view cell) {
    static const Utf8Table table;
    for (size_t i = 0; i < cell.size(); ++i) {
        // Typed text that reads as an escape keeps its underscore: escaped itself, as "_x005F_".
        if (cell[i] == '_' && escapeAt(cell, i))
            out += "_x005F";
        out += table.bytes[static_cast<unsigned char>(cell[i])];
    }
}

namespace {

void toUtf8(std::string& out, std::string_view cell) {
    out.clear();
    appendText(out, cell);
}

// A failure on the way, raised inside this file only: write() gives it back as its result.
struct WriteFailed {
    QString why;
};

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw WriteFailed{QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), why)};
}


// libxlsxwriter writes the sheet's numbers (values, column widths, margins) with the C library's
// printf, which follows the numeric locale: under the user's Russian one, "1500,5" where the file
// format wants "1500.5". While it lives, this thread formats numbers as in the "C" locale; the
// rest of the locale, and every other thread, stays as it was.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() {
        locale_t base = ::duplocale(::uselocale(locale_t(nullptr)));
        if (base == locale_t(nullptr))
            return;
        m_c = ::newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_c == locale_t(nullptr)) {
            ::freelocale(base);
            return;
        }
        m_previous = ::uselocale(m_c);
    }
    ~CNumbersOnThisThread() {
        if (m_c == locale_t(nullptr))
            return;
        ::uselocale(m_previous);
        ::freelocale(m_c);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;
    bool active() const { return m_c != locale_t(nullptr); }

private:
    locale_t m_c = locale_t(nullptr);
    locale_t m_previous = locale_t(nullptr);
};

// The workbook's handle, closed (and so written) once.
struct Workbook {
    lxw_workbook* book = nullptr;
    ~Workbook() {
        if (book)
            workbook_close(book); // a failed write: the temporary file goes anyway
    }
    lxw_error close() {
        lxw_workbook* b = book;
        book = nullptr;
        return workbook_close(b);
    }
};

// Column widths in the sheet's units (characters of its font): the longest text, room for the
// filter's button beside a caption, and a bound so that no column crowds out the rest.
class Widths {
public:
    explicit Widths(int columns) : m_chars(size_t(columns), 0) {}
    void caption(int column, size_t chars) { fit(column, chars + chars / 5 + 3); }
    void fit(int column, size_t chars) { m_chars[size_t(column)] = std::max(m_chars[size_t(column)], chars); }
    double width(int column) const { return double(std::clamp<size_t>(m_chars[size_t(column)] + 1, 4, 60)); }

private:
    std::vector<size_t> m_chars;
};

uint32_t le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool readAt(int fd, void* to, size_t size, off_t at) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// libxlsxwriter builds the sheet in working files whose failed writes (a full disk, a size limit)
// it does not report: the archive then comes out whole but holds a sheet cut short. So the sheet is
// read back from the written file: inflated whole, its checksum and length as the archive gives
// them, and its last element the sheet's end.
bool sheetIsWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ClosesFd closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 22)
        return false;
    // The end record, at most a comment's 65535 bytes before the end.
    const off_t tailSize = std::min<off_t>(st.st_size, 22 + 65535);
    std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
    if (!readAt(fd, tail.data(), tail.size(), st.st_size - tailSize))
        return false;
    size_t end = tail.size() - 22;
    while (le(&tail[end], 4) != 0x06054b50) {
        if (end == 0)
            return false;
        --end;
    }
    const uint32_t directorySize = le(&tail[end + 12], 4), directoryAt = le(&tail[end + 16], 4);
    std::vector<unsigned char> dir(directorySize);
    if (!readAt(fd, dir.data(), dir.size(), off_t(directoryAt)))
        return false;
    static constexpr std::string_view kSheet = "xl/worksheets/sheet1.xml";
    for (size_t at = 0; at + 46 <= dir.size();) {
        const unsigned char* e = &dir[at];
        if (le(e, 4) != 0x02014b50)
            return false;
        const uint32_t nameSize = le(e + 28, 2), extraSize = le(e + 30, 2), commentSize = le(e + 32, 2);
        if (at + 46 + nameSize > dir.size())
            return false;
        const std::string_view name(reinterpret_cast<const char*>(e + 46), nameSize);
        if (name != kSheet) {
            at += 46 + nameSize + extraSize + commentSize;
            continue;
        }
        const uint32_t method = le(e + 10, 2), crc = le(e + 16, 4), packed = le(e + 20, 4), size = le(e + 24, 4);
        unsigned char local[30];
        const off_t localAt = off_t(le(e + 42, 4));
        if (method != Z_DEFLATED || !readAt(fd, local, sizeof local, localAt) || le(local, 4) != 0x04034b50)
            return false;
        off_t dataAt = localAt + 30 + off_t(le(local + 26, 2)) + off_t(le(local + 28, 2));
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        std::vector<unsigned char> in(1 << 20), out(1 << 20);
        uLong sum = crc32(0, nullptr, 0);
        uint64_t total = 0;
        std::string last; // the sheet's last bytes
        int status = Z_OK;
        for (uint32_t left = packed; status == Z_OK;) {
            if (z.avail_in == 0 && left > 0) {
                const uint32_t n = std::min<uint32_t>(left, uint32_t(in.size()));
                if (!readAt(fd, in.data(), n, dataAt))
                    break;
                dataAt += n;
                left -= n;
                z.next_in = in.data();
                z.avail_in = n;
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            const size_t made = out.size() - z.avail_out;
            sum = crc32(sum, out.data(), uInt(made));
            total += made;
            last.append(reinterpret_cast<const char*>(out.data()) + (made > 64 ? made - 64 : 0),
                        std::min<size_t>(made, 64));
            if (last.size() > 64)
                last.erase(0, last.size() - 64);
            if (status == Z_BUF_ERROR && made == 0 && (z.avail_in > 0 || left == 0))
                break;
            if (status == Z_BUF_ERROR)
                status = Z_OK;
        }
        inflateEnd(&z);
        return status == Z_STREAM_END && sum == crc && total == size &&
               std::string_view(last).ends_with("</worksheet>");
    }
    return false;
}

} // namespace

std::optional<double> numberOf(std::string_view cell) {
    while (!cell.empty() && isBlank(cell.front()))
        cell.remove_prefix(1);
    while (!cell.empty() && isBlank(cell.back()))
        cell.remove_suffix(1);
    std::string plain; // the number as from_chars reads it
    size_t i = 0;
    if (i < cell.size() && cell[i] == '-') {
        plain += '-';
        ++i;
    }
    // The whole part: digits, or groups of three after the first one to three digits.
    int significant = 0;
    size_t group = 0;
    bool grouped = false;
    const size_t wholeStart = i;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        if (isDigit(c)) {
            plain += c;
            ++group;
        } else if (isBlank(c) && group > 0 && i + 1 < cell.size() && isDigit(cell[i + 1])) {
            if ((grouped && group != 3) || (!grouped && group > 3))
                return std::nullopt;
            grouped = true;
            group = 0;
        } else {
            break;
        }
    }
    const size_t wholeDigits = plain.size() - (plain.starts_with('-') ? 1 : 0);
    if (wholeDigits == 0 || (grouped && group != 3))
        return std::nullopt;
    if (cell[wholeStart] == '0' && wholeDigits > 1)
        return std::nullopt;
    if (i < cell.size() && (cell[i] == ',' || cell[i] == '.')) {
        ++i;
        plain += '.';
        const size_t fractionStart = i;
        while (i < cell.size() && isDigit(cell[i]))
            plain += cell[i++];
        if (i == fractionStart)
            return std::nullopt;
    }
    if (i != cell.size())
        return std::nullopt;
    // Significant digits: leading zeros do not count.
    bool leading = true;
    for (const char c : plain) {
        if (!isDigit(c))
            continue;
        if (leading && c == '0')
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return std::nullopt;
    double value = 0;
    const auto [end, err] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (err != std::errc() || end != plain.data() + plain.size())
        return std::nullopt;
    return value == 0 ? 0.0 : value; // no "-0"
}

std::optional<Date> dateOf(std::string_view cell) {
    if (cell.size() != 10 || cell[2] != '.' || cell[5] != '.')
        return std::nullopt;
    for (const size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(cell[i]))
            return std::nullopt;
    auto digits = [&](size_t from, size_t count) {
        int v = 0;
        for (size_t i = from; i < from + count; ++i)
            v = v * 10 + (cell[i] - '0');
        return v;
    };
    const Date d{digits(6, 4), digits(3, 2), digits(0, 2)};
    if (d.year < 1900 || !QDate::isValid(d.year, d.month, d.day))
        return std::nullopt;
    return d;
}

namespace {
int writeWorkbook(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  const std::vector<Column>& columns) {
    if (rows.size() > size_t(kMaxRows))
        fail(path, QStringLiteral("в листе Excel помещается не больше %1 строк").arg(kMaxRows));
    const int columnCount = std::min<int>(cells.columns(), int(columns.size()));
    const CNumbersOnThisThread cNumbers; // declared before the workbook, so it outlives its close
    if (!cNumbers.active())
        fail(path, systemMessage(errno != 0 ? errno : ENOMEM));
    ReplacingFile temp = ReplacingFile::byName(path, NewFileMode::UserDefault); // the user chose where it goes
    if (Result<void> made = temp.check(); !made)
        throw WriteFailed{made.error()};
    const std::string target = temp.tempPath();
    // libxlsxwriter's own working files (unlinked as soon as made) go to the same folder, so a large
    // register needs room on the target's disk rather than in /tmp.
    std::string workFolder = temp.folder();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out as they are written: memory stays flat
    options.tmpdir = workFolder.data();
    Workbook wb;
    wb.book = workbook_new_opt(target.c_str(), &options);
    if (!wb.book)
        fail(path, systemMessage(ENOMEM));
    lxw_worksheet* ws = workbook_add_worksheet(wb.book, nullptr);
    lxw_format* bold = workbook_add_format(wb.book);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(wb.book);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    if (!ws || !bold || !dateFormat)
        fail(path, systemMessage(ENOMEM));

    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR)
            fail(path, QString::fromUtf8(lxw_strerror(e)));
    };
    Widths widths(columnCount);
    std::string text;
    for (int c = 0; c < columnCount; ++c) {
        const std::string_view caption = cells.cell(c, 0);
        if (caption.empty())
            continue;
        toUtf8(text, caption);
        check(worksheet_write_string(ws, 0, lxw_col_t(c), text.c_str(), bold));
        widths.caption(c, caption.size());
    }
    lxw_row_t row = 0;
    for (const int r : rows) {
        ++row;
        for (int c = 0; c < columnCount; ++c) {
            const std::string_view cell = cells.cell(c, r);
            if (cell.empty())
                continue;
            const auto col = lxw_col_t(c);
            if (columns[size_t(c)] == Column::Number) {
                if (const std::optional<double> v = numberOf(cell)) {
                    check(worksheet_write_number(ws, row, col, *v, nullptr));
                    widths.fit(c, cell.size());
                    continue;
                }
            } else if (columns[size_t(c)] == Column::Date) {
                if (const std::optional<Date> d = dateOf(cell)) {
                    lxw_datetime when{d->year, d->month, d->day, 0, 0, 0};
                    check(worksheet_write_datetime(ws, row, col, &when, dateFormat));
                    widths.fit(c, 10);
                    continue;
                }
            }
            toUtf8(text, cell);
            check(worksheet_write_string(ws, row, col, text.c_str(), nullptr));
            widths.fit(c, cell.size());
        }
    }
    for (int c = 0; c < columnCount; ++c)
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths.width(c), nullptr));
    worksheet_freeze_panes(ws, 1, 0);
    if (columnCount > 0)
        check(worksheet_autofilter(ws, 0, 0, row, lxw_col_t(columnCount - 1)));
    errno = 0;
    if (const lxw_error e = wb.close(); e != LXW_NO_ERROR) {
        // The system's reason where the library met one (a full disk, say), else the library's own.
        if (errno != 0)
            fail(path, systemMessage(errno));
        fail(path, QString::fromUtf8(lxw_strerror(e)));
    }
    if (!sheetIsWhole(target))
        fail(path, QStringLiteral("книга Excel записана не полностью (нет места на диске?)"));
    if (Result<void> committed = temp.commit(); !committed)
        throw WriteFailed{committed.error()};
    return int(rows.size());
}
} // namespace

Result<int> write(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  const std::vector<Column>& columns) {
    try {
        return writeWorkbook(path, cells, rows, columns);
    } catch (const WriteFailed& e) {
        return failure(e.why);
    }
}

} // namespace sheet
