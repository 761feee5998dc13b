// One program per data folder, tried with real processes: this test program also runs as the
// program itself ("--run FOLDER": starts on the folder, prints what it was told, and stays until
// its input ends).
#include "core/folderlock.h"
#include "register/windows/unit1.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int runProgram(const QString& folder, int argc, char** argv) {
    QApplication app(argc, argv);
    ScriptedPrompts prompts;
    Program program(folder, prompts);
    for (const QString& text : prompts.messages())
        std::cout << "message: " << text.toStdString() << "\n";
    if (!program.started()) {
        std::cout << "refused" << std::endl;
        return 3;
    }
    std::cout << "started " << program.form1().RecordCount << std::endl;
    std::string line;
    std::getline(std::cin, line); // until the test closes our input, or kills us
    return 0;
}

struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString output;

    explicit Run(const QString& folder) {
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({"--run", folder});
        process->start();
    }
    // Reads until the program started or ended.
    bool settled() {
        for (int i = 0; i < 300; ++i) {
            if (output.contains("started") || output.contains("refused"))
                return true;
            process->waitForReadyRead(100);
            output += QString::fromUtf8(process->readAllStandardOutput());
            if (process->state() == QProcess::NotRunning) {
                output += QString::fromUtf8(process->readAllStandardOutput());
                return output.contains("started") || output.contains("refused");
            }
        }
        return false;
    }
    int finish() {
        process->closeWriteChannel();
        process->waitForFinished(20000);
        return process->exitCode();
    }
    ~Run() {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
};

