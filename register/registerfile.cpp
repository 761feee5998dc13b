// Save and Open of "base.dat".
#include "register/registerfile.h"

#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/cellstore.h"
#include "core/osfile.h"
#include "core/parallel.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace reg {

void rowToRecord(const CellStore& cells, int row, const RecordSettings& settings, RepairRecord& record) {
    for (int c = 0; c < kColumns; ++c)
        record.setField(fieldOfColumn(c), cells.cell(c, row));
    // The two bytes before the counter carry nothing and are written as zeros, whatever the transfer
    // record last read held there.
    std::memset(record.bytes.data() + kNextReceiptNoOffset - 2, 0, 2);
    record.setNextReceiptNo(settings.nextReceiptNo);
    record.setField(FirmInfoField, settings.firmInfo);
    record.setField(MasterNameField, settings.masterName);
    record.setField(MasterContactField, settings.masterContact);
    record.setField(CurrencyNameField, settings.currencyName);
}

SaveResult writeRegisterRecords(const QString& path, const std::function<Result<bool>(RepairRecord&)>& next,
                                RepairRecord& record, const SaveOptions& options) {
    ReplacingFile file(path, options.modelPath);
    if (!options.keepPreviousAs.isEmpty())
        file.keepPrevious(options.keepPreviousAs);
    if (options.beforeReplace)
        file.beforeReplace(options.beforeReplace);
    while (!file.failed()) {
        const Result<bool> more = next(record);
        if (!more)
            return tl::unexpected(SaveFailure{more.error(), file.written()});
        if (!*more)
            break;
        file.write(std::string_view(reinterpret_cast<const char*>(record.bytes.data()), kRecordSize));
    }
    if (Result<void> committed = file.commit(); !committed)
        return tl::unexpected(SaveFailure{committed.error(), file.written()});
    return Saved{file.keepError(), file.written()};
}

SaveResult saveRegister(const QString& path, const CellStore& cells, const RecordSettings& settings,
                        RepairRecord& buffer, const SaveOptions& options) {
    int row = 0;
    return writeRegisterRecords(
        path,
        [&](RepairRecord& record) -> Result<bool> {
            if (cells.cell(ReceiptNo, ++row).empty())
                return false;
            rowToRecord(cells, row, settings, record);
            return true;
        },
        buffer, options);
}

Result<QString> putAside(const QString& path, const QDateTime& when, AsideReason reason) {
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    const QString mark = reason == AsideReason::Unread ? QStringLiteral(".unread-") : QStringLiteral(".replaced-");
    int err = 0;
    for (int n = 1; n < 100; ++n) {
        QString aside = path + mark + stamp;
        if (n > 1)
            aside += QStringLiteral("-%1").arg(n);
        // Never over another file: an earlier unread register may carry the same second.
        err = os::renameNoReplace(path, aside);
        if (err == 0)
            return aside;
        if (err != EEXIST)
            break;
    }
    return failure(systemMessage(err));
}

QString backupFolder(const QString& registerPath) {
    return QFileInfo(registerPath).dir().filePath(QStringLiteral("backup"));
}

QString backupPath(const QString& registerPath, const QDate& day) {
    return QDir(backupFolder(registerPath)).filePath(day.toString(QStringLiteral("'base-'yyyy-MM-dd'.dat'")));
}

namespace {
QDate backupDay(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^base-(\\d{4}-\\d{2}-\\d{2})\\.dat$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    return m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd")) : QDate();
}
} // namespace

QStringList backupsToRemove(const QStringList& fileNames, const QDate& today) {
    std::vector<std::pair<QDate, QString>> copies;
    for (const QString& name : fileNames)
        if (const QDate day = backupDay(name); day.isValid())
            copies.emplace_back(day, name);
    std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<bool> keep(copies.size(), false);
    for (size_t i = 0; i < copies.size() && i < 30; ++i)
        keep[i] = true;
    // The first copy of each of the last twelve months, this month included.
    const QDate oldestMonth = QDate(today.year(), today.month(), 1).addMonths(-11);
    for (size_t i = 0; i < copies.size(); ++i) {
        const QDate day = copies[i].first;
        const bool firstOfMonth = i + 1 == copies.size() || copies[i + 1].first.year() != day.year() ||
                                  copies[i + 1].first.month() != day.month();
        if (firstOfMonth && day >= oldestMonth)
            keep[i] = true;
    }
    QStringList remove;
    for (size_t i = 0; i < copies.size(); ++i)
        if (!keep[i])
            remove << copies[i].second;
    return remove;
}

