// Новая квитанция
#include "intake/unit2.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Builds a plain intake dialog holding a single label and no input fields.
TForm2::TForm2(Program& program) : Form(program, QStringLiteral("Form2"), QStringLiteral("Новая квитанция")) {
    Label11 = named(new QLabel(this), "Label11");
}
