// Настройка квитанции
#include "settings/unit7.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

TForm7::TForm7(Program& program) : Form(program, QStringLiteral("Form7"), QStringLiteral("Настройка квитанции")) {
    Edit1 = named(new QLineEdit(this), "Edit1");
    Edit2 = named(new QLineEdit(this), "Edit2");
    Edit3 = named(new QLineEdit(this), "Edit3");
    Edit4 = named(new QLineEdit(this), "Edit4");
    Memo1 = named(new Memo(this), "Memo1");
}
