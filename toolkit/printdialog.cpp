// The print dialog of the real questions, beside the rest of the print code (toolkit/prompts.cpp
// has the other questions).
#include "toolkit/prompts.h"

#include <QPrintDialog>
#include <QPrinter>

bool QtPrompts::print(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
