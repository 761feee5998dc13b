// Reading a printed PDF file back as a person would see it, through the poppler tools: its text laid
// out line by line (pdftotext), the fonts it embeds (pdffonts) and what pdfinfo tells of it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Whether pdftotext is installed; without it a test of printed text skips.
bool havePdfTools();

// The text of a PDF file as pdftotext lays it out, line by line; one line "pdftotext failed: ..." when
// it could not be read.
QStringList pdfLines(const QString& pdf);

// The fonts table pdffonts prints for the file.
QString pdfFonts(const QString& pdf);

// What pdfinfo prints for the file (its "Pages:" line among them); nothing when pdfinfo did not finish.
std::optional<QString> pdfInfo(const QString& pdf);

// The non-blank lines with their blanks collapsed.
QStringList simplified(const QStringList& lines);

// The column of `start` in the first line that begins with it after its blanks; -1 when no line does.
int indentOf(const QStringList& lines, const QString& start);

// Whether pdftoppm and zbarimg (zbar-tools) are installed; without them a test of printed
// barcodes skips.
bool haveBarcodeTools();
// The barcodes read from each page of a PDF file, as a person's scanner would: each page drawn at
// 300 dpi (pdftoppm) and read by zbarimg; per page "CODE-128:17" for each barcode found, in the
// order zbar gives. One page "failed: ..." when the file could not be drawn.
QList<QStringList> pdfBarcodes(const QString& pdf);
