// The test helpers' system calls on a POSIX system: modes, the creation mask, the file-size limit,
// the resident memory.
#include "filesupport.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// Wraps the system calls behind the helpers. Umask and FileSizeLimit change the whole process when
// built and put the old values back when destroyed, so nested ones must end in reverse order.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

void chmodPath(const QString& path, mode_t mode) {
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("chmod %s", qPrintable(path));
}

Umask::Umask(mode_t mask) : old(::umask(mask)) {}

Umask::~Umask() {
    ::umask(old);
}

bool haveFileSizeLimit() {
    return true;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    // Past the limit the system sends SIGXFSZ, which ends the process by default; ignored, the
    // write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    oldCurrent = old.rlim_cur;
    oldMaximum = old.rlim_max;
    rlimit limit = old;
    // Only the soft limit drops; with the hard one kept, the destructor may raise it again without
    // privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit old{oldCurrent, oldMaximum};
    setrlimit(RLIMIT_FSIZE, &old);
}

double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second number counts resident pages, hence the page size below.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}
