// The lock a running program holds on its data folder, so that a second program never writes the
// same files; a lock left behind by a program that died on this computer is taken over.
#pragma once

#include <QString>

#include <memory>

class QLockFile;

class FolderLock {
public:
    enum class State {
        Held,            // this program holds the folder: its lock file, and the advisory lock where it can be had
        HeldWithoutFile, // the folder takes no new files: only the advisory lock on the folder (or on
                         // "base.dat"), which another program's start or save meets all the same
        Busy,            // another program holds it
        Unavailable      // neither lock can be had here; runs without
    };

    explicit FolderLock(const QString& folder);
    ~FolderLock(); // releases the lock
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return m_state; }
    // Before a save of a program that holds the folder without its lock file, or not at all: takes
    // what it can now. Returns Busy when another program holds the folder (busyMessage() names it;
    // state() stays what it was, so that the next save tries again), state() otherwise.
    State tryAgain();
    // Busy: the refusal to show, naming the computer and the process that hold the folder.
    QString busyMessage() const;

    static QString fileName() { return QStringLiteral(".orlakt.lock"); }

private:
    enum class Take { Taken, Busy, Impossible };
    Take takeAdvisory();
    Take takeFile();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    int m_advisoryFd = -1;
    State m_state = State::Unavailable;
    qint64 m_pid = 0;
    QString m_host;
    QString m_app;
    bool m_known = false;
};
