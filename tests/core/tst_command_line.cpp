// The program's command line, tried on the program itself: --help and --version print and end with
// no window (no display is there to open one) and no file touched; a wrong command line says what is
// wrong and ends with 2; --data makes the program work in the folder it names.
#include "core/folderlock.h"
#include "filesupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Everything under a folder, however deep.
QStringList contents(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

struct Result {
    int code = -1;
    QString out;
    QString err;
};

// Runs the program in `cwd` with a home of `home` and no display: a window it tried to open would
// end it with Qt's abort instead of a code of its own.
Result run(const QStringList& arguments, const QString& cwd, const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral(ORLAKT_PROGRAM), arguments);
    Result r;
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TstCommandLine : public QObject {
    Q_OBJECT
private slots:
    void printsAndEnds_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("said"); // on the standard output for 0, on the error output otherwise
        const QString version = QStringLiteral(ORLAKT_VERSION);
        const QStringList help = {QStringLiteral("Использование: orlakt [ПАРАМЕТРЫ]\n"),
                                  QStringLiteral("Orlakt %1 — журнал").arg(version),
                                  QStringLiteral("-h, --help "),
                                  QStringLiteral("-v, --version "),
                                  QStringLiteral("  --data ПАПКА "),
                                  QStringLiteral("Коды завершения:")};
        QTest::newRow("--help") << QStringList{"--help"} << 0 << help;
        QTest::newRow("-h") << QStringList{"-h"} << 0 << help;
        QTest::newRow("help with --data") << QStringList{"--data", ".", "--help"} << 0 << help;
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QStringList{"Orlakt, версия " + version + "\n"};
        QTest::newRow("-v") << QStringList{"-v"} << 0 << QStringList{"Orlakt, версия " + version + "\n"};
        // Qt's own options are QApplication's, not wrong.
        QTest::newRow("Qt's option") << QStringList{"-platform", "offscreen", "-v"} << 0
                                     << QStringList{"Orlakt, версия " + version + "\n"};
        const QString hint = QStringLiteral("\nСправка: orlakt --help\n");
        QTest::newRow("unknown long") << QStringList{"--bogus"} << 2
                                      << QStringList{"orlakt: неизвестный параметр «--bogus».", hint};
        QTest::newRow("unknown short") << QStringList{"-x"} << 2
                                       << QStringList{"orlakt: неизвестный параметр «-x».", hint};
        QTest::newRow("unknown beside --version")
            << QStringList{"--version", "--bogus"} << 2 << QStringList{"неизвестный параметр «--bogus»"};
        QTest::newRow("--data without a folder")
            << QStringList{"--data"} << 2 << QStringList{"orlakt: после параметра «--data» нужно указать папку."};
        QTest::newRow("--data empty") << QStringList{"--data="} << 2
                                      << QStringList{"после параметра «--data» нужно указать папку."};
        QTest::newRow("--data no such folder")
            << QStringList{"--data", "no-such-folder"} << 2 << QStringList{"orlakt: папки «no-such-folder» нет."};
        QTest::newRow("--data a file") << QStringList{"--data", ORLAKT_PROGRAM} << 2 << QStringList{"нет."};
        QTest::newRow("a value for --help")
            << QStringList{"--help=1"} << 2 << QStringList{"параметр «--help» не принимает значения."};
        QTest::newRow("an argument") << QStringList{"base.dat"} << 2
                                     << QStringList{"orlakt: лишний аргумент «base.dat»"};
    }
    void printsAndEnds() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QStringList, said);
        QTemporaryDir cwd, home;
        const Result r = run(arguments, cwd.path(), home.path());
        QCOMPARE(r.code, code);
        const QString& text = code == 0 ? r.out : r.err;
        const QString& other = code == 0 ? r.err : r.out;
        for (const QString& part : said)
            QVERIFY2(text.contains(part), qPrintable(text));
        QVERIFY2(other.isEmpty(), qPrintable(other));
        QVERIFY(text.endsWith(QLatin1Char('\n')));
        QCOMPARE(contents(cwd.path()), QStringList());
        QCOMPARE(contents(home.path()), QStringList());
    }

    // Started elsewhere, the program takes the folder --data names (given relative to where it
    // starts): its lock lies there while it runs and nothing comes into the starting folder.
    void dataFolder() {
        QTemporaryDir cwd, home;
        QVERIFY(QDir(cwd.path()).mkpath("shop/register"));
        const QString data = cwd.filePath("shop/register");
        QFile(data + "/base.dat").open(QIODevice::WriteOnly); // an empty register: no message at start
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.path() + "/shop");
        p.start(QStringLiteral(ORLAKT_PROGRAM), {"--data", "register"});
        QVERIFY(p.waitForStarted());
        const QString lock = data + "/" + FolderLock::fileName();
        for (int i = 0; i < 200 && !QFileInfo::exists(lock) && p.state() == QProcess::Running; ++i)
            QTest::qWait(50);
        QVERIFY2(QFileInfo::exists(lock), p.readAllStandardError().constData());
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(contents(cwd.path()), (QStringList{cwd.filePath("shop"), data, data + "/base.dat"}));
        QCOMPARE(QFileInfo(data + "/base.dat").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_command_line.moc"
