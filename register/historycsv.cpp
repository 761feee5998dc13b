// Reading the old "history.csv": its lines, with damaged places skipped and lines run together
// taken apart again.
#include "register/historycsv.h"

#include "core/bytes.h"
#include "core/osfile.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace reg {

namespace {

// A read of a piece stops this far before the piece's end, unless it is the file's end: no line of
// the journal is nearly as long, so a line that runs past it is damaged.
constexpr size_t kLookahead = size_t(1) << 20;
constexpr size_t kPiece = size_t(4) << 20;

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// A time as the journal writes it, with the field separator behind it
// ("2025-03-07T14:05:09+03:00;", the offset may be "Z" or missing): where a line begins.
bool timeAt(const char* p, const char* end) {
    if (end - p < 20 || !digits(p, 4) || p[4] != '-' || !digits(p + 5, 2) || p[7] != '-' || !digits(p + 8, 2) ||
        p[10] != 'T' || !digits(p + 11, 2) || p[13] != ':' || !digits(p + 14, 2) || p[16] != ':' ||
        !digits(p + 17, 2))
        return false;
    p += 19;
    if (*p == 'Z')
        ++p;
    else if ((*p == '+' || *p == '-') && end - p >= 7 && digits(p + 1, 2) && p[3] == ':' && digits(p + 4, 2))
        p += 6;
    return p < end && *p == ';';
}

enum class Kind {
    Line,   // eight fields, ended by a line break
    Wide,   // more than eight, ended by a line break
    Short,  // fewer than eight, ended by a line break
    Damaged // a quote not closed, text after a closing quote, or no line break before the end
};

struct Parsed {
    Kind kind = Kind::Damaged;
    const char* next = nullptr; // where the next line begins (not for Damaged)
    int fields = 0;
};

class Parser {
public:
    // Reads lines from `p` on, up to the first that begins within kLookahead of `end` (unless
    // `atEnd`); returns where it stopped.
    Result<const char*> run(const char* p, const char* end, bool atEnd,
                            const std::function<Result<void>(HistoryLine&&)>& take) {
        if (!m_started) {
            m_started = true;
            p = afterColumnNames(p, end);
        }
        while (p < end && (atEnd || size_t(end - p) >= kLookahead)) {
            const Parsed r = parse(p, end);
            // A line of eight fields that begins with a time is a line; one whose first field is
            // some other text may be a line cut short within its time with the next one behind it.
            if (r.kind == Kind::Line && timeAt(p, end)) {
                if (Result<void> taken = give(take); !taken)
                    return failure(taken.error());
                p = r.next;
                continue;
            }
            if (r.kind == Kind::Short && r.fields == 1 && m_fields[0].empty()) {
                p = r.next; // an empty line
                continue;
            }
            // The physical line this one begins with; a line appended behind a cut-short one
            // begins inside it.
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* lineEnd = nl ? nl : end;
            const char* joined = nullptr;
            for (const char* q = p + 1; q < lineEnd && !joined; ++q)
                if (timeAt(q, end) && parse(q, end).kind == Kind::Line)
                    joined = q;
            if (joined) {
                ++m_read.damaged;
                const Parsed j = parse(joined, end);
                if (Result<void> taken = give(take); !taken)
                    return failure(taken.error());
                p = j.next;
                continue;
            }
            if (r.kind == Kind::Wide || r.kind == Kind::Line) {
                parse(p, end); // the fields again: the search above read others
                if (Result<void> taken = give(take); !taken)
                    return failure(taken.error());
                p = r.next;
                continue;
            }
            ++m_read.damaged;
            p = nl ? nl + 1 : end;
        }
        return p;
    }

