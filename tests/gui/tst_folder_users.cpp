// The data folder while its permissions change under running programs, tried with real processes
// that run as the user nobody: this test program also runs as one desk's program itself
// ("--desk FOLDER": drops to nobody, starts on the folder, prints what it was told, and for each
// line of its input takes a phone in and saves, until its input ends).
#include "core/apperror.h"
#include "core/cp1251.h"
#include "core/folderlock.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <grp.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDrop = 97;

const QString kOpenFailure = QStringLiteral("Ошибка при открытии базы.");

int runDesk(const QString& folder, int argc, char** argv) {
    if (geteuid() == 0 && !(setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0))
        return kCannotDrop;
    QApplication app(argc, argv);
    ScriptedPrompts prompts;
    Program program(folder, prompts, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
    auto tell = [&prompts] {
        for (const QString& text : prompts.messages())
            std::cout << "message: " << text.toStdString() << "\n";
        prompts.clearCalls();
    };
    tell();
    if (!program.started()) {
        std::cout << "refused" << std::endl;
        return 3;
    }
    TForm1& m = program.form1();
    std::cout << "started " << m.RecordCount << std::endl;
    for (std::string name; std::getline(std::cin, name);) {
        if (name == "!font") { // the font file saved, as after "Шрифт таблицы"
            try {
                m.Savef();
                std::cout << "saved font" << std::endl;
            } catch (const AppError& e) {
                std::cout << "message: " << e.message().toStdString() << "\nsaved no font" << std::endl;
            }
            continue;
        }
        const int row = m.RecordCount + 1;
        m.StringGrid1->setCell(reg::ReceiptNo, row, std::to_string(m.NextReceiptNo));
        m.StringGrid1->setCell(reg::ClientName, row, cp1251::encode(QString::fromStdString(name)));
        m.StringGrid1->setCell(reg::Readiness, row, "-");
        m.RecordCount = row;
        ++m.NextReceiptNo;
        m.Save();
        tell();
        std::cout << "saved " << m.RecordCount << std::endl;
    }
    return 0;
}

// One desk's program, run as nobody in the folder.
struct Desk {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString output;

    Desk(const QString& folder, const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.remove("XDG_RUNTIME_DIR");
        process->setProcessEnvironment(env);
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({"--desk", folder});
        process->start();
    }
    // Reads until the output holds `mark` or the program ended.
    bool until(const QString& mark) {
        for (int i = 0; i < 300; ++i) {
            output += QString::fromUtf8(process->readAllStandardOutput());
            if (output.contains(mark))
                return true;
            if (process->state() == QProcess::NotRunning)
                return false;
            process->waitForReadyRead(100);
        }
        return false;
    }
    // Started or refused; false when it ended otherwise (exit code kCannotDrop: could not drop to nobody).
    bool settled() { return until("started") || output.contains("refused"); }
    // Takes a phone in for `client` ("!font": saves the font file instead); returns what the
    // program said meanwhile.
    QString take(const QString& client) {
        output.clear();
        process->write((client + "\n").toUtf8());
        if (!until("saved "))
            return QStringLiteral("no save: ") + output;
        return output;
    }
    int finish() {
        process->closeWriteChannel();
        process->waitForFinished(20000);
        return process->exitCode();
    }
    ~Desk() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
};

QByteArray registerOf(int records) {
    std::vector<std::string> c(17);
    c[1] = w("Старый");
    c[10].assign(1, '-');
    QByteArray file;
    for (int i = 1; i <= records; ++i) {
        c[0] = std::to_string(i);
        file += recordBytes(fieldsOf(c), records + 1);
    }
    return file;
}

void chownPath(const QString& path, uid_t uid) {
    if (::chown(QFile::encodeName(path).constData(), uid, uid) != 0)
        qFatal("chown %s", qPrintable(path));
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder "data" (root's, `mode`) holding `base.dat` (nobody's, 0600), and a home for the desks.
struct Folders {
    QTemporaryDir top;
    QString data = top.filePath("data");
    QString home = top.filePath("home");
    Folders(mode_t mode, const QByteArray& base) {
        chmodPath(top.path(), 0755);
        QDir(top.path()).mkdir("data");
        QDir(top.path()).mkdir("home");
        chownPath(home, kNobody);
        QFile f(path("base.dat"));
        if (!f.open(QIODevice::WriteOnly) || f.write(base) != base.size())
            qFatal("cannot write base.dat");
        f.close();
        chownPath(path("base.dat"), kNobody);
        chmodPath(path("base.dat"), 0600);
        chmodPath(data, mode);
    }
    QString path(const QString& name) const { return QDir(data).filePath(name); }
    QStringList names() const {
        return QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
};

#define START_DESK(desk, expected)                                                                                   \
    do {                                                                                                             \
        if (!(desk).settled() && (desk).process->exitCode() == kCannotDrop)                                          \
            QSKIP("cannot run a program as the user nobody here");                                                   \
        QVERIFY2((desk).output.contains(expected), qPrintable((desk).output));                                       \
    } while (false)

} // namespace

class TestFolderUsers : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (geteuid() != 0)
            QSKIP("needs root, to hand the folder from one user to another while a program runs");
    }

    // A folder the program's user could not enter at start, given to that user later: the register
    // it could not read then is put aside at the first save, not written over.
    void registerOfAFolderThatBecameReadableIsPutAside() {
        const QByteArray five = registerOf(5);
        Folders folders(0700, five);
        Desk a(folders.data, folders.home);
        START_DESK(a, "started 0");
        QVERIFY2(a.output.contains(kOpenFailure), qPrintable(a.output));

        chownPath(folders.data, kNobody); // the folder becomes its own
        const QString said = a.take("Новый");
        const QString aside = QStringLiteral("base.dat.unread-2025-03-07-14-05-09");
        QVERIFY2(said.contains("saved 1") && said.count("message: ") == 1 && said.contains(aside), qPrintable(said));
        QCOMPARE(contents(folders.path(aside)), five);
        QCOMPARE(contents(folders.path("base.dat")).size(), 1128);
        const QString later = a.take("Ещё");
        QVERIFY2(later.contains("saved 2") && !later.contains("message: "), qPrintable(later));
        QCOMPARE(a.finish(), 0);

        // The next start the same day: the register and the five records are both there.
        Desk b(folders.data, folders.home);
        START_DESK(b, "started 2");
        QVERIFY2(!b.output.contains("message: "), qPrintable(b.output));
        QCOMPARE(b.finish(), 0);
        QCOMPARE(contents(folders.path(aside)), five);
    }

    // A program started where it could make no lock file holds the folder all the same; once the
    // folder takes files, it takes the lock file before it saves, and a holder of the folder's lock
    // file stops its save.
    void programWithoutLockFileTakesItBeforeItSaves() {
        const QByteArray two = registerOf(2);
        Folders folders(0755, two);
        Desk a(folders.data, folders.home);
        START_DESK(a, "started 2");
        QVERIFY(!QFileInfo::exists(folders.path(FolderLock::fileName())));

        chownPath(folders.data, kNobody); // the folder takes files from now on
        Desk b(folders.data, folders.home);
        START_DESK(b, "refused");
        QVERIFY2(b.output.contains(QStringLiteral("уже занята")), qPrintable(b.output));
        QCOMPARE(b.finish(), 3);

        // The folder held from another computer (a shared folder): the save is refused, naming it.
        {
            QFile lock(folders.path(FolderLock::fileName()));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("999999\norlakt\nworkshop-pc2\n");
        }
        const QString refused = a.take("Первый");
        QVERIFY2(refused.contains(QStringLiteral("workshop-pc2")) && refused.contains(QStringLiteral("не сохранена")),
                 qPrintable(refused));
        QCOMPARE(meaningful(contents(folders.path("base.dat"))), meaningful(two));
        const QString font = a.take("!font");
        QVERIFY2(font.contains("saved no font") && font.contains(QStringLiteral("workshop-pc2")), qPrintable(font));
        QVERIFY(!QFileInfo::exists(folders.path("font.dat")));

        QVERIFY(QFile::remove(folders.path(FolderLock::fileName())));
        const QString saved = a.take("Второй");
        QVERIFY2(saved.contains("saved 4") && !saved.contains("message: "), qPrintable(saved));
        QCOMPARE(contents(folders.path("base.dat")).size(), 4 * 1128); // the refused intake kept in the grid
        QVERIFY(QFileInfo::exists(folders.path(FolderLock::fileName())));

        Desk c(folders.data, folders.home);
        START_DESK(c, "refused");
        QVERIFY2(c.output.contains(QString::number(a.process->processId())), qPrintable(c.output));
        QCOMPARE(a.finish(), 0);
        QVERIFY(!QFileInfo::exists(folders.path(FolderLock::fileName())));
    }

    // Where no lock file can ever be made, two programs still exclude each other.
    void folderThatTakesNoFilesIsStillHeldByOne_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("folder listed by its users: locked itself") << 0755;
        QTest::newRow("folder not listed: its register locked") << 0711;
    }
    void folderThatTakesNoFilesIsStillHeldByOne() {
        QFETCH(int, mode);
        Folders folders(mode_t(mode), registerOf(2));
        Desk a(folders.data, folders.home);
        START_DESK(a, "started 2");
        Desk b(folders.data, folders.home);
        START_DESK(b, "refused");
        QCOMPARE(b.finish(), 3);
        if (mode == 0755) { // a folder it may list: the register is written in place
            const QString saved = a.take("Первый");
            // Saved; only the day's copy and the history journal have no place to go.
            QVERIFY2(saved.contains("saved 3") && saved.count("message: ") == 2 && saved.contains("backup") &&
                         saved.contains("orlakt.db"),
                     qPrintable(saved));
            QCOMPARE(contents(folders.path("base.dat")).size(), 3 * 1128);
            QCOMPARE(folders.names(), QStringList{"base.dat"});
            Desk again(folders.data, folders.home);
            START_DESK(again, "refused");
        }
        QCOMPARE(a.finish(), 0);
        Desk c(folders.data, folders.home);
        START_DESK(c, mode == 0755 ? "started 3" : "started 2");
        QCOMPARE(c.finish(), 0);
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--desk") == 0)
        return runDesk(QString::fromLocal8Bit(argv[2]), argc, argv);
    QApplication app(argc, argv);
    TestFolderUsers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folder_users.moc"
