// What the windows keep of the register: what the register's store tells of a save is shown over
// the main window, the half-written files of interrupted saves are removed at start, and the files
// the windows make are their owner's alone (the register's own rules: tests/core/tst_file_store).
#include "core/folderlock.h"
#include "register/windows/unit1.h"
#include "server/connection.h"
#include "settings/textfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

void putRow(TForm1& m, int row, const char* name) {
    m.StringGrid1->setCell(reg::ReceiptNo, row, std::to_string(row));
    m.StringGrid1->setCell(reg::ClientName, row, w(name));
    m.StringGrid1->setCell(reg::Readiness, row, "-");
}

const QString kOpenFailure = QStringLiteral("Ошибка при открытии базы.");

} // namespace

class TestRegisterKeeping : public QObject {
    Q_OBJECT
private slots:
    // What the store tells is shown over the main window: the open failure at start, before it is
    // shown, and a register put aside at the save that replaces it, once.
    void storeMessagesAreShown() {
        Fixture f;
        QVERIFY(mkfifo(QFile::encodeName(f.path("base.dat")).constData(), 0644) == 0);
        TForm1& m = f.start().form1();
        QCOMPARE(f.prompts.messages(), QStringList{kOpenFailure});
        f.prompts.clearCalls();
        putRow(m, 1, "Новый");
        m.RecordCount = 1;
        m.Save();
        m.Save();
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages().front().contains(QStringLiteral("base.dat.unread-2025-03-07-14-05-09")),
                 qPrintable(f.prompts.messages().front()));
        QCOMPARE(f.readFile("base.dat").size(), 1128);
    }

    // A register holds personal data: what the windows make in the data folder is its user's alone,
    // whatever the umask; a file they replace keeps its mode; an export keeps the umask.
    void newFilesAreTheOwnersOnly() {
        Umask usual(022);
        Fixture f;
        f.writeFile("kvit.dat", "x\r\n");
        chmodPath(f.path("kvit.dat"), 0640); // the user's choice, kept
        TForm1& m = f.start().form1();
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

    void leftoversOfInterruptedSavesAreRemovedAtStart() {
        Fixture f;
        f.writeFile("base.dat", fileOf({1}, 2));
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
