// Orlakt: the register of a mobile-phone repair workshop.
#include "app/program.h"
#include "register/unit1.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(appTitle());
    // The print, font and colour dialogs speak Russian like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QtPrompts prompts;
    Program program(QDir::currentPath(), prompts);
    program.form1().show();
    return app.exec();
}
