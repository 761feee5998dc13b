// The rules of the register kept in the data folder's files (reg::FileStore), on real files and
// permissions: a register that could not be read, or that another program wrote, is put aside before
// it is replaced; the day's first register is copied into "backup", and old copies go; a copy or a
// history that cannot be written is told once and never stops the save; what the store makes is its
// owner's alone.
#include "filesupport.h"
#include "register/filestore.h"
#include "storedesk.h"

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

QByteArray registerOf(int records, const char* name = "Старый") {
    std::vector<std::string> c(reg::kColumns);
    c[reg::ClientName] = w(name);
    c[reg::Readiness].assign(1, '-'); // not from a literal: GCC 12 warns wrongly on assigning one
    QByteArray file;
    for (int i = 1; i <= records; ++i) {
        c[reg::ReceiptNo] = std::to_string(i);
        file += recordBytes(fieldsOf(c), records + 1);
    }
    return file;
}

// File permissions are checked as the user nobody's on this thread while it lives (root only;
// any other user is checked as itself).
struct FilesAsNobody {
    bool root = geteuid() == 0;
    FilesAsNobody() {
        if (root) {
            setfsgid(kNobody);
            setfsuid(kNobody);
        }
    }
    ~FilesAsNobody() {
        if (root) {
            setfsuid(0);
            setfsgid(0);
        }
    }
};

void chownPath(const QString& path) {
    if (geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        qFatal("chown %s", qPrintable(path));
}

QStringList asideNames(const FileDesk& f) {
    return QDir(f.dir.path()).entryList({"base.dat.unread-*"}, QDir::Files | QDir::System);
}

const QString kOpenFailure = QStringLiteral("Ошибка при открытии базы.");

} // namespace

