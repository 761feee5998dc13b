// A receipt number as a Code 128 barcode (drawn by libzint) and where on a printed page it goes:
// its bars in modules, its size in printer dots for the printer's resolution, and the free place
// for it beside the text already printed.
#pragma once

#include "core/result.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace barcode {

// One dark bar: where it starts and how wide it is, in modules (the narrowest bar's width).
struct Bar {
    int start = 0;
    int width = 0;
    bool operator==(const Bar&) const = default;
};

struct Symbol {
    int modules = 0; // the symbol's width in modules, quiet zones not counted
    std::vector<Bar> bars;
};

// The Code 128 symbol of `text` (printable ASCII: digits, letters), or why it cannot be made.
Result<Symbol> code128(const QString& text);

// A barcode's size on paper for a printer of `dpi` dots per inch: a module a whole number of dots
// near `moduleMm` (never less than one dot, so bars are never blurred between dots), the quiet zone
// of ten modules on each side, and `heightMm` high.
struct Size {
    int moduleDots = 1;
    int quietDots = 0;
    int heightDots = 0;
    int widthDots(const Symbol& code) const { return code.modules * moduleDots + 2 * quietDots; }
};
Size sizeFor(int dpi, double moduleMm, double heightMm);
// What a receipt and a warranty card use: a module of a third of a millimetre, 10 mm high, which a
// hand scanner reads from paper of any office printer.
Size pageSize(int dpi);

// Where a box of `box` dots goes on a page of `page` dots on which the rectangles `taken` are
// printed: at the right edge, as high as it fits with `gap` dots clear of every printed
// rectangle; nothing when no place on the page is free.
std::optional<QRect> freePlace(QSize page, const std::vector<QRect>& taken, QSize box, int gap);

} // namespace barcode
