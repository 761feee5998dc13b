// The program itself, as it is built (build/orlakt, its own main), in processes of its own: a hand
// loaded into it (tests/support/driver.cpp) takes phones in and exports while the test watches the
// files. A write past the file-size limit is a failed save the user is told of; every file it makes
// is its user's alone; the export's dialog opens in the documents folder, then where the last export
// went; the workbook is well formed under the users' own locale; a receipt and a label print.
#include "filesupport.h"
#include "intake/evidence.h"
#include "pdfsupport.h"
#include "register/evidencestore.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

struct Ran {
    QStringList lines; // what the hand printed
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
};

// Runs the program (`program`, the built one when empty) on `data` with the hand doing `drive`, under
// a file-size limit (0: none), the umask 022 of a usual session, and `locale`; `home` holds the
// program's home and XDG folders.
Ran runProgram(const QString& data, const QString& home, const QString& drive, rlim_t sizeLimit = 0,
               const QString& locale = QStringLiteral("C.UTF-8"), const QString& program = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        env.insert(QLatin1String(name), home + QLatin1Char('/') + QString::fromLatin1(name).toLower());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(ORLAKT_DRIVER_PLUGINS));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("orlaktdriver"));
    env.insert(QStringLiteral("ORLAKT_DRIVE"), drive);
    env.insert(QStringLiteral("LANG"), locale);
    env.insert(QStringLiteral("LC_ALL"), locale);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program.isEmpty() ? QStringLiteral(ORLAKT_PROGRAM) : program);
    p.setArguments({QStringLiteral("--data"), data});
    p.setChildProcessModifier([sizeLimit] {
        // As a session starts it: the signal's default disposition, whatever this test's is.
        std::signal(SIGXFSZ, SIG_DFL);
        ::umask(022);
        if (sizeLimit > 0) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = sizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    p.start();
    Ran ran;
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished();
    }
    ran.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ran.status = p.exitStatus();
    ran.code = p.exitCode();
    return ran;
}

// The home and XDG folders runProgram() gives the program, made.
void makeHome(const QString& home) {
    for (const char* name : {"home", "xdg_config_home", "xdg_cache_home", "xdg_data_home", "xdg_state_home"})
        QDir().mkpath(home + QLatin1Char('/') + QLatin1String(name));
}

// A register of `records` phones, numbered from 1.
QByteArray registerOf(int records) {
    QByteArray bytes;
    for (int no = 1; no <= records; ++no)
        bytes += recordBytes(fieldsOf(registerRow(std::to_string(no).c_str(), "Иванов")), records + 1);
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file and folder under `folder`, however deep, with its mode ("0600 base.dat", "0700 backup/").
QStringList modesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        out << QStringLiteral("%1 %2%3")
                   .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                   .arg(QDir(folder).relativeFilePath(path), S_ISDIR(st.st_mode) ? QStringLiteral("/") : QString());
    }
    out.sort();
    return out;
}

bool localeInstalled(const QString& name) {
    QProcess p;
    p.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    p.waitForFinished();
    const QString wanted = name.toLower().replace(QStringLiteral("utf-8"), QStringLiteral("utf8"));
    for (const QString& l : QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (l.toLower().replace(QStringLiteral("utf-8"), QStringLiteral("utf8")) == wanted)
            return true;
    return false;
}

} // namespace

