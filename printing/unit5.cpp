// Печать
#include "printing/unit5.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Hands the name and caption to Form and adds no controls.
TForm5::TForm5(Program& program) : Form(program, QStringLiteral("Form5"), QStringLiteral("Печать")) {

}
