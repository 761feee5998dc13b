// Real write failures, one table for every file writer's tests: a folder in the file's place, a size
// limit that stops the write half-way, and a read-only file.
#pragma once

#include "filesupport.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

enum class WriteFailure { FolderInPlace, SizeLimitMidFile, ReadOnlyFile };
Q_DECLARE_METATYPE(WriteFailure)

struct WriteFailureRow {
    const char* name;
    WriteFailure failure;
};
// The table: every writer's test runs each of these.
const std::vector<WriteFailureRow>& writeFailures();

// Puts `failure` in place for writing `path` (whose old content, if any, is already there) and keeps
// it until destroyed; the size limit stops writes past `limitBytes`. For a read-only file the old
// file must exist; root, whom permissions do not stop, meets it as the user nobody: the file and its
// folder are handed to nobody and this thread's file access runs as nobody until lifted. skipReason()
// is set where the failure cannot be had here, and the test should QSKIP with it.
class WriteFailureScope {
public:
    WriteFailureScope(WriteFailure failure, const QString& path, qint64 limitBytes);
    ~WriteFailureScope();
    WriteFailureScope(const WriteFailureScope&) = delete;
    WriteFailureScope& operator=(const WriteFailureScope&) = delete;

    const std::optional<QString>& skipReason() const { return m_skip; }
    // Lifts the failure early (the size limit, the permissions), for checks that write themselves.
    void lift();

private:
    // The system's part of the read-only file (writefailures_posix.cpp, writefailures_win.cpp).
    void makeReadOnly();
    void giveOwnersBack();

    WriteFailure m_failure;
    QString m_path;
    std::unique_ptr<FileSizeLimit> m_limit;
    std::optional<QString> m_skip;
    bool m_lifted = false;
    // Root's case: the owners (uid, gid) given back on lift, and whether file access runs as nobody.
    std::optional<std::pair<unsigned, unsigned>> m_fileOwner, m_folderOwner;
    bool m_asNobody = false;
};
