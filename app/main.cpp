// Orlakt: the register of a mobile-phone repair workshop.
#include "app/program.h"
#include "core/process.h"
#include "core/startup.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>


int main(int argc, char* argv[]) {
    process::prepare();
    // The command line is read before the application object exists: --help, --version and a wrong
    // option need no display and touch no file.
    const startup::CommandLine command = startup::parseCommandLine(process::arguments(argc, argv));
    switch (command.action) {
    case startup::CommandLine::Action::Help:
        process::print(false, startup::helpText());
        return 0;
    case startup::CommandLine::Action::Version:
        process::print(false, startup::versionText());
        return 0;
    case startup::CommandLine::Action::Error:
        process::print(true, QStringLiteral("orlakt: %1\nСправка: orlakt --help\n").arg(command.error));
        return 2;
    case startup::CommandLine::Action::Run:
        break;
    }
    // The register is read while the application object connects to the display; reading it
    // changes no file, and a program that finds the folder held drops what it read.
    const QString dataDir = command.dataDir.isEmpty() ? QDir::currentPath() : command.dataDir;
    std::unique_ptr<reg::RegisterReadAhead> readAhead = Program::readRegisterAhead(dataDir);
    QApplication app(argc, argv);
    process::endOnSignals(&app);
    startup::setApplicationIdentity();
    // The desktop links the windows to the menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orlakt.Orlakt"));
    // The print, font and colour dialogs speak Russian like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QtPrompts prompts;
    Program program(dataDir, prompts, {}, std::move(readAhead));
    if (!program.started())
        return 1; // another program holds the folder; it was told
    if (program.form1().startAbandoned())
        return 1; // the server was out of reach and the user chose to quit
    // Every window shows the program's icon. Its eight pictures are read once the main window is on
    // the screen, which they would only delay.
    program.afterFirstPaint([] {
        QIcon icon;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            icon.addFile(QStringLiteral(":/icons/org.orlakt.Orlakt-%1.png").arg(size), QSize(size, size));
        QApplication::setWindowIcon(icon);
    });
    program.form1().show();
    return app.exec();
}
