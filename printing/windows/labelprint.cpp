// Painting device labels on a printer.
#include "printing/windows/labelprint.h"

#include "core/apperror.h"
#include "core/barcode.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace printing {

namespace {

// Names the target in the error messages: for PDF output that is the file, not a printer.
QString printerTitle(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
}

void drawText(QPainter& p, const LabelText& t, double dotsPerMm) {
    // The layout is in millimetres and the painter works in dots. At 300 dpi a millimetre is about
    // 11.8 dots, so the 7 mm number line of a 58 × 40 label is about 82 dots high and its font 70
    // pixels.
    const QRectF box(t.box.x() * dotsPerMm, t.box.y() * dotsPerMm, t.box.width() * dotsPerMm,
                     t.box.height() * dotsPerMm);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(t.bold);
    font.setPixelSize(std::max(1, int(box.height() * 0.85)));
    QString text = t.text;
    // Each step cuts a tenth and rounds down: 70, 63, 56, 50. Rounding down takes off at least one
    // pixel, so the loop reaches 1 at the latest and ends.
    if (t.whole) {
        // Smaller until it fits: a number cut short is the worst a label can do.
        while (font.pixelSize() > 1 && QFontMetricsF(font, p.device()).horizontalAdvance(text) > box.width())
            font.setPixelSize(std::max(1, int(font.pixelSize() * 0.9)));
    } else {
        // Measured on the printer's device, because widths taken for the screen would not match
        // the box, which is in printer dots.
        text = QFontMetricsF(font, p.device()).elidedText(text, Qt::ElideRight, box.width());
    }
    p.setFont(font);
    p.drawText(box, Qt::AlignVCenter | (t.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, text);
}

void drawBarcode(QPainter& p, const Label& l, int dpi, double dotsPerMm) {
    const Result<barcode::Symbol> code = barcode::code128(l.barcode);
    if (!code)
        return; // the number is on the label as text
    const QRect box(int(l.barcodeBox.x() * dotsPerMm), int(l.barcodeBox.y() * dotsPerMm),
                    int(l.barcodeBox.width() * dotsPerMm), int(l.barcodeBox.height() * dotsPerMm));
    barcode::Size size = barcode::sizeFor(dpi, 0.25, l.barcodeBox.height());
    // A long number on a narrow label: narrower modules, down to one dot.
    while (size.moduleDots > 1 && size.widthDots(*code) > box.width()) {
        // The quiet zone is ten modules wide, so it has to shrink with them: going from 3 dots to
        // 2 takes it from 30 to 20. Left alone, it would keep the symbol wider than needed.
        --size.moduleDots;
        size.quietDots = 10 * size.moduleDots;
    }
    // The symbol's width includes its quiet zones, so the left one is added after centring. A
    // 500-dot symbol with 20-dot zones in a 600-dot box has its first bar 70 dots in. The lower
    // limit of zero keeps a symbol wider than the box from starting left of it.
    const int left = box.left() + std::max(0, (box.width() - size.widthDots(*code)) / 2) + size.quietDots;
    for (const barcode::Bar& bar : code->bars)
        p.fillRect(QRect(left + bar.start * size.moduleDots, box.top(), bar.width * size.moduleDots, box.height()),
                   Qt::black);
}

} // namespace

void printLabels(QPrinter& printer, const std::vector<Label>& labels) {
    if (labels.empty())
        return;
    // The first label sets the page for the whole job, which is why all must be one size.
    // ExactMatch keeps Qt from swapping in a standard size that is merely close.
    const QPageSize page(labels.front().size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    printer.setPageLayout(QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Puts the origin at the paper's corner, from which labelLayout measures, instead of the
    // corner of the printable area.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("Этикетки"));
    QPainter p;
    if (!p.begin(&printer))
        throw AppError(QStringLiteral("Не удалось начать печать на принтере \"%1\"").arg(printerTitle(printer)));
    const int dpi = printer.resolution();
    const double dotsPerMm = dpi / 25.4;
    for (size_t i = 0; i < labels.size(); ++i) {
        // Starting the painter already opens the first page, so a new one is asked for from the
        // second label on: three labels, two calls.
        if (i > 0 && !printer.newPage()) {
            p.end();
            throw AppError(QStringLiteral("Принтер \"%1\" не начал новую страницу").arg(printerTitle(printer)));
        }
        p.setPen(Qt::black);
        for (const LabelText& t : labels[i].texts)
            drawText(p, t, dotsPerMm);
        drawBarcode(p, labels[i], dpi, dotsPerMm);
    }
    // The painter is ended first because the last of the output may fail just then, and the
    // printer's state is looked at after that.
    if (!p.end() || printer.printerState() == QPrinter::Error)
        throw AppError(QStringLiteral("Не удалось завершить печать на принтере \"%1\"").arg(printerTitle(printer)));
}

} // namespace printing
