// The register kept in the data folder's files: "base.dat", the day's copies in "backup" and the
// history in "orlakt.db". A save takes the folder's lock where the start could not, puts aside a
// "base.dat" this program neither read whole nor wrote, keeps the day's first register, and
// journals what it changed.
#pragma once

#include "core/atomicfile.h"
#include "register/registerfile.h"
#include "register/registerstore.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class FolderLock;

namespace reg {

class FileStore final : public RegisterStore {
public:
    // The register of `dataDir`, which `lock` holds for this program; `clock` gives the time of
    // day; `readAhead` is the read of "base.dat" begun at start, if any. A save left pending by a
    // stopped program is judged now, and half-written copies are removed, where the folder is held.
    FileStore(const QString& dataDir, FolderLock& lock, std::function<QDateTime()> clock,
              std::unique_ptr<RegisterReadAhead> readAhead = nullptr);
    ~FileStore() override;
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    Opening open(RegisterGrid grid, RepairRecord& transfer) override;
    StoreReport save(RegisterGrid grid, RepairRecord& transfer, const RecordSettings& settings) override;
    Result<std::vector<HistoryLine>> recordHistory(const QString& receipt) override;
    Result<std::vector<DeletedRecord>> deletedRecords() override;
    void restoring(RegisterGrid grid, const std::string& receipt, const std::string& deletedAs) override;
    int32_t freeReceiptNo(RegisterGrid grid) const override;

private:
    // Before a save: a "base.dat" that is not the file this program last read whole or wrote is
    // moved aside, and `aside` gets what to tell the user of it once the new register is in place;
    // else the day's copy is arranged. False: the save must not go on (the report says why).
    bool prepare(SaveOptions& options, QString& aside, StoreReport& report);
    // Each told once per run: the day's copy could not be made, the history could not be written.
    void tellBackupFailure(const QString& reason, StoreReport& report);
    void tellHistoryFailure(const QString& reason, StoreReport& report);

    QString m_path;        // "base.dat"
    QString m_journalPath; // "orlakt.db"
    FolderLock& m_lock;
    std::function<QDateTime()> m_clock;
    std::unique_ptr<RegisterReadAhead> m_readAhead; // for the first open
    // What "base.dat" is to this program: none at all at start, not read whole (so unknown), or the
    // file it last read whole or wrote (m_registerFile). Any other file there is put aside before a
    // save replaces it.
    enum class Known { Missing, Unread, File };
    Known m_known = Known::Missing;
    std::optional<FileIdentity> m_registerFile;
    bool m_backupFailureTold = false;
    bool m_historyFailureTold = false;
    // Records brought back since the last save: receipt now -> receipt when deleted.
    std::unordered_map<std::string, std::string> m_restored;
};

} // namespace reg
