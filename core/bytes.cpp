// Reading a fixed record from the start of a file.
#include "core/bytes.h"

#include <QFile>
#include <cstring>

bool readFileStart(const QString& path, unsigned char* out, size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(qint64(size));
    if (size_t(data.size()) < size)
        return false;
    std::memcpy(out, data.constData(), size);
    return true;
}
