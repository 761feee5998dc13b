// The Excel workbook: cells typed here, the sheet's XML made and deflated in pieces on several
// threads, the parts put into a zip archive of our own (core/ziparchive.h), written to a temporary
// file beside the target that is read back, synced and renamed into place.
#include "core/sheetfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/osfile.h"
#include "core/parallel.h"
#include "core/progress.h"
#include "core/ziparchive.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <string>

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

// A failure on the way, raised inside this file only: write() gives it back as its result.
struct WriteFailed {
    QString why;
};
// Asked to stop: the same way out, with nothing to tell.
struct Stopped {};

[[noreturn]] void fail(const QString& path, const QString& why) {
    throw WriteFailed{QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), why)};
}

// Each Windows-1251 byte of a text cell as the sheet's XML holds it: UTF-8; "&", "<" and ">" as
// XML's entities; a control character XML cannot hold (all but tab and line feed) as the sheet's
// escape of it, "_xHHHH_". At most seven bytes, eight to an entry, so a byte is copied in one move.
struct XmlBytes {
    std::array<std::array<char, 8>, 256> bytes{};
    std::array<unsigned char, 256> size{};
    XmlBytes() {
        for (int b = 0; b < 256; ++b) {
            std::string x;
            if (b < 0x20 && b != '\t' && b != '\n') {
                static const char kHex[] = "0123456789ABCDEF";
                x = std::string("_x00") + kHex[b >> 4] + kHex[b & 15] + "_";
            } else if (b == '&') {
                x = "&amp;";
            } else if (b == '<') {
                x = "&lt;";
            } else if (b == '>') {
                x = "&gt;";
            } else {
                appendText(x, std::string_view(reinterpret_cast<const char*>(&b), 1));
            }
            size[size_t(b)] = static_cast<unsigned char>(x.size());
            std::memcpy(bytes[size_t(b)].data(), x.data(), x.size());
        }
    }
};
constexpr size_t kMostPerByte = 7; // "_x0001_", or an underscore with its own escape before it

const XmlBytes& xmlBytes() {
    static const XmlBytes table;
    return table;
}

// Writes `cell` as the text of a sheet cell at `p`, room for kMostPerByte bytes a byte; returns the end.
char* putText(char* p, std::string_view cell) {
    const XmlBytes& t = xmlBytes();
    for (size_t i = 0; i < cell.size(); ++i) {
        const auto b = static_cast<unsigned char>(cell[i]);
        if (b == '_' && escapeAt(cell, i)) {
            std::memcpy(p, "_x005F", 6); // typed text that reads as an escape keeps its underscore
            p += 6;
        }
        std::memcpy(p, t.bytes[b].data(), 8);
        p += t.size[b];
    }
    return p;
}

char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// A number as the sheet holds it: the shortest digits that read back as the same number, written
// out in full where that takes at most 24 characters (as every amount does), else with an exponent.
char* putNumber(char* p, double v) {
    char fixed[24];
    if (const auto [end, ec] = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
        ec == std::errc())
        return put(p, std::string_view(fixed, size_t(end - fixed)));
    return std::to_chars(p, p + 32, v).ptr; // at most 24 characters ("-2.2250738585072014e-308")
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The sheet's name of a column: A to Z, then AA, AB, ...
std::string columnName(int column) {
    std::string name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), char('A' + (c - 1) % 26));
    return name;
}

