// The safe replace on POSIX calls: QSaveFile neither reports a failed sync nor syncs the folder, and
// takes the file over from its owner.
#include "core/atomicfile.h"
#include "core/bytes.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
constexpr size_t kChunk = 1 << 20;
constexpr char kTempMark[] = ".orlakt-";

QString cannotWrite(const std::string& dir, const std::string& name, int err) {
    const QString path = QDir(QFile::decodeName(dir.c_str())).filePath(QFile::decodeName(name.c_str()));
    return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), systemMessage(err));
}

bool writeAll(int fd, const char* data, size_t size, off_t at = -1) {
    while (size > 0) {
        const ssize_t n = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        if (at >= 0)
            at += n;
    }
    return true;
}

// Six characters that differ between saves and processes; made without opening anything.
std::string uniqueSuffix() {
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long v = (unsigned long long)now.tv_nsec * 2654435761u ^ (unsigned long long)getpid() << 20 ^
                           counter.fetch_add(1) * 40503u ^ (unsigned long long)now.tv_sec;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(6, 'a');
    for (char& c : s) {
        c = kLetters[v % 62];
        v /= 62;
    }
    return s;
}

// The file a path names, through symbolic links: a link keeps pointing at the saved file.
std::string resolved(const QString& path) {
    std::string p = QFile::encodeName(path).toStdString();
    struct stat st {};
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(p.c_str(), nullptr)) {
            p = real;
            std::free(real);
        }
    }
    return p;
}

FileIdentity identityOfStat(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

void noteWritten(int fd, std::optional<FileIdentity>& out) {
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        out = identityOfStat(st);
}
} // namespace

std::optional<FileIdentity> identityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOfStat(st);
}

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOfStat(st);
}

Entry entryAt(const QString& path, bool followLinks) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return errno == ENOENT ? Entry::Missing : Entry::Unknown;
    return S_ISREG(st.st_mode) ? Entry::File : Entry::Other;
}

bool makeOwnFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    return ::mkdir(name.constData(), 0700) == 0 || (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode));
}

ReplacingFile::ReplacingFile(const QString& path, const QString& modelPath, NewFileMode newMode)
    : ReplacingFile(path, modelPath, newMode, false) {}

ReplacingFile::ReplacingFile(const QString& path, const QString& modelPath, NewFileMode newMode, bool byName)
    : m_newMode(newMode == NewFileMode::OwnerOnly ? 0600 : 0666) {
    const std::string target = resolved(path);
    const size_t slash = target.rfind('/');
    m_dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    m_name = slash == std::string::npos ? target : target.substr(slash + 1);
    m_dirFd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        fail(errno);
        return;
    }

    struct stat st {};
    if (::fstatat(m_dirFd, m_name.c_str(), &st, 0) == 0) {
        if (!S_ISREG(st.st_mode)) {
            fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
            return;
        }
        // A file its user may not write is not replaced either, as it could not be written in place.
        if (::faccessat(m_dirFd, m_name.c_str(), W_OK, AT_EACCESS) != 0) {
            fail(errno);
            return;
        }
        m_targetExists = true;
        m_haveOwner = true;
    } else if (errno != ENOENT) {
        fail(errno);
        return;
    } else if (!modelPath.isEmpty() && ::stat(QFile::encodeName(modelPath).constData(), &st) == 0) {
        m_haveOwner = true;
    }
    if (m_haveOwner) {
        m_mode = st.st_mode & 07777;
        m_uid = st.st_uid;
        m_gid = st.st_gid;
    }

    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        const std::string name = "." + m_name + kTempMark + uniqueSuffix();
        // A new file's mode less the umask; a replaced file's owner and mode follow before any data.
        m_fd = ::openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_newMode);
        if (m_fd >= 0)
            m_tempName = name;
        else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        if (byName)
            fail(errno); // a writer by name cannot write in place
        return;          // no temporary file in this folder: written in place at commit
    }

    if (m_haveOwner) {
        struct stat mine {};
        bool kept = ::fstat(m_fd, &mine) == 0;
        if (kept && (mine.st_uid != m_uid || mine.st_gid != m_gid))
            kept = ::fchown(m_fd, m_uid, m_gid) == 0;
        if (kept)
            kept = ::fchmod(m_fd, m_mode) == 0;
        if (!kept && byName)
            (void)::fchmod(m_fd, m_mode); // the new file is ours, with the replaced one's mode
        else if (!kept) {
            discardTemp(); // a replaced file would change hands: written in place instead
            return;
        }
    }
    if (!byName)
        m_buffer.reserve(kChunk); // a writer by name writes nothing through this buffer
}

void ReplacingFile::keepPrevious(const QString& path) {
    m_keepAs = QFile::encodeName(path).toStdString();
}

