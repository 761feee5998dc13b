// Редактирование
#include "intake/unit3.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Builds the editing dialog as a titled form without controls.
TForm3::TForm3(Program& program) : Form(program, QStringLiteral("Form3"), QStringLiteral("Редактирование")) {

}
