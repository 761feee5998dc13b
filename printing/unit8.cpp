// Гарантийный талон
#include "printing/unit8.h"

#include "toolkit/memo.h"

#include <QLabel>
#include <QLineEdit>

// Passes Program, a name and a caption to Form, adding nothing else.
TForm8::TForm8(Program& program) : Form(program, QStringLiteral("Form8"), QStringLiteral("Гарантийный талон")) {

}
