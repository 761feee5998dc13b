// The file calls on Windows: the wide-character calls of the system, so that any path (Cyrillic
// names, long paths) works, binary always (no CR LF translation, no ^Z as the end).
#include "core/bytes.h"
#include "core/osfile.h"
#include "core/win32.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <io.h>

namespace win {

// Opens files through CreateFileW and wraps the handle in a C library descriptor, so callers deal
// with the same int as on POSIX. Reads, writes and flushes fetch the handle back from the
// descriptor and call Windows directly, past the C library's own reading and writing. Errors
// travel from GetLastError through errnoOf, either into errno by way of failed() or straight back
// as the return value. Once descriptor() has succeeded the descriptor owns the handle, so it is
// closed with _close and not with CloseHandle.
std::wstring path(const QString& path) {
    // Windows does not tidy a path that starts with \\?\, so it must be absolute, free of . and ..
    // and written with backslashes before the prefix goes on.
    QString p = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // MAX_PATH is 260, so paths of 248 characters or more get the prefix, and one that already has
    // it is left alone.
    if (p.size() >= MAX_PATH - 12 && !p.startsWith(QLatin1String("\\\\?\\"))) {
        // A network path needs its own form: \\server\share\a loses its two leading backslashes
        // and becomes \\?\UNC\server\share\a.
        if (p.startsWith(QLatin1String("\\\\")))
            p = QLatin1String("\\\\?\\UNC\\") + p.mid(2);
        else
            p = QLatin1String("\\\\?\\") + p;
    }
    return p.toStdWString();
}

std::wstring path(const std::string& utf8) {
    return path(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

// Several Windows codes share one errno value, so the exact cause is lost here; a file held open
// by another program reads as EACCES, and a code not listed becomes EIO.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    // A name Windows cannot accept is reported like a file that is not there.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return ENOENT;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

// Returns false so that a bool function can fail in one expression. Call it right after the failed
// call, since the next system call may replace the last error.
bool failed() {
    errno = errnoOf(GetLastError());
    return false;
}

HANDLE open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    // Sharing is wide open: other programs may read, write, rename or delete the file while it is
    // held here.
    const HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        failed();
    return h;
}

// Takes over the handle even on failure, when it is closed here, so the caller has nothing left to
// release.
int descriptor(HANDLE handle, bool readOnly) {
    const int fd = _open_osfhandle(intptr_t(handle), _O_BINARY | (readOnly ? _O_RDONLY : 0));
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// The handle is only borrowed: it stays the descriptor's and ends with it.
HANDLE handleOf(int fd) {
    return HANDLE(_get_osfhandle(fd));
}

} // namespace win

ClosesFd::~ClosesFd() {
    if (fd >= 0)
        _close(fd);
}

int openRegularFile(const QString& path) {
    const std::wstring name = win::path(path);
    const HANDLE h = win::open(name, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) {
        // A folder is not opened without FILE_FLAG_BACKUP_SEMANTICS: the system says "access denied".
        const DWORD attributes = GetFileAttributesW(name.c_str());
        // Replaces the EACCES that win::open left in errno; in the other cases that errno stands.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            errno = EISDIR;
        return -1;
    }
    // A pipe, a console or a device is not read as a file.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        // No descriptor exists yet, so the handle is closed directly.
        CloseHandle(h);
        errno = EINVAL;
        return -1;
    }
    return win::descriptor(h, true);
}

// One call brings at most kMaxCall bytes, so a 3 GiB read takes at least three rounds. With `at`
// given, each round moves on by `got`: from 100, after 40 bytes, the next read is at 140.
bool readWhole(int fd, char* out, size_t size, size_t& got, int64_t at) {
    got = 0;
    while (got < size) {
        const int64_t n = at < 0 ? os::readSome(fd, out + got, size - got)
                                 : os::readAt(fd, out + got, size - got, at + int64_t(got));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return true;
}

namespace os {

namespace {
// One call reads or writes at most this much (the calls take a 32-bit count).
constexpr size_t kMaxCall = size_t(1) << 30;
} // namespace

int openExisting(const QString& path, bool update) {
    const HANDLE h = win::open(win::path(path), update ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING);
    return h == INVALID_HANDLE_VALUE ? -1 : win::descriptor(h, !update);
}

// The bytes are taken as UTF-8, not as the system's code page.
int openExisting(const std::string& nativePath, bool update) {
    return openExisting(QString::fromUtf8(nativePath.data(), qsizetype(nativePath.size())), update);
}

bool closeFile(int fd) {
    return _close(fd) == 0;
}

// The offset is passed in two 32-bit halves: 5 GiB is 0x140000000, so OffsetHigh is 1 and Offset
// is 0x40000000.
int64_t readAt(int fd, char* out, size_t size, int64_t at) {
    // On a handle opened for plain calls, the read at an offset waits for its end; the handle's own
    // position is not used by anything that reads this way.
    OVERLAPPED where{};
    where.Offset = DWORD(uint64_t(at) & 0xFFFFFFFFu);
    where.OffsetHigh = DWORD(uint64_t(at) >> 32);
    DWORD n = 0;
    if (!ReadFile(win::handleOf(fd), out, DWORD(std::min(size, kMaxCall)), &n, &where)) {
        // With an offset given, reading at the end fails with this code instead of succeeding with
        // no bytes; 0 lets readWhole stop normally.
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        win::failed();
        return -1;
    }
    return int64_t(n);
}

int64_t readSome(int fd, char* out, size_t size) {
    DWORD n = 0;
    if (!ReadFile(win::handleOf(fd), out, DWORD(std::min(size, kMaxCall)), &n, nullptr)) {
        // A pipe whose writer has closed it reports a broken pipe, which counts as the end of the
        // data.
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE)
            return 0;
        win::failed();
        return -1;
    }
    return int64_t(n);
}

bool writeAll(int fd, const char* bytes, size_t size) {
    const HANDLE h = win::handleOf(fd);
    while (size > 0) {
        DWORD n = 0;
        if (!WriteFile(h, bytes, DWORD(std::min(size, kMaxCall)), &n, nullptr))
            return win::failed();
        // Without this check a write that makes no progress would repeat forever.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= n;
    }
    return true;
}

// failed() runs only when the flush did not succeed. Windows flushes only a handle with write
// access, so the file must have been opened with `update`.
bool syncData(int fd) {
    return FlushFileBuffers(win::handleOf(fd)) || win::failed();
}

int64_t sizeOf(int fd) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(win::handleOf(fd), &size)) {
        win::failed();
        return -1;
    }
    return int64_t(size.QuadPart);
}

