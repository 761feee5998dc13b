// The device label stuck on a phone taken in: its receipt number as text and as a barcode, the
// client's name, the phone's model and the intake date, laid out in millimetres on a label of a
// given size.
#pragma once

#include "printing/codesettings.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class CellStore;

namespace printing {

struct LabelData {
    QString receiptNo, clientName, phoneModel, dateReceived;
};

// One line of text in its box: as large as the box is high; a text too wide is cut with "…",
// except a whole one (the receipt number), which is made smaller until it fits.
struct LabelText {
    QRectF box; // millimetres from the label's top left corner
    QString text;
    bool bold = false;
    bool right = false; // aligned at the box's right, not its left
    bool whole = false;
};

struct Label {
    QSizeF size; // millimetres
    std::vector<LabelText> texts;
    QRectF barcodeBox; // the barcode's bars and quiet zones, centred in it
    QString barcode;
};

Label labelLayout(const LabelData& data, LabelSize size);

// The label's data from a register row (its texts Windows-1251 in the cells).
LabelData labelDataOf(const CellStore& cells, int row);

} // namespace printing
