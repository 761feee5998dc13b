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