    const CsvRead& read() const { return m_read; }

private:
    static const char* afterColumnNames(const char* p, const char* end) {
        static const char kBom[] = "\xEF\xBB\xBF";
        static const std::string kNames = QStringLiteral("Время;Пользователь;").toStdString();
        const bool bom = end - p >= 3 && std::memcmp(p, kBom, 3) == 0;
        const char* q = bom ? p + 3 : p;
        if (bom || (size_t(end - q) >= kNames.size() && std::memcmp(q, kNames.data(), kNames.size()) == 0)) {
            const char* nl = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q)));
            return nl ? nl + 1 : end;
        }
        return p;
    }

    // One line from `p`, its first eight fields into m_fields, unquoted.
    Parsed parse(const char* p, const char* end) {
        Parsed out;
        int n = 0;
        for (;;) {
            std::string& value = n < 8 ? m_fields[size_t(n)] : m_spare;
            value.clear();
            if (p < end && *p == '"') {
                ++p;
                for (;;) {
                    if (p >= end)
                        return out; // never closed
                    if (*p == '"') {
                        if (p + 1 < end && p[1] == '"') {
                            value += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    // A line of the journal's own inside the quotes: the quote was cut short.
                    if (*p == '\n' && timeAt(p + 1, end))
                        return out;
                    value += *p++;
                }
            } else {
                const char* start = p;
                while (p < end && *p != ';' && *p != '\n')
                    ++p;
                std::string_view v(start, size_t(p - start));
                if (!v.empty() && v.back() == '\r')
                    v.remove_suffix(1);
                value.assign(v.data(), v.size());
            }
            ++n;
            if (p >= end)
                return out; // no line break: cut short
            if (*p == ';') {
                ++p;
                continue;
            }
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            if (*p != '\n')
                return out; // text after a closing quote
            out.next = p + 1;
            out.fields = n;
            out.kind = n == 8 ? Kind::Line : n > 8 ? Kind::Wide : Kind::Short;
            return out;
        }
    }

    static QString valueOf(const std::string& raw) {
        // The apostrophe the writer put before a text that starts like a formula, or like itself.
        const size_t from = !raw.empty() && raw.front() == '\'' ? 1 : 0;
        return QString::fromUtf8(raw.data() + from, qsizetype(raw.size() - from));
    }

    Result<void> give(const std::function<Result<void>(HistoryLine&&)>& take) {
        ++m_read.lines;
        return take(HistoryLine{valueOf(m_fields[0]), valueOf(m_fields[1]), valueOf(m_fields[2]),
                                valueOf(m_fields[3]), valueOf(m_fields[4]), valueOf(m_fields[5]),
                                valueOf(m_fields[6]), valueOf(m_fields[7])});
    }

    std::array<std::string, 8> m_fields;
    std::string m_spare;
    CsvRead m_read;
    bool m_started = false;
};

} // namespace

Result<CsvRead> readHistoryCsv(std::string_view bytes, const std::function<Result<void>(HistoryLine&&)>& take) {
    Parser parser;
    if (Result<const char*> done = parser.run(bytes.data(), bytes.data() + bytes.size(), true, take); !done)
        return failure(done.error());
    return parser.read();
}

Result<CsvRead> readHistoryCsvFile(const QString& path, const std::function<Result<void>(HistoryLine&&)>& take) {
    const int fd = openRegularFile(path);
    if (fd < 0)
        return failure(cannotRead(path, errno));
    const ClosesFd closer{fd};
    // A small file is read in one piece of its size (one byte more, to see its end).
    const int64_t size = os::sizeOf(fd);
    const size_t piece = size >= 0 && size_t(size) < kPiece ? size_t(size) + 1 : kPiece;
    Parser parser;
    std::vector<char> buffer;
    size_t held = 0; // bytes of `buffer` not yet read through
    for (bool atEnd = false; !atEnd;) {
        buffer.resize(held + piece);
        size_t got = 0;
        if (!readWhole(fd, buffer.data() + held, piece, got))
            return failure(cannotRead(path, errno));
        atEnd = got < piece;
        held += got;
        const char* start = buffer.data();
        const Result<const char*> stopped = parser.run(start, start + held, atEnd, take);
        if (!stopped)
            return failure(stopped.error());
        const size_t used = size_t(*stopped - start);
        std::memmove(buffer.data(), buffer.data() + used, held - used);
        held -= used;
    }
    return parser.read();
}

} // namespace reg
