// Print jobs of the receipt and the warranty card.
#include "toolkit/printjob.h"

#include "core/colors.h"
#include "toolkit/controls.h"
#include "toolkit/form.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"
#include "toolkit/printer.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>

namespace printing {

// The device lives only for this call: when a write or line end raises, unwinding destroys it and
// so closes the open job.
void printLayout(QPrinter& printer, const Layout& layout, const FontOf& fontOf, const QString& documentName) {
    PrinterTextDevice device(printer);
    const auto apply = [&](int font) {
        const FontChoice f = fontOf(font);
        device.setFont(f.font, f.color);
    };
    // Set before begin(), which hands the stored font to the painter, so the job starts with it.
    apply(layout.startFont);
    if (!layout.barcode.isEmpty()) {
        // A number that cannot be a barcode prints without one: the page's text says it all.
        if (Result<barcode::Symbol> code = barcode::code128(layout.barcode))
            device.setBarcode(std::move(*code), barcode::pageSize(printer.resolution()));
    }
    device.begin(documentName);
    for (const textlayout::Line& line : layout.lines) {
        // An empty line has no piece to bring a font, so its own is set before the line end;
        // otherwise the font left by the line above would stay in force.
        if (line.pieces.empty())
            apply(line.font);
        for (const textlayout::Piece& piece : line.pieces) {
            apply(piece.font);
            device.write(piece.text);
        }
        device.lineEnd();
    }
    device.end();
}

// The function returned keeps the label pointers and a reference to the text area, not their
// fonts, so those widgets must outlive it, and a font changed in between is the one printed.
FontOf sampleFonts(std::vector<const QLabel*> labels, const Memo& textArea) {
    return [labels = std::move(labels), &textArea](int font) {
        if (font == textlayout::kTextAreaFont)
            return FontChoice{textArea.font(), textArea.fontColor()};
        // The first sample font is labels[0], the next labels[1]. A number outside the list makes
        // at() throw; one below the first turns into a huge index and throws as well.
        const QLabel* label = labels.at(size_t(font - textlayout::kFirstSampleFont));
        return FontChoice{label->font(), label->palette().color(QPalette::WindowText)};
    };
}

void useChosenPrinter(QPrinter& printer, const QString& printerName) {
    // A printer removed since is not asked for: the printer stays the default one.
    if (!printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(printerName))
        printer.setPrinterName(printerName);
}

// `printerName` changes only on confirmation, but `printer` may already point at the remembered
// printer when the dialog is cancelled.
bool choosePrinter(Prompts& prompts, QWidget* parent, QPrinter& printer, QString& printerName) {
    useChosenPrinter(printer, printerName);
    if (!prompts.print(parent, printer))
        return false;
    // Output to a file, such as PDF, is not remembered: the last real printer stays the one
    // offered next time.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        printerName = printer.printerName();
    return true;
}

namespace {
// One of the preview's own tool bar actions, found by the text Qt gives it (in the language Qt speaks).
QAction* previewAction(const QPrintPreviewDialog& dialog, const char* text) {
    // The text must match Qt's source string exactly, as it is both the key of the translation
    // and, untranslated, the text compared. Without a match the result is null, which callers must
    // check.
    const QString wanted = QCoreApplication::translate("QPrintPreviewDialog", text);
    for (const QToolBar* bar : dialog.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->text() == wanted)
                return a;
    return nullptr;
}
} // namespace

// The handlers hold `prompts`, `preview` and the dialog by reference; this works because the
// window is run modally at the end and the connections go with the dialog.
void showPreview(Prompts& prompts, QWidget* parent, QPrinter& printer, const Preview& preview) {
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QLatin1String(kPreviewName));
    dialog.setWindowTitle(preview.title);
    dialog.setAccessibleName(preview.title);
    // The size of the window it is shown over, where the whole tool bar fits, print button included.
    if (parent)
        dialog.resize(parent->window()->size().expandedTo(dialog.sizeHint()));
    // The pages are drawn when the preview is shown, and again when its orientation changes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { runGuarded(prompts, &dialog, [&] { preview.paint(*target); }); });
    // Both would open Qt's dialogs behind the prompts' back.
    if (QAction* setup = previewAction(dialog, "Page setup"))
        setup->setVisible(false);
    if (QAction* print = previewAction(dialog, "Print")) {
        // Takes away the dialog's own handlers of this action, which would open Qt's print dialog.
        // It comes before the new connection, so that it cannot remove that one too.
        QObject::disconnect(print, &QAction::triggered, &dialog, nullptr);
        connectGuarded(print, &QAction::triggered, &dialog, prompts, [&] {
            // When `print` returns false, as after a cancelled question, the preview stays open.
            if (preview.print(&dialog, *dialog.printer()))
                dialog.accept();
        });
    }
    prompts.exec(&dialog);
}

// The controls are children of `window`, which deletes them; the struct only points at them. The
// window needs its final width before this call, since the question is laid out by it.
PromptControls makePromptControls(QWidget* window, const QString& question, int questionPoints, int buttonPoints,
                                  int yesLeft, int noLeft) {
    PromptControls c;
    c.image = named(new QLabel(window), "Image1");
    c.image->setGeometry(8, 8, 89, 89);
    c.image->setPixmap(QPixmap(QStringLiteral(":/pictures/printer.png")));
    c.image->setScaledContents(true);
    c.question = makeLabel(window, "Label1", question, QPoint(112, 16));
    c.question->setFont(timesFont(questionPoints, true, true));
    // Runs from x 112 to 8 pixels short of the right edge: a window 400 wide gives a label 280
    // wide, ending at 392.
    c.question->setGeometry(112, 16, window->width() - 120, 44);
    const QFont buttonFont = timesFont(buttonPoints, true, true);
    c.yes = makeButton(window, "BitBtn1", QStringLiteral("Да"), QRect(yesLeft, 88, 105, 36));
    c.yes->setFont(buttonFont);
    c.yes->setIcon(window->style()->standardIcon(QStyle::SP_DialogYesButton));
    c.no = makeButton(window, "BitBtn2", QStringLiteral("Нет"), QRect(noLeft, 88, 105, 36));
    c.no->setFont(buttonFont);
    c.no->setIcon(window->style()->standardIcon(QStyle::SP_DialogNoButton));
    return c;
}

QFont timesFont(int points, bool bold, bool italic) {
    return makeFont(QStringLiteral("Times New Roman"), points, FontSize::Points, bold, italic);
}

QLabel* sampleLabel(QWidget* parent, const char* name, int points, bool bold, bool italic) {
    auto* label = new QLabel(QStringLiteral("Label"), parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(timesFont(points, bold, italic));
    // palette() gives no access for change, so a copy is altered and set back. WindowText is the
    // role sampleFonts() reads the print colour from.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colors::toColor(colors::kWindowText));
    label->setPalette(p);
    // Hidden explicitly, since a child that was not would appear along with its parent.
    label->hide();
    return label;
}

} // namespace printing
