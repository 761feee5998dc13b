// The data folder's lock through QLockFile.
#include "core/folderlock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

FolderLock::FolderLock(const QString& folder)
    : m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(fileName()))) {
    // Never stale by age: a program may run for months, and a lock from another computer (a shared
    // folder) cannot be checked from here. Only a dead process of this computer gives its lock up.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_state = State::Held;
        return;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_known = m_lock->getLockInfo(&m_pid, &m_host, &m_app);
        // A lock that names no one was cut short as it was written (a crash, a full disk): once it
        // is old enough not to be one being written now, and no process holds it, it goes.
        const QFileInfo file(QDir(folder).filePath(fileName()));
        if (!m_known && file.lastModified().secsTo(QDateTime::currentDateTime()) > 60 &&
            m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
            m_state = State::Held;
            return;
        }
        m_state = State::Busy;
        return;
    }
    m_state = State::Unavailable;
}

FolderLock::~FolderLock() = default;

QString FolderLock::busyMessage() const {
    if (!m_known)
        return QStringLiteral("Папка с базой уже занята другой программой Orlakt. Запустите Orlakt снова, когда та "
                              "программа будет закрыта.");
    const QString process = m_app.isEmpty() ? QStringLiteral("процесс %1").arg(m_pid)
                                            : QStringLiteral("процесс %1 «%2»").arg(m_pid).arg(m_app);
    if (m_host.isEmpty() || m_host == QSysInfo::machineHostName())
        return QStringLiteral("Папка с базой уже открыта программой Orlakt на этом компьютере («%1», %2). "
                              "Закройте ту программу и запустите Orlakt снова.")
            .arg(m_host.isEmpty() ? QSysInfo::machineHostName() : m_host, process);
    return QStringLiteral("Папка с базой уже открыта программой Orlakt на другом компьютере («%1», %2). "
                          "Закройте программу на том компьютере и запустите Orlakt снова. Если тот компьютер "
                          "выключился, не закрыв программу, удалите файл «%3» в папке с базой.")
        .arg(m_host, process, fileName());
}
