// Whole-file writes that never leave a damaged file behind: a temporary file beside the target is
// written, synced to disk and only then put in its place, and the folder entry is synced too.
// One file per system: atomicfile_posix.cpp, atomicfile_win.cpp.
// Where no temporary file can be made in the folder, or the replaced file could not keep its owner,
// group and mode, the file is written in place instead, with its space reserved first.
#pragma once

#include "core/result.h"

#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What tells one file from another, and one content of a file from a later one: a file put in its
// place or written to has another identity.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSec = 0;
    long long modifiedNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The open file `fd`; nothing when it cannot be looked at (errno set).
std::optional<FileIdentity> identityOf(int fd);
// The file `path` names, through symbolic links; nothing when it cannot be looked up.
std::optional<FileIdentity> identityOf(const QString& path);

// What a path names: nothing, a regular file, something else (a folder, a FIFO, a device), or what
// cannot be told (the folder cannot be looked into). `followLinks` false: a link is something else.
enum class Entry { Missing, File, Other, Unknown };
Entry entryAt(const QString& path, bool followLinks);
// Makes the folder, its owner's alone (0700 less the umask); true when a folder is there afterwards.
bool makeOwnFolder(const QString& path);

// The mode of a file that did not exist before (a replaced file keeps its own).
enum class NewFileMode {
    OwnerOnly,  // 0600 less the umask: the program's own data files
    UserDefault // 0666 less the umask: a file the user asked for and placed
};

// A write that fails anywhere (making the file, a write, the commit) leaves the target as it was:
// the first failure is kept, later writes do nothing, and commit() returns it.
class ReplacingFile {
public:
    // Fails (failed(), and commit() says why) when the file can be written neither way.
    // `modelPath`: where the target does not exist, the new file takes that file's owner, group and
    // mode (a register put aside keeps what its folder gave it); without one it gets `newMode`.
    explicit ReplacingFile(const QString& path, const QString& modelPath = {},
                           NewFileMode newMode = NewFileMode::OwnerOnly);
    // For a writer that writes the new content itself, by name (a library): into tempPath(), which
    // commit() then puts in place. There is no writing in place: where no temporary file can be
    // made this fails, and where the replaced file's owner cannot be kept the new one is ours.
    static ReplacingFile byName(const QString& path, NewFileMode newMode) {
        return ReplacingFile(path, {}, newMode, true);
    }
    ~ReplacingFile(); // without commit() the target stays as it was
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    // The slow part of commit() ahead of it: writes out what is buffered and syncs the data, so that
    // commit() then only puts the file in place (written in place: nothing before the commit).
    Result<void> sync();
    // Syncs the data, puts it in place and syncs the folder. On a failure (this one or an earlier
    // one, with the system's message) the previous file stays as it was (written in place: as far
    // as its sync allows).
    Result<void> commit();
    // True once a step has failed: nothing more is written.
    bool failed() const { return m_failure.has_value(); }
    // The first failure so far, if any.
    Result<void> check() const;
    // The temporary file that becomes the target (empty where written in place), and its folder.
    std::string tempPath() const { return m_tempName.empty() ? std::string() : m_dir + "/" + m_tempName; }
    const std::string& folder() const { return m_dir; }
    // True when no temporary file could be used and the target is written in place.
    bool inPlace() const { return m_tempName.empty(); }
    // After a successful commit the previous content is found at `path` (a new name in a folder of
    // the same file system): the replaced file itself is moved there, or, written in place, a copy
    // made first. Call before commit(); a failure there never stops the write and is told by
    // keepError(). The copy is its owner's only (at most mode 0600).
    void keepPrevious(const QString& path);
    const QString& keepError() const { return m_keepError; }
    // A step of the caller's that commit() takes once the new content is on the disk and before it
    // takes the target's place: given the identity the target will then have (nothing where the
    // file is written in place, before its first byte changes). Its failure is the commit's, and
    // the target stays as it was.
    using BeforeReplace = std::function<Result<void>(const std::optional<FileIdentity>& next)>;
    void beforeReplace(BeforeReplace step) { m_beforeReplace = std::move(step); }
    // The file at the target as this writer left it: after a commit, and after a failed write in
    // place that changed it. Nothing while the target is as it was.
    const std::optional<FileIdentity>& written() const { return m_written; }

private:
    ReplacingFile(const QString& path, const QString& modelPath, NewFileMode newMode, bool byName);
    Result<void> fail(int err); // keeps the first failure and returns it
    Result<void> fail(const QString& why);
    bool flushBuffer();
    void discardTemp();
    Result<void> commitInPlace();
    std::optional<QString> m_failure;
    std::string m_dir;      // the target's folder
    std::string m_name;     // the target's name in it
    std::string m_tempName; // empty: written in place
    std::string m_buffer;   // in place: the whole content, written at commit
    std::string m_keepAs;
    QString m_keepError;
    std::optional<FileIdentity> m_written;
    BeforeReplace m_beforeReplace;
    unsigned m_newMode = 0600;
    int m_dirFd = -1;
    int m_fd = -1;
    bool m_targetExists = false;
    unsigned m_mode = 0;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
    bool m_haveOwner = false;
    bool m_synced = false; // nothing written since sync()
};

// Syncs a folder's entries to disk (a file made or renamed in it), as far as it can: its failure
// loses no data already written.
void syncFolder(const std::string& folder);

// Copies the file at `from` to `to` through a ReplacingFile.
Result<void> copyFile(const QString& from, const QString& to);

// Writes `bytes` as the whole new content of `path`.
Result<void> replaceFile(const QString& path, std::string_view bytes, NewFileMode newMode = NewFileMode::OwnerOnly);

// The temporary files this writer makes are named ".<target>.orlakt-XXXXXX"; a name of that form is
// a leftover of an interrupted write once no program holds the folder.
bool isLeftoverTempName(const QString& fileName);
// Removes this writer's leftovers in `folder` (regular files of its naming only); returns how many.
int removeLeftoverTemps(const QString& folder);
