// Настройка гарантийного талона
#include "settings/unit9.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

TForm9::TForm9(Program& program) : Form(program, QStringLiteral("Form9"), QStringLiteral("Настройка гарантийного талона")) {
    Memo1 = named(new Memo(this), "Memo1");
}
