// The test helpers' system calls on Windows: a file has no modes (only its read-only attribute,
// which Qt's permissions set), no creation mask and no size limit.
#include "core/win32.h" // windows.h, before psapi.h
#include "filesupport.h"

#include <QFile>

#include <psapi.h>

mode_t modeOf(const QString& path) {
    if (!QFile::exists(path))
        return mode_t(-1);
    return QFile::permissions(path) & QFile::WriteOwner ? mode_t(0600) : mode_t(0400);
}

void chmodPath(const QString& path, mode_t mode) {
    QFile::Permissions p = QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (!QFile::setPermissions(path, p))
        qFatal("chmod %s", qPrintable(path));
}

Umask::Umask(mode_t mask) : old(mask) {}

Umask::~Umask() = default;

bool haveFileSizeLimit() {
    return false;
}

FileSizeLimit::FileSizeLimit(rlim_t) {}

FileSizeLimit::~FileSizeLimit() = default;

double residentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return double(counters.WorkingSetSize);
}
