// A printed document as lines of text pieces, each piece in a numbered font; leading spaces inside
// the texts make the whole layout.
#pragma once

#include <QString>

#include <vector>

namespace textlayout {

// Font numbers: 2, 3, ... are the print prompt's sample fonts in order; kTextAreaFont is the font of
// the text area whose lines end a document.
constexpr int kFirstSampleFont = 2;
constexpr int kTextAreaFont = 100;

struct Piece {
    QString text;
    int font = kFirstSampleFont;
    bool operator==(const Piece&) const = default;
};

struct Line {
    std::vector<Piece> pieces;
    // An empty line has no pieces and ends in this font.
    int font = kFirstSampleFont;
};

struct Layout {
    // The canvas font when the job starts.
    int startFont = kFirstSampleFont;
    std::vector<Line> lines;
    // When not empty, printed as a barcode in the free space at the right of the first page.
    QString barcode;
};

} // namespace textlayout