void pruneBackups(const QString& registerPath, const QDate& today) {
    QDir folder(backupFolder(registerPath));
    for (const QString& name : backupsToRemove(folder.entryList(QDir::Files | QDir::Hidden), today))
        folder.remove(name);
}

namespace {
// Whether a load keeps a stored record: one with a receipt number as it is, one without but with
// other content under the number "0"; one with no content is skipped, its settings not taken either.
enum class Kept { No, AsStored, AsZero };
Kept keptRecord(const char* stored) {
    if (!fieldAt(stored, ReceiptNo).empty())
        return Kept::AsStored;
    for (int c = 1; c < kColumns; ++c)
        if (!fieldAt(stored, fieldOfColumn(c)).empty())
            return Kept::AsZero;
    return Kept::No;
}

// The receipt number of a record kept without one, padded as the fields of a record are.
alignas(16) constexpr char kZero[CellStore::kPaddedText] = "0";
static_assert(fieldOfColumn(WorkDone) * kFieldSize + 1 + CellStore::kPaddedText <= kRecordSize &&
              fieldOfColumn(Warranty) * kFieldSize + 1 + CellStore::kPaddedText <= kRecordSize &&
              (kColumns - 3) * kFieldSize + 1 + CellStore::kPaddedText <= kRecordSize &&
              kMaxText <= CellStore::kPaddedText);

// Appends the records in `bytes` (whole records only); returns the last one loaded, or null.
// `Cells` is a CellStore or one of its row writers.
template <typename Cells>
const char* loadRecords(const char* bytes, qint64 count, Cells& cells, int& row, int& loaded) {
    std::string_view texts[kColumns];
    const char* lastLoaded = nullptr;
    for (qint64 i = 0; i < count; ++i) {
        const char* stored = bytes + i * kRecordSize;
        const Kept kept = keptRecord(stored);
        if (kept == Kept::No)
            continue;
        for (int c = 0; c < kColumns; ++c)
            texts[c] = fieldAt(stored, fieldOfColumn(c));
        if (kept == Kept::AsZero)
            texts[ReceiptNo] = std::string_view(kZero, 1);
        // Every column's field lies far enough inside the record for the padded copy.
        cells.setPaddedRow(row++, texts);
        lastLoaded = stored;
        ++loaded;
    }
    return lastLoaded;
}
} // namespace

namespace {
// Whole records read per call: large enough that the calls cost nothing, small enough that the
// bytes are still in the processor's cache when they are parsed.
constexpr size_t kChunkRecords = 56; // about 64 KiB
// Records a chunk read in parallel with the others holds at least (handing a chunk to a kept
// thread costs about as much as reading a hundred records), and how many chunks at most.
constexpr qint64 kRecordsPerChunk = 1024;
constexpr int kMaxChunks = 8;

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.size == b.size && a.modifiedSec == b.modifiedSec && a.modifiedNsec == b.modifiedNsec;
}

// One chunk of the file, loaded into rows first, first + 1, ... of `cells`.
struct Chunk {
    qint64 from = 0;  // first record
    qint64 count = 0; // records
    bool whole = false;
    int loaded = 0;
    char last[kRecordSize]; // the last record loaded, valid when loaded > 0
};

template <typename Cells>
void loadChunk(int fd, Chunk& part, Cells& cells, int firstRow) {
    try {
        // On the stack of a thread kept for the next job, whose pages the next read uses again,
        // rather than fresh pages for every chunk.
        char chunk[kChunkRecords * kRecordSize];
        int row = firstRow;
        for (qint64 done = 0; done < part.count;) {
            const size_t want = size_t(std::min<qint64>(part.count - done, kChunkRecords)) * kRecordSize;
            size_t got = 0;
            const bool read = readWhole(fd, chunk, want, got, int64_t(part.from + done) * kRecordSize);
            // Whole records read before a failure or a cut stay loaded.
            if (const char* last = loadRecords(chunk, qint64(got / kRecordSize), cells, row, part.loaded))
                std::memcpy(part.last, last, kRecordSize);
            if (!read || got < want)
                return; // a read failure, or the file got shorter while it was read
            done += qint64(want / kRecordSize);
        }
        part.whole = true;
    } catch (const std::exception&) {
        // out of memory: the rows so far stay, the chunk is not whole
    }
}

// What a read found, whole or not.
struct OpenState {
    bool ok = false; // false: the file could not be opened or read whole, or changed while read
    int recordsRead = 0;
    bool missing = false;
    std::optional<FileIdentity> identity; // ok: the file that was read
};

