// Orlakt: the register of a mobile-phone repair workshop.
#include "app/program.h"
#include "register/unit1.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(appTitle());
    // Every window shows the program's icon; the desktop links the windows to the menu entry.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/org.orlakt.Orlakt-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orlakt.Orlakt"));
    // The print, font and colour dialogs speak Russian like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QtPrompts prompts;
    Program program(QDir::currentPath(), prompts);
    if (!program.started())
        return 1; // another program holds the folder; it was told
    program.form1().show();
    return app.exec();
}