class TestFileStore : public QObject {
    Q_OBJECT
private slots:
    // The first save after a failed read would write only what was read over the whole file.
    void unreadRegisterIsPutAsideBeforeItIsReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no read permission") << "unreadable";
        QTest::newRow("FIFO") << "fifo";
    }
    void unreadRegisterIsPutAsideBeforeItIsReplaced() {
        QFETCH(QString, kind);
        FileDesk f;
        const QByteArray old = registerOf(5);
        chmodPath(f.dir.path(), 0755);
        reg::Opening opened;
        if (kind == "fifo") {
            QVERIFY(mkfifo(QFile::encodeName(f.path("base.dat")).constData(), 0644) == 0);
            opened = f.start();
        } else {
            f.writeFile("base.dat", old);
            chmodPath(f.path("base.dat"), 0);
            FilesAsNobody unprivileged;
            opened = f.start();
        }
        QCOMPARE(opened.messages, QStringList{kOpenFailure});
        QVERIFY(!opened.opened);
        QCOMPARE(f.records, 0);

        f.putRow(1, "Новый");
        const reg::StoreReport saved = f.save();
        const QStringList aside = asideNames(f);
        QCOMPARE(aside, QStringList{QStringLiteral("base.dat.unread-2025-03-07-14-05-09")});
        QCOMPARE(saved.messages.size(), 1);
        QVERIFY2(saved.messages.front().contains(aside.front()), qPrintable(saved.messages.front()));
        if (kind == "fifo") {
            QVERIFY(!QFileInfo(f.path(aside.front())).isFile()); // the FIFO itself, moved
        } else {
            // The new file takes what the folder gave the old one.
            QCOMPARE(QFileInfo(f.path("base.dat")).permissions(), QFileInfo(f.path(aside.front())).permissions());
            chmodPath(f.path(aside.front()), 0600);
            chmodPath(f.path("base.dat"), 0600);
            QCOMPARE(f.readFile(aside.front()), old);
        }
        QCOMPARE(f.readFile("base.dat").size(), 1128);

        // Told once; later saves replace the new file as usual.
        f.putRow(2, "Ещё");
        QVERIFY(f.save().messages.isEmpty());
        QCOMPARE(asideNames(f).size(), 1);
        QCOMPARE(f.readFile("base.dat").size(), 2 * 1128);
    }

    // Where the unread register cannot be moved aside, nothing is saved over it.
    void unreadRegisterThatCannotBePutAsideIsNotReplaced() {
        FileDesk f;
        const QByteArray old = registerOf(5);
        f.writeFile("base.dat", old);
        chownPath(f.path("base.dat"));
        chmodPath(f.path("base.dat"), 0200); // written by its owner, read by nobody
        chmodPath(f.dir.path(), 0555);       // the folder takes no new names
        bool folderTakesFiles = false;
        {
            FilesAsNobody unprivileged;
            folderTakesFiles = faccessat(AT_FDCWD, QFile::encodeName(f.dir.path()).constData(), W_OK, AT_EACCESS) ==
                               0;
        }
        if (folderTakesFiles) {
            chmodPath(f.dir.path(), 0700);
            QSKIP("a folder without write permission still takes new files for this user");
        }
        {
            FilesAsNobody unprivileged;
            QCOMPARE(f.start().messages, QStringList{kOpenFailure});
            f.putRow(1, "Новый");
            const QStringList told = f.save().messages + f.save().messages;
            QCOMPARE(told.size(), 2); // refused each time
            QVERIFY2(told.front().contains(QStringLiteral("не сохранена")), qPrintable(told.front()));
            QCOMPARE(f.cell(reg::ClientName, 1), w("Новый")); // the grid keeps it
        }
        chmodPath(f.dir.path(), 0700);
        chmodPath(f.path("base.dat"), 0600);
        QCOMPARE(f.readFile("base.dat"), old);
        QVERIFY(asideNames(f).isEmpty());
    }

    // A register this program neither read nor wrote, found at a save: another program's or a
    // person's, put aside with its records before the grid's replace it.
    void foreignRegisterIsPutAsideBeforeItIsReplaced_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("another file put in its place") << "renamed";
        QTest::newRow("written over in place, same size") << "in place";
        QTest::newRow("appeared after a start without one") << "appeared";
    }
    void foreignRegisterIsPutAsideBeforeItIsReplaced() {
        QFETCH(QString, how);
        FileDesk f;
        if (how != "appeared")
            f.writeFile("base.dat", registerOf(3));
        f.start();
        f.putRow(f.records + 1, "Новый");
        if (how != "appeared") {
            f.save(); // this program's file now
            QCOMPARE(f.readFile("base.dat").size(), 4 * 1128);
        }
        const QByteArray foreign = registerOf(4, "Чужой");
        QTest::qWait(20); // a later modification time than the save's, whatever the clock's step
        if (how == "in place") {
            QFile file(f.path("base.dat"));
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write(foreign) == foreign.size());
        } else {
            f.writeFile("base.dat.new", foreign);
            QVERIFY(::rename(QFile::encodeName(f.path("base.dat.new")).constData(),
                             QFile::encodeName(f.path("base.dat")).constData()) == 0);
        }

        f.putRow(f.records + 1, "Ещё");
        const QStringList told = f.save().messages;
        const QStringList aside = QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::Files);
        QCOMPARE(aside, QStringList{QStringLiteral("base.dat.replaced-2025-03-07-14-05-09")});
        QCOMPARE(f.readFile(aside.front()), foreign);
        QCOMPARE(f.readFile("base.dat").size(), f.records * 1128);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.front().contains(aside.front()), qPrintable(told.front()));

        // The new file is this program's: the next saves replace it as usual, saying nothing.
        f.putRow(f.records + 1, "Третий");
        QVERIFY((f.save().messages + f.save().messages).isEmpty());
        QCOMPARE(QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::Files), aside);
        QCOMPARE(f.readFile("base.dat").size(), f.records * 1128);
    }

    // A register kept elsewhere and linked into the folder is the file the program read: saved
    // through the link, copied daily, never put aside.
    void linkedRegisterIsTheOneRead() {
        FileDesk f;
        QVERIFY(QDir(f.dir.path()).mkdir("elsewhere"));
        f.writeFile("elsewhere/base.dat", registerOf(2));
        QVERIFY(::symlink("elsewhere/base.dat", QFile::encodeName(f.path("base.dat")).constData()) == 0);
        f.start();
        QCOMPARE(f.records, 2);
        QStringList told;
        for (int n = 3; n <= 4; ++n) {
            f.putRow(n, "Новый");
            told << f.save().messages;
        }
        QVERIFY(told.isEmpty());
        QVERIFY(QFileInfo(f.path("base.dat")).isSymLink());
        QCOMPARE(f.readFile("elsewhere/base.dat").size(), 4 * 1128);
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), registerOf(2));
        QVERIFY(QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::AllEntries | QDir::System).isEmpty());
    }

    // A register missing at the first start is no register lost: the first save simply writes one.
    void missingRegisterIsNotPutAside() {
        FileDesk f;
        f.start();
        f.putRow(1, "Первый");
        QVERIFY(f.save().messages.isEmpty());
        QVERIFY(asideNames(f).isEmpty());
        QCOMPARE(f.readFile("base.dat").size(), 1128);
    }

    // A register holds personal data: what the store makes in the data folder is its user's alone,
    // whatever the umask; a file it replaces keeps its mode.
    void newFilesAreTheOwnersOnly() {
        Umask usual(022);
        FileDesk f;
        f.start();
        QCOMPARE(modeOf(f.path(FolderLock::fileName())), mode_t(0600));
        f.putRow(1, "Первый");
        QVERIFY(f.save().messages.isEmpty());
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0600));
        f.clock = f.clock.addDays(1);
        f.save(); // the day's copy: the folder made, the register moved into it
        QCOMPARE(modeOf(f.path("backup")), mode_t(0700));
        QCOMPARE(modeOf(f.path("backup/base-2025-03-08.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0600));
        // A register the user made readable by others stays so; its copy is the owner's.
        chmodPath(f.path("base.dat"), 0644);
        f.clock = f.clock.addDays(1);
        f.save();
        QCOMPARE(modeOf(f.path("backup/base-2025-03-09.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0644));
        QCOMPARE(modeOf(f.path("orlakt.db")), mode_t(0600));
        QCOMPARE(QDir(f.dir.path()).entryList({".*.orlakt-*"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void firstSaveOfTheDayKeepsACopy() {
        FileDesk f;
        const QByteArray old = registerOf(3);
        f.writeFile("base.dat", old);
        f.start();
        f.putRow(4, "Новый");
        QStringList told = f.save().messages;
        const QString today = f.path("backup/base-2025-03-07.dat");
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), old);
        const QByteArray fourRecords = f.readFile("base.dat");
        QCOMPARE(fourRecords.size(), 4 * 1128);

        // Later saves of the day leave the day's copy alone.
        f.putRow(5, "Ещё");
        told << f.save().messages;
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), old);

        // The next day's first save keeps the register as it was at its start; old copies go.
        for (int i = 2; i <= 45; ++i)
            QFile(today).copy(f.path(QDate(2025, 3, 7).addDays(-i).toString("'backup/base-'yyyy-MM-dd'.dat'")));
        f.writeFile("backup/notes.txt", "kept");
        f.clock = f.clock.addDays(1);
        told << f.save().messages;
        QCOMPARE(f.readFile("backup/base-2025-03-08.dat").size(), 5 * 1128);
        const QStringList kept = QDir(f.path("backup")).entryList(QDir::Files);
        QVERIFY(kept.contains("notes.txt"));
        QVERIFY(kept.contains("base-2025-03-07.dat"));
        QVERIFY(kept.contains("base-2025-02-01.dat")); // the first of February
        QVERIFY(kept.contains("base-2025-01-21.dat")); // the first of January there is
        QVERIFY(!kept.contains("base-2025-02-05.dat"));
        QCOMPARE(kept.size(), 30 + 2 + 1);
        QVERIFY(told.isEmpty());
    }

    void backupThatCannotBeMadeIsToldOnceAndNeverStopsTheSave() {
        FileDesk f;
        f.writeFile("base.dat", registerOf(2));
        f.writeFile("backup", "a file where the folder would be");
        f.start();
        QStringList told;
        for (int n = 3; n <= 5; ++n) {
            f.putRow(n, "Новый");
            told << f.save().messages;
            QCOMPARE(f.readFile("base.dat").size(), n * 1128);
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.front().contains(QStringLiteral("backup")), qPrintable(told.front()));
    }

    void journalThatCannotBeWrittenIsToldOnceAndTheSaveGoesOn() {
        FileDesk f;
        f.writeFile("base.dat", fileOf({1, 2, 3}, 20));
        f.start();
        QVERIFY(QDir(f.dir.path()).mkdir("orlakt.db")); // no database can be opened in a folder
        const QStringList told = f.remove(1).messages + f.remove(1).messages;
        QCOMPARE(told.size(), 1);
        QVERIFY(told.front().contains(QStringLiteral("orlakt.db")));
        QCOMPARE(meaningful(f.readFile("base.dat")), fileOf({3}, 20));
    }
};

QTEST_MAIN(TestFileStore)
#include "tst_file_store.moc"
