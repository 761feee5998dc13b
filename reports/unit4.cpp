// Отчеты
#include "reports/unit4.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Passes the program, object name and caption on to Form.
TForm4::TForm4(Program& program) : Form(program, QStringLiteral("Form4"), QStringLiteral("Отчеты")) {

}
