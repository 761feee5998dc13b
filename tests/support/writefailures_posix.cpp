// The read-only file for root on a POSIX system: met as the user nobody.
#include "writefailures.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// The owner of `path` before it is handed to nobody; nothing where it cannot be.
std::optional<std::pair<unsigned, unsigned>> handToNobody(const QString& path) {
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::stat(p.constData(), &st) != 0 || ::chown(p.constData(), kNobody, kNobody) != 0)
        return std::nullopt;
    return std::make_pair(unsigned(st.st_uid), unsigned(st.st_gid));
}

} // namespace

// Root meets the read-only file as nobody would: nobody owns the file and its folder, and this
// thread's file access checks run as nobody (which also drops root's file capabilities).
void WriteFailureScope::makeReadOnly() {
    if (geteuid() != 0)
        return;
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

void WriteFailureScope::giveOwnersBack() {
    if (m_asNobody) {
        setfsuid(0);
        setfsgid(0);
    }
    if (m_fileOwner)
        (void)!::chown(QFile::encodeName(m_path).constData(), m_fileOwner->first, m_fileOwner->second);
    if (m_folderOwner)
        (void)!::chown(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), m_folderOwner->first,
                       m_folderOwner->second);
}