// Read with pread(), never mapped: a file cut short or changed while it is read is a failure to
// read, where a mapping would end the program. A large register is read in chunks in parallel,
// each into rows of the grid's own row table (or, into a grid being watched, into cells of its own
// that the grid then takes over without a copy).
void openInto(OpenState& result, const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    const int fd = openRegularFile(path);
    if (fd < 0) {
        result.missing = errno == ENOENT;
        return;
    }
    const ClosesFd closer{fd};
    const std::optional<FileIdentity> before = identityOf(fd);
    if (!before)
        return;
    const qint64 records = qint64(before->size) / kRecordSize;
    if (records > 0) {
        cells.reserveRows(int(std::min<qint64>(records + firstRow + 1, INT32_MAX)));
        os::willReadSequentially(fd);
    }

    const int parts = int(par::partsFor(size_t(records), size_t(kRecordsPerChunk), size_t(kMaxChunks)));
    std::vector<Chunk> chunks{size_t(parts)};
    for (int i = 0; i < parts; ++i) {
        chunks[size_t(i)].from = records * i / parts;
        chunks[size_t(i)].count = records * (i + 1) / parts - chunks[size_t(i)].from;
    }
    const char* last = nullptr;
    bool whole = true;
    if (parts > 1 && !cells.watched() && cells.storedRows() <= firstRow && records < INT32_MAX - firstRow) {
        // The chunks write their rows straight into the grid's row table, each from the row its
        // first record would take; the rows then move down over the records skipped.
        std::vector<CellStore::RowWriter> writers;
        writers.reserve(size_t(parts));
        for (int i = 0; i < parts; ++i)
            writers.emplace_back(cells, int(chunks[size_t(i)].count));
        const int stored = cells.storedRows();
        cells.openRows(firstRow, firstRow + int(records));
        int row = firstRow;
        try {
            par::runInParallel(size_t(parts), [&](size_t i) {
                const int from = firstRow + int(chunks[i].from);
                writers[i].clearRows(from, int(chunks[i].count));
                loadChunk(fd, chunks[i], writers[i], from);
            });
            // The chunks in file order, up to the first that was not read whole.
            for (int i = 0; i < parts && whole; ++i) {
                Chunk& part = chunks[size_t(i)];
                cells.takeRows(std::move(writers[size_t(i)]), firstRow + int(part.from), part.loaded, row);
                row += part.loaded;
                result.recordsRead += part.loaded;
                if (part.loaded > 0)
                    last = part.last;
                whole = part.whole;
            }
        } catch (...) {
            cells.closeRows(row > firstRow ? row : stored);
            throw;
        }
        cells.closeRows(row > firstRow ? row : stored);
    } else {
        std::vector<CellStore> partCells;
        partCells.reserve(size_t(parts));
        for (int i = 0; i < parts; ++i) {
            partCells.emplace_back(cells.columns());
            if (i > 0)
                partCells.back().reserveRows(int(chunks[size_t(i)].count));
        }
        // The first chunk goes straight into the grid's cells.
        par::runInParallel(size_t(parts), [&](size_t i) {
            if (i == 0)
                loadChunk(fd, chunks[0], cells, firstRow);
            else
                loadChunk(fd, chunks[i], partCells[i], 0);
        });

        // The chunks in file order, up to the first that was not read whole.
        int row = firstRow + chunks[0].loaded;
        result.recordsRead = chunks[0].loaded;
        last = chunks[0].loaded > 0 ? chunks[0].last : nullptr;
        whole = chunks[0].whole;
        for (int i = 1; i < parts && whole; ++i) {
            Chunk& part = chunks[size_t(i)];
            cells.adoptRows(std::move(partCells[size_t(i)]), part.loaded, row);
            row += part.loaded;
            result.recordsRead += part.loaded;
            if (part.loaded > 0)
                last = part.last;
            whole = part.whole;
        }
    }
    if (last)
        std::memcpy(buffer.bytes.data(), last, kRecordSize);
    if (!whole)
        return;
    const std::optional<FileIdentity> after = identityOf(fd);
    if (!after || !sameFile(*before, *after))
        return; // written to while it was read
    result.ok = true;
    result.identity = after;
}
} // namespace