ReplacingFile::~ReplacingFile() {
    discardTemp();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

void ReplacingFile::discardTemp() {
    if (m_tempName.empty())
        return;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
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
    if (::fsync(m_fd) != 0) {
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
    if (!m_synced && ::fsync(m_fd) != 0)
        return failAndDiscard(errno);
    std::optional<FileIdentity> written;
    noteWritten(m_fd, written);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failAndDiscard(errno);
    if (m_beforeReplace) {
        if (Result<void> ready = m_beforeReplace(written); !ready) {
            discardTemp();
            return fail(ready.error());
        }
    }

    // The previous file under a second name until the new one's folder entry is on the disk, so
    // that a failed folder sync can put it back.
    std::string keep;
    if (m_targetExists) {
        keep = "." + m_name + kTempMark + uniqueSuffix();
        if (::linkat(m_dirFd, m_name.c_str(), m_dirFd, keep.c_str(), 0) != 0)
            keep.clear();
    }
    if (keep.empty() && m_targetExists && !m_keepAs.empty()) {
        // No second name to be had (a file of another owner): the copy is made while the old file is in place.
        if (Result<void> copied = copyFile(QFile::decodeName((m_dir + "/" + m_name).c_str()),
                                           QFile::decodeName(m_keepAs.c_str()));
            !copied)
            m_keepError = copied.error();
    }
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_name.c_str()) != 0) {
        const int err = errno;
        if (!keep.empty())
            ::unlinkat(m_dirFd, keep.c_str(), 0);
        return failAndDiscard(err);
    }
    m_tempName.clear();
    m_written = written;
    if (::fsync(m_dirFd) != 0) {
        const int err = errno;
        if (!keep.empty() && ::renameat(m_dirFd, keep.c_str(), m_dirFd, m_name.c_str()) == 0)
            m_written.reset();
        return fail(err);
    }
    if (keep.empty())
        return {};
    // The old file is now the copy alone: a copy is its owner's only, as every file made anew.
    if (!m_keepAs.empty())
        (void)!::fchmodat(m_dirFd, keep.c_str(), m_mode & 0600, 0);
    if (!m_keepAs.empty() && ::renameat(m_dirFd, keep.c_str(), AT_FDCWD, m_keepAs.c_str()) == 0) {
        // The copy's folder entry, like the register's, is worth a sync; its failure loses no data.
        const std::string folder = m_keepAs.substr(0, m_keepAs.rfind('/') + 1);
        syncFolder(folder.empty() ? "." : folder);
        return {};
    }
    if (!m_keepAs.empty())
        m_keepError = systemMessage(errno);
    ::unlinkat(m_dirFd, keep.c_str(), 0);
    return {};
}

Result<void> ReplacingFile::commitInPlace() {
    if (!m_keepAs.empty() && m_targetExists) {
        // The copy first: the write below changes the only one there is.
        if (Result<void> copied = copyFile(QFile::decodeName((m_dir + "/" + m_name).c_str()),
                                           QFile::decodeName(m_keepAs.c_str()));
            !copied)
            m_keepError = copied.error();
    }
    if (m_beforeReplace) {
        if (Result<void> ready = m_beforeReplace(std::nullopt); !ready)
            return fail(ready.error());
    }
    int flags = O_WRONLY | O_CLOEXEC;
    if (!m_targetExists)
        flags |= O_CREAT | O_EXCL;
    const int fd = ::openat(m_dirFd, m_name.c_str(), flags, m_haveOwner ? m_mode : m_newMode);
    if (fd < 0)
        return fail(errno);
    bool touched = !m_targetExists;
    auto failClosing = [&](int err) {
        if (touched)
            noteWritten(fd, m_written);
        ::close(fd);
        return fail(err);
    };
    if (!m_targetExists && m_haveOwner)
        (void)!::fchown(fd, m_uid, m_gid); // best effort: a new file is ours otherwise
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failClosing(errno);
    const off_t newSize = off_t(m_buffer.size());
    const off_t oldSize = st.st_size;
    // Space and size limits are met before a byte of the old content changes.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(newSize) > limit.rlim_cur)
        return failClosing(EFBIG);
    if (newSize > oldSize && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, oldSize, newSize - oldSize) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return failClosing(errno);
    touched = true;
    if (!writeAll(fd, m_buffer.data(), m_buffer.size(), 0))
        return failClosing(errno);
    if (newSize < oldSize && ::ftruncate(fd, newSize) != 0)
        return failClosing(errno);
    if (::fsync(fd) != 0)
        return failClosing(errno);
    noteWritten(fd, m_written);
    if (::close(fd) != 0)
        return fail(errno);
    if (!m_targetExists && ::fsync(m_dirFd) != 0)
        return fail(errno);
    m_buffer.clear();
    return {};
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int removeLeftoverTemps(const QString& folder) {
    const QByteArray dirPath = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return 0;
    int removed = 0;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLeftoverTempName(QFile::decodeName(entry->d_name)))
            continue;
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(dfd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}
