// The device label's layout.
#include "printing/label.h"

#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/record.h"

#include <algorithm>

namespace printing {

Label labelLayout(const LabelData& d, LabelSize size) {
    Label l;
    l.size = QSizeF(size.widthMm, size.heightMm);
    const double margin = 1.5;
    const double width = size.widthMm - 2 * margin;
    const double height = size.heightMm - 2 * margin;
    // The number's line a fifth of the label, each of the two text lines an eighth (at most 7 and
    // 4.5 mm, so that a large label gives the room to its barcode), the barcode the rest.
    const double numberLine = std::min(7.0, height * 0.2);
    const double textLine = std::min(4.5, height * 0.13);
    const double gap = 0.5;
    double y = margin;
    l.texts.push_back(
        {QRectF(margin, y, width * 0.62, numberLine), QStringLiteral("№") + d.receiptNo, true, false, true});
    l.texts.push_back(
        {QRectF(margin + width * 0.62, y, width * 0.38, numberLine * 0.7), d.dateReceived, false, true, true});
    y += numberLine + gap;
    const double barcodeHeight = height - numberLine - 2 * textLine - 3 * gap;
    l.barcodeBox = QRectF(margin, y, width, barcodeHeight);
    l.barcode = d.receiptNo;
    y += barcodeHeight + gap;
    l.texts.push_back({QRectF(margin, y, width, textLine), d.clientName});
    y += textLine + gap;
    l.texts.push_back({QRectF(margin, y, width, textLine), d.phoneModel});
    return l;
}

LabelData labelDataOf(const CellStore& cells, int row) {
    const auto cell = [&](int column) { return cp1251::decode(cells.cell(column, row)); };
    return {cell(reg::ReceiptNo), cell(reg::ClientName), cell(reg::PhoneModel), cell(reg::DateReceived)};
}

} // namespace printing