// Names, sizes and modification times of everything in the folder.
QStringList snapshot(const QString& folder) {
    QStringList out;
    for (const QFileInfo& i :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out << QStringLiteral("%1 %2 %3").arg(i.fileName()).arg(i.size()).arg(i.lastModified().toMSecsSinceEpoch());
    return out;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondProgramOnTheFolderIsRefusedAndWritesNothing() {
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("base.dat"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(oneRecordRegister()) == 1128);
        }
        Run first(dir.path());
        QVERIFY(first.settled());
        QVERIFY2(first.output.contains("started 1"), qPrintable(first.output));
        // What the first one saves while it runs: a half-written file that is not the second's to remove.
        QFile(dir.filePath(".base.dat.orlakt-abc123")).open(QIODevice::WriteOnly);
        const QStringList before = snapshot(dir.path());

        Run second(dir.path());
        QVERIFY(second.settled());
        QVERIFY2(second.output.contains("refused"), qPrintable(second.output));
        QCOMPARE(second.finish(), 3);
        QVERIFY2(second.output.contains(QSysInfo::machineHostName()), qPrintable(second.output));
        QVERIFY2(second.output.contains(QString::number(first.process->processId())), qPrintable(second.output));
        QVERIFY2(second.output.contains(QStringLiteral("на этом компьютере")), qPrintable(second.output));
        QCOMPARE(snapshot(dir.path()), before);

        QCOMPARE(first.finish(), 0);
        QVERIFY(!QFileInfo::exists(dir.filePath(FolderLock::fileName()))); // given up at the end
        Run third(dir.path());
        QVERIFY(third.settled());
        QVERIFY2(third.output.contains("started 1"), qPrintable(third.output));
        QVERIFY(!QFileInfo::exists(dir.filePath(".base.dat.orlakt-abc123"))); // its leftover, removed now
    }

    // A session that ends or a kill sends SIGTERM: the program ends as when its window is closed.
    void endSignalGivesTheFolderUp() {
        QTemporaryDir dir;
        QFile(dir.filePath("base.dat")).open(QIODevice::WriteOnly); // no message box at start
        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.setProgram(QStringLiteral(ORLAKT_PROGRAM));
        program.start();
        QVERIFY(program.waitForStarted());
        const QString lock = dir.filePath(FolderLock::fileName());
        for (int i = 0; i < 100 && !QFileInfo::exists(lock); ++i)
            QTest::qWait(50);
        QVERIFY(QFileInfo::exists(lock));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(lock));
    }

    void lockOfAProgramThatDiedIsTakenOver() {
        QTemporaryDir dir;
        Run first(dir.path());
        QVERIFY(first.settled());
        QVERIFY(first.output.contains("started"));
        ::kill(pid_t(first.process->processId()), SIGKILL);
        first.process->waitForFinished();
        QVERIFY(QFileInfo::exists(dir.filePath(FolderLock::fileName()))); // left behind
        Run second(dir.path());
        QVERIFY(second.settled());
        QVERIFY2(second.output.contains("started"), qPrintable(second.output));
    }

    // A lock file that names no one and is not empty: cut short by a crash long ago, or by
    // something other than a program of ours; taken over once it is old.
    void lockThatNamesNoOneIsTakenOverOnceOld() {
        QTemporaryDir dir;
        QFile lock(dir.filePath(FolderLock::fileName()));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("x\n");
        lock.close();
        {
            Run second(dir.path());
            QVERIFY(second.settled());
            QVERIFY2(second.output.contains("refused"), qPrintable(second.output));
        }
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
        lock.close();
        Run third(dir.path());
        QVERIFY(third.settled());
        QVERIFY2(third.output.contains("started"), qPrintable(third.output));
    }

    // An empty lock file: a program that crashed while it wrote its lock. A real process makes it
    // as a lock's writer does (it creates the file and holds its lock, "--write-lock"): once that
    // process has ended or been killed the lock is stale at once; while it lives, the folder stays
    // its own.
    void emptyLockIsStaleOnceItsWriterIsGone_data() {
        QTest::addColumn<QString>("writer");
        QTest::newRow("writer ended") << "ended";
        QTest::newRow("writer killed") << "killed";
        QTest::newRow("writer still writing") << "writing";
    }
    void emptyLockIsStaleOnceItsWriterIsGone() {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        QFile(dir.filePath("base.dat")).open(QIODevice::WriteOnly); // no message for a missing register
        const QString lock = dir.filePath(FolderLock::fileName());
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {"--write-lock", lock});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("holding\n"));
        if (writer == "ended") {
            holder.closeWriteChannel();
            QVERIFY(holder.waitForFinished());
            QCOMPARE(holder.exitCode(), 0);
        } else if (writer == "killed") {
            holder.kill();
            QVERIFY(holder.waitForFinished());
        }
        QCOMPARE(QFileInfo(lock).size(), 0);
        if (writer == "writing") {
            Run refused(dir.path());
            QVERIFY(refused.settled());
            QVERIFY2(refused.output.contains("refused"), qPrintable(refused.output));
            QVERIFY2(refused.output.contains(QStringLiteral("занята другой программой")), qPrintable(refused.output));
            QCOMPARE(QFileInfo(lock).size(), 0);
            holder.kill();
            QVERIFY(holder.waitForFinished());
        }
        Run next(dir.path());
        QVERIFY(next.settled());
        QVERIFY2(next.output.contains("started"), qPrintable(next.output));
        QVERIFY2(!next.output.contains("message:"), qPrintable(next.output));
        // The lock now names the program that holds the folder.
        QFile written(lock);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readLine().trimmed(), QByteArray::number(next.process->processId()));
    }

    void lockOfAnotherComputerIsHonoured() {
        QTemporaryDir dir;
        {
            // As a program on another computer of a shared folder writes it; its process number
            // may well be free here.
            QFile lock(dir.filePath(FolderLock::fileName()));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("999999\norlakt\nworkshop-pc2\n");
        }
        const QStringList before = snapshot(dir.path());
        Run second(dir.path());
        QVERIFY(second.settled());
        QVERIFY2(second.output.contains("refused"), qPrintable(second.output));
        QVERIFY2(second.output.contains(QStringLiteral("на другом компьютере («workshop-pc2»")),
                 qPrintable(second.output));
        QVERIFY2(second.output.contains("999999"), qPrintable(second.output));
        QCOMPARE(snapshot(dir.path()), before);
    }
};

// Creates the lock file as a lock's writer does, holds its lock, and stays, writing nothing more,
// until its input ends.
int writeLock(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 4;
    std::cout << "holding" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--write-lock") == 0)
        return writeLock(argv[2]);
    if (argc == 3 && qstrcmp(argv[1], "--run") == 0)
        return runProgram(QString::fromLocal8Bit(argv[2]), argc, argv);
    QApplication app(argc, argv);
    TestSingleInstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
