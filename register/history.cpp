// The history of a save: its lines, found against the file it replaces; writing them with the
// register; reading them back.
#include "register/history.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/osfile.h"
#include "register/journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace reg {

namespace {

// The journal's names of the fields, the counter's last; the record settings, which every record
// holds and the journal keeps once per save.
const QStringList& fieldNames() {
    static const QStringList names = historyNames();
    return names;
}
const std::vector<int>& settingsFields() {
    static const std::vector<int> fields = recordSettingFields();
    return fields;
}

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
    const int fd = os::openExisting(path);
    if (fd < 0)
        return out;
    char one[kRecordSize];
    auto readAt = [fd](char* into, size_t bytes, int64_t at) {
        size_t done = 0;
        while (done < bytes) {
            const int64_t n = os::readAt(fd, into + done, bytes - done, at + int64_t(done));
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
        int32_t counter;
        std::memcpy(&counter, one + kNextReceiptNoOffset, sizeof counter);
        out.counter = counter;
    }
    size_t missing = 0;
    for (const auto& [key, row] : wanted) {
        if (row >= 1 && readAt(one, kRecordSize, int64_t(row - 1) * kRecordSize) == size_t(kRecordSize) &&
            fieldAt(one, ReceiptNo) == key)
            takeRecord(one, out.records);
        else
            ++missing;
    }
    if (missing > 0) {
        constexpr size_t kPiece = 1024;
        std::vector<char> piece(kPiece * kRecordSize);
        for (int64_t at = 0;; at += int64_t(piece.size())) {
            const size_t got = readAt(piece.data(), piece.size(), at);
            for (size_t i = 0; i + kRecordSize <= got; i += kRecordSize) {
                const std::string_view key = fieldAt(piece.data() + i, ReceiptNo);
                auto it = wanted.find(std::string(key));
                if (it != wanted.end() && !out.records.count(it->first))
                    takeRecord(piece.data() + i, out.records);
            }
            if (got < piece.size())
                break;
        }
    }
    os::closeFile(fd);
    return out;
}

QString text(std::string_view bytes) {
    return cp1251::decode(bytes);
}

// The deleted records, folded from the deletions' lines and the restorations' receipt lines as they
// come, oldest first: memory for the records still listed, not for the lines.
class DeletedFold {
public:
    // A line; `apart` when other lines of the journal came between it and the one before.
    void add(const HistoryLine& l, bool apart) {
        if (apart)
            m_group = false;
        if (l.action == action::removal) {
            const std::string receipt = l.receipt.toStdString();
            // Every deletion's lines start with the receipt's.
            if (!m_group || m_groupReceipt != l.receipt || l.field == m_receiptField) {
                DeletedRecord d;
                d.receipt = l.receipt;
                d.time = l.time;
                d.user = l.user;
                d.computer = l.computer;
                m_open[receipt] = {++m_counter, std::move(d)};
                m_group = true;
                m_groupReceipt = l.receipt;
            }
            const int field = historyFieldOf(l.field);
            for (int c = 0; c < kColumns; ++c)
                if (fieldOfColumn(c) == field)
                    m_open[receipt].second.columns[size_t(c)] = l.before;
            return;
        }
        m_group = false;
        if (l.action == action::restoral && l.field == m_receiptField)
            m_open.erase(l.before.toStdString());
    }

    // The last deleted first.
    std::vector<DeletedRecord> take() {
        std::vector<std::pair<size_t, DeletedRecord>> sorted;
        sorted.reserve(m_open.size());
        for (auto& [receipt, d] : m_open)
            sorted.push_back(std::move(d));
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<DeletedRecord> out;
        out.reserve(sorted.size());
        for (auto& [n, d] : sorted)
            out.push_back(std::move(d));
        return out;
    }

private:
    const QString m_receiptField = historyFieldName(ReceiptNo);
    // Receipt -> its last deletion not followed by a restoration of it, and when it was deleted.
    std::unordered_map<std::string, std::pair<size_t, DeletedRecord>> m_open;
    size_t m_counter = 0;
    bool m_group = false; // a deletion's lines are being read
    QString m_groupReceipt;
};

// The journal at `path`, if there is one to read.
std::optional<Journal> openToRead(const QString& path) {
    try {
        Result<std::optional<Journal>> opened = Journal::open(path, Journal::Open::IfThere);
        if (opened)
            return std::move(*opened);
    } catch (const std::exception&) {
        // out of memory while an old journal was read in: none to read this time
    }
    return std::nullopt;
}

} // namespace

QString historyFieldName(int field) {
    if (field < 0 || field > kCounterField)
        return {};
    return fieldNames()[field];
}

int historyFieldOf(const QString& name) {
    return int(fieldNames().indexOf(name));
}

