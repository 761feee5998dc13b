// The fuzz targets' folder and application object.
#include "scratch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

QString folder() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        // ORLAKT_FUZZ_DIR when given, else memory-backed where there is /dev/shm: every input is
        // written as a file, many thousand times a second.
        QString base = qEnvironmentVariable("ORLAKT_FUZZ_DIR");
        if (base.isEmpty())
            base = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        auto d = std::make_unique<QTemporaryDir>(base + QStringLiteral("/orlakt-fuzz-XXXXXX"));
        if (!d->isValid())
            fail("cannot make the scratch folder");
        return d;
    }();
    return dir->path();
}

QString put(const QString& name, const uint8_t* data, size_t size) {
    const QString path = QDir(folder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        fail("cannot write the input file");
    return path;
}

void drop(const QString& name) {
    QFile::remove(QDir(folder()).filePath(name));
}

void startApplication() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orlakt-fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives until the process ends
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace fuzz
