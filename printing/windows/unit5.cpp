// Печать
#include "printing/windows/unit5.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "printing/codesettings.h"
#include "printing/layouts.h"
#include "printing/windows/actprint.h"
#include "printing/windows/unit14.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "toolkit/controls.h"
#include "toolkit/memo.h"
#include "toolkit/printjob.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

using printing::sampleLabel;

// Asks whether to print the receipt of the register's last record, and also does the reprint and
// the preview over the main window. All three paths end in printReceipt, which builds the page
// from the grid row, the main window's shop details and the settings window. They share the
// printer name in m_printerName. printReceipt itself leaves the grid alone: each path writes "+"
// to the ReceiptPrinted column only after printing has succeeded, and a refusal at the prompt
// writes "-".
TForm5::TForm5(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form5"), QStringLiteral("Печать")) {
    setFixedSize(473, 137);
    const printing::PromptControls c = printing::makePromptControls(this, QStringLiteral("Печатать квитанцию?"), 24,
                                                                    16, 160, 312);
    Image1 = c.image;
    Label1 = c.question;
    BitBtn1 = c.yes;
    BitBtn2 = c.no;

    // printReceipt passes these five to sampleFonts in this order, so a change to one of them
    // changes the printed page.
    Label2 = sampleLabel(this, "Label2", 20, true, false);
    Label3 = sampleLabel(this, "Label3", 16, false, true);
    Label4 = sampleLabel(this, "Label4", 14, false, true);
    Label5 = sampleLabel(this, "Label5", 12, true, false);
    Label6 = sampleLabel(this, "Label6", 12, false, true);

    // Under the picture, where the window had nothing.
    BitBtn3 = makeButton(this, "BitBtn3", QStringLiteral("Этикетка"), QRect(8, 104, 89, 25));
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(BitBtn3, &QPushButton::clicked, [this] { BitBtn3Click(); });
}

TForm5::~TForm5() = default;

void TForm5::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    guarded([this] { FormShow(); });
}

void TForm5::FormShow() {
    program().form2().closeAfterPrompt();
}

void TForm5::BitBtn1Click() {
    TForm1& main = program().form1();
    // Row 0 of the grid holds the headers, so the record count is also the row of the last record:
    // with 3 records the receipt is that of row 3.
    const int row = main.RecordCount;
    const bool printed = printOrTell(this, [&] {
        // Decoded ahead of the print dialog but inside printOrTell, so a failure here gives the
        // receipt's message and no dialog opens.
        const printing::Completeness parts = completenessOf(row);
        QPrinter printer(QPrinter::HighResolution);
        if (!choosePrinter(this, printer))
            return false;
        printReceipt(printer, row, parts);
        return true;
    });
    // A cancelled dialog and a failed print both end here: the mark is left as it was and the
    // prompt stays open for another try.
    if (!printed)
        return;
    main.StringGrid1->setCell(reg::ReceiptPrinted, row, "+");
    accept();
}

bool TForm5::printOrTell(QWidget* parent, const std::function<bool()>& print) {
    try {
        // The callback's own false, from a cancelled dialog, passes through without a message;
        // only an exception is told to the user.
        return print();
    } catch (const std::exception&) {
        prompts().message(parent, printing::receiptFailureText());
        return false;
    }
}

bool TForm5::choosePrinter(QWidget* parent, QPrinter& printer) {
    return printing::choosePrinter(prompts(), parent, printer, m_printerName);
}

void TForm5::BitBtn3Click() {
    // The prompt stays open: the receipt is still to be answered.
    program().form14().printLabels(this, {program().form1().RecordCount});
}

void TForm5::BitBtn2Click() {
    TForm1& main = program().form1();
    main.StringGrid1->setCell(reg::ReceiptPrinted, main.RecordCount, "-");
    reject();
}

printing::Completeness TForm5::completenessOf(int row) const {
    return printing::decodeCompleteness(program().form1().StringGrid1->cell(reg::Completeness, row));
}

void TForm5::printReceipt(QPrinter& printer, int row, const printing::Completeness& parts) {
    TForm1& main = program().form1();
    printing::ReceiptData d = printing::receiptDataOf(main.StringGrid1->cells(), row);
    d.parts = parts;
    // The firm, master, heading and text are read from the windows at the time of printing, not
    // from the row, so a reprint of an old receipt carries the present ones.
    d.firm = main.FirmInfo;
    d.master = main.MasterName;
    d.contact = main.MasterContact;
    const TForm7& settings = program().form7();
    d.heading = settings.Edit4->text();
    d.text = settings.Memo1->lines();
    // A setting that cannot be read costs the page its barcode, never the page.
    d.barcode = program().codeSettings().pageBarcode().value_or(false);
    d.below = printing::actBelowReceiptOf(program(), row);
    printing::printLayout(printer, printing::receiptLayout(d),
                          printing::sampleFonts({Label2, Label3, Label4, Label5, Label6}, *settings.Memo1),
                          QStringLiteral("Квитанция №") + cp1251::decode(d.receiptNo));
}

void TForm5::reprintReceipt(int row) {
    TForm1& main = program().form1();
    // Unlike in the prompt, this runs outside printOrTell, so an exception from the decoding
    // leaves this method instead of giving the receipt's message.
    const printing::Completeness parts = completenessOf(row);
    if (main.StringGrid1->cell(reg::ReceiptNo, row).empty()) {
        prompts().message(&main, QStringLiteral("Данное поле пустое!"));
        return;
    }
    if (!prompts().confirm(&main, QStringLiteral("Вы действительно хотите напечатать квитанцию для данной записи?")))
        return;
    const bool printed = printOrTell(&main, [&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!choosePrinter(&main, printer))
            return false;
        printReceipt(printer, row, parts);
        return true;
    });
    // A cancelled or failed reprint keeps whatever mark the row had before.
    if (printed)
        main.StringGrid1->setCell(reg::ReceiptPrinted, row, "+");
}

void TForm5::previewReceipt(int row) {
    TForm1& main = program().form1();
    if (main.StringGrid1->cell(reg::ReceiptNo, row).empty()) {
        prompts().message(&main, QStringLiteral("Данное поле пустое!"));
        return;
    }
    const printing::Completeness parts = completenessOf(row);
    QPrinter printer(QPrinter::HighResolution);
    printing::useChosenPrinter(printer, m_printerName);
    printing::Preview preview;
    preview.title = QStringLiteral("Просмотр квитанции");
    // Both callbacks hold `row` and the locals by reference, so they may run only until this
    // method returns; showPreview must be done with them by then. Painting the preview sets no
    // mark, only the print callback does.
    preview.paint = [&](QPrinter& target) { printReceipt(target, row, parts); };
    preview.print = [&](QWidget* over, QPrinter& target) {
        const bool printed = printOrTell(over, [&] {
            if (!choosePrinter(over, target))
                return false;
            printReceipt(target, row, parts);
            return true;
        });
        if (!printed)
            return false;
        main.StringGrid1->setCell(reg::ReceiptPrinted, row, "+");
        return true;
    };
    printing::showPreview(prompts(), &main, printer, preview);
}