// The sheet's day number of a date: days from 30 December 1899, as Excel counts them, with its
// 29 February 1900 (a day that never was) counted, so dates before March 1900 are one less.
int64_t dayNumber(const Date& d) {
    auto days = [](int64_t y, int64_t m, int64_t day) { // days from 1 March of year 0
        y -= m <= 2;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yoe = y - era * 400;
        const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    const int64_t n = days(d.year, d.month, d.day) - days(1899, 12, 30);
    return d.year == 1900 && d.month <= 2 ? n - 1 : n;
}

// Column widths in the sheet's units (characters of its font): the longest text, room for the
// filter's button beside a caption, and a bound so that no column crowds out the rest. A number's
// or a date's width is that of its text, so the texts' lengths are all there is to it.
class Widths {
public:
    explicit Widths(int columns) : m_chars(size_t(columns), 0) {}
    void caption(int column, size_t chars) { fit(column, chars + chars / 5 + 3); }
    void fit(int column, size_t chars) { m_chars[size_t(column)] = std::max(m_chars[size_t(column)], chars); }
    void fit(const Widths& other) {
        for (size_t c = 0; c < m_chars.size(); ++c)
            m_chars[c] = std::max(m_chars[c], other.m_chars[c]);
    }
    int width(int column) const { return int(std::clamp<size_t>(m_chars[size_t(column)] + 1, 4, 60)); }

private:
    std::vector<size_t> m_chars;
};

Widths widthsOf(const CellStore& cells, const std::vector<int>& rows, int columnCount) {
    Widths widths(columnCount);
    for (int c = 0; c < columnCount; ++c)
        if (const std::string_view caption = cells.cell(c, 0); !caption.empty())
            widths.caption(c, caption.size());
    const size_t parts = par::partsFor(rows.size(), 1 << 16, 8);
    std::vector<Widths> found(parts, Widths(columnCount));
    par::runInParallel(parts, [&](size_t part) {
        Widths& w = found[part];
        for (size_t i = par::partStart(rows.size(), parts, part); i < par::partStart(rows.size(), parts, part + 1);
             ++i)
            for (int c = 0; c < columnCount; ++c)
                w.fit(c, cells.cell(c, rows[i]).size());
    });
    for (const Widths& w : found)
        widths.fit(w);
    return widths;
}

// The bytes of a piece of the sheet: room is made for the longest a row can be and then cut back to
// what was written, so the room is never filled beforehand (as resizing a string would).
class Bytes {
public:
    // Room for `n` more bytes at the end; then grew() to where they were written.
    char* room(size_t n) {
        if (m_size + n > m_capacity) {
            const size_t capacity = std::max(m_size + n, m_capacity * 2);
            std::unique_ptr<char[]> data(new char[capacity]);
            if (m_size > 0)
                std::memcpy(data.get(), m_data.get(), m_size);
            m_data = std::move(data);
            m_capacity = capacity;
        }
        return m_data.get() + m_size;
    }
    void grew(const char* end) { m_size = size_t(end - m_data.get()); }
    void append(std::string_view s) { grew(put(room(s.size()), s)); }
    void clear() { m_size = 0; }
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A whole number as typed, the most usual amount: digits alone, no leading zero, at most fifteen.
// numberOf() reads it as itself, and the sheet holds it just as it is written.
bool isPlainWhole(std::string_view cell) {
    if (cell.empty() || cell.size() > 15 || (cell[0] == '0' && cell.size() > 1))
        return false;
    for (const char c : cell)
        if (!isDigit(c))
            return false;
    return true;
}

// The sheet's XML, row by row.
class SheetRows {
public:
    SheetRows(const CellStore& cells, const std::vector<Column>& columns, int columnCount)
        : m_cells(cells), m_columns(columns), m_count(columnCount) {
        for (int c = 0; c < columnCount; ++c)
            m_names.push_back(columnName(c));
    }

    // Row `row` of the cells as the sheet's row `sheetRow` (from 1); the captions' row is bold and
    // all text.
    void row(Bytes& out, int row, uint32_t sheetRow, bool captions) const {
        char number[16];
        const auto [numberEnd, ec] = std::to_chars(number, number + sizeof number, sheetRow);
        (void)ec;
        const std::string_view rowNumber(number, size_t(numberEnd - number));
        size_t bound = 32;
        for (int c = 0; c < m_count; ++c)
            bound += m_cells.cell(c, row).size() * kMostPerByte + 96;
        char* const begin = out.room(bound);
        char* p = put(begin, "<row r=\"");
        p = put(p, rowNumber);
        p = put(p, "\">");
        const char* const empty = p;
        for (int c = 0; c < m_count; ++c) {
            const std::string_view cell = m_cells.cell(c, row);
            if (cell.empty())
                continue;
            p = put(p, "<c r=\"");
            p = put(p, m_names[size_t(c)]);
            p = put(p, rowNumber);
            if (!captions && m_columns[size_t(c)] == Column::Number) {
                if (isPlainWhole(cell)) {
                    p = put(p, "\"><v>");
                    p = put(p, cell);
                    p = put(p, "</v></c>");
                    continue;
                }
                if (const std::optional<double> v = numberOf(cell)) {
                    p = put(p, "\"><v>");
                    p = putNumber(p, *v);
                    p = put(p, "</v></c>");
                    continue;
                }
            } else if (!captions && m_columns[size_t(c)] == Column::Date) {
                if (const std::optional<Date> d = dateOf(cell)) {
                    p = put(p, "\" s=\"2\"><v>");
                    p = std::to_chars(p, p + 24, dayNumber(*d)).ptr;
                    p = put(p, "</v></c>");
                    continue;
                }
            }
            p = put(p, captions ? std::string_view("\" s=\"1\" t=\"inlineStr\"><is><t")
                                : std::string_view("\" t=\"inlineStr\"><is><t"));
            if (isXmlSpace(cell.front()) || isXmlSpace(cell.back()))
                p = put(p, " xml:space=\"preserve\"");
            *p++ = '>';
            p = putText(p, cell);
            p = put(p, "</t></is></c>");
        }
        if (p == empty) // no cell: no row
            return;
        p = put(p, "</row>");
        out.grew(p);
    }

private:
    const CellStore& m_cells;
    const std::vector<Column>& m_columns;
    int m_count;
    std::vector<std::string> m_names;
};

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kSheetName = "xl/worksheets/sheet1.xml";
constexpr std::string_view kSheetEnd = "</worksheet>";

std::string contentTypes() {
    return std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "</Types>";
}

std::string packageRelations() {
    return std::string(kXmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           std::string(kRelations) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

std::string workbookRelations() {
    return std::string(kXmlHead) +
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           std::string(kRelations) +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           std::string(kRelations) + "/styles\" Target=\"styles.xml\"/></Relationships>";
}

// The workbook: one sheet, and the range its filter covers.
std::string workbook(const std::string& filterRange) {
    std::string filter;
    if (!filterRange.empty())
        filter = "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">Sheet1!" +
                 filterRange + "</definedName></definedNames>";
    return std::string(kXmlHead) + "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
           std::string(kRelations) +
           "\"><bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
           filter + "</workbook>";
}

// The styles the cells name: 0 plain, 1 bold (the captions), 2 a date shown as dd.mm.yyyy.
std::string styles() {
    return std::string(kXmlHead) + "<styleSheet xmlns=\"" + std::string(kMain) +
           "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
}

// The sheet's start up to its rows: its extent, the frozen caption row, the columns' widths.
std::string sheetStart(const std::string& extent, const Widths& widths, int columnCount) {
    std::string s = std::string(kXmlHead) + "<worksheet xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" +
                    std::string(kRelations) + "\"><dimension ref=\"" + extent +
                    "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                    "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                    "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
                    "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (columnCount > 0) {
        s += "<cols>";
        for (int c = 0; c < columnCount; ++c) {
            // The width as stored: the characters' width and the cell's margins (5 pixels at a digit's
            // 7), in 256ths of a character.
            const int stored = (widths.width(c) * 7 + 5) * 256 / 7;
            char width[32];
            char* end = std::to_chars(width, width + sizeof width, stored / 256.0, std::chars_format::fixed).ptr;
            const std::string n = std::to_string(c + 1);
            s.append("<col min=\"").append(n).append("\" max=\"").append(n).append("\" width=\"");
            s.append(width, end).append("\" customWidth=\"1\"/>");
        }
        s += "</cols>";
    }
    return s + "<sheetData>";
}

std::string sheetEnd(const std::string& filterRange) {
    std::string s = "</sheetData>";
    if (!filterRange.empty())
        s += "<autoFilter ref=\"" + filterRange + "\"/>";
    return s +
           "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>" +
           std::string(kSheetEnd);
}

// The file's bytes, written as they come, in large writes; a failed write raises WriteFailed.
class Output {
public:
    Output(int fd, QString path) : m_fd(fd), m_path(std::move(path)) { m_buffer.reserve(kChunk); }
    void write(std::string_view bytes) {
        if (m_buffer.size() + bytes.size() > kChunk)
            flush();
        if (bytes.size() >= kChunk)
            writeAll(bytes);
        else
            m_buffer.append(bytes);
    }
    void flush() {
        writeAll(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    void writeAll(std::string_view bytes) {
        if (!os::writeAll(m_fd, bytes.data(), bytes.size()))
            fail(m_path, systemMessage(errno));
    }
    int m_fd;
    QString m_path;
    std::string m_buffer;
};

constexpr int kRowsPerPiece = 2048; // about 1.8 MB of XML for a typical register

// Each thread's own: the XML of the rows it makes, and its deflater.
struct Maker {
    explicit Maker(int level) : deflater(level) {}
    Bytes xml;
    zip::Deflater deflater;
};

// The whole archive written to `out`: the small parts, then the sheet made and deflated in pieces
// in parallel; `progress` counts the rows and is asked whether to stop. Gives the archive as made.
zip::Archive makeWorkbook(Output& out, const QString& path, const CellStore& cells, const std::vector<int>& rows,
                          const std::vector<Column>& columns, Deflation deflation, Progress* progress) {
    if (rows.size() > size_t(kMaxRows))
        fail(path, QStringLiteral("в листе Excel помещается не больше %1 строк").arg(kMaxRows));
    const int columnCount = std::min<int>(cells.columns(), int(columns.size()));
    const std::string lastRow = std::to_string(rows.size() + 1);
    const std::string extent = columnCount > 0 ? "A1:" + columnName(columnCount - 1) + lastRow : "A1";
    const std::string filterRange = columnCount > 0 ? "$A$1:$" + columnName(columnCount - 1) + "$" + lastRow : "";
    const Widths widths = widthsOf(cells, rows, columnCount);

    zip::Archive archive;
    std::string bytes;
    archive.add(bytes, "[Content_Types].xml", contentTypes());
    archive.add(bytes, "_rels/.rels", packageRelations());
    archive.add(bytes, "xl/workbook.xml", workbook(filterRange));
    archive.add(bytes, "xl/_rels/workbook.xml.rels", workbookRelations());
    archive.add(bytes, "xl/styles.xml", styles());
    archive.begin(bytes, kSheetName);
    out.write(bytes);

    const SheetRows sheetRows(cells, columns, columnCount);
    const std::string start = sheetStart(extent, widths, columnCount);
    const std::string end = sheetEnd(columnCount > 0 ? extent : "");
    const size_t pieces = std::max<size_t>(1, (rows.size() + kRowsPerPiece - 1) / kRowsPerPiece);
    const size_t parts = par::partsFor(pieces, 1, size_t(std::max(deflation.threads, 1)));
    std::vector<std::unique_ptr<Maker>> makers(parts);
    auto rowsOf = [&](size_t piece) {
        const size_t from = piece * kRowsPerPiece;
        return std::pair(from, std::min(rows.size(), from + kRowsPerPiece));
    };
    par::inOrder<zip::Piece>(
        pieces, parts, 2 * parts,
        [&](size_t part, size_t piece, zip::Piece& made) {
        if (!makers[part])
            makers[part] = std::make_unique<Maker>(deflation.level);
        Bytes& xml = makers[part]->xml;
        xml.clear();
        if (piece == 0) {
            xml.append(start);
            sheetRows.row(xml, 0, 1, true);
        }
        const auto [from, to] = rowsOf(piece);
        for (size_t i = from; i < to; ++i)
            sheetRows.row(xml, rows[i], uint32_t(i + 2), false);
        const bool last = piece + 1 == pieces;
        if (last)
            xml.append(end);
        makers[part]->deflater.deflate(xml.view(), last, made);
        },
        [&](size_t piece, const zip::Piece& made) {
        out.write(made.packed);
        archive.piece(made);
        if (progress) {
            const auto [from, to] = rowsOf(piece);
            progress->advance(int64_t(to - from));
        }
    },
        [&] { return progress && progress->stopped(); });
    if (progress && progress->stopped())
        throw Stopped{};
    bytes.clear();
    archive.end(bytes);
    archive.finish(bytes);
    out.write(bytes);
    out.flush();
    if (!archive.fits())
        fail(path, QStringLiteral("лист Excel вышел больше 4 ГБ"));
    return archive;
}

// The share of the progress the read-back takes, beside the rows written.
constexpr int64_t kReadBackShare = 4; // a quarter of the rows' count

int writeWorkbook(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  const std::vector<Column>& columns, Progress* progress) {
    if (progress)
        progress->setTotal(int64_t(rows.size()) + int64_t(rows.size()) / kReadBackShare);
    ReplacingFile temp = ReplacingFile::byName(path, NewFileMode::UserDefault); // the user chose where it goes
    if (Result<void> made = temp.check(); !made)
        throw WriteFailed{made.error()};
    const int fd = os::openExisting(temp.tempPath(), true);
    if (fd < 0)
        fail(path, systemMessage(errno));
    const ClosesFd closer{fd};
    Output out(fd, path);
    const zip::Archive archive = makeWorkbook(out, path, cells, rows, columns, Deflation{}, progress);

    // The file as it lies on the disk's way, read back: every part inflates to what was written.
    uint64_t plain = 0;
    for (const zip::Archive::Entry& e : archive.entries())
        plain += e.plainSize;
    const int64_t share = int64_t(rows.size()) / kReadBackShare;
    std::atomic<uint64_t> read{0};
    const bool whole = zip::readsBack(fd, archive.size(), archive, kSheetName, kSheetEnd, [&](uint64_t bytes) {
        if (!progress)
            return true;
        const uint64_t before = read.fetch_add(bytes);
        progress->advance(int64_t(double(before + bytes) / double(plain) * double(share)) -
                          int64_t(double(before) / double(plain) * double(share)));
        return !progress->stopped();
    });
    if (progress && progress->stopped())
        throw Stopped{};
    if (!whole)
        fail(path, QStringLiteral("книга Excel записана не полностью (нет места на диске?)"));
    if (!os::syncData(fd))
        fail(path, systemMessage(errno));
    if (progress && !progress->mayFinish())
        throw Stopped{};
    if (Result<void> committed = temp.commit(); !committed)
        throw WriteFailed{committed.error()};
    return int(rows.size());
}

} // namespace

Result<int> write(const QString& path, const CellStore& cells, const std::vector<int>& rows,
                  const std::vector<Column>& columns, Progress* progress) {
    try {
        return writeWorkbook(path, cells, rows, columns, progress);
    } catch (const WriteFailed& e) {
        return failure(e.why);
    } catch (const Stopped&) {
        return failure(QStringLiteral("остановлено"));
    } catch (const std::bad_alloc&) {
        return failure(
            QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), systemMessage(ENOMEM)));
    }
}

Result<uint64_t> writeBytes(int fd, const CellStore& cells, const std::vector<int>& rows,
                            const std::vector<Column>& columns, Deflation deflation) {
    try {
        Output out(fd, QStringLiteral("<bytes>"));
        return makeWorkbook(out, QStringLiteral("<bytes>"), cells, rows, columns, deflation, nullptr).size();
    } catch (const WriteFailed& e) {
        return failure(e.why);
    } catch (const std::bad_alloc&) {
        return failure(systemMessage(ENOMEM));
    }
}

} // namespace sheet
