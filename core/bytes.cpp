// Reading a fixed record from the start of a file, and the readers' failure words.
#include "core/bytes.h"

#include "core/osfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

QString systemMessage(int err) {
    // strerror answers in the system's 8-bit encoding, not necessarily UTF-8, hence the local
    // decoding.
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
    // Once this open succeeds, QFile owns the descriptor and closes it on each return below; after
    // a failed one it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        os::closeFile(fd);
        return failure(QStringLiteral("Cannot read \"%1\"").arg(name));
    }
    const QByteArray data = file.read(qint64(size));
    // A read error ends here too, as QFile::read then returns an empty array. A longer file
    // passes, its rest unread.
    if (size_t(data.size()) < size)
        return failure(QStringLiteral("\"%1\" holds fewer than %2 bytes").arg(name).arg(size));
    std::memcpy(out, data.constData(), size);
    return {};
}
