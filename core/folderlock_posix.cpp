// The data folder's lock on a POSIX system: the lock file through QLockFile, which names its
// holder, and beside it an advisory lock (flock) on the folder itself, which needs no new file.
#include "core/folderlock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FolderLock::FolderLock(const QString& folder)
    : m_folder(folder), m_lock(std::make_unique<QLockFile>(QDir(folder).filePath(fileName()))) {
    // Never stale by age: a program may run for months, and a lock from another computer (a shared
    // folder) cannot be checked from here. Only a dead process of this computer gives its lock up.
    m_lock->setStaleLockTime(0);
    // The advisory lock first: a program that could make no lock file holds the folder by it alone.
    const Take advisory = takeAdvisory();
    if (advisory == Take::Busy) {
        m_known = m_lock->getLockInfo(&m_pid, &m_host, &m_app);
        m_state = State::Busy;
        return;
    }
    switch (takeFile()) {
    case Take::Taken:
        m_state = State::Held;
        break;
    case Take::Busy:
        if (m_advisoryFd >= 0) {
            ::close(m_advisoryFd);
            m_advisoryFd = -1;
        }
        m_state = State::Busy;
        break;
    case Take::Impossible:
        m_state = m_advisoryFd >= 0 ? State::HeldWithoutFile : State::Unavailable;
        break;
    }
}

FolderLock::~FolderLock() {
    m_lock.reset();
    if (m_advisoryFd >= 0)
        ::close(m_advisoryFd);
}

FolderLock::Take FolderLock::takeAdvisory() {
    // The folder itself where it may be opened; otherwise the register, which a folder that takes no
    // new files never replaces (it is written in place there).
    int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open(QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("base.dat"))).constData(),
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Take::Impossible;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? Take::Busy : Take::Impossible;
    }
    m_advisoryFd = fd;
    return Take::Taken;
}

FolderLock::Take FolderLock::takeFile() {
    const QString path = QDir(m_folder).filePath(fileName());
    auto taken = [&] {
        // The lock file names this computer and process: for its owner's eyes only, as every file
        // of the folder.
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return Take::Taken;
    };
    if (m_lock->tryLock(0))
        return taken();
    if (m_lock->error() != QLockFile::LockFailedError)
        return Take::Impossible;
    m_known = m_lock->getLockInfo(&m_pid, &m_host, &m_app);
    if (m_known)
        return Take::Busy;
    // A lock that names no one was cut short as it was written (a crash, a full disk), or is being
    // written this moment. Its writer holds the lock file's own lock from the moment it has the
    // file, and a program of ours the folder's advisory lock even before: an empty lock file while
    // this program holds the folder has no writer left, and goes at once (removeStaleLockFile()
    // refuses while any process holds the file's lock). Anything else that names no one goes once
    // it is old enough not to be one being written now.
    const QFileInfo file(path);
    const bool writerGone = m_advisoryFd >= 0 && file.size() == 0;
    if ((writerGone || file.lastModified().secsTo(QDateTime::currentDateTime()) > 60) &&
        m_lock->removeStaleLockFile() && m_lock->tryLock(0))
        return taken();
    return Take::Busy;
}

FolderLock::State FolderLock::tryAgain() {
    if (m_state == State::Held || m_state == State::Busy)
        return m_state;
    if (m_advisoryFd < 0 && takeAdvisory() == Take::Busy) {
        m_known = m_lock->getLockInfo(&m_pid, &m_host, &m_app);
        return State::Busy;
    }
    if (m_advisoryFd >= 0)
        m_state = State::HeldWithoutFile;
    switch (takeFile()) {
    case Take::Taken:
        m_state = State::Held;
        break;
    case Take::Busy:
        return State::Busy;
    case Take::Impossible:
        break;
    }
    return m_state;
}
