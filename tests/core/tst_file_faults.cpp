// The file layer against real failures of the system: a sync that fails, a register cut short
// while it is read, files that are no files, folders and files of another user.
#include "core/atomicfile.h"
#include "core/cellstore.h"
#include "core/result.h"
#include "filesupport.h"
#include "register/registerfile.h"
#include "settings/fontfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process and gives its exit status (-signal when a signal ended it).
// `seconds` bounds it: a child that blocks is ended by SIGALRM.
int inChild(const std::function<int()>& body, unsigned seconds = 20) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        int code = 99;
        try {
            code = body();
        } catch (...) {
            code = 98;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// From here on fsync and fdatasync fail with `err` in this process: on descriptor `fd`, or on any
// when fd is -1. The kernel's own filter; it cannot be undone, so only a child calls it.
bool failSyncs(int err, int fd) {
    const unsigned nrFsync = __NR_fsync, nrFdatasync = __NR_fdatasync;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nrFsync, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nrFdatasync, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(fd), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (fd < 0) // any descriptor: the argument test always falls through to the failure
        filter[6] = BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0);
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// The next two descriptors this process will get: the writer opens its folder, then its file.
std::pair<int, int> nextDescriptors() {
    const int a = open("/dev/null", O_RDONLY);
    const int b = open("/dev/null", O_RDONLY);
    close(b);
    close(a);
    return {a, b};
}

QByteArray registerOf(int records) {
    std::vector<std::string> c(17);
    c[1] = w("Иванов Иван");
    c[10].assign(1, '-'); // not from a literal: GCC 12 warns wrongly on assigning one
    QByteArray file;
    file.reserve(qsizetype(records) * 1128);
    for (int i = 1; i <= records; ++i) {
        c[0] = std::to_string(i);
        file += recordBytes(fieldsOf(c), records + 1);
    }
    return file;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList everythingIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Drops to "nobody" for good (a child only); false where this process cannot.
bool becomeNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

class TestFileFaults : public QObject {
    Q_OBJECT
private slots:
    void failedSyncIsAFailedSave_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<bool>("folderOnly");
        QTest::newRow("data, EIO") << EIO << false;
        QTest::newRow("data, ENOSPC") << ENOSPC << false;
        QTest::newRow("folder entry, EIO") << EIO << true;
    }
    void failedSyncIsAFailedSave() {
        QFETCH(int, err);
        QFETCH(bool, folderOnly);
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        const QByteArray old = registerOf(3);
        put(path, old);
        const int status = inChild([&] {
            const auto [folderFd, fileFd] = nextDescriptors();
            (void)fileFd;
            if (!failSyncs(err, folderOnly ? folderFd : -1))
                return 97;
            return replaceFile(path, std::string(2 * 1128, 'n')) ? 0 : 1;
        });
        if (status == 97)
            QSKIP("this system does not let a process filter its own system calls");
        QCOMPARE(status, 1); // a failed save, reported
        QCOMPARE(contents(path), old);
        QCOMPARE(everythingIn(dir.path()), QStringList{"base.dat"});
    }

    void registerCutShortWhileReadIsAReadFailure() {
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        constexpr int kRecords = 60000;
        const QByteArray whole = registerOf(kRecords);
        // The reader's outcome: 0 a failure to read, 1 all records (the cut came after the read),
        // 2 the ten records left (the cut came before it looked at the size), 3 rows out of order.
        for (int attempt = 0; attempt < 5; ++attempt) {
            put(path, whole);
            const int watch = inotify_init1(IN_CLOEXEC);
            QVERIFY(watch >= 0);
            QVERIFY(inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN) >= 0);
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(20);
                CellStore cells(reg::kColumns);
                reg::RepairRecord buffer;
                const reg::OpenResult r = reg::openRegister(path, cells, 1, buffer);
                // Whatever was loaded is whole records, in order.
                for (int row = 1; row <= reg::recordsRead(r); ++row)
                    if (cells.cell(reg::ReceiptNo, row) != std::to_string(row))
                        _exit(3);
                _exit(!r ? 0 : r->recordsRead == kRecords ? 1 : r->recordsRead == 10 ? 2 : 3);
            }
            pollfd p{watch, POLLIN, 0};
            QVERIFY(poll(&p, 1, 10000) == 1);
            // Cut it the moment the reader opens it.
            QVERIFY(truncate(QFile::encodeName(path).constData(), 10 * 1128) == 0);
            close(watch);
            int status = 0;
            waitpid(pid, &status, 0);
            QVERIFY2(!WIFSIGNALED(status),
                     qPrintable(QStringLiteral("the reader died of signal %1").arg(WTERMSIG(status))));
            QVERIFY(WEXITSTATUS(status) != 3);
            if (WEXITSTATUS(status) == 0)
                return; // the cut came while it read: a failure to read, not a crash
        }
        QSKIP("five times the cut came before or after the whole read; nothing was cut underneath it");
    }

    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "/dev/zero";
        QTest::newRow("link to /dev/urandom") << "/dev/urandom";
        QTest::newRow("folder") << "folder";
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        for (const char* name : {"base.dat", "font.dat"}) {
            const QByteArray path = QFile::encodeName(dir.filePath(name));
            if (kind == "fifo")
                QVERIFY(mkfifo(path.constData(), 0644) == 0);
            else if (kind == "folder")
                QVERIFY(mkdir(path.constData(), 0755) == 0);
            else
                QVERIFY(symlink(QFile::encodeName(kind).constData(), path.constData()) == 0);
        }
        const int status = inChild(
            [&] {
            CellStore cells(reg::kColumns);
            reg::RepairRecord buffer;
            const reg::OpenResult r = reg::openRegister(dir.filePath("base.dat"), cells, 1, buffer);
            if (r || reg::recordsRead(r) != 0)
                return 1;
            return settings::readFontFile(dir.filePath("font.dat")) ? 2 : 0;
            },
            5);
        QCOMPARE(status, 0); // both a failure to read, at once (a blocked or endless read is ended by the alarm)
    }

    // A folder that takes no new files while the file itself may be written: written in place.
    void folderWithoutWritePermissionIsWrittenInPlace() {
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        put(path, registerOf(3));
        const bool root = geteuid() == 0;
        if (root)
            QVERIFY(chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        const ino_t inode = statOf(path).st_ino;
        const QByteArray fresh = registerOf(5);
        const int status = inChild([&] {
            if (root && !becomeNobody())
                return 97;
            if (access(QFile::encodeName(dir.path()).constData(), W_OK) == 0)
                return 96; // the folder takes new files after all
            return replaceFile(path, std::string(fresh.constData(), size_t(fresh.size()))) ? 0 : 1;
        });
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
        if (status == 97)
            QSKIP("cannot drop to the user nobody here");
        if (status == 96)
            QSKIP("a folder without write permission still takes new files for this user");
        QCOMPARE(status, 0);
        QCOMPARE(contents(path), fresh);
        QCOMPARE(statOf(path).st_ino, inode);
        QCOMPARE(everythingIn(dir.path()), QStringList{"base.dat"});

        // Shorter content: the rest of the old file goes. Kept content is copied first, into a
        // folder that takes files.
        QVERIFY(QDir(dir.path()).mkdir("backup"));
        QVERIFY(chmod(QFile::encodeName(dir.filePath("backup")).constData(), 0777) == 0);
        chmod(QFile::encodeName(dir.path()).constData(), 0555);
        const int shorter = inChild([&] {
            if (root && !becomeNobody())
                return 97;
            ReplacingFile file(path);
            if (!file.inPlace())
                return 2;
            file.keepPrevious(dir.filePath("backup/copy.dat"));
            file.write(std::string(1128, 's'));
            if (!file.commit())
                return 1;
            return file.keepError().isEmpty() ? 0 : 3;
        });
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
        QCOMPARE(shorter, 0);
        QCOMPARE(contents(path), QByteArray(1128, 's'));
        QCOMPARE(contents(dir.filePath("backup/copy.dat")), fresh);
        QCOMPARE(statOf(path).st_ino, inode);
    }

    // Saved by another user than its owner: a replacement would change hands, so it is written in place.
    void fileOfAnotherOwnerIsWrittenInPlace() {
        if (geteuid() != 0)
            QSKIP("needs a file owned by another user: run as root");
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        put(path, registerOf(3));
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0666) == 0);
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
        const ino_t inode = statOf(path).st_ino;
        const int status = inChild([&] {
            if (!becomeNobody())
                return 97;
            return replaceFile(path, std::string(2 * 1128, 'n')) ? 0 : 1;
        });
        if (status == 97)
            QSKIP("cannot drop to the user nobody here");
        QCOMPARE(status, 0);
        QCOMPARE(contents(path), QByteArray(2 * 1128, 'n'));
        const struct stat after = statOf(path);
        QCOMPARE(after.st_uid, uid_t(0));
        QCOMPARE(after.st_gid, gid_t(0));
        QCOMPARE(after.st_mode & 07777, mode_t(0666));
        QCOMPARE(after.st_ino, inode);
        QCOMPARE(everythingIn(dir.path()), QStringList{"base.dat"});
    }

    // Where it can be had, the replacement takes the old file's owner, group and mode.
    void replacedFileKeepsOwnerGroupAndMode() {
        if (geteuid() != 0)
            QSKIP("needs a file owned by another user: run as root");
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        put(path, registerOf(3));
        QVERIFY(chown(QFile::encodeName(path).constData(), kNobody, kNobody) == 0);
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const ino_t inode = statOf(path).st_ino;
        QVERIFY(replaceFile(path, std::string(1128, 'r')));
        const struct stat after = statOf(path);
        QVERIFY(after.st_ino != inode); // replaced, not written over
        QCOMPARE(after.st_uid, kNobody);
        QCOMPARE(after.st_gid, gid_t(kNobody));
        QCOMPARE(after.st_mode & 07777, mode_t(0640));
        QCOMPARE(contents(path), QByteArray(1128, 'r'));
    }

    // A link keeps pointing at the register, which is replaced where it lies.
    void linkedRegisterIsReplacedWhereItLies() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString real = dir.filePath("real/base.dat");
        put(real, registerOf(1));
        QVERIFY(QFile::link(real, dir.filePath("base.dat")));
        QVERIFY(replaceFile(dir.filePath("base.dat"), std::string(1128, 'l')));
        QVERIFY(QFileInfo(dir.filePath("base.dat")).isSymLink());
        QCOMPARE(contents(real), QByteArray(1128, 'l'));
        QCOMPARE(everythingIn(dir.filePath("real")), QStringList{"base.dat"});
    }

    void leftoverNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("leftover");
        QTest::newRow("register's") << ".base.dat.orlakt-Ab3dE9" << true;
        QTest::newRow("text file's") << ".kvit.dat.orlakt-000000" << true;
        QTest::newRow("the register") << "base.dat" << false;
        QTest::newRow("put aside") << "base.dat.unread-2025-03-07-14-05-09" << false;
        QTest::newRow("not hidden") << "base.dat.orlakt-Ab3dE9" << false;
        QTest::newRow("five letters") << ".base.dat.orlakt-Ab3dE" << false;
        QTest::newRow("another program's") << ".base.dat.XXab12" << false;
        QTest::newRow("lock") << ".orlakt.lock" << false;
    }
    void leftoverNames() {
        QFETCH(QString, name);
        QFETCH(bool, leftover);
        QCOMPARE(isLeftoverTempName(name), leftover);
    }

    void backupsKept_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("removed");
        QStringList daily;
        for (int i = 0; i < 40; ++i)
            daily << QDate(2025, 3, 7).addDays(-i).toString("'base-'yyyy-MM-dd'.dat'");
        // 40 days back from 7 March reach 27 January: the oldest ten go but 1 February, the first
        // of its month, and 27 January, the first of January's.
        QStringList gone = daily.mid(30);
        gone.removeAll("base-2025-02-01.dat");
        gone.removeAll("base-2025-01-27.dat");
        QTest::newRow("forty days") << daily << gone;

        // The 1st and the 5th of each month, back from March 2025.
        auto twiceMonthly = [](int months) {
            QStringList names;
            for (int m = 0; m < months; ++m)
                for (int day : {1, 5})
                    names << QDate(2025, 3, day).addMonths(-m).toString("'base-'yyyy-MM-dd'.dat'");
            return names;
        };
        QTest::newRow("thirty copies over fifteen months") << twiceMonthly(15) << QStringList{};
        // Forty: the thirty newest reach back to January 2024; the first copies of the last twelve
        // months lie within them, so the ten of August to December 2023 go.
        const QStringList forty = twiceMonthly(20);
        QTest::newRow("forty copies over twenty months") << forty << forty.mid(30);
        QTest::newRow("other names stay")
            << QStringList{"base.dat", "notes.txt", "base-2024-13-01.dat"} << QStringList{};
    }
    void backupsKept() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, removed);
        QStringList got = reg::backupsToRemove(names, QDate(2025, 3, 7));
        got.sort();
        removed.sort();
        QCOMPARE(got, removed);
    }
};

QTEST_GUILESS_MAIN(TestFileFaults)
#include "tst_file_faults.moc"