void willReadSequentially(int) {}

int64_t regularFileSize(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(win::path(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The high half is widened before the shift, which a 32-bit value could not hold: high 1 and
    // low 0 give 4294967296.
    return int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int renameNoReplace(const QString& from, const QString& to) {
    // Without the replace flag an existing target fails with EEXIST, and without the copy flag a
    // move to another volume fails with EXDEV.
    if (MoveFileExW(win::path(from).c_str(), win::path(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return 0;
    return win::errnoOf(GetLastError());
}

int removeFile(const QString& path) {
    if (DeleteFileW(win::path(path).c_str()))
        return 0;
    return win::errnoOf(GetLastError());
}

// A file takes the permissions of its folder (its access list, inherited): a register under the
// user's own folders is the user's alone without a step of ours.
void keepToOwner(const QString&) {}

void* loadLibrary(const char* name, int, std::string& file, std::string& error) {
    file = "lib" + std::string(name) + ".dll";
    // Beside the program first: the one shipped with it, not another one on the PATH.
    HMODULE library = LoadLibraryExW(QString::fromStdString(file).toStdWString().c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library)
        library = LoadLibraryW(QString::fromStdString(file).toStdWString().c_str());
    if (!library) {
        wchar_t* text = nullptr;
        // Taken before FormatMessageW, which may change the last error.
        const DWORD code = GetLastError();
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text),
                       0, nullptr);
        // The system's text ends in a line break, hence the trim; with no text the result is like
        // "error 126".
        error = text ? QString::fromWCharArray(text).trimmed().toStdString() : "error " + std::to_string(code);
        // FormatMessageW allocated the text, so it is freed here; a null pointer does no harm.
        LocalFree(text);
    }
    return library;
}

void* symbolOf(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

QString userName() {
    wchar_t name[257];
    DWORD size = DWORD(std::size(name));
    // The size counts the closing zero: "anna" gives 5, so 4 characters are taken.
    if (GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return qEnvironmentVariable("USERNAME");
}

QString computerName() {
    wchar_t name[256];
    DWORD size = DWORD(std::size(name));
    // Here, unlike GetUserNameW, the size on success leaves out the closing zero, so nothing is
    // subtracted.
    if (GetComputerNameExW(ComputerNameDnsHostname, name, &size))
        return QString::fromWCharArray(name, int(size));
    return QSysInfo::machineHostName();
}

} // namespace os
