// The file calls on a POSIX system.
#include "core/bytes.h"
#include "core/osfile.h"

#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Thin wrappers over the POSIX file calls, which report failure as -1, false or an errno value.
// Reading works on two levels: readSome and readAt restart a single call that a signal cut short,
// and readWhole repeats them until the buffer is full or the file ends. An opened descriptor
// belongs to the caller, who ends it with closeFile or leaves it to a ClosesFd, which takes a
// negative number as nothing to close. Read errno straight after a failure, before another call
// changes it.
ClosesFd::~ClosesFd() {
    if (fd >= 0)
        ::close(fd);
}

int openRegularFile(const QString& path) {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The test is made on the open descriptor, so the path cannot come to name another file
    // between test and reading.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Kept in a variable because close may set errno itself.
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A negative `at` reads from the position. The end of the file is no failure: asked for 10 bytes
// of a 6-byte file, it returns true with `got` at 6, so callers must compare `got` with `size`.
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

int openExisting(const QString& path, bool update) {
    return openExisting(QFile::encodeName(path).toStdString(), update);
}

int openExisting(const std::string& nativePath, bool update) {
    return ::open(nativePath.c_str(), (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
}

bool closeFile(int fd) {
    return ::close(fd) == 0;
}

int64_t readAt(int fd, char* out, size_t size, int64_t at) {
    for (;;) {
        const ssize_t n = ::pread(fd, out, size, off_t(at));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int64_t readSome(int fd, char* out, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, out, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        // A write may take only a part: if 60 of 100 bytes went, the next round starts at byte 60
        // with 40 left.
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool syncData(int fd) {
    return ::fsync(fd) == 0;
}

int64_t sizeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

void willReadSequentially(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int64_t regularFileSize(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

int renameNoReplace(const QString& from, const QString& to) {
    // The kernel tests for the target and renames in one step; a separate test would let another
    // process create `to` in between.
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       RENAME_NOREPLACE) == 0
               ? 0
               : errno;
}

int removeFile(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

void keepToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // The mask only takes rights away: 0644 becomes 0600, and a read-only 0444 becomes 0400.
    if (::stat(name.constData(), &st) == 0)
        (void)::chmod(name.constData(), st.st_mode & 0600);
}

void* loadLibrary(const char* name, int version, std::string& file, std::string& error) {
    file = "lib" + std::string(name) + ".so." + std::to_string(version);
    // RTLD_NOW makes a library with unresolved symbols fail here, not at a later call into it.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = ::dlerror();
    return library;
}

void* symbolOf(void* library, const char* name) {
    return ::dlsym(library, name);
}

QString userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    // A user id without a passwd entry is given as its number.
    return QString::number(::geteuid());
}

QString computerName() {
    return QSysInfo::machineHostName();
}

} // namespace os
