// Device labels sent to a label printer: one page the label's size for each label.
#pragma once

#include "printing/label.h"

#include <vector>

class QPrinter;

namespace printing {

// One print job of `labels` (all of one size) on `printer`, already confirmed in a print dialog;
// raises AppError when the printer fails.
void printLabels(QPrinter& printer, const std::vector<Label>& labels);

} // namespace printing
