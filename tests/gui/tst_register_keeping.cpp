// What the program keeps of the register: a register it could not read is put aside before it is
// replaced, a copy of each day's first register goes into "backup", and the half-written files of
// interrupted saves are removed at start.
#include "core/folderlock.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "server/connection.h"
#include "settings/textfile.h"
#include "testsupport.h"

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
    std::vector<std::string> c(17);
    c[1] = w(name);
    c[10].assign(1, '-'); // not from a literal: GCC 12 warns wrongly on assigning one
    QByteArray file;
    for (int i = 1; i <= records; ++i) {
        c[0] = std::to_string(i);
        file += recordBytes(fieldsOf(c), records + 1);
    }
    return file;
}

void putRow(TForm1& m, int row, const char* name) {
    m.StringGrid1->setCell(reg::ReceiptNo, row, std::to_string(row));
    m.StringGrid1->setCell(reg::ClientName, row, w(name));
    m.StringGrid1->setCell(reg::Readiness, row, "-");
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

void chmodPath(const QString& path, mode_t mode) {
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        qFatal("chmod %s", qPrintable(path));
}

void chownPath(const QString& path) {
    if (geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), kNobody, kNobody) != 0)
        qFatal("chown %s", qPrintable(path));
}

QStringList asideNames(const Fixture& f) {
    return QDir(f.dir.path()).entryList({"base.dat.unread-*"}, QDir::Files | QDir::System);
}

const QString kOpenFailure = QStringLiteral("Ошибка при открытии базы.");

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// The process's umask for the test's length.
struct Umask {
    mode_t old;
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
};

} // namespace

class TestRegisterKeeping : public QObject {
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
        Fixture f;
        const QByteArray old = registerOf(5);
        chmodPath(f.dir.path(), 0755);
        if (kind == "fifo") {
            QVERIFY(mkfifo(QFile::encodeName(f.path("base.dat")).constData(), 0644) == 0);
            f.start();
        } else {
            f.writeFile("base.dat", old);
            chmodPath(f.path("base.dat"), 0);
            FilesAsNobody unprivileged;
            f.start();
        }
        TForm1& m = f.main();
        QCOMPARE(f.prompts.messages(), QStringList{kOpenFailure});
        QCOMPARE(m.RecordCount, 0);
        f.prompts.clearCalls();