Result<void> readRegisterRecords(const QString& path, const std::function<void(const RepairRecord&)>& take) {
    const int fd = openRegularFile(path);
    if (fd < 0)
        return failure(cannotRead(path, errno));
    const ClosesFd closer{fd};
    const std::optional<FileIdentity> before = identityOf(fd);
    if (!before)
        return failure(cannotRead(path, errno));
    const qint64 records = qint64(before->size) / kRecordSize;
    std::unique_ptr<char[]> chunk(new char[kChunkRecords * kRecordSize]);
    RepairRecord record;
    for (qint64 done = 0; done < records;) {
        const size_t want = size_t(std::min<qint64>(records - done, kChunkRecords)) * kRecordSize;
        size_t got = 0;
        if (!readWhole(fd, chunk.get(), want, got, int64_t(done) * kRecordSize))
            return failure(cannotRead(path, errno));
        if (got < want)
            return failure(cannotRead(path, EIO)); // cut short while it was read
        for (size_t i = 0; i < want / kRecordSize; ++i) {
            const char* stored = chunk.get() + i * kRecordSize;
            const Kept kept = keptRecord(stored);
            if (kept == Kept::No)
                continue;
            std::memcpy(record.bytes.data(), stored, kRecordSize);
            if (kept == Kept::AsZero)
                record.setField(ReceiptNo, "0");
            take(record);
        }
        done += qint64(want / kRecordSize);
    }
    const std::optional<FileIdentity> after = identityOf(fd);
    if (!after || !sameFile(*before, *after))
        return failure(QStringLiteral("\"%1\" changed while it was read").arg(QDir::toNativeSeparators(path)));
    return {};
}

namespace {
OpenState openState(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    OpenState result;
    try {
        openInto(result, path, cells, firstRow, buffer);
    } catch (const std::exception&) {
        // A register too large for the memory is a failure to open like any other: the rows loaded
        // so far stay, counted.
        result.ok = false;
    }
    return result;
}

OpenResult asResult(const OpenState& state) {
    if (!state.ok)
        return tl::unexpected(OpenFailure{state.recordsRead, state.missing});
    return Opened{state.recordsRead, state.identity};
}
} // namespace

OpenResult openRegister(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer) {
    return asResult(openState(path, cells, firstRow, buffer));
}

// A file smaller than this is read when asked for: a thread would cost more than it saves.
constexpr qint64 kReadAheadBytes = qint64(2048) * kRecordSize;

struct RegisterReadAhead::Read {
    CellStore cells{kColumns};
    RepairRecord buffer;
    OpenState result;
    std::thread thread;
};

RegisterReadAhead::RegisterReadAhead(const QString& path) : m_path(path) {
    if (os::regularFileSize(path) < kReadAheadBytes)
        return;
    try {
        auto read = std::make_unique<Read>();
        Read& r = *read;
        r.thread = std::thread([&r, path] { r.result = openState(path, r.cells, 1, r.buffer); });
        m_read = std::move(read);
    } catch (const std::exception&) {
        // no thread to be had: the file is read when it is asked for
    }
}

RegisterReadAhead::~RegisterReadAhead() {
    if (m_read)
        m_read->thread.join();
}

OpenResult openRegister(RegisterReadAhead&& ahead, CellStore& cells, int firstRow, RepairRecord& buffer) {
    if (!ahead.m_read)
        return openRegister(ahead.m_path, cells, firstRow, buffer);
    std::unique_ptr<RegisterReadAhead::Read> read = std::move(ahead.m_read);
    par::helpWithJobUnderWay(); // chunks no thread has begun yet are read here rather than waited for
    read->thread.join();
    CellStore& got = read->cells;
    const int count = read->result.recordsRead;
    if (count > 0)
        std::memcpy(buffer.bytes.data(), read->buffer.bytes.data(), kRecordSize);
    try {
        // Watched cells see every row set, as a read straight into them would.
        if (firstRow == 1 && cells.storedRows() <= 1 && cells.columns() == got.columns() && !cells.watched()) {
            // The usual case, the start: the read rows become the grid's, its header row kept.
            std::vector<std::string_view> header(size_t(cells.columns()));
            for (int c = 0; c < cells.columns(); ++c)
                header[size_t(c)] = cells.cell(c, 0);
            got.setRow(0, header.data());
            cells = std::move(got);
        } else {
            std::vector<std::string_view> texts(size_t(cells.columns()));
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < cells.columns(); ++c)
                    texts[size_t(c)] = got.cell(c, 1 + i);
                cells.setRow(firstRow + i, texts.data());
            }
        }
    } catch (const std::exception&) {
        // out of memory while the rows were taken over: a failure to open like any other
        return tl::unexpected(OpenFailure{std::max(0, cells.storedRows() - firstRow), false});
    }
    return asResult(read->result);
}

} // namespace reg