HistoryAuthor thisComputer() {
    HistoryAuthor who;
    who.user = os::userName();
    who.computer = os::computerName();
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
        if (!key.empty())
            before.try_emplace(key, row);
    }
    // A removed record is looked for where it was: the row it was removed from.
    for (size_t i = 0; i < cells.removedKeys().size(); ++i)
        before.try_emplace(cells.removedKeys()[i], cells.removedRows()[i]);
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
        if (key.empty() || now.at(key) != row)
            continue;
        const QString receipt = text(key);
        const auto back = restored.find(key);
        const auto was = before.count(key) ? old.records.find(key) : old.records.end();
        const QString act = back != restored.end()     ? action::restoral
                            : was != old.records.end() ? action::edit
                                                       : action::intake;
        for (int c = 0; c < kColumns; ++c) {
            const int field = fieldOfColumn(c);
            const std::string_view is = cutToField(cells.cell(c, row));
            std::string_view wasText;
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
    std::sort(gone.begin(), gone.end(), [](const std::string* a, const std::string* b) {
        return a->size() != b->size() ? a->size() < b->size() : *a < *b;
    });
    for (const std::string* key : gone) {
        const OldRecord& r = old.records.at(*key);
        for (int c = 0; c < kColumns; ++c) {
            const std::string& was = r.fields[size_t(fieldOfColumn(c))];
            if (!was.empty())
                add(text(*key), action::removal, fieldOfColumn(c), text(was), {});
        }
    }

    // The settings every record carries, against the file's first record; a register with no
    // record to save carries none.
    if (!cells.cell(ReceiptNo, 1).empty()) {
        RecordSettings now = recordSettings;
        now.receiptHeader = std::string(receiptHeader);
        for (int field : settingsFields()) {
            const std::string_view is = cutToField(settingOf(now, field));
            const std::string_view was = old.first ? std::string_view(old.first->fields[size_t(field)]) : "";
            if (is != was)
                add({}, action::settings, field, text(was), text(is));
        }
        if (!old.first || old.counter != recordSettings.nextReceiptNo)
            add({}, action::settings, kCounterField, old.first ? QString::number(old.counter) : QString(),
                QString::number(recordSettings.nextReceiptNo));
    }
    return lines;
}

QString appendHistory(const QString& path, const std::vector<HistoryLine>& lines) {
    if (lines.empty())
        return {};
    Result<std::optional<Journal>> journal = Journal::open(path, Journal::Open::Create);
    if (!journal)
        return journal.error();
    const Result<void> added = (*journal)->addDone(lines);
    return added ? QString() : added.error();
}

QString settleJournal(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    Result<std::optional<Journal>> journal = Journal::open(path, Journal::Open::IfThere);
    if (!journal)
        return journal.error();
    if (!*journal)
        return {};
    const Result<void> judged = (*journal)->judge();
    return judged ? QString() : judged.error();
}

Result<HistorySave, SaveFailure> saveWithHistory(const QString& path, CellStore& cells,
                                                 const RecordSettings& settings, RepairRecord& buffer,
                                                 const SaveOptions& options,
                                                 const std::unordered_map<std::string, std::string>& restored,
                                                 const QDateTime& when, const HistoryAuthor& who) {
    const std::string header(buffer.field(ReceiptHeaderField));
    const std::vector<HistoryLine> lines = changesOfSave(path, cells, settings, header, restored, when, who);
    QString historyError;
    const QString journalPath = QFileInfo(path).dir().filePath(kDatabaseFileName);
    // A save a stopped program left pending is judged against the register it may have put in
    // place, before this save replaces that.
    std::optional<Journal> journal;
    if (Result<std::optional<Journal>> opened = Journal::open(journalPath, Journal::Open::IfThere); !opened) {
        historyError = opened.error();
    } else if (*opened) {
        journal = std::move(*opened);
        if (const Result<void> judged = journal->judge(); !judged)
            historyError = judged.error();
    }
    SaveOptions withLines = options;
    std::optional<int64_t> pending;
    const std::optional<FileIdentity> before = identityOf(path); // the register this save replaces
    if (!lines.empty()) {
        withLines.beforeReplace = [&](const std::optional<FileIdentity>& after) -> Result<void> {
            if (options.beforeReplace)
                if (Result<void> ready = options.beforeReplace(after); !ready)
                    return ready;
            // A journal is made only for a register that could be written.
            if (!journal) {
                Result<std::optional<Journal>> made = Journal::open(journalPath, Journal::Open::Create);
                if (!made) {
                    historyError = made.error();
                    return {};
                }
                journal = std::move(*made);
            }
            if (Result<int64_t> added = journal->addPending(lines, before, after))
                pending = *added;
            else
                historyError = added.error();
            return {}; // the register is saved with its lines or without them
        };
    }
    SaveResult saved = saveRegister(path, cells, settings, buffer, withLines);
    if (pending) {
        // Written: the lines stand. Not written: judged by the file the failed write left.
        const Result<void> settled = saved ? journal->confirm(*pending) : journal->judge(*pending);
        if (!settled && saved && historyError.isEmpty())
            historyError = settled.error();
    }
    if (!saved)
        return tl::unexpected(std::move(saved.error()));
    HistorySave out{std::move(*saved), historyError};
    cells.forgetTouched();
    return out;
}

std::vector<HistoryLine> readHistory(const QString& path) {
    std::vector<HistoryLine> out;
    if (std::optional<Journal> journal = openToRead(path))
        (void)journal->read(Journal::Lines::All, {}, [&](int64_t, HistoryLine&& l) { out.push_back(std::move(l)); });
    return out;
}

std::vector<HistoryLine> recordHistory(const QString& path, const QString& receipt) {
    std::vector<HistoryLine> out;
    if (std::optional<Journal> journal = openToRead(path))
        (void)journal->read(Journal::Lines::OfReceipt, receipt,
                            [&](int64_t, HistoryLine&& l) { out.push_back(std::move(l)); });
    return out;
}

std::vector<DeletedRecord> deletedFrom(const std::vector<HistoryLine>& lines) {
    DeletedFold fold;
    for (const HistoryLine& l : lines)
        fold.add(l, false);
    return fold.take();
}

std::vector<DeletedRecord> deletedRecords(const QString& path) {
    DeletedFold fold;
    if (std::optional<Journal> journal = openToRead(path)) {
        int64_t last = -1;
        // Only the deletions' lines and the restorations' receipt lines are read; a gap between two
        // tells that other lines parted them.
        (void)journal->read(Journal::Lines::Deletions, {}, [&](int64_t place, HistoryLine&& l) {
            fold.add(l, last >= 0 && place != last + 1);
            last = place;
        });
    }
    return fold.take();
}

} // namespace reg