class TestRealProgram : public QObject {
    Q_OBJECT
private slots:
    // A phone taken in when the new register would pass the limit (ulimit -f), or when even its
    // copy of the day cannot be written: the program says the save failed and goes on, the
    // register is the old one byte for byte, and no half-written file is left.
    void intakePastTheFileSizeLimit_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("the new register passes the limit") << 40 << qint64(40 * 1128 + 500);
        QTest::newRow("the limit is below the register") << 2 << qint64(1000);
    }
    void intakePastTheFileSizeLimit() {
        QFETCH(int, records);
        QFETCH(qint64, limit);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        const QByteArray before = registerOf(records);
        {
            QFile f(data + QStringLiteral("/base.dat"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
        }
        makeHome(dir.filePath(QStringLiteral("home")));
        const Ran ran = runProgram(data, dir.filePath(QStringLiteral("home")), QStringLiteral("intake"),
                                   rlim_t(limit));
        const QString said = ran.lines.join(QLatin1Char('\n'));
        QVERIFY2(ran.status == QProcess::NormalExit && ran.code == 0,
                 qPrintable(QStringLiteral("status %1, code %2: %3").arg(ran.status).arg(ran.code).arg(said)));
        QVERIFY2(ran.lines.contains(QStringLiteral("message: Ошибка при сохраниении базы")), qPrintable(said));
        QVERIFY2(ran.lines.endsWith(QStringLiteral("done")), qPrintable(said));
        QCOMPARE(readAll(data + QStringLiteral("/base.dat")), before);
        for (const QString& f : modesUnder(data))
            QVERIFY2(!f.contains(QStringLiteral(".orlakt-")), qPrintable(modesUnder(data).join(' ')));
    }

    // Under the umask 022 of a usual session: the register a first intake writes, its journal, the
    // exports and Qt's own files are all 0600, the folders the program makes 0700. The export's
    // dialog opens in the documents folder first (user-dirs.dirs), then in the last export's folder.
    // Under the users' own locale as under C, the workbook reads back with its numbers.
    void filesItMakesAndWhereItExports_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C.UTF-8";
        QTest::newRow("ru_RU") << "ru_RU.UTF-8";
    }
    void filesItMakesAndWhereItExports() {
        QFETCH(QString, locale);
        if (!localeInstalled(locale))
            QSKIP("the locale is not installed (tools/deps.sh makes ru_RU.UTF-8)");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString documents = dir.filePath(QStringLiteral("Документы"));
        const QString elsewhere = dir.filePath(QStringLiteral("Отчёты"));
        makeHome(home);
        for (const QString& d : {data, documents, elsewhere})
            QVERIFY(QDir().mkpath(d));
        {
            QFile dirs(home + QStringLiteral("/xdg_config_home/user-dirs.dirs"));
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
        }
        const QStringList configBefore = modesUnder(home);
        const Ran ran = runProgram(data, home,
                                   QStringLiteral("intake,xlsx=%1/реестр.xlsx,csv=%1/реестр.csv").arg(elsewhere), 0,
                                   locale);
        const QString said = ran.lines.join(QLatin1Char('\n'));
        QVERIFY2(ran.status == QProcess::NormalExit && ran.code == 0, qPrintable(said));
        QVERIFY2(ran.lines.endsWith(QStringLiteral("done")), qPrintable(said));
        QStringList dialogs;
        for (const QString& l : ran.lines)
            if (l.startsWith(QStringLiteral("dialog: ")))
                dialogs << l.mid(8);
        QCOMPARE(dialogs, (QStringList{documents, elsewhere}));
        QVERIFY2(ran.lines.filter(QStringLiteral("message: Записано строк: 1")).size() == 2, qPrintable(said));

        QVERIFY(QFileInfo(data + QStringLiteral("/base.dat")).size() == 1128);
        QStringList made = modesUnder(data) + modesUnder(elsewhere);
        for (const QString& f : modesUnder(home))
            if (!configBefore.contains(f))
                made << f;
        QVERIFY(made.size() >= 4);
        for (const QString& f : made)
            QVERIFY2(f.startsWith(f.endsWith(QLatin1Char('/')) ? QStringLiteral("0700 ") : QStringLiteral("0600 ")),
                     qPrintable(made.join(QLatin1Char('\n'))));

        // The workbook, as openpyxl reads it: the price a number.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ORLAKT_READ_XLSX), elsewhere + QStringLiteral("/реестр.xlsx")});
        QVERIFY(python.waitForFinished(60000));
        if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
            QSKIP("python3-openpyxl is not installed: the workbook cannot be read back");
        QCOMPARE(python.exitCode(), 0);
        const QJsonArray cells =
            QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("cells").toArray();
        bool price = false;
        for (const auto& c : cells) {
            const QJsonArray a = c.toArray();
            if (a[0].toInt() == 2 && a[1].toInt() == 9)
                price = a[2].toString() == QLatin1String("n") && a[3].toDouble() == 900;
        }
        QVERIFY2(price, qPrintable(QJsonDocument(cells).toJson(QJsonDocument::Compact)));
    }

    // The printing windows as the program makes them (on Linux from its module, loaded after the
    // main window is up): the current record's receipt printed again and its device label, each
    // through the print dialog, come out with the record on them; where the shop prints the act on
    // a sheet of its own, the intake offers it after the receipt's prompt and prints it.
    void printsAReceiptALabelAndAnAct() {
        if (!havePdfTools())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed pages cannot be read back");
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(data));
        {
            QFile f(data + QStringLiteral("/base.dat"));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(registerOf(1)) == 1128);
        }
        {
            evidence::ActSettings act;
            act.act = evidence::Place::After;
            reg::FileEvidenceStore store(data + QStringLiteral("/orlakt.db"),
                                         [] { return QDateTime::currentDateTime(); });
            QVERIFY(store.keepActSettings(act));
        }
        makeHome(home);
        const QString receipt = dir.filePath(QStringLiteral("receipt.pdf"));
        const QString labels = dir.filePath(QStringLiteral("labels.pdf"));
        const QString act = dir.filePath(QStringLiteral("act.pdf"));
        const Ran ran = runProgram(data, home,
                                   QStringLiteral("receipt=%1,labels=%2,intake=%3").arg(receipt, labels, act));
        const QString said = ran.lines.join(QLatin1Char('\n'));
        QVERIFY2(ran.status == QProcess::NormalExit && ran.code == 0, qPrintable(said));
        QVERIFY2(ran.lines.endsWith(QStringLiteral("done")), qPrintable(said));
        QVERIFY2(ran.lines.contains(QStringLiteral("print: ") + receipt), qPrintable(said));
        QVERIFY2(ran.lines.contains(QStringLiteral("print: ") + labels), qPrintable(said));
        QVERIFY2(ran.lines.contains(QStringLiteral("message: Печатать акт приёма?")), qPrintable(said));
        QVERIFY2(ran.lines.contains(QStringLiteral("print: ") + act), qPrintable(said));
        for (const QString& pdf : {receipt, labels}) {
            const QString text = pdfLines(pdf).join(QLatin1Char('\n'));
            QVERIFY2(text.contains(QStringLiteral("Иванов")), qPrintable(pdf + QStringLiteral(":\n") + text));
        }
        // The phone the hand took in, number 2.
        const QStringList acted = simplified(pdfLines(act));
        QVERIFY2(!acted.isEmpty() && acted.front().startsWith(QStringLiteral("Акт приёма к квитанции №2 от ")) &&
                     acted.contains(QStringLiteral("Ф.И.О.: Ivanov")),
                 qPrintable(acted.join(QLatin1Char('\n'))));
        if (haveBarcodeTools())
            QCOMPARE(pdfBarcodes(labels), (QList<QStringList>{{"CODE-128:1"}}));
    }

    // The print and chart windows come from the program's module, loaded once the main window is
    // up: a program whose module is missing says which file it looked for and ends, rather than
    // run on with windows it cannot make; beside it, the same copy starts and takes a phone in.
    void aCopyWithoutItsModule() {
#ifndef ORLAKT_PAPER_MODULE_FILE
        QSKIP("this build links the print and chart windows into the program");
#else
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("bin/orlakt"));
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bin"))) && QDir().mkpath(data));
        QVERIFY(QFile::copy(QStringLiteral(ORLAKT_PROGRAM), program));
        {
            QFile f(data + QStringLiteral("/base.dat")); // a register: no message before the window
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(registerOf(1)) == 1128);
        }
        makeHome(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            env.insert(QLatin1String(name), home + QLatin1Char('/') + QString::fromLatin1(name).toLower());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {QStringLiteral("--data"), data});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            QFAIL("the program without its module ran on");
        }
        const QString said = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY2(said.contains(QStringLiteral("orlakt-paper.so")), qPrintable(said));

        QVERIFY(QFile::copy(QStringLiteral(ORLAKT_PAPER_MODULE_FILE),
                            dir.filePath(QStringLiteral("bin/orlakt-paper.so"))));
        const Ran ran = runProgram(data, home, QStringLiteral("intake"), 0, QStringLiteral("C.UTF-8"), program);
        const QString saidThen = ran.lines.join(QLatin1Char('\n'));
        QVERIFY2(ran.status == QProcess::NormalExit && ran.code == 0, qPrintable(saidThen));
        // The receipt's print prompt after the intake: one of the module's windows.
        QVERIFY2(ran.lines.contains(QStringLiteral("window: Form5")), qPrintable(saidThen));
        QVERIFY2(ran.lines.endsWith(QStringLiteral("done")), qPrintable(saidThen));
#endif
    }
};

QTEST_GUILESS_MAIN(TestRealProgram)
#include "tst_real_program.moc"
