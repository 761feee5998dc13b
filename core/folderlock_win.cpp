// The data folder's lock on Windows: the lock file, held open for the program's life with no other
// program allowed to write it and a byte range locked (LockFileEx), and removed by the system when
// its handle closes. A program that dies gives the lock up with its handles; nothing is ever stale.
// The file names its holder as QLockFile's do (process, program, computer, a line each), so that a
// program on another system meeting it on a shared folder names the holder too.
#include "core/folderlock.h"
#include "core/win32.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QSysInfo>

#include <io.h>

namespace {
// Far past the content, so that the holder's words stay readable.
constexpr DWORD kLockedOffsetHigh = 0x40000000;
} // namespace

FolderLock::FolderLock(const QString& folder) : m_folder(folder) {
    switch (takeFile()) {
    case Take::Taken:
        m_state = State::Held;
        break;
    case Take::Busy:
        m_state = State::Busy;
        break;
    case Take::Impossible:
        m_state = State::Unavailable;
        break;
    }
}

FolderLock::~FolderLock() {
    if (m_advisoryFd >= 0)
        _close(m_advisoryFd); // the file goes with its last handle
}

FolderLock::Take FolderLock::takeAdvisory() {
    return Take::Impossible; // the lock file is the lock
}

FolderLock::Take FolderLock::takeFile() {
    const std::wstring path = win::path(QDir(m_folder).filePath(fileName()));
    // Others may read who holds it (and so must allow its removal), never write it.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            return Take::Impossible;
        // Held: who holds it, as the holder wrote it.
        const HANDLE r = win::open(path, GENERIC_READ, OPEN_EXISTING);
        if (r != INVALID_HANDLE_VALUE) {
            char bytes[1024];
            DWORD n = 0;
            if (ReadFile(r, bytes, sizeof bytes, &n, nullptr)) {
                const QList<QByteArray> lines = QByteArray(bytes, int(n)).split('\n');
                bool number = false;
                m_pid = lines.value(0).toLongLong(&number);
                m_app = QString::fromUtf8(lines.value(1));
                m_host = QString::fromUtf8(lines.value(2));
                m_known = number && lines.size() >= 3;
            }
            CloseHandle(r);
        }
        return Take::Busy;
    }
    OVERLAPPED range{};
    range.OffsetHigh = kLockedOffsetHigh;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING;
        CloseHandle(h);
        return busy ? Take::Busy : Take::Impossible;
    }
    const QByteArray words = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                             QCoreApplication::applicationName().toUtf8() + '\n' +
                             QSysInfo::machineHostName().toUtf8() + '\n';
    DWORD n = 0;
    SetEndOfFile(h); // an earlier holder's words, if its file is still there, go
    WriteFile(h, words.constData(), DWORD(words.size()), &n, nullptr);
    FlushFileBuffers(h);
    m_advisoryFd = win::descriptor(h, false);
    if (m_advisoryFd < 0)
        return Take::Impossible;
    return Take::Taken;
}

FolderLock::State FolderLock::tryAgain() {
    if (m_state == State::Held || m_state == State::Busy)
        return m_state;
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
