// Sending a layout to a printer through the text device, and the controls both print prompts share.
#pragma once

#include "core/textlayout.h"
#include "toolkit/prompts.h"

#include <functional>
#include <vector>

class Memo;
class QLabel;
class QPrinter;
class QPushButton;

namespace printing {

using textlayout::Layout;

// The font a layout's font number stands for at the moment of printing.
using FontOf = std::function<FontChoice(int font)>;

// One print job: the start font, every line's pieces in their fonts, the line ends. Raises AppError
// when the printer fails; the job is then closed with what it holds.
void printLayout(QPrinter& printer, const Layout& layout, const FontOf& fontOf, const QString& documentName);

// The fonts of a prompt's hidden sample labels (`labels` from Label2 on) and of the text area whose
// lines end the document, read when the job asks for them.
FontOf sampleFonts(std::vector<const QLabel*> labels, const Memo& textArea);

// Shows a print dialog for `printer`, opened on the printer confirmed last time (`printerName`,
// updated on confirmation); true when confirmed.
bool choosePrinter(Prompts& prompts, QWidget* parent, QPrinter& printer, QString& printerName);
// Points `printer` at the printer confirmed last time, while it is still there.
void useChosenPrinter(QPrinter& printer, const QString& printerName);

// A document in Qt's print preview: `paint` draws it on a printer, the very job that prints it, so the
// pages shown are the pages printed. The preview's print button asks `print` instead of Qt's own
// print dialog; `print` is given the preview window and its printer, asks through the prompts,
// prints and tells whether it did, which closes the preview. The preview's page set-up is left out:
// the print dialog sets the page up.
struct Preview {
    QString title;
    std::function<void(QPrinter&)> paint;
    std::function<bool(QWidget* preview, QPrinter&)> print;
};
// The preview window's name, which the prompts see.
inline constexpr const char* kPreviewName = "PrintPreview";
// Shows `preview` on `printer` over `parent`, as a modal window of the prompts.
void showPreview(Prompts& prompts, QWidget* parent, QPrinter& printer, const Preview& preview);

// The controls both print prompts show: the printer picture at the left, the question, and the
// buttons "Да" and "Нет" with their glyphs.
struct PromptControls {
    QLabel* image;
    QLabel* question;
    QPushButton* yes;
    QPushButton* no;
};
PromptControls makePromptControls(QWidget* window, const QString& question, int questionPoints, int buttonPoints,
                                  int yesLeft, int noLeft);

// Times New Roman (Liberation Serif where it is missing) at a size in points.
QFont timesFont(int points, bool bold, bool italic);
// A label that is never shown: it only carries a print font in the window-text colour.
QLabel* sampleLabel(QWidget* parent, const char* name, int points, bool bold, bool italic);

} // namespace printing
