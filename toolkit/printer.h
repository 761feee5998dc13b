// The printer text device over QPrinter and QPainter: one print job of text pieces and line ends,
// each piece in the canvas font of the moment.
#pragma once

#include "core/barcode.h"
#include "core/printdevice.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPrinter;

class PrinterTextDevice final : private PrintSurface {
public:
    // Binds the device to a printer already confirmed in a print dialog; nothing is printed yet.
    explicit PrinterTextDevice(QPrinter& printer);
    // A job still open here (a failure unwound past it) is ended with what it holds.
    ~PrinterTextDevice() override;

    // The canvas font for the next writes: family, style and colour copied, the size kept in
    // points and turned into printer pixels by the printer's resolution.
    void setFont(const QFont& font, const QColor& color);
    // Starts the job under `documentName`; raises AppError when the printer refuses it.
    void begin(const QString& documentName);
    void write(const QString& text);
    void lineEnd();
    // Ends the job, which then goes to the printer; raises AppError when the printer reports a failure.
    void end();
    // A barcode for the first page: drawn in the free space at the right of that page's text once
    // the page is written (at the next page or at the end), left out where no place is free.
    void setBarcode(barcode::Symbol code, barcode::Size size);

    const TextDevice& device() const { return m_device; }

    // The printer font for a screen font: its size in points (pixel sizes are taken at 96 dpi and
    // rounded to whole points).
    static QFont printerFont(const QFont& font);

private:
    int pageWidth() const override;
    int pageHeight() const override;
    int textWidth(const QString& text) const override;
    int textHeight() const override;
    void drawText(int x, int y, const QString& text) override;
    void newPage() override;

    void check(const char* what) const;
    void drawBarcode();
    QString printerTitle() const;

    QPrinter& m_printer;
    QPainter m_painter;
    QFont m_font;
    QColor m_color;
    TextDevice m_device;
    std::optional<std::pair<barcode::Symbol, barcode::Size>> m_barcode;
    std::vector<QRect> m_firstPageText; // where the first page has text, in device pixels
};
