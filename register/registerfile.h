// Moving the register between the grid's cells and "base.dat".
#pragma once

#include "core/atomicfile.h"
#include "register/record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class CellStore;

namespace reg {

// The register's file name in the data folder.
constexpr QLatin1String kRegisterFileName("base.dat");

// Where a save keeps what it replaces, and whose owner and mode a new file takes.
struct SaveOptions {
    QString keepPreviousAs; // empty: the previous file is not kept
    QString modelPath;      // empty: a new file gets the folder's defaults
    // Taken once the new file is on the disk, before it replaces the register (ReplacingFile's).
    ReplacingFile::BeforeReplace beforeReplace;
};

// What a whole write of the register did: why the previous file could not be kept (empty when it
// was, or was not asked for), and the file as the write left it.
struct Saved {
    QString backupError;
    std::optional<FileIdentity> written;
};
// Why it failed (the previous file then stays as it was), and the file at the path where the write
// changed it all the same (a write in place that failed half-way), for the next save to know.
struct SaveFailure {
    QString message;
    std::optional<FileIdentity> written;
};
using SaveResult = Result<Saved, SaveFailure>;

// Writes rows 1, 2, ... up to the first row with an empty receipt number. `buffer` is the transfer
// record: its receipt heading is kept as it is, and afterwards it holds the last record written.
SaveResult saveRegister(const QString& path, const CellStore& cells, const RecordSettings& settings,
                        RepairRecord& buffer, const SaveOptions& options = {});

// Why a register is moved aside before a save would replace it.
enum class AsideReason {
    Unread,  // it could not be read whole at start
    Replaced // it is not the file this program last read or wrote
};
// Moves the register aside, beside itself, under a name that tells why and when
// ("base.dat.unread-2025-03-07-14-05-09", "base.dat.replaced-..."), never over another file;
// returns the new path, or the system's message when it cannot be moved.
Result<QString> putAside(const QString& path, const QDateTime& when, AsideReason reason = AsideReason::Unread);

// Daily copies in the folder "backup" beside the register, named by the day:
// "backup/base-2025-03-07.dat".
QString backupFolder(const QString& registerPath);
QString backupPath(const QString& registerPath, const QDate& day);
// The copies to remove on `today`: all but the last 30 and the first of each of the last 12 months.
QStringList backupsToRemove(const QStringList& fileNames, const QDate& today);
void pruneBackups(const QString& registerPath, const QDate& today);

// A register read whole: how many records, and the file that was read.
struct Opened {
    int recordsRead = 0;
    std::optional<FileIdentity> identity;
};
// One that could not be opened or read whole, or changed while it was read: the records loaded
// before that stay in the cells.
struct OpenFailure {
    int recordsRead = 0;
    bool missing = false; // there was no file of that name at all
};
using OpenResult = Result<Opened, OpenFailure>;
// The records loaded, read whole or not.
inline int recordsRead(const OpenResult& r) {
    return r ? r->recordsRead : r.error().recordsRead;
}

// Appends the file's records to rows firstRow, firstRow + 1, ...; a tail shorter than one record is
// not read. `buffer` holds the last record loaded. A stored record with an empty receipt number but
// other content gets the receipt number "0", so that the rows behind it stay in the register;
// a record with no content at all is skipped.
OpenResult openRegister(const QString& path, CellStore& cells, int firstRow, RepairRecord& buffer);

// The records a start would load, each whole as stored (all 22 fields), in file order, read as
// openRegister reads: a regular file only (a FIFO or a device is refused, never waited on), whole
// records, the same records kept and "0" given where the receipt number is empty. Fails when the
// file cannot be opened or read whole, or changed while it was read; `take` may have had some.
Result<void> readRegisterRecords(const QString& path, const std::function<void(const RepairRecord&)>& take);

// Writes the records `next` fills in, one after another until it gives false, as the whole new
// file, through the same safe writer as saveRegister (`record` is the one filled). A failure of
// `next` is the write's: the file is not put in place.
SaveResult writeRegisterRecords(const QString& path, const std::function<Result<bool>(RepairRecord&)>& next,
                                RepairRecord& record, const SaveOptions& options = {});

// A read of the register begun ahead, on a thread of its own, while the program makes its windows;
// openRegister given it takes the records it read (the file as it was then). A small file is not
// read ahead: it is read when it is asked for, on the caller's thread.
class RegisterReadAhead {
public:
    explicit RegisterReadAhead(const QString& path);
    ~RegisterReadAhead(); // waits for the read
    RegisterReadAhead(const RegisterReadAhead&) = delete;
    RegisterReadAhead& operator=(const RegisterReadAhead&) = delete;

    const QString& path() const { return m_path; }

private:
    friend OpenResult openRegister(RegisterReadAhead&& ahead, CellStore& cells, int firstRow, RepairRecord& buffer);
    struct Read;
    QString m_path;
    std::unique_ptr<Read> m_read; // null: not read ahead
};

// As openRegister of the read-ahead's path, with the records it read.
OpenResult openRegister(RegisterReadAhead&& ahead, CellStore& cells, int firstRow, RepairRecord& buffer);

// Fills a record from one grid row and the record settings, leaving the receipt heading alone.
void rowToRecord(const CellStore& cells, int row, const RecordSettings& settings, RepairRecord& record);

} // namespace reg
