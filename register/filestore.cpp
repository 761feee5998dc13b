// The register in the data folder's files: the rules of a save around the file's own writer.
#include "register/filestore.h"

#include "core/cellstore.h"
#include "core/folderlock.h"

#include <QDir>
#include <QFileInfo>

namespace reg {

namespace {
const QString kSaveFailed = QStringLiteral("Ошибка при сохраниении базы");
} // namespace

FileStore::FileStore(const QString& dataDir, FolderLock& lock, std::function<QDateTime()> clock,
                     std::unique_ptr<RegisterReadAhead> readAhead)
    : m_path(QDir(dataDir).filePath(kRegisterFileName)), m_journalPath(QDir(dataDir).filePath(kDatabaseFileName)),
      m_lock(lock), m_clock(std::move(clock)), m_readAhead(std::move(readAhead)) {
    // Only while no other program can be saving here: half-written copies of interrupted saves.
    if (m_lock.state() == FolderLock::State::Held)
        removeLeftoverTemps(backupFolder(m_path));
    // A save that a stopped program left half-way: its lines stand or fall with the register now.
    if (m_lock.state() == FolderLock::State::Held || m_lock.state() == FolderLock::State::HeldWithoutFile)
        settleJournal(m_journalPath);
}

FileStore::~FileStore() = default;

Opening FileStore::open(RegisterGrid grid, RepairRecord& transfer) {
    Opening out;
    const std::unique_ptr<RegisterReadAhead> ahead = std::move(m_readAhead);
    const OpenResult result = ahead && ahead->path() == m_path
                                  ? openRegister(std::move(*ahead), grid.cells, grid.records + 1, transfer)
                                  : openRegister(m_path, grid.cells, grid.records + 1, transfer);
    grid.records += recordsRead(result);
    out.cellsChanged = true;
    // A save journals the rows written from here on.
    grid.cells.watch(ReceiptNo);
    if (!result) {
        // Whether there is a file or not is decided at the save: a folder that could not be looked
        // into now may hold one then.
        m_known = result.error().missing ? Known::Missing : Known::Unread;
        m_registerFile.reset();
        out.messages << QStringLiteral("Ошибка при открытии базы.");
        return out;
    }
    m_known = Known::File;
    m_registerFile = result->identity;
    RecordSettings loaded;
    for (const int f : recordSettingFields())
        setSetting(loaded, f, transfer.field(f));
    loaded.nextReceiptNo = transfer.nextReceiptNo() == 0 ? 1 : transfer.nextReceiptNo();
    grid.nextReceiptNo = loaded.nextReceiptNo;
    out.loaded = loaded;
    out.opened = true;
    return out;
}

StoreReport FileStore::save(RegisterGrid grid, RepairRecord& transfer, const RecordSettings& settings) {
    StoreReport report;
    // One writer per folder: a program that started without the folder's lock takes it now, or stops.
    if (m_lock.tryAgain() == FolderLock::State::Busy) {
        report.messages << m_lock.busyMessage() +
                               QStringLiteral(" База не сохранена; изменения остались только в таблице.");
        return report;
    }
    SaveOptions options;
    QString aside;
    if (!prepare(options, aside, report))
        return report;
    QString backupError;
    QString historyError;
    std::optional<FileIdentity> written;
    bool done = false;
    const QDateTime now = m_clock();
    try {
        const auto saved = saveWithHistory(m_path, grid.cells, settings, transfer, options, m_restored, now,
                                           thisComputer());
        if (saved) {
            done = true;
            backupError = saved->backupError;
            historyError = saved->historyError;
            written = saved->written;
            m_restored.clear();
        } else {
            written = saved.error().written;
        }
    } catch (const std::exception&) {
        // too little memory to look at the changes, say: nothing was written
    }
    // Told only now, with the new register in place: a program stopped while this is shown has one.
    if (!aside.isEmpty())
        report.messages << aside;
    if (!historyError.isEmpty())
        tellHistoryFailure(historyError, report);
    if (!done) {
        if (written) { // a write in place that failed half-way: what is there now is this program's
            m_known = Known::File;
            m_registerFile = written;
        }
        report.messages << kSaveFailed;
        return report;
    }
    m_known = Known::File;
    m_registerFile = written ? written : identityOf(m_path);
    if (!backupError.isEmpty())
        tellBackupFailure(backupError, report);
    else if (!options.keepPreviousAs.isEmpty())
        pruneBackups(m_path, now.date());
    return report;
}

bool FileStore::prepare(SaveOptions& options, QString& aside, StoreReport& report) {
    const Entry there = entryAt(m_path, false);
    if (there == Entry::Missing)
        return true; // nothing there to lose
    if (there == Entry::Unknown) {
        // What is there cannot be told: it is not written over blindly.
        report.messages << kSaveFailed;
        return false;
    }
    const QDateTime now = m_clock();
    if (m_known == Known::File && m_registerFile && identityOf(m_path) == m_registerFile) {
        const QString copy = backupPath(m_path, now.date());
        if (QFileInfo(m_path).isFile() && !QFileInfo::exists(copy)) {
            // The copies are the register's: the folder is for its owner's eyes only.
            if (makeOwnFolder(backupFolder(m_path)))
                options.keepPreviousAs = copy;
            else
                tellBackupFailure(QStringLiteral("не удалось создать папку «backup»"), report);
        }
        return true;
    }
    // Not read whole at start, or written by someone else since: its records would be lost with it.
    const bool unread = m_known == Known::Unread;
    if (!unread && entryAt(m_path, true) != Entry::File)
        return true; // no register of someone else's but something in the way, which no save replaces
    if (Result<QString> moved = putAside(m_path, now, unread ? AsideReason::Unread : AsideReason::Replaced); moved) {
        options.modelPath = *moved;
    } else {
        report.messages << (unread ? QStringLiteral("Файл базы «base.dat» при запуске не удалось прочитать "
                                                    "полностью, и его нельзя отложить в сторону (%1). ")
                                   : QStringLiteral("Файл базы «base.dat» записан не этой программой (он появился "
                                                    "или был заменён, пока Orlakt работал), и его нельзя "
                                                    "отложить в сторону (%1). "))
                                   .arg(moved.error()) +
                               QStringLiteral("Чтобы не потерять его записи, база не сохранена; изменения "
                                              "остались только в таблице.");
        return false;
    }
    m_known = Known::Missing;
    m_registerFile.reset();
    aside = (unread ? QStringLiteral("Файл базы «base.dat» при запуске не удалось прочитать полностью. ")
                    : QStringLiteral("Файл базы «base.dat» записан не этой программой: он появился "
                                     "или был заменён, пока Orlakt работал. ")) +
            QStringLiteral("Он сохранён без изменений под именем «%1» в папке с базой, а "
                           "таблица записывается в новый файл «base.dat».")
                .arg(QFileInfo(options.modelPath).fileName());
    return true;
}

void FileStore::tellBackupFailure(const QString& reason, StoreReport& report) {
    if (m_backupFailureTold)
        return;
    m_backupFailureTold = true;
    report.messages << QStringLiteral("Не удалось сделать резервную копию базы за сегодня в папке «backup» "
                                      "(%1). База сохраняется как обычно; копия будет сделана при первом "
                                      "сохранении следующего дня.")
                           .arg(reason);
}

void FileStore::tellHistoryFailure(const QString& reason, StoreReport& report) {
    if (m_historyFailureTold)
        return;
    m_historyFailureTold = true;
    report.messages << QStringLiteral("Не удалось записать историю изменений в файл «orlakt.db» (%1). База "
                                      "сохраняется как обычно, но эти изменения в истории не видны.")
                           .arg(reason);
}

Result<std::vector<HistoryLine>> FileStore::recordHistory(const QString& receipt) {
    return reg::recordHistory(m_journalPath, receipt);
}

Result<std::vector<DeletedRecord>> FileStore::deletedRecords() {
    return reg::deletedRecords(m_journalPath);
}

void FileStore::restoring(RegisterGrid grid, const std::string& receipt, const std::string& deletedAs) {
    m_restored[receipt] = deletedAs;
    grid.nextReceiptNo = counterPast(receipt, grid.nextReceiptNo); // so that no intake issues it again
}

int32_t FileStore::freeReceiptNo(RegisterGrid grid) const {
    return reg::freeReceiptNo(grid.cells, grid.records, grid.nextReceiptNo);
}

} // namespace reg
