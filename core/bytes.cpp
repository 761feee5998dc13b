// Reading a fixed record from the start of a file, and opening only regular files for reading.
#include "core/bytes.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a path only when it leads to a regular file, fills buffers from a descriptor, and turns
// errno values into messages. readFileStart joins these steps: openRegularFile gives the
// descriptor, a QFile takes over closing it, and the caller's buffer is written only once enough
// bytes have arrived.
ClosesFd::~ClosesFd() {
    if (fd >= 0)
        ::close(fd);
}

int openRegularFile(const QString& path) {
    // Without O_NONBLOCK opening a FIFO waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Zeroed because st_mode is also looked at when fstat fails: it is then no folder, and the
    // error becomes EINVAL.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool readWhole(int fd, char* out, size_t size, size_t& got, off_t at) {
    got = 0;
    while (got < size) {
        // One call may give fewer bytes than asked, so each goes on behind those already there:
        // with `at` 100 and 30 bytes got, the next pread starts at 130.
        const ssize_t n = at < 0 ? ::read(fd, out + got, size - got)
                                 : ::pread(fd, out + got, size - got, at + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return true;
}

QString systemMessage(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString cannotRead(const QString& path, int err) {
    return QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path), systemMessage(err));
}

Result<void> readFileStart(const QString& path, unsigned char* out, size_t size) {
    const QString name = QDir::toNativeSeparators(path);
    const int fd = openRegularFile(path);
    if (fd < 0)
        return failure(cannotRead(path, errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(QStringLiteral("Cannot read \"%1\"").arg(name));
    }
    const QByteArray data = file.read(qint64(size));
    if (size_t(data.size()) < size)
        return failure(QStringLiteral("\"%1\" holds fewer than %2 bytes").arg(name).arg(size));
    std::memcpy(out, data.constData(), size);
    return {};
}
