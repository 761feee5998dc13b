// The safe replace on Windows: the new content in a temporary file beside the target, flushed to
// the disk (FlushFileBuffers), then put in the target's place by ReplaceFileW, which keeps the
// replaced file's security descriptor and attributes (or, with no file to replace, by MoveFileExW
// written through). A file's owner and access list come from its folder, so there is no mode to
// keep, and no folder to sync: the rename is written through.
#include "core/atomicfile.h"
#include "core/bytes.h"
#include "core/osfile.h"
#include "core/win32.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <io.h>

namespace {
constexpr size_t kChunk = 1 << 20;
constexpr char kTempMark[] = ".orlakt-";

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}
QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString cannotWrite(const std::string& dir, const std::string& name, int err) {
    const QString path = QDir(fromUtf8(dir)).filePath(fromUtf8(name));
    return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), systemMessage(err));
}

// Six characters that differ between saves and processes; made without opening anything.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    unsigned long long v = (unsigned long long)std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() *
                               2654435761u ^
                           (unsigned long long)GetCurrentProcessId() << 20 ^ counter.fetch_add(1) * 40503u;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(6, 'a');
    for (char& c : s) {
        c = kLetters[v % 62];
        v /= 62;
    }
    return s;
}

// 100-nanosecond steps since 1601 to seconds and nanoseconds since 1970.
void unixTime(const FILETIME& t, long long& sec, long long& nsec) {
    const long long ticks = (long long)((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) - 116444736000000000LL;
    sec = ticks / 10000000;
    nsec = ticks % 10000000 * 100;
    if (nsec < 0) {
        sec -= 1;
        nsec += 1000000000;
    }
}

std::optional<FileIdentity> identityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        win::failed();
        return std::nullopt;
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (long long)((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    unixTime(info.ftLastWriteTime, id.modifiedSec, id.modifiedNsec);
    return id;
}

void noteWritten(int fd, std::optional<FileIdentity>& out) {
    if (std::optional<FileIdentity> id = identityOf(fd))
        out = id;
}
} // namespace

std::optional<FileIdentity> identityOf(int fd) {
    return identityOfHandle(win::handleOf(fd));
}

std::optional<FileIdentity> identityOf(const QString& path) {
    // No access asked: only the file's record is read, whoever holds it open.
    const HANDLE h = win::open(win::path(path), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> id = identityOfHandle(h);
    CloseHandle(h);
    return id;
}

Entry entryAt(const QString& path, bool followLinks) {
    const std::wstring name = win::path(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Entry::Missing : Entry::Unknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!followLinks)
            return Entry::Other;
        const HANDLE h = win::open(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (h == INVALID_HANDLE_VALUE)
            return GetLastError() == ERROR_FILE_NOT_FOUND ? Entry::Missing : Entry::Unknown;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        if (!known)
            return Entry::Unknown;
        return info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? Entry::Other : Entry::File;
    }
    return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? Entry::Other : Entry::File;
}

bool makeOwnFolder(const QString& path) {
    const std::wstring name = win::path(path);
    if (CreateDirectoryW(name.c_str(), nullptr))
        return true;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

ReplacingFile::ReplacingFile(const QString& path, const QString& modelPath, NewFileMode newMode)
    : ReplacingFile(path, modelPath, newMode, false) {}

ReplacingFile::ReplacingFile(const QString& path, const QString&, NewFileMode, bool byName) {
    // A link keeps pointing at the saved file: the file it names is replaced.
    const QFileInfo info(path);
    const QString target = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath()
                                                                                   : info.absoluteFilePath();
    m_dir = utf8(QFileInfo(target).absolutePath());
    m_name = utf8(QFileInfo(target).fileName());

    const std::wstring name = win::path(target);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            fail(EISDIR);
            return;
        }
        // A file its user may not write (read-only, refused by its access list, held by another
        // program without sharing) is not replaced either, as it could not be written in place.
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            fail(EACCES);
            return;
        }
        const HANDLE h = win::open(name, GENERIC_WRITE, OPEN_EXISTING);
        if (h == INVALID_HANDLE_VALUE) {
            fail(errno);
            return;
        }
        CloseHandle(h);
        m_targetExists = true;
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND) {
        fail(win::errnoOf(error));
        return;
    }

    int err = 0;
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const std::string temp = "." + m_name + kTempMark + uniqueSuffix();
        const HANDLE h = win::open(win::path(m_dir + "/" + temp), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
        if (h == INVALID_HANDLE_VALUE) {
            err = errno;
            if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
                break;
            continue;
        }
        m_fd = win::descriptor(h, false);
        if (m_fd >= 0)
            m_tempName = temp;
        else
            err = errno;
    }
    if (m_fd < 0) {
        if (byName)
            fail(err); // a writer by name cannot write in place
        return;        // no temporary file in this folder: written in place at commit
    }
    if (!byName)
        m_buffer.reserve(kChunk); // a writer by name writes nothing through this buffer
}

ReplacingFile::~ReplacingFile() {
    discardTemp();
    if (m_fd >= 0)
        _close(m_fd);
}

void ReplacingFile::keepPrevious(const QString& path) {
    m_keepAs = utf8(QFileInfo(path).absoluteFilePath());
}

