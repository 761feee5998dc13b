// The printer text device's arithmetic: positions, the cut of a piece too wide, line ends and page breaks.
// It knows nothing of fonts or painters: the surface measures and draws in the font it currently has.
#pragma once

#include <QString>

class PrintSurface {
public:
    virtual ~PrintSurface() = default;
    // The printable area, in device pixels.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    // Measures in the surface's current font.
    virtual int textWidth(const QString& text) const = 0;
    virtual int textHeight() const = 0;
    // Draws with the top of the text at y.
    virtual void drawText(int x, int y, const QString& text) = 0;
    virtual void newPage() = 0;
};

class TextDevice {
public:
    explicit TextDevice(PrintSurface& surface) : m_surface(surface) {}

    // Draws at the current position and moves right; what does not fit goes on the next line.
    void write(const QString& text);
    // Back to the left edge and down by the line's tallest piece plus 2 pixels (the current font's
    // height after a line with nothing on it), then onto a new page when the next line would not fit.
    void lineEnd();

    int x() const { return m_x; }
    int y() const { return m_y; }
    // The height of the tallest piece on the current line, 0 while nothing is written on it.
    int lineHeight() const { return m_lineHeight; }
    int page() const { return m_page; }

private:
    // How many leading characters of `text` fit into `room` pixels.
    int fitting(const QString& text, int room) const;

    PrintSurface& m_surface;
    int m_x = 0;
    int m_y = 0;
    int m_lineHeight = 0;
    int m_page = 0;
};
