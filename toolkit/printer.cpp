// The printer text device.
#include "toolkit/printer.h"

#include "core/convert.h"

#include <QFontMetrics>
#include <QPrinter>

#include <algorithm>
#include <utility>

// The device hands itself to m_device as its drawing surface, so the layout arithmetic comes back
// through the private overrides below to measure, draw and change pages. The printer is kept by
// reference and must outlive this object, whose destructor may still close the job on it.
PrinterTextDevice::PrinterTextDevice(QPrinter& printer) : m_printer(printer), m_device(*this) {}

PrinterTextDevice::~PrinterTextDevice() {
    // Qt's print engines cannot cancel a job, so a job left open by a failure is closed as it is.
    if (m_painter.isActive())
        m_painter.end();
}

// A font without either size keeps Qt's default one. Pixels turn to points at 96 dpi: 16 pixels
// give 16 * 72 / 96 = 12 pt.
QFont PrinterTextDevice::printerFont(const QFont& font) {
    QFont f(font.family());
    f.setWeight(font.weight());
    f.setItalic(font.italic());
    f.setUnderline(font.underline());
    f.setStrikeOut(font.strikeOut());
    f.setFixedPitch(font.fixedPitch());
    // pointSizeF() is -1 for a font set in pixels, so this tells the two kinds apart; a fractional
    // point size is kept as it is.
    if (font.pointSizeF() > 0)
        f.setPointSizeF(font.pointSizeF());
    else if (font.pixelSize() > 0)
        // Sizes are whole points: a font chosen at 10 pt is kept as 13 pixels and must print at 10 pt
        // again, not at 9.75.
        f.setPointSize(std::max(1, qRound(font.pixelSize() * 72.0 / 96.0)));
    return f;
}

void PrinterTextDevice::setFont(const QFont& font, const QColor& color) {
    m_font = printerFont(font);
    m_color = color;
    if (m_painter.isActive()) {
        m_painter.setFont(m_font);
        m_painter.setPen(m_color);
    }
}

QString PrinterTextDevice::printerTitle() const {
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        return m_printer.outputFileName();
    return m_printer.printerName();
}

// Painter calls report no printer failure by themselves, so the state is asked after each step.
// The exception leaves the job open for the destructor to close.
void PrinterTextDevice::check(const char* what) const {
    if (m_printer.printerState() == QPrinter::Error || m_printer.printerState() == QPrinter::Aborted)
        throw AppError(
            QStringLiteral("Принтер \"%1\" сообщил об ошибке (%2)").arg(printerTitle(), QString::fromUtf8(what)));
}

void PrinterTextDevice::begin(const QString& documentName) {
    m_printer.setDocName(documentName);
    if (!m_painter.begin(&m_printer))
        throw AppError(QStringLiteral("Не удалось начать печать на принтере \"%1\"").arg(printerTitle()));
    // QPainter::begin() resets the painter's settings, so a font and colour given before the job
    // started must be set again here.
    m_painter.setFont(m_font);
    m_painter.setPen(m_color);
    check("начало задания");
}

void PrinterTextDevice::write(const QString& text) {
    m_device.write(text);
    check("вывод текста");
}

void PrinterTextDevice::lineEnd() {
    m_device.lineEnd();
    check("новая строка");
}

// Must come before the first write: drawText() notes where text stands only while a barcode waits,
// and text written earlier would not be kept clear of it.
void PrinterTextDevice::setBarcode(barcode::Symbol code, barcode::Size size) {
    m_barcode.emplace(std::move(code), size);
}

void PrinterTextDevice::drawBarcode() {
    if (!m_barcode)
        return;
    // Emptied before drawing, so the barcode gets one try, at the first page break or at the end.
    // Where no place is free it is dropped, not carried to a later page.
    const auto [code, size] = *std::exchange(m_barcode, std::nullopt);
    const QSize box(size.widthDots(code), size.heightDots);
    // A gap of a quiet zone from the text, so that no letter reads as a bar.
    const std::optional<QRect> place = barcode::freePlace(QSize(pageWidth(), pageHeight()), m_firstPageText, box,
                                                          size.quietDots);
    if (!place)
        return;
    // Bars are counted in modules from the end of the quiet zone: with 4 dots a module, a bar with
    // start 3 and width 2 begins 12 dots after `left` and is 8 dots wide.
    const int left = place->left() + size.quietDots;
    for (const barcode::Bar& bar : code.bars)
        m_painter.fillRect(QRect(left + bar.start * size.moduleDots, place->top(), bar.width * size.moduleDots,
                                 size.heightDots),
                           Qt::black);
}

// A job of one page has had no page break, so its barcode is drawn here, while the painter can
// still draw. QPainter::end() gives false for a painter that is not active, so ending a job never
// begun raises too.
void PrinterTextDevice::end() {
    if (m_painter.isActive())
        drawBarcode();
    const bool ended = m_painter.end();
    if (!ended || m_printer.printerState() == QPrinter::Error)
        throw AppError(QStringLiteral("Не удалось завершить печать на принтере \"%1\"").arg(printerTitle()));
}

int PrinterTextDevice::pageWidth() const {
    return m_printer.width();
}

int PrinterTextDevice::pageHeight() const {
    return m_printer.height();
}

// Measured with the painter's current font at the printer's resolution, so it holds only between
// begin() and end().
int PrinterTextDevice::textWidth(const QString& text) const {
    return m_painter.fontMetrics().horizontalAdvance(text);
}

int PrinterTextDevice::textHeight() const {
    return m_painter.fontMetrics().height();
}

void PrinterTextDevice::drawText(int x, int y, const QString& text) {
    if (m_barcode && m_device.page() == 0) {
        // The leading spaces of the layout's texts print nothing.
        qsizetype blanks = 0;
        while (blanks < text.size() && text[blanks] == QLatin1Char(' '))
            ++blanks;
        if (blanks < text.size()) {
            // With three leading spaces the noted rectangle starts three space widths after x,
            // which leaves that room free for the barcode; a text of spaces alone notes nothing.
            const int skip = textWidth(text.left(blanks));
            m_firstPageText.emplace_back(x + skip, y, textWidth(text.mid(blanks)), textHeight());
        }
    }
    // `y` is the top of the text, while QPainter places text by its baseline: y 100 with an ascent
    // of 40 draws at 140.
    m_painter.drawText(QPointF(x, y + m_painter.fontMetrics().ascent()), text);
}

// The barcode goes first, for once the printer has turned the page nothing more can be drawn on
// the one before.
void PrinterTextDevice::newPage() {
    drawBarcode();
    if (!m_printer.newPage())
        throw AppError(QStringLiteral("Принтер \"%1\" не начал новую страницу").arg(printerTitle()));
}