void ReplacingFile::discardTemp() {
    if (m_tempName.empty())
        return;
    if (m_fd >= 0) {
        _close(m_fd);
        m_fd = -1;
    }
    DeleteFileW(win::path(m_dir + "/" + m_tempName).c_str());
    m_tempName.clear();
}

Result<void> ReplacingFile::fail(int err) {
    return fail(cannotWrite(m_dir, m_name, err));
}

Result<void> ReplacingFile::sync() {
    if (m_failure)
        return failure(*m_failure);
    if (inPlace() || m_synced)
        return {};
    if (!flushBuffer())
        return failure(*m_failure);
    if (!os::syncData(m_fd)) {
        const int err = errno;
        discardTemp();
        return fail(err);
    }
    m_synced = true;
    return {};
}

Result<void> ReplacingFile::commit() {
    if (m_failure)
        return failure(*m_failure);
    if (inPlace())
        return commitInPlace();
    if (!flushBuffer())
        return failure(*m_failure);
    auto failAndDiscard = [this](int err) {
        discardTemp();
        return fail(err);
    };
    if (!m_synced && !os::syncData(m_fd))
        return failAndDiscard(errno);
    std::optional<FileIdentity> written;
    noteWritten(m_fd, written);
    const int fd = m_fd;
    m_fd = -1;
    if (_close(fd) != 0)
        return failAndDiscard(errno);
    if (m_beforeReplace) {
        if (Result<void> ready = m_beforeReplace(written); !ready) {
            discardTemp();
            return fail(ready.error());
        }
    }

    const std::wstring target = win::path(m_dir + "/" + m_name);
    const std::wstring temp = win::path(m_dir + "/" + m_tempName);
    bool placed = false;
    if (m_targetExists) {
        // The previous file itself becomes the copy asked for, in the same step.
        const std::wstring keep = m_keepAs.empty() ? std::wstring() : win::path(m_keepAs);
        if (ReplaceFileW(target.c_str(), temp.c_str(), keep.empty() ? nullptr : keep.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
            placed = true;
        } else if (GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file went to the copy's name and the new one did not follow: the old one back.
            const int err = win::errnoOf(GetLastError());
            MoveFileExW(keep.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
            return failAndDiscard(err);
        } else if (!m_keepAs.empty()) {
            // No copy by renaming (another volume, say): a copy made while the old file is in place.
            if (Result<void> copied = copyFile(fromUtf8(m_dir + "/" + m_name), fromUtf8(m_keepAs)); !copied)
                m_keepError = copied.error();
        }
    }
    if (!placed && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failAndDiscard(win::errnoOf(GetLastError()));
    m_tempName.clear();
    // The file in place, as it is there now: a replace may give it the replaced file's record.
    m_written = identityOf(fromUtf8(m_dir + "/" + m_name));
    if (!m_written)
        m_written = written;
    return {};
}

Result<void> ReplacingFile::commitInPlace() {
    if (!m_keepAs.empty() && m_targetExists) {
        // The copy first: the write below changes the only one there is.
        if (Result<void> copied = copyFile(fromUtf8(m_dir + "/" + m_name), fromUtf8(m_keepAs)); !copied)
            m_keepError = copied.error();
    }
    if (m_beforeReplace) {
        if (Result<void> ready = m_beforeReplace(std::nullopt); !ready)
            return fail(ready.error());
    }
    const HANDLE h = win::open(win::path(m_dir + "/" + m_name), GENERIC_READ | GENERIC_WRITE,
                               m_targetExists ? OPEN_EXISTING : CREATE_NEW);
    if (h == INVALID_HANDLE_VALUE)
        return fail(errno);
    const int fd = win::descriptor(h, false);
    if (fd < 0)
        return fail(errno);
    bool touched = !m_targetExists;
    auto failClosing = [&](int err) {
        if (touched)
            noteWritten(fd, m_written);
        _close(fd);
        return fail(err);
    };
    const int64_t oldSize = os::sizeOf(fd);
    if (oldSize < 0)
        return failClosing(errno);
    const int64_t newSize = int64_t(m_buffer.size());
    // The space is reserved before a byte of the old content changes.
    if (newSize > oldSize) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = newSize;
        if (!SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room) &&
            (GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL))
            return failClosing(ENOSPC);
    }
    touched = true;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
        return failClosing(win::errnoOf(GetLastError()));
    if (!os::writeAll(fd, m_buffer.data(), m_buffer.size()))
        return failClosing(errno);
    if (newSize < oldSize && !SetEndOfFile(h))
        return failClosing(win::errnoOf(GetLastError()));
    if (!os::syncData(fd))
        return failClosing(errno);
    noteWritten(fd, m_written);
    if (_close(fd) != 0)
        return fail(errno);
    m_buffer.clear();
    return {};
}

// The renames are written through (MOVEFILE_WRITE_THROUGH, ReplaceFileW's own), and a folder cannot be
// flushed by a program without administrator rights: nothing to do.
void syncFolder(const std::string&) {}

int removeLeftoverTemps(const QString& folder) {
    const std::wstring pattern = win::path(QDir(folder).filePath(QStringLiteral("*")));
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        if (!isLeftoverTempName(name) ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        if (DeleteFileW(win::path(QDir(folder).filePath(name)).c_str()))
            ++removed;
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return removed;
}
