// The data folder lock's refusal, alike on every system.
#include "core/folderlock.h"

#include <QSysInfo>

// Words the refusal from what was read about the lock's holder: a general text when nothing is
// known, otherwise one for this computer or one for another.
QString FolderLock::busyMessage() const {
    if (!m_known)
        return QStringLiteral("Папка с базой уже занята другой программой Orlakt. Запустите Orlakt снова, когда та "
                              "программа будет закрыта.");
    const QString process = m_app.isEmpty() ? QStringLiteral("процесс %1").arg(m_pid)
                                            : QStringLiteral("процесс %1 «%2»").arg(m_pid).arg(m_app);
    // A holder without a host name counts as this computer, so the advice to delete the lock file
    // appears only when a different host is named.
    if (m_host.isEmpty() || m_host == QSysInfo::machineHostName())
        return QStringLiteral("Папка с базой уже открыта программой Orlakt на этом компьютере («%1», %2). "
                              "Закройте ту программу и запустите Orlakt снова.")
            .arg(m_host.isEmpty() ? QSysInfo::machineHostName() : m_host, process);
    // One arg call fills all three places in a single pass, so a '%' sequence inside a name is not
    // replaced again.
    return QStringLiteral("Папка с базой уже открыта программой Orlakt на другом компьютере («%1», %2). "
                          "Закройте программу на том компьютере и запустите Orlakt снова. Если тот компьютер "
                          "выключился, не закрыв программу, удалите файл «%3» в папке с базой.")
        .arg(m_host, process, fileName());
}
