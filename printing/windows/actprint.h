// The intake act and the hand-back signature as the windows print them: asked for after the
// receipt (or card), on the printer chosen in the print dialog, or their lines below it, as the
// shop set them ("Настройка акта приёма").
#pragma once

#include "printing/act.h"

class Program;
class QWidget;

namespace printing {

// The act's lines for below the receipt of grid row `row`; none where the shop prints it otherwise,
// or where its settings cannot be read.
std::vector<Line> actBelowReceiptOf(Program& program, int row);
std::vector<Line> handBackBelowCardOf(Program& program, int row);

// Where the shop prints the act on a sheet of its own: asks over `parent` whether to print the
// act of grid row `row`, and prints it. A failing printer is told, as the receipt's.
void offerIntakeAct(Program& program, QWidget* parent, int row);
void offerHandBack(Program& program, QWidget* parent, int row);

} // namespace printing
