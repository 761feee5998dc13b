// Real write failures for the file writers' tests.
#include "writefailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>


// Lists the write failures and sets one up for as long as a scope lives. The constructor either
// arranges the failure or records why it cannot, and lift undoes limits, owners and permissions. A
// folder put in the file's place stays there after lift.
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
        // mkpath cannot make a folder where a file stands.
        QFile::remove(path);
        QDir().mkpath(path);
        break;
    case WriteFailure::SizeLimitMidFile:
        if (!haveFileSizeLimit())
            m_skip = QStringLiteral("this system has no file-size limit for a process");
        else
            m_limit = std::make_unique<FileSizeLimit>(rlim_t(limitBytes));
        break;
    case WriteFailure::ReadOnlyFile:
        // Comes before makeReadOnly, which on POSIX, as root, checks that the file refuses
        // writing.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        makeReadOnly();
        break;
    }
}

void WriteFailureScope::lift() {
    // The destructor lifts again, so an early lift must not be repeated.
    if (m_lifted)
        return;
    m_lifted = true;
    m_limit.reset();
    giveOwnersBack();
    if (m_failure == WriteFailure::ReadOnlyFile)
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

WriteFailureScope::~WriteFailureScope() {
    lift();
}
