// Общее настройки
#include "settings/unit10.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Builds the general settings form with a line edit owned by the form.
TForm10::TForm10(Program& program) : Form(program, QStringLiteral("Form10"), QStringLiteral("Общее настройки")) {
    Edit1 = named(new QLineEdit(this), "Edit1");
}
