// The lock a running program holds on its data folder, so that a second program never writes the
// same files; a lock left behind by a program that died on this computer is taken over.
#pragma once

#include <QString>
#include <memory>

class QLockFile;

class FolderLock {
public:
    enum class State {
        Held,       // this program holds the folder
        Busy,       // another program holds it
        Unavailable // no lock can be made there (a folder that takes no new files); runs without
    };

    explicit FolderLock(const QString& folder);
    ~FolderLock(); // releases the lock
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }
    // Busy: the refusal to show, naming the computer and the process that hold the folder.
    QString busyMessage() const;

    static QString fileName() { return QStringLiteral(".orlakt.lock"); }

private:
    std::unique_ptr<QLockFile> m_lock;
    State m_state = State::Unavailable;
    qint64 m_pid = 0;
    QString m_host;
    QString m_app;
    bool m_known = false;
};
