// Гарантийный талон
#include "printing/windows/unit8.h"

#include "app/program.h"
#include "intake/windows/unit3.h"
#include "printing/codesettings.h"
#include "printing/layouts.h"
#include "printing/windows/actprint.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit9.h"
#include "toolkit/memo.h"
#include "toolkit/printjob.h"
#include "toolkit/stringgrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

using printing::sampleLabel;

// Asks whether to print the warranty card of the main window's current row, and shows the card of
// a given row in a preview. After an edit, showAfterEdit holds the optional stored warranty in
// m_keptWarranty while the modal prompt is open, and the yes button reads it to choose the term.
// The preview takes the term and the work done from the grid instead. Both paths share the printer
// name and end in printCard, which joins the row with the shop details and the obligations text.
TForm8::TForm8(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form8"), QStringLiteral("Гарантийный талон")) {
    setFixedSize(489, 137);
    const printing::PromptControls c =
        printing::makePromptControls(this, QStringLiteral("Печатать гарантийный талон?"), 18, 18, 168, 320);
    Image1 = c.image;
    Label1 = c.question;
    BitBtn1 = c.yes;
    BitBtn2 = c.no;

    Label2 = sampleLabel(this, "Label2", 22, true, false);
    Label3 = sampleLabel(this, "Label3", 16, false, true);
    Label4 = sampleLabel(this, "Label4", 14, true, false);
    Label5 = sampleLabel(this, "Label5", 12, true, true);
    Label6 = sampleLabel(this, "Label6", 12, true, false);
    Label7 = sampleLabel(this, "Label7", 12, false, true);
    Label8 = sampleLabel(this, "Label8", 16, true, false);

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

TForm8::~TForm8() = default;

int TForm8::showAfterEdit(const std::optional<QString>& keptWarranty) {
    // Set before the modal prompt because BitBtn1Click reads it while the prompt is open, and
    // cleared afterwards so that the next showing does not inherit this record's term.
    m_keptWarranty = keptWarranty;
    const int result = showModal();
    m_keptWarranty.reset();
    return result;
}

void TForm8::BitBtn1Click() {
    // The optional is tested for presence, not for text: a kept but empty warranty is printed as
    // empty, while no kept value makes the term from Edit9 and ComboBox1.
    const TForm3& editing = program().form3();
    // A bad term in the dialog fails here, before any dialog, and the prompt stays open; a kept
    // warranty is printed as the record stores it.
    const QString term = m_keptWarranty
                             ? *m_keptWarranty
                             : printing::cardTermText(editing.Edit9->text(), editing.ComboBox1->currentText());
    QPrinter printer(QPrinter::HighResolution);
    if (printing::choosePrinter(prompts(), this, printer, m_printerName))
        printCard(printer, program().form1().CurrentRow, term, editing.Edit10->text());
    // Reached after a cancelled print dialog too, so cancelling closes the prompt with the
    // accepted result; an exception from printing skips it.
    accept();
}

void TForm8::BitBtn2Click() {
    reject();
}

void TForm8::printCard(QPrinter& printer, int row, const QString& termText, const QString& workDone) {
    TForm1& main = program().form1();
    printing::CardData d = printing::cardDataOf(main.StringGrid1->cells(), row);
    d.firm = main.FirmInfo;
    // Assigned after cardDataOf so that the caller's term and work done take the place of anything
    // the row gave.
    d.term = termText;
    d.workDone = workDone;
    const Memo& obligations = *program().form9().Memo1;
    d.obligations = obligations.lines();
    // A setting that cannot be read costs the page its barcode, never the page.
    d.barcode = program().codeSettings().pageBarcode().value_or(false);
    d.below = printing::handBackBelowCardOf(program(), row);
    printing::printLayout(printer, printing::cardLayout(d),
                          printing::sampleFonts({Label2, Label3, Label4, Label5, Label6, Label7, Label8},
                                                obligations),
                          QStringLiteral("Гарантийный талон"));
}

void TForm8::previewCard(int row) {
    TForm1& main = program().form1();
    const StringGrid& grid = *main.StringGrid1;
    // As "Выдать", the way to the printed card, says it.
    if (grid.cell(reg::ReceiptNo, row).empty()) {
        prompts().message(&main, QStringLiteral("Данное поле-пустое!"));
        return;
    }
    // Taken from the row, not from the editing dialog, which may hold another record: a row
    // storing "3 месяца" shows exactly that text.
    const QString term = grid.cellText(reg::Warranty, row);
    const QString workDone = grid.cellText(reg::WorkDone, row);
    QPrinter printer(QPrinter::HighResolution);
    printing::useChosenPrinter(printer, m_printerName);
    printing::Preview preview;
    preview.title = QStringLiteral("Просмотр гарантийного талона");
    preview.paint = [&](QPrinter& target) { printCard(target, row, term, workDone); };
    preview.print = [&](QWidget* over, QPrinter& target) {
        // A cancelled dialog gives false. Nothing is caught here, so a printing failure goes on to
        // the caller as an exception.
        if (!printing::choosePrinter(prompts(), over, target, m_printerName))
            return false;
        printCard(target, row, term, workDone);
        return true;
    };
    printing::showPreview(prompts(), &main, printer, preview);
}
