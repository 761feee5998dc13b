// Orlakt: the register of a mobile-phone repair workshop.
#include "app/program.h"
#include "register/unit1.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlakt"));
    QtPrompts prompts;
    Program program(QDir::currentPath(), prompts);
    program.form1().show();
    return app.exec();
}