        putRow(m, 1, "Новый");
        m.RecordCount = 1;
        m.Save();
        const QStringList aside = asideNames(f);
        QCOMPARE(aside, QStringList{QStringLiteral("base.dat.unread-2025-03-07-14-05-09")});
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages().front().contains(aside.front()), qPrintable(f.prompts.messages().front()));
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
        f.prompts.clearCalls();
        putRow(m, 2, "Ещё");
        m.RecordCount = 2;
        m.Save();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(asideNames(f).size(), 1);
        QCOMPARE(f.readFile("base.dat").size(), 2 * 1128);
    }

    // Where the unread register cannot be moved aside, nothing is saved over it.
    void unreadRegisterThatCannotBePutAsideIsNotReplaced() {
        Fixture f;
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
            f.start();
            TForm1& m = f.main();
            QCOMPARE(f.prompts.messages(), QStringList{kOpenFailure});
            f.prompts.clearCalls();
            putRow(m, 1, "Новый");
            m.RecordCount = 1;
            m.Save();
            m.Save();
            QCOMPARE(f.prompts.messages().size(), 2); // refused each time
            QVERIFY2(f.prompts.messages().front().contains(QStringLiteral("не сохранена")),
                     qPrintable(f.prompts.messages().front()));
            QCOMPARE(m.StringGrid1->cellText(reg::ClientName, 1), QStringLiteral("Новый")); // the grid keeps it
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
        Fixture f;
        if (how != "appeared")
            f.writeFile("base.dat", registerOf(3));
        TForm1& m = f.start().form1();
        putRow(m, m.RecordCount + 1, "Новый");
        ++m.RecordCount;
        if (how != "appeared") {
            m.Save(); // this program's file now
            QCOMPARE(f.readFile("base.dat").size(), 4 * 1128);
        }
        f.prompts.clearCalls();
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

        putRow(m, m.RecordCount + 1, "Ещё");
        ++m.RecordCount;
        m.Save();
        const QStringList aside = QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::Files);
        QCOMPARE(aside, QStringList{QStringLiteral("base.dat.replaced-2025-03-07-14-05-09")});
        QCOMPARE(f.readFile(aside.front()), foreign);
        QCOMPARE(f.readFile("base.dat").size(), m.RecordCount * 1128);
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages().front().contains(aside.front()), qPrintable(f.prompts.messages().front()));

        // The new file is this program's: the next saves replace it as usual, saying nothing.
        f.prompts.clearCalls();
        putRow(m, m.RecordCount + 1, "Третий");
        ++m.RecordCount;
        m.Save();
        m.Save();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::Files), aside);
        QCOMPARE(f.readFile("base.dat").size(), m.RecordCount * 1128);
    }

    // A register kept elsewhere and linked into the folder is the file the program read: saved
    // through the link, copied daily, never put aside.
    void linkedRegisterIsTheOneRead() {
        Fixture f;
        QVERIFY(QDir(f.dir.path()).mkdir("elsewhere"));
        f.writeFile("elsewhere/base.dat", registerOf(2));
        QVERIFY(::symlink("elsewhere/base.dat", QFile::encodeName(f.path("base.dat")).constData()) == 0);
        TForm1& m = f.start().form1();
        QCOMPARE(m.RecordCount, 2);
        for (int n = 3; n <= 4; ++n) {
            putRow(m, n, "Новый");
            m.RecordCount = n;
            m.Save();
        }
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(QFileInfo(f.path("base.dat")).isSymLink());
        QCOMPARE(f.readFile("elsewhere/base.dat").size(), 4 * 1128);
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), registerOf(2));
        QVERIFY(QDir(f.dir.path()).entryList({"base.dat.*"}, QDir::AllEntries | QDir::System).isEmpty());
    }

    // A register missing at the first start is no register lost: the first save simply writes one.
    void missingRegisterIsNotPutAside() {
        Fixture f;
        f.start();
        putRow(f.main(), 1, "Первый");
        f.main().RecordCount = 1;
        f.prompts.clearCalls();
        f.main().Save();
        QVERIFY(f.prompts.messages().isEmpty());
        QVERIFY(asideNames(f).isEmpty());
        QCOMPARE(f.readFile("base.dat").size(), 1128);
    }

    // A register holds personal data: what the program makes in the data folder is its user's
    // alone, whatever the umask; a file it replaces keeps its mode; an export keeps the umask.
    void newFilesAreTheOwnersOnly() {
        Umask usual(022);
        Fixture f;
        f.writeFile("kvit.dat", "x\r\n");
        chmodPath(f.path("kvit.dat"), 0640); // the user's choice, kept
        TForm1& m = f.start().form1();
        QCOMPARE(modeOf(f.path(FolderLock::fileName())), mode_t(0600));
        putRow(m, 1, "Первый");
        m.RecordCount = 1;
        f.prompts.clearCalls();
        m.Save();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0600));
        f.clock = f.clock.addDays(1);
        m.Save(); // the day's copy: the folder made, the register moved into it
        QCOMPARE(modeOf(f.path("backup")), mode_t(0700));
        QCOMPARE(modeOf(f.path("backup/base-2025-03-08.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0600));
        // A register the user made readable by others stays so; its copy is the owner's.
        chmodPath(f.path("base.dat"), 0644);
        f.clock = f.clock.addDays(1);
        m.Save();
        QCOMPARE(modeOf(f.path("backup/base-2025-03-09.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("base.dat")), mode_t(0644));
        m.Savef();
        m.savecol();
        QCOMPARE(modeOf(f.path("font.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("color.dat")), mode_t(0600));
        QVERIFY(settings::writeTextFile(f.path("garant.dat"), {"a"}));
        QVERIFY(settings::writeTextFile(f.path("kvit.dat"), {"b"}));
        QCOMPARE(modeOf(f.path("garant.dat")), mode_t(0600));
        QCOMPARE(modeOf(f.path("kvit.dat")), mode_t(0640));
        srv::writeConnectionSettings(f.path("server.ini"), {"shop-server", 5432, "orlakt", "desk2"});
        QCOMPARE(modeOf(f.path("server.ini")), mode_t(0600));
        QCOMPARE(srv::readConnectionSettings(f.path("server.ini"))->host, QStringLiteral("shop-server"));
        srv::writeConnectionSettings(f.path("server.ini"), {"other", 5433, "orlakt", "desk3"});
        QCOMPARE(modeOf(f.path("server.ini")), mode_t(0600));
        QCOMPARE(srv::readConnectionSettings(f.path("server.ini"))->port, 5433);
        QFile::remove(f.path("server.ini"));

        f.prompts.answerSaveFile(f.path("Реестр.csv"));
        m.N17Click();
        QCOMPARE(modeOf(f.path("Реестр.csv")), mode_t(0644)); // where the user put it, as the user's files are
        QCOMPARE(QDir(f.dir.path()).entryList({".*.orlakt-*"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void firstSaveOfTheDayKeepsACopy() {
        Fixture f;
        const QByteArray old = registerOf(3);
        f.writeFile("base.dat", old);
        TForm1& m = f.start().form1();
        putRow(m, 4, "Новый");
        m.RecordCount = 4;
        m.Save();
        const QString today = f.path("backup/base-2025-03-07.dat");
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), old);
        const QByteArray fourRecords = f.readFile("base.dat");
        QCOMPARE(fourRecords.size(), 4 * 1128);

        // Later saves of the day leave the day's copy alone.
        putRow(m, 5, "Ещё");
        m.RecordCount = 5;
        m.Save();
        QCOMPARE(f.readFile("backup/base-2025-03-07.dat"), old);

        // The next day's first save keeps the register as it was at its start; old copies go.
        for (int i = 2; i <= 45; ++i)
            QFile(today).copy(f.path(QDate(2025, 3, 7).addDays(-i).toString("'backup/base-'yyyy-MM-dd'.dat'")));
        f.writeFile("backup/notes.txt", "kept");
        f.clock = f.clock.addDays(1);
        m.Save();
        QCOMPARE(f.readFile("backup/base-2025-03-08.dat").size(), 5 * 1128);
        const QStringList kept = QDir(f.path("backup")).entryList(QDir::Files);
        QVERIFY(kept.contains("notes.txt"));
        QVERIFY(kept.contains("base-2025-03-07.dat"));
        QVERIFY(kept.contains("base-2025-02-01.dat")); // the first of February
        QVERIFY(kept.contains("base-2025-01-21.dat")); // the first of January there is
        QVERIFY(!kept.contains("base-2025-02-05.dat"));
        QCOMPARE(kept.size(), 30 + 2 + 1);
        QVERIFY(f.prompts.messages().isEmpty());
    }

    void backupThatCannotBeMadeIsToldOnceAndNeverStopsTheSave() {
        Fixture f;
        f.writeFile("base.dat", registerOf(2));
        f.writeFile("backup", "a file where the folder would be");
        TForm1& m = f.start().form1();
        for (int n = 3; n <= 5; ++n) {
            putRow(m, n, "Новый");
            m.RecordCount = n;
            m.Save();
            QCOMPARE(f.readFile("base.dat").size(), n * 1128);
        }
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages().front().contains(QStringLiteral("backup")),
                 qPrintable(f.prompts.messages().front()));
    }

    void leftoversOfInterruptedSavesAreRemovedAtStart() {
        Fixture f;
        f.writeFile("base.dat", registerOf(1));
        const QStringList leftovers{".base.dat.orlakt-Q1w2E3", ".kvit.dat.orlakt-zzzzzz"};
        const QStringList others{"base.dat.orlakt-Q1w2E3", ".base.dat.Q1w2E3", "base.dat.unread-2025-03-01-10-00-00",
                                 "notes.txt"};
        for (const QString& name : leftovers + others)
            f.writeFile(name, "x");
        QVERIFY(QDir(f.dir.path()).mkdir("backup"));
        f.writeFile("backup/.base-2025-03-06.dat.orlakt-abcdef", "x");
        QVERIFY(QDir(f.dir.path()).mkdir(".font.dat.orlakt-dirdir")); // not a file: not ours
        f.start();
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(f.path(name)), qPrintable(name));
        QVERIFY(!QFile::exists(f.path("backup/.base-2025-03-06.dat.orlakt-abcdef")));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(f.path(name)), qPrintable(name));
        QVERIFY(QFileInfo(f.path(".font.dat.orlakt-dirdir")).isDir());
        QCOMPARE(f.main().RecordCount, 1);
        QVERIFY(QFile::exists(f.path(FolderLock::fileName())));
    }
};

QTEST_MAIN(TestRegisterKeeping)
#include "tst_register_keeping.moc"
