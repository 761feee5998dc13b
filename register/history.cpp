// The journal beside the register: the lines of a save, writing them, reading them back.
#include "register/history.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

namespace {

// Keeps a journal of what each register save changed, as lines of eight fields separated by
// semicolons. saveWithHistory has changesOfSave compare the touched cells with the register file
// still on disk, then writes the register, and after that appends the lines through appendHistory.
// The comparison has to come first, since the old values are read from the file about to be
// replaced. Reading goes through LineReader, which hands out raw fields for lineOf to decode;
// recordHistory and deletedRecords filter on those raw bytes first. Records are matched by receipt
// number rather than by row.
const char16_t* const kFieldNames[kFields + 1] = {
    u"№ квитанции",
    u"Ф.И.О.",
    u"№ телефона",
    u"Модель телефона",
    u"IMEI",
    u"№ АКБ",
    u"Неисправность",
    u"Дата приема",
    u"Ориентировочная цена",
    u"Дата возврата",
    u"Готовность",
    u"Комплектность",
    u"Себестоимость",
    u"Цена",
    u"Квитанция напечатана",
    u"Фирма",
    u"Мастер",
    u"Контакт мастера",
    u"Гарантия",
    u"Заголовок квитанции",
    u"Выполненные работы",
    u"Валюта",
    u"Следующий № квитанции",
};

// The byte order mark is also what LineReader looks for to know that the first line holds column
// names. The names stand in the order in which appendHistory writes the fields and lineOf reads
// them.
const char* const kHeaderLine = "\xEF\xBB\xBF"
                                "Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n";

// The record settings: every record holds them, the journal keeps them once per save.
constexpr int kRecordSettingsFields[] = {FirmInfoField, MasterNameField, MasterContactField, ReceiptHeaderField,
                                         CurrencyNameField};

// Field texts indexed by field number, kept in the file's own bytes so that they compare directly
// with the cells.
struct OldRecord {
    std::array<std::string, kFields> fields;
};

// `first` stays empty when the file can't be opened or is shorter than one record; `counter` means
// something only when `first` is set.
struct OldFile {
    std::unordered_map<std::string, OldRecord> records; // the receipts looked for, as found
    std::optional<OldRecord> first;
    int32_t counter = 0;
};

void takeRecord(const char* bytes, std::unordered_map<std::string, OldRecord>& into) {
    OldRecord r;
    for (int f = 0; f < kFields; ++f)
        r.fields[size_t(f)] = std::string(fieldAt(bytes, f));
    // The key is copied into the map before the assignment empties `r`, since std::move by itself
    // moves nothing.
    into[r.fields[ReceiptNo]] = std::move(r);
}

// Reads the first record and the records of the receipts wanted: first at the rows they are
// likely at (their row before the save, less one), then by a scan of the whole file for those not
// found there. The scan reads the file in pieces, so its memory stays small.
OldFile readOld(const QString& path, const std::unordered_map<std::string, int>& wanted) {
    OldFile out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char one[kRecordSize];
    // Repeats pread until all bytes are in, because one call may return fewer and a signal may
    // interrupt it. A result below `bytes` means the file ended or the read failed.
    auto readAt = [fd](char* into, size_t bytes, off_t at) {
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(fd, into + done, bytes - done, at + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        return done;
    };
    if (readAt(one, kRecordSize, 0) == size_t(kRecordSize)) {
        OldRecord r;
        for (int f = 0; f < kFields; ++f)
            r.fields[size_t(f)] = std::string(fieldAt(one, f));
        out.first = std::move(r);
        // Copied out with memcpy, as the offset in the buffer need not be aligned for an int32_t.
        int32_t counter;
        std::memcpy(&counter, one + kNextReceiptNoOffset, sizeof counter);
        out.counter = counter;
    }
    size_t missing = 0;
    for (const auto& [key, row] : wanted) {
        // Row 1 lies at offset 0, so row 3 is read at 2 * kRecordSize. The receipt number must
        // match too, as another record may be stored there; row 0 marks a receipt without a known
        // row and goes straight to the scan.
        if (row >= 1 && readAt(one, kRecordSize, off_t(row - 1) * kRecordSize) == size_t(kRecordSize) &&
            fieldAt(one, ReceiptNo) == key)
            takeRecord(one, out.records);
        else
            ++missing;
    }
    if (missing > 0) {
        constexpr size_t kPiece = 1024;
        std::vector<char> piece(kPiece * kRecordSize);
        for (off_t at = 0;; at += off_t(piece.size())) {
            const size_t got = readAt(piece.data(), piece.size(), at);
            // Takes whole records only; a cut record at the end of the file is left out.
            for (size_t i = 0; i + kRecordSize <= got; i += kRecordSize) {
                const std::string_view key = fieldAt(piece.data() + i, ReceiptNo);
                auto it = wanted.find(std::string(key));
                // The first record with a number wins, so a later duplicate doesn't replace it,
                // nor one already found at its likely row.
                if (it != wanted.end() && !out.records.count(it->first))
                    takeRecord(piece.data() + i, out.records);
            }
            // A short piece is the last one. A file that ends exactly on a piece boundary costs
            // one more read, which returns 0.
            if (got < piece.size())
                break;
        }
    }
    ::close(fd);
    return out;
}

QString text(std::string_view bytes) {
    return cp1251::decode(bytes);
}

// A text a spreadsheet would take for a formula gets an apostrophe in front, as does one that
// starts with an apostrophe, so that reading takes exactly one off again.
void putField(std::string& out, const QString& value) {
    QByteArray bytes = value.toUtf8();
    // The test for '\0' is needed because strchr also finds the terminator of its list. So "-5" is
    // written as "'-5" and "'a" as "''a", while a lone "-" or "+" stays as it is.
    if (!bytes.isEmpty() && bytes[0] != '\0' && std::strchr("=+-@'", bytes[0]) &&
        !(bytes.size() == 1 && (bytes[0] == '-' || bytes[0] == '+')))
        bytes.prepend('\'');
    if (bytes.contains(';') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        out += '"';
        // Quotes inside a quoted field are doubled: a"b;c becomes "a""b;c".
        for (char c : bytes) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    } else {
        out.append(bytes.constData(), size_t(bytes.size()));
    }
}

// Walks the journal's lines; each line's eight fields are handed over as raw bytes, unquoted.
class LineReader {
public:
    // Keeps pointers into `bytes`, which must outlive the reader. Without a byte order mark no
    // line is skipped and reading starts at the very first one.
    explicit LineReader(const QByteArray& bytes) : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size()) {
        const char* bom = "\xEF\xBB\xBF";
        if (m_end - m_p >= 3 && std::memcmp(m_p, bom, 3) == 0) {
            // The line of column names.
            const char* nl = static_cast<const char*>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
            m_p = nl ? nl + 1 : m_end;
        }
    }
    // False at the end, or at a last line cut short.
    bool next(std::array<std::string_view, 8>& fields) {
        while (m_p < m_end) {
            int n = 0;
            m_scratchUsed = 0;
            bool complete = false;
            while (m_p < m_end) {
                std::string_view value;
                if (*m_p == '"') {
                    std::string& s = scratch();
                    ++m_p;
                    bool closed = false;
                    while (m_p < m_end) {
                        if (*m_p == '"') {
                            if (m_p + 1 < m_end && m_p[1] == '"') {
                                s += '"';
                                m_p += 2;
                                continue;
                            }
                            ++m_p;
                            closed = true;
                            break;
                        }
                        s += *m_p++;
                    }
                    // No closing quote before the end means the text was cut short. Reading stops
                    // here, as no line end can be told from a line break inside the quotes.
                    if (!closed)
                        return false;
                    value = s;
                } else {
                    const char* start = m_p;
                    while (m_p < m_end && *m_p != ';' && *m_p != '\n')
                        ++m_p;
                    value = std::string_view(start, size_t(m_p - start));
                    // Drops the carriage return of a CRLF line end from an unquoted last field;
                    // after a quoted one it is skipped further down.
                    if (!value.empty() && value.back() == '\r')
                        value.remove_suffix(1);
                }
                // Fields past the eighth are counted but not stored, so a longer line is still
                // accepted with its first eight.
                if (n < 8)
                    fields[size_t(n)] = value;
                ++n;
                // The bytes ended without a line feed, so `complete` stays false and the line is
                // not handed over.
                if (m_p >= m_end)
                    break;
                if (*m_p == ';') {
                    ++m_p;
                    continue;
                }
                if (*m_p == '\r')
                    ++m_p;
                if (m_p < m_end && *m_p == '\n') {
                    ++m_p;
                    complete = true;
                    break;
                }
            }
            if (!complete)
                return false;
            if (n >= 8)
                return true; // a line of fewer fields is no line of ours
        }
        return false;
    }

private:
    // Hands out the next slot for a quoted text, reusing the strings of earlier lines and adding
    // one only when a line has more quoted fields than any before it.
    std::string& scratch() {
        if (m_scratchUsed == m_scratch.size())
            m_scratch.emplace_back();
        std::string& s = m_scratch[m_scratchUsed++];
        s.clear();
        return s;
    }
    const char* m_p;
    const char* m_end;
    // Unquoted texts of the current line; growing a deque keeps the earlier ones where they are.
    std::deque<std::string> m_scratch;
    size_t m_scratchUsed = 0;
};

// Undoes the apostrophe of putField, exactly one: "''a" gives back "'a", and "'-5" gives "-5".
QString valueOf(std::string_view raw) {
    if (!raw.empty() && raw.front() == '\'')
        raw.remove_prefix(1);
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

HistoryLine lineOf(const std::array<std::string_view, 8>& f) {
    return HistoryLine{valueOf(f[0]), valueOf(f[1]), valueOf(f[2]), valueOf(f[3]),
                       valueOf(f[4]), valueOf(f[5]), valueOf(f[6]), valueOf(f[7])};
}

// A file that can't be opened reads as empty, so to the callers a missing journal is one without
// lines.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Strips the same apostrophe as valueOf but leaves the bytes undecoded, so that recordHistory can
// pass over other receipts cheaply.
std::string_view rawReceipt(std::string_view raw) {
    if (!raw.empty() && raw.front() == '\'')
        raw.remove_prefix(1);
    return raw;
}

} // namespace

QString historyFieldName(int field) {
    if (field < 0 || field > kCounterField)
        return {};
    return QString::fromUtf16(kFieldNames[field]);
}

// Matches the exact text stored in the journal, so changing an entry of kFieldNames makes lines
// already written under the old name unrecognised here (-1). The table's order must follow the
// field numbers.
int historyFieldOf(const QString& name) {
    for (int f = 0; f <= kCounterField; ++f)
        if (name == QStringView(kFieldNames[f]))
            return f;
    return -1;
}

// Falls back to the numeric user id when the system has no account entry for it.
HistoryAuthor thisComputer() {
    HistoryAuthor who;
    if (const passwd* pw = ::getpwuid(::geteuid()))
        who.user = QString::fromLocal8Bit(pw->pw_name);
    else
        who.user = QString::number(::geteuid());
    who.computer = QSysInfo::machineHostName();
    return who;
}

QString historyTime(const QDateTime& when) {
    const int offset = when.offsetFromUtc();
    // The sign is taken off before dividing and written once: an offset of -12600 seconds gives
    // 210 minutes and thus "-03:30".
    const int minutes = std::abs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Must run while the file at `registerPath` still holds the previous save. It looks at what each
// receipt number held before and holds now, so a record that merely moved to another row yields no
// lines. A record renumbered from 5 to 8 comes out as an intake of 8 and a deletion of 5, unless 8
// was itself held before.
std::vector<HistoryLine> changesOfSave(const QString& registerPath, const CellStore& cells,
                                       const RecordSettings& recordSettings, std::string_view receiptHeader,
                                       const std::unordered_map<std::string, std::string>& restored,
                                       const QDateTime& when, const HistoryAuthor& who) {
    // The receipts rows held before they were written, with the row to look at first.
    std::unordered_map<std::string, int> before;
    std::vector<int> rows;
    for (const auto& [row, key] : cells.touchedRows()) {
        if (row < 1)
            continue;
        rows.push_back(row);
        // The first row seen for a receipt is kept; it is only a hint for readOld, which checks
        // it.
        if (!key.empty())
            before.try_emplace(key, row);
    }
    // Row 0 says that no row is known, unless a touched row has already given one for this
    // receipt.
    for (const std::string& key : cells.removedKeys())
        before.try_emplace(key, 0);
    // Sorted so that lines come out in row order and the lowest row speaks for a receipt number
    // held twice.
    std::sort(rows.begin(), rows.end());
    const OldFile old = readOld(registerPath, before);

    const QString time = historyTime(when);
    std::vector<HistoryLine> lines;
    auto add = [&](const QString& receipt, const QString& act, int field, const QString& was, const QString& is) {
        lines.push_back(HistoryLine{time, who.user, who.computer, receipt, act, historyFieldName(field), was, is});
    };

    std::unordered_map<std::string, int> now; // receipt -> the written row that holds it
    for (int row : rows) {
        const std::string_view key = cells.cell(ReceiptNo, row);
        if (!key.empty())
            now.try_emplace(std::string(key), row);
    }
    for (int row : rows) {
        const std::string key(cells.cell(ReceiptNo, row));
        // Skips emptied rows and further rows with a number already claimed by a lower one.
        if (key.empty() || now.at(key) != row)
            continue;
        const QString receipt = text(key);
        const auto back = restored.find(key);
        const auto was = before.count(key) ? old.records.find(key) : old.records.end();
        // A restoration is tested first, ahead of whatever the file holds under that number; a
        // receipt not found in the old file counts as taken in.
        const QString act = back != restored.end()     ? action::restoral
                            : was != old.records.end() ? action::edit
                                                       : action::intake;
        for (int c = 0; c < kColumns; ++c) {
            const int field = fieldOfColumn(c);
            // Cut to what the file can hold before comparing, since otherwise a text too long for
            // its field would be journalled as changed whenever its row is written.
            const std::string_view is = cutToField(cells.cell(c, row));
            std::string_view wasText;
            // The old texts of a restored record count as empty, so every filled column is listed.
            // Its receipt line is written even if the number is unchanged: a record deleted as 812
            // and restored as 815 gets 812 as the old value, which deletedFrom needs to close that
            // deletion.
            if (back != restored.end()) {
                if (c == ReceiptNo)
                    wasText = back->second;
            } else if (was != old.records.end()) {
                wasText = was->second.fields[size_t(field)];
            }
            // A restoration names the receipt the record was deleted under, renumbered or not.
            if (is != wasText || (back != restored.end() && c == ReceiptNo))
                add(receipt, act, field, text(wasText), text(is));
        }
    }
    // Receipts held before and by no written row now: deleted.
    std::vector<const std::string*> gone;
    for (const auto& [key, row] : before)
        if (!now.count(key) && old.records.count(key))
            gone.push_back(&key);
    // Shorter numbers first, then by bytes, which puts "99" before "812" and replaces the map's
    // arbitrary order with a fixed one.
    std::sort(gone.begin(), gone.end(), [](const std::string* a, const std::string* b) {
        return a->size() != b->size() ? a->size() < b->size() : *a < *b;
    });
    for (const std::string* key : gone) {
        const OldRecord& r = old.records.at(*key);
        for (int c = 0; c < kColumns; ++c) {
            const std::string& was = r.fields[size_t(fieldOfColumn(c))];
            // Empty columns get no line; deletedFrom leaves them empty when it rebuilds the
            // record.
            if (!was.empty())
                add(text(*key), action::removal, fieldOfColumn(c), text(was), {});
        }
    }

    // The settings every record carries, against the file's first record; a register with no
    // record to save carries none.
    if (!cells.cell(ReceiptNo, 1).empty()) {
        // Indexed by field number, so each setting has to stay at its field's position; the empty
        // entries belong to fields that are not settings.
        const std::string_view newSettings[kFields] = {{},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       {},
                                                       recordSettings.firmInfo,
                                                       recordSettings.masterName,
                                                       recordSettings.masterContact,
                                                       {},
                                                       receiptHeader,
                                                       {},
                                                       recordSettings.currencyName};
        for (int field : kRecordSettingsFields) {
            const std::string_view is = cutToField(newSettings[field]);
            // With no earlier record the old value is empty, so the first save lists every setting
            // that has a text.
            const std::string_view was = old.first ? std::string_view(old.first->fields[size_t(field)]) : "";
            if (is != was)
                add({}, action::settings, field, text(was), text(is));
        }
        // The counter is a number outside the text fields, hence its own comparison. Without an
        // earlier record it is written in any case, with an empty old value.
        if (!old.first || old.counter != recordSettings.nextReceiptNo)
            add({}, action::settings, kCounterField, old.first ? QString::number(old.counter) : QString(),
                QString::number(recordSettings.nextReceiptNo));
    }
    return lines;
}

// Returns an empty text on success, otherwise the system's message. With no lines the file is
// neither opened nor created.
QString appendHistory(const QString& path, const std::vector<HistoryLine>& lines) {
    if (lines.empty())
        return {};
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemMessage(errno);
    std::string out;
    out.reserve(lines.size() * 96);
    struct stat st {};
    // The size is taken before writing: zero means the column names are still due, and it is also
    // the length to go back to after a partial write.
    const bool fresh = ::fstat(fd, &st) == 0 && st.st_size == 0;
    if (fresh)
        out += kHeaderLine;
    for (const HistoryLine& l : lines) {
        for (const QString* v : {&l.time, &l.user, &l.computer, &l.receipt, &l.action, &l.field, &l.before}) {
            putField(out, *v);
            out += ';';
        }
        putField(out, l.after);
        out += '\n';
    }
    QString error;
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts nothing without an error is reported as a full disk, which also
        // keeps the loop from running forever.
        if (n <= 0) {
            error = systemMessage(n < 0 ? errno : ENOSPC);
            break;
        }
        done += size_t(n);
    }
    if (error.isEmpty() && ::fdatasync(fd) != 0)
        error = systemMessage(errno);
    // Applies to a partial write only; when all bytes were written but the sync failed, the lines
    // stay. Going back to the old size drops all of this call's lines, and in a new file the
    // column names too, so the next call writes them again.
    if (!error.isEmpty() && done > 0 && done < out.size()) {
        // A line cut short is taken back, so the next save's lines start on a line of their own.
        if (::ftruncate(fd, st.st_size) != 0) {
            // Reading leaves a line cut short out; the next lines then join it, and only it is lost.
        }
    }
    ::close(fd);
    // A new file also needs its folder entry on disk, which syncing the file's own data doesn't
    // cover.
    if (error.isEmpty() && fresh)
        syncFolder(QFile::encodeName(QFileInfo(path).absolutePath()).toStdString());
    return error;
}

Result<HistorySave, SaveFailure> saveWithHistory(const QString& path, CellStore& cells,
                                                 const RecordSettings& settings, RepairRecord& buffer,
                                                 const SaveOptions& options,
                                                 const std::unordered_map<std::string, std::string>& restored,
                                                 const QDateTime& when, const HistoryAuthor& who) {
    // Copied before saveRegister gets the buffer, which it may change.
    const std::string header(buffer.field(ReceiptHeaderField));
    const std::vector<HistoryLine> lines = changesOfSave(path, cells, settings, header, restored, when, who);
    SaveResult saved = saveRegister(path, cells, settings, buffer, options);
    // After a failed save the journal is not written and the touched marks remain, so a repeated
    // save finds the same changes.
    if (!saved)
        return tl::unexpected(std::move(saved.error()));
    HistorySave out{std::move(*saved), {}};
    cells.forgetTouched();
    // The register is already saved at this point, so a journal failure is passed on in the result
    // rather than turned into a failed save.
    out.historyError = appendHistory(QFileInfo(path).dir().filePath(kHistoryFileName), lines);
    return out;
}

std::vector<HistoryLine> readHistory(const QString& path) {
    const QByteArray bytes = readAll(path);
    LineReader reader(bytes);
    std::array<std::string_view, 8> f;
    std::vector<HistoryLine> out;
    while (reader.next(f))
        out.push_back(lineOf(f));
    return out;
}

// Compares receipt bytes before decoding, so only matching lines are converted. The reversal puts
// the newest line first, which also turns round the order of lines within one save.
std::vector<HistoryLine> recordHistory(const QString& path, const QString& receipt) {
    const QByteArray bytes = readAll(path);
    const QByteArray wanted = receipt.toUtf8();
    const std::string_view key(wanted.constData(), size_t(wanted.size()));
    LineReader reader(bytes);
    std::array<std::string_view, 8> f;
    std::vector<HistoryLine> out;
    while (reader.next(f))
        if (rawReceipt(f[3]) == key)
            out.push_back(lineOf(f));
    std::reverse(out.begin(), out.end());
    return out;
}

// Rebuilds deleted records by replaying lines in journal order: a deletion opens an entry and a
// restoration closes it. The newest deletion comes first in the result.
std::vector<DeletedRecord> deletedFrom(const std::vector<HistoryLine>& lines) {
    const QString receiptField = historyFieldName(ReceiptNo);
    // Receipt -> its last deletion not followed by a restoration of it, and when it was deleted.
    std::unordered_map<std::string, std::pair<size_t, DeletedRecord>> open;
    size_t counter = 0;
    const HistoryLine* group = nullptr; // the first line of the deletion being read
    for (const HistoryLine& l : lines) {
        if (l.action == action::removal) {
            // A new deletion begins at a receipt number line, at another receipt, or after a line
            // of another kind. Deleting 812 twice in a row thus gives two groups, the later
            // replacing the earlier with a higher counter.
            const std::string receipt = l.receipt.toStdString();
            // Every deletion's lines start with the receipt's.
            if (!group || group->receipt != l.receipt || l.field == receiptField) {
                DeletedRecord d;
                d.receipt = l.receipt;
                d.time = l.time;
                d.user = l.user;
                d.computer = l.computer;
                open[receipt] = {++counter, std::move(d)};
                group = &l;
            }
            const int field = historyFieldOf(l.field);
            // The journal stores field names, so the name is turned into a field number and that
            // into the column holding it.
            for (int c = 0; c < kColumns; ++c)
                if (fieldOfColumn(c) == field)
                    open[receipt].second.columns[size_t(c)] = l.before;
            continue;
        }
        group = nullptr;
        // Erases by the old value, the number the record was deleted under, not by the number it
        // carries now.
        if (l.action == action::restoral && l.field == receiptField)
            open.erase(l.before.toStdString());
    }
    std::vector<std::pair<size_t, DeletedRecord>> sorted;
    sorted.reserve(open.size());
    for (auto& [receipt, d] : open)
        sorted.push_back(std::move(d));
    // The counter orders the deletions by their place in the journal, so time texts with different
    // offsets need no comparing.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<DeletedRecord> out;
    out.reserve(sorted.size());
    for (auto& [n, d] : sorted)
        out.push_back(std::move(d));
    return out;
}

// Filters on raw bytes and passes deletedFrom a shortened list. The receipt field's name can be
// compared raw because putField writes it without quotes or apostrophe.
std::vector<DeletedRecord> deletedRecords(const QString& path) {
    // Only the deletions and the restorations' receipts are taken apart whole.
    const QByteArray bytes = readAll(path);
    const QByteArray removal = action::removal.toUtf8();
    const QByteArray restoral = action::restoral.toUtf8();
    const QByteArray receiptField = historyFieldName(ReceiptNo).toUtf8();
    const std::string_view removalKey(removal.constData(), size_t(removal.size()));
    const std::string_view restoralKey(restoral.constData(), size_t(restoral.size()));
    const std::string_view receiptKey(receiptField.constData(), size_t(receiptField.size()));
    std::vector<HistoryLine> lines;
    LineReader reader(bytes);
    std::array<std::string_view, 8> f;
    bool lastTaken = false;
    while (reader.next(f)) {
        const bool take = f[4] == removalKey || (f[4] == restoralKey && f[5] == receiptKey);
        if (take)
            lines.push_back(lineOf(f));
        else if (lastTaken)
            lines.push_back(HistoryLine{}); // keeps two deletions apart that only other lines parted
        lastTaken = take;
    }
    return deletedFrom(lines);
}

} // namespace reg
