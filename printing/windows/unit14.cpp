// Штрихкод и этикетки
#include "printing/windows/unit14.h"

#include "app/program.h"
#include "printing/codesettings.h"
#include "printing/label.h"
#include "printing/windows/labelprint.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "toolkit/accessibles.h"
#include "toolkit/controls.h"
#include "toolkit/printjob.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

namespace {

// Always item 0 of the printer list. It stands for an empty printer name and is recognised by its
// index, not its text.
const QString kDialogPrinter = QStringLiteral("(выбрать в окне печати)");

} // namespace

TForm14::TForm14(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form14"), QStringLiteral("Штрихкод и этикетки")) {
    setFont(designedFont());
    setFixedSize(372, 196);

    const QString barcode = QStringLiteral("Штрихкод номера на квитанции и гарантийном талоне");
    CheckBox1 = named(new QCheckBox(barcode, this), "CheckBox1", barcode);
    CheckBox1->setGeometry(8, 12, 356, 17);

    const QString group = QStringLiteral("Этикетка на телефон (на этом рабочем месте)");
    GroupBox1 = named(new QGroupBox(group, this), "GroupBox1", group);
    GroupBox1->setGeometry(8, 40, 356, 100);
    const QString size = QStringLiteral("Размер");
    Label1 = makeLabel(GroupBox1, "Label1", size, {12, 32});
    ComboBox1 = named(new QComboBox(GroupBox1), "ComboBox1", size);
    ComboBox1->setGeometry(100, 28, 120, 21);
    readAsList(ComboBox1);
    // The items go in the order of labelSizes, so an item's index is also the size's index.
    // FormShow and BitBtn1Click rely on that.
    for (const printing::LabelSize s : printing::labelSizes())
        ComboBox1->addItem(printing::labelSizeText(s));
    const QString printer = QStringLiteral("Принтер");
    Label2 = makeLabel(GroupBox1, "Label2", printer, {12, 64});
    ComboBox2 = named(new QComboBox(GroupBox1), "ComboBox2", printer);
    ComboBox2->setGeometry(100, 60, 244, 21);
    readAsList(ComboBox2);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Ок"), {96, 156, 75, 25});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {200, 156, 75, 25});
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

TForm14::~TForm14() = default;

void TForm14::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    // Reading the settings can raise, and an exception must not escape from a Qt event handler, so
    // the loading runs inside guarded.
    guarded([this] { FormShow(); });
}

void TForm14::FormShow() {
    printing::CodeSettings& settings = program().codeSettings();
    CheckBox1->setChecked(orRaise(settings.pageBarcode()));
    const printing::DeskLabel label = orRaise(settings.deskLabel());
    const auto& sizes = printing::labelSizes();
    const auto at = std::find(sizes.begin(), sizes.end(), label.size);
    // The extra item goes after the listed ones, so its index is at least sizes.size().
    // BitBtn1Click takes such an index to mean that the stored size is kept.
    if (at == sizes.end()) {
        // A size this version does not list stays as it is.
        ComboBox1->addItem(printing::labelSizeText(label.size));
        ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    } else {
        ComboBox1->setCurrentIndex(int(at - sizes.begin()));
    }
    // Refilled at each showing, so printers added or removed since the last one are picked up.
    ComboBox2->clear();
    ComboBox2->addItem(kDialogPrinter);
    ComboBox2->addItems(QPrinterInfo::availablePrinterNames());
    // A stored printer that isn't installed at the moment, one unplugged for instance, is still
    // listed. Without this, pressing Ок would replace it with another choice.
    if (!label.printer.isEmpty() && ComboBox2->findText(label.printer) < 0)
        ComboBox2->addItem(label.printer);
    // findText can't return -1 here, because a missing name was added just above.
    ComboBox2->setCurrentIndex(label.printer.isEmpty() ? 0 : ComboBox2->findText(label.printer));
}

void TForm14::BitBtn1Click() {
    program().requireFolder();
    printing::CodeSettings& settings = program().codeSettings();
    // Starts from the stored label rather than a blank one, so a size left alone below keeps its
    // value. With four sizes listed, index 4 is the extra item and changes nothing.
    printing::DeskLabel label = orRaise(settings.deskLabel());
    const auto& sizes = printing::labelSizes();
    if (ComboBox1->currentIndex() >= 0 && ComboBox1->currentIndex() < int(sizes.size()))
        label.size = sizes[size_t(ComboBox1->currentIndex())];
    // Index 0 and no selection (-1) both store an empty name, so the caption of the first item
    // never ends up as a printer's name.
    label.printer = ComboBox2->currentIndex() > 0 ? ComboBox2->currentText() : QString();
    // The desk's part and the shop's are saved separately. If the first save fails, the second
    // isn't tried; if the second fails, the first stays saved. Either way accept isn't reached and
    // the dialog stays open.
    orRaise(settings.setDeskLabel(label));
    orRaise(settings.setPageBarcode(CheckBox1->isChecked()));
    accept();
}

void TForm14::BitBtn2Click() {
    reject();
}

// Returns false when there is nothing to print or the print dialog is cancelled, and true once the
// job was sent. A failing printer raises AppError, which is left to the caller.
bool TForm14::printLabels(QWidget* parent, const std::vector<int>& rows) {
    const StringGrid& grid = *program().form1().StringGrid1;
    printing::CodeSettings& settings = program().codeSettings();
    printing::DeskLabel desk = orRaise(settings.deskLabel());
    std::vector<printing::Label> labels;
    // Rows without a receipt number are skipped and the others still print: three rows with one
    // empty number make two labels. All are laid out in the desk's one size, as a single print job
    // requires.
    for (const int row : rows)
        if (!grid.cell(reg::ReceiptNo, row).empty())
            labels.push_back(printing::labelLayout(printing::labelDataOf(grid.cells(), row), desk.size));
    if (labels.empty()) {
        prompts().message(parent, QStringLiteral("Данное поле пустое!"));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Goes in as the desk's stored printer and comes back as the one confirmed in the dialog, so
    // the two can be compared after printing.
    QString chosen = desk.printer;
    if (!printing::choosePrinter(prompts(), parent, printer, chosen))
        return false;
    // The namespace is needed, since a bare printLabels would find this method instead. Printing
    // comes before the choice is remembered, so a job that raises leaves the stored printer as it
    // was.
    printing::printLabels(printer, labels);
    // The printer confirmed for labels is this desk's label printer from now on.
    if (chosen != desk.printer) {
        // The whole label is written back, so the size read at the start is saved along with the
        // new printer.
        desk.printer = chosen;
        (void)settings.setDeskLabel(desk); // only a convenience: the next dialog opens on another printer
    }
    return true;
}
