// The program's own settings folder and the tests' own homes: Qt's file dialog keeps what it
// remembers under the program's name, never in the "QtProject.conf" every Qt program shares, and a
// test runs with a home and XDG folders of its own in the build folder.
#include "core/startup.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// This test's own folder, which CTest's environment points every home and XDG variable into.
QString ownHomes() {
    return QDir::cleanPath(QStringLiteral(ORLAKT_TEST_HOMES "/tst_own_settings"));
}

// The files under a folder, however deep, with their paths relative to it.
QStringList filesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TstOwnSettings : public QObject {
    Q_OBJECT
private slots:
    void theTestHasAHomeOfItsOwn_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("folder");
        QTest::newRow("HOME") << "HOME"
                              << "home";
        QTest::newRow("XDG_CONFIG_HOME") << "XDG_CONFIG_HOME"
                                         << "config";
        QTest::newRow("XDG_DATA_HOME") << "XDG_DATA_HOME"
                                       << "data";
        QTest::newRow("XDG_CACHE_HOME") << "XDG_CACHE_HOME"
                                        << "cache";
        QTest::newRow("XDG_STATE_HOME") << "XDG_STATE_HOME"
                                        << "state";
        QTest::newRow("XDG_RUNTIME_DIR") << "XDG_RUNTIME_DIR"
                                         << "runtime";
    }
    void theTestHasAHomeOfItsOwn() {
        QFETCH(QString, variable);
        QFETCH(QString, folder);
        const QString value = qEnvironmentVariable(variable.toLatin1().constData());
        QCOMPARE(QDir::cleanPath(value), ownHomes() + QLatin1Char('/') + folder);
        QVERIFY2(QFileInfo(value).isDir(), qPrintable(value));
    }

    // Where Qt itself would write: all inside this test's folder.
    void qtWritesInsideIt() {
        QCOMPARE(QDir::homePath(), ownHomes() + QStringLiteral("/home"));
        for (auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                              QStandardPaths::GenericCacheLocation, QStandardPaths::RuntimeLocation,
                              QStandardPaths::AppConfigLocation, QStandardPaths::AppDataLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            QVERIFY2(path.startsWith(ownHomes() + QLatin1Char('/')), qPrintable(path));
        }
        // The runtime folder is the user's alone, or Qt would complain and make one in /tmp.
        QCOMPARE(QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).permissions() & 0x0077,
                 QFileDevice::Permissions());
    }

    // The real save dialog, after the program's start-up naming: what it remembers (the folder last
    // visited) goes into ~/.config/orlakt/QtProject.conf, and nothing else comes into the home.
    void fileDialogKeepsItsStateUnderTheProgramsName() {
        startup::setApplicationIdentity();
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orlakt"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Orlakt"));
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QCOMPARE(startup::ownSettingsFolder(), config + QStringLiteral("/orlakt"));

        QTemporaryDir dir;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->selectFile(dir.filePath(QStringLiteral("Реестр.csv")));
            static_cast<QDialog*>(d)->accept();
        });
        QtPrompts real;
        QCOMPARE(real.saveFile(nullptr, QStringLiteral("Экспорт в таблицу"),
                               dir.filePath(QStringLiteral("Реестр.csv")), QStringLiteral("Таблица CSV (*.csv)")),
                 std::optional<QString>(dir.filePath(QStringLiteral("Реестр.csv"))));

        const QString own = config + QStringLiteral("/orlakt/QtProject.conf");
        QVERIFY2(QFileInfo::exists(own), qPrintable(filesUnder(ownHomes()).join(' ')));
        QSettings kept(own, QSettings::IniFormat);
        QCOMPARE(QUrl(kept.value(QStringLiteral("FileDialog/lastVisited")).toString()).toLocalFile(), dir.path());
        QVERIFY(!QFileInfo::exists(config + QStringLiteral("/QtProject.conf")));
        QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/.config/QtProject.conf")));
        // Besides it, at most the caches of fonts and the like.
        QStringList others;
        for (const QString& f : filesUnder(ownHomes()))
            if (f != QStringLiteral("config/orlakt/QtProject.conf") && !f.startsWith(QStringLiteral("cache/")))
                others << f;
        QCOMPARE(others, QStringList());
    }
};

QTEST_MAIN(TstOwnSettings)
#include "tst_own_settings.moc"
