// Real write failures for the file writers' tests.
#include "writefailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// The owner of `path` before it is handed to nobody; nothing where it cannot be.
std::optional<std::pair<uid_t, gid_t>> handToNobody(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) != 0 || ::chown(p.constData(), kNobody, kNobody) != 0)
        return std::nullopt;
    return std::make_pair(st.st_uid, st.st_gid);
}

} // namespace

const std::vector<WriteFailureRow>& writeFailures() {
    static const std::vector<WriteFailureRow> rows = {
        {"a folder in the file's place", WriteFailure::FolderInPlace},
        {"a size limit mid-file", WriteFailure::SizeLimitMidFile},
        {"a read-only file", WriteFailure::ReadOnlyFile},
    };
    return rows;
}

WriteFailureScope::WriteFailureScope(WriteFailure failure, const QString& path, qint64 limitBytes)
    : m_failure(failure), m_path(path) {
    switch (failure) {
    case WriteFailure::FolderInPlace:
        QFile::remove(path);
        QDir().mkpath(path);
        break;
    case WriteFailure::SizeLimitMidFile:
        m_limit = std::make_unique<FileSizeLimit>(rlim_t(limitBytes));
        break;
    case WriteFailure::ReadOnlyFile:
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0)
            becomeNobody();
        break;
    }
}

// Root meets the read-only file as nobody would: nobody owns the file and its folder, and this
// thread's file access checks run as nobody (which also drops root's file capabilities).
void WriteFailureScope::becomeNobody() {
    const QString folder = QFileInfo(m_path).absolutePath();
    m_fileOwner = handToNobody(m_path);
    m_folderOwner = handToNobody(folder);
    if (m_fileOwner && m_folderOwner) {
        setfsgid(kNobody);
        setfsuid(kNobody);
        m_asNobody = int(setfsuid(uid_t(-1))) == int(kNobody);
    }
    // The failure must be the permission alone: nobody reaches the folder and may add files to it.
    const QByteArray f = QFile::encodeName(folder);
    if (!m_asNobody || ::faccessat(AT_FDCWD, f.constData(), W_OK | X_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, QFile::encodeName(m_path).constData(), W_OK, AT_EACCESS) == 0)
        m_skip = QStringLiteral("cannot meet the read-only file as the user nobody here");
}

void WriteFailureScope::lift() {
    if (m_lifted)
        return;
    m_lifted = true;
    m_limit.reset();
    if (m_asNobody) {
        setfsuid(0);
        setfsgid(0);
    }
    if (m_fileOwner)
        (void)!::chown(QFile::encodeName(m_path).constData(), m_fileOwner->first, m_fileOwner->second);
    if (m_folderOwner)
        (void)!::chown(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), m_folderOwner->first,
                       m_folderOwner->second);
    if (m_failure == WriteFailure::ReadOnlyFile)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

WriteFailureScope::~WriteFailureScope() {
    lift();
}
