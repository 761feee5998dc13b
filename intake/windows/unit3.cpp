// Редактирование
#include "intake/windows/unit3.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "intake/imei.h"
#include "intake/intake.h"
#include "intake/windows/unit15.h"
#include "parts/parts.h"
#include "parts/windows/unit18.h"
#include "printing/windows/actprint.h"
#include "printing/windows/unit8.h"
#include "register/evidencestore.h"
#include "register/windows/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/guard.h"
#include "toolkit/keyfilter.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>

namespace {

// Carries one record from the register grid into the dialog and back. loadRow fills the fields and
// notes the receipt number and the warranty as shown. OK gathers the fields into an intake::Edit,
// writes the cells that intake::editedCells derives from it, saves the register, then stores the
// phone's condition and offers the printouts. loadRow has to run before each opening: the cells go
// to the main form's CurrentRow, while the condition goes by the receipt number noted at loading,
// and both must mean the same record. Text is Unicode in the controls and Windows-1251 in the
// register.
std::string text(const QLineEdit* e) {
    return cp1251::encode(e->text());
}

} // namespace

// buildControls comes first because FormCreate and the connections use the control pointers it
// sets.
TForm3::TForm3(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form3"), QStringLiteral("Редактирование")) {
    buildControls();
    FormCreate();
    onKeyPress(Edit9, prompts(), [this](char& k) { Edit9KeyPress(k); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    // textChanged also fires for setText, so a cost taken over from the parts window updates the
    // marks just as typing does.
    on(Edit7, &QLineEdit::textChanged, [this] { markAmounts(); });
    on(Edit8, &QLineEdit::textChanged, [this] { markAmounts(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(Button3, &QPushButton::clicked, [this] { Button3Click(); });
}

void TForm3::buildControls() {
    // The controls are placed by absolute coordinates within this fixed size: BitBtn2, for one,
    // ends at 496 + 105 = 601 across and 240 + 35 = 275 down. A new control needs free space, or a
    // larger size here.
    setFixedSize(610, 283);
    setFont(designedFont());
    std::tie(Label1, Edit1) = makeLabeledEdit(this, "Label1", "Edit1", QStringLiteral("ФИО"), {8, 8},
                                              QRect(8, 24, 193, 21));
    std::tie(Label2, Edit2) = makeLabeledEdit(this, "Label2", "Edit2", QStringLiteral("№ тел"), {208, 8},
                                              QRect(208, 24, 121, 21));
    std::tie(Label3, Edit3) = makeLabeledEdit(this, "Label3", "Edit3", QStringLiteral("Модель тел"), {336, 8},
                                              QRect(336, 24, 265, 21));
    std::tie(Label4, Edit4) = makeLabeledEdit(this, "Label4", "Edit4", QStringLiteral("Неисправность"), {8, 52},
                                              QRect(8, 68, 193, 21));
    std::tie(Label5, Edit5) = makeLabeledEdit(this, "Label5", "Edit5", QStringLiteral("Ориентиров. цена"), {208, 52},
                                              QRect(208, 68, 121, 21));
    std::tie(Label6, Edit6) = makeLabeledEdit(this, "Label6", "Edit6", QStringLiteral("Комплектоность"), {336, 52},
                                              QRect(336, 68, 265, 21));

    Label7 = makeLabel(this, "Label7", QStringLiteral("Готовность"), {8, 96});
    RadioButton1 = named(new QRadioButton(QStringLiteral("Телефон готов"), this), "RadioButton1",
                         QStringLiteral("Телефон готов"));
    RadioButton1->setGeometry(8, 112, 113, 17);
    RadioButton2 = named(new QRadioButton(QStringLiteral("Без ремонта"), this), "RadioButton2",
                         QStringLiteral("Без ремонта"));
    RadioButton2->setGeometry(8, 132, 113, 17);
    Button1 = makeButton(this, "Button1", QStringLiteral("Отмена"), {128, 122, 57, 17});

    std::tie(Label8, Edit7) = makeLabeledEdit(this, "Label8", "Edit7", QStringLiteral("Себестоимость ремонта"),
                                              {208, 96}, QRect(208, 112, 121, 21));
    std::tie(Label9, Edit8) = makeLabeledEdit(this, "Label9", "Edit8", QStringLiteral("С клиента взято"), {368, 96},
                                              QRect(368, 112, 121, 21));

    CheckBox1 = named(new QCheckBox(QStringLiteral("Телефон выдан"), this), "CheckBox1",
                      QStringLiteral("Телефон выдан"));
    CheckBox1->setGeometry(8, 162, 129, 17);
    std::tie(Label10, Edit9) = makeLabeledEdit(this, "Label10", "Edit9", QStringLiteral("Гарантия:"), {208, 162},
                                               QRect(276, 159, 33, 21));
    ComboBox1 = makeEditableList(this, "ComboBox1", QStringLiteral("Гарантия:"), {316, 159, 153, 21},
                                 TypedText::SelectsNothing);

    std::tie(Label11, Edit10) = makeLabeledEdit(this, "Label11", "Edit10",
                                                QStringLiteral("Выполненные работы по ремонту"), {8, 188},
                                                QRect(8, 204, 377, 21));

    const QFont buttons = pixelFont(QStringLiteral("Times New Roman"), 19, true, true);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("OK"), {392, 240, 97, 35});
    BitBtn1->setFont(buttons);
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {496, 240, 105, 35});
    BitBtn2->setFont(buttons);

    // The dialog has no IMEI field: the mark names the number, in the free space under the work done.
    Label12 = showsValue(makeLabel(this, "Label12", {}, {8, 236}), QStringLiteral("Проверка IMEI"));
    Label12->setTextFormat(Qt::PlainText);
    // Ends at 8 + 377 = 385, short of BitBtn1, which begins at 392.
    Label12->resize(377, 17);
    Label12->setToolTip(imei::hintText());
    // This palette, with its red text, is used again for the two amount marks below.
    QPalette warn = Label12->palette();
    warn.setColor(QPalette::WindowText, Qt::red);
    Label12->setPalette(warn);
    Label12->hide();
    // Under the two amounts, above the warranty line.
    Label13 = makeLabel(this, "Label13", intake::reportStopNotice(), {208, 138});
    Label14 = makeLabel(this, "Label14", intake::reportStopNotice(), {368, 138});
    for (QLabel* mark : {Label13, Label14}) {
        mark->setTextFormat(Qt::PlainText);
        mark->setToolTip(intake::reportStopHint());
        mark->setPalette(warn);
        mark->hide();
    }
    // Right of the warranty, in the dialog's free space.
    Button2 = makeButton(this, "Button2", QStringLiteral("Состояние..."), {496, 159, 105, 21});
    // Both marks carry the same notice, so a screen reader can tell them apart only by the caption
    // of the amount each stands under.
    Label13->setAccessibleDescription(Label8->text());
    Label14->setAccessibleDescription(Label9->text());

    QWidget* order[] = {Edit1, Edit2, Edit3,     Edit4, Edit5,     Edit6,  RadioButton1, RadioButton2, Button1,
                        Edit7, Edit8, CheckBox1, Edit9, ComboBox1, Edit10, BitBtn1,      BitBtn2};
    // Links each control to the one before it, hence the start at 1.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The parts the repair used: a window of its own, from the free space right of the amounts.
    Button3 = makeButton(this, "Button3", QStringLiteral("Запчасти..."), {496, 111, 105, 23});
    // Button3 is created after the chain was laid, so these two calls put it between Edit8 and
    // CheckBox1.
    setTabOrder(Edit8, Button3);
    setTabOrder(Button3, CheckBox1);
}

// The parts belong to a receipt number, so a row without one opens nothing, nor does a receipt
// that fails to load. The cost reaches Edit7 only when the window was accepted and a cost was
// taken; otherwise the typed amount stays. The register gets it with the other fields at OK.
void TForm3::Button3Click() {
    TForm1& main = program().form1();
    const QString receipt = cp1251::decode(main.StringGrid1->cell(reg::ReceiptNo, main.CurrentRow));
    if (receipt.isEmpty())
        return;
    TForm18& d = program().form18();
    if (!d.load(receipt))
        return;
    if (d.showModal() == QDialog::Accepted && d.costTaken())
        Edit7->setText(parts::moneyText(*d.costTaken()));
}

void TForm3::FormCreate() {
    ComboBox1->addItems(intake::unitItems());
    ComboBox1->setCurrentIndex(intake::kNoWarranty);
    Edit9->clear();
}

void TForm3::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    Edit1->setFocus();
}

// Zeroing the key through the reference is how the handler refuses it. The test sees one key at a
// time, not the term as a whole.
void TForm3::Edit9KeyPress(char& key) {
    if (!intake::termKey(key))
        key = 0;
}

// Qt does not let the checked button of an auto-exclusive group be unchecked by setChecked(false).
// Exclusivity is therefore lifted, the button cleared, and exclusivity restored so that the two
// still exclude each other afterwards.
void TForm3::clearReadiness() {
    for (QRadioButton* b : {RadioButton1, RadioButton2}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

void TForm3::noteWarrantyShown() {
    m_termShown = Edit9->text();
    m_unitShown = ComboBox1->currentIndex();
    m_unitTextShown = ComboBox1->currentText();
}

// Compares with the values noted at loading, so a term changed from 6 to 12 and back to 6 counts
// as unchanged. The unit is compared by index and by text because the list is editable, and a
// typed unit need not move the index.
bool TForm3::warrantyChangedSinceOpening() const {
    return Edit9->text() != m_termShown || ComboBox1->currentIndex() != m_unitShown ||
           ComboBox1->currentText() != m_unitTextShown;
}

// The text is emptied when there is nothing to mark, so no number of an earlier record lingers in
// the hidden label.
void TForm3::markImei(std::string_view imei) {
    const bool wrong = imei::mistyped(imei);
    const QString mark = wrong ? imei::markTextFor(cp1251::decode(imei)) : QString();
    Label12->setText(mark);
    Label12->setVisible(wrong);
}

void TForm3::markAmounts() {
    Label13->setVisible(intake::stopsReport(text(Edit7)));
    Label14->setVisible(intake::stopsReport(text(Edit8)));
}

void TForm3::Button1Click() {
    clearReadiness();
}

void TForm3::BitBtn1Click() {
    TForm1& main = program().form1();
    intake::Edit e;
    e.clientName = text(Edit1);
    e.clientPhone = text(Edit2);
    e.phoneModel = text(Edit3);
    e.fault = text(Edit4);
    e.estimatedPrice = text(Edit5);
    e.completeness = text(Edit6);
    e.repairCost = text(Edit7);
    e.priceCharged = text(Edit8);
    e.workDone = text(Edit10);
    e.term = text(Edit9);
    e.unitText = cp1251::encode(ComboBox1->currentText());
    e.unitIndex = ComboBox1->currentIndex();
    e.handedBack = CheckBox1->isChecked();
    e.ready = RadioButton1->isChecked();
    e.noRepair = RadioButton2->isChecked();
    // The issue date and warranty held so far must be read before the loop below, which may
    // overwrite those cells.
    e.issuedBefore = main.StringGrid1->cell(reg::DateIssued, main.CurrentRow);
    e.warrantyBefore = main.StringGrid1->cell(reg::Warranty, main.CurrentRow);
    e.warrantyChanged = warrantyChangedSinceOpening();
    // Only the columns editedCells returns are written; the row's other cells keep their values.
    for (const auto& [column, value] : intake::editedCells(e, main.TodayText))
        main.StringGrid1->setCell(column, main.CurrentRow, value);
    main.Save();
    keepEvidence(e.handedBack);
    if (intake::offersWarrantyCard(e)) {
        // Stays empty unless the record keeps its earlier warranty; then the card is given that
        // warranty's text as it stood before this edit.
        std::optional<QString> kept;
        if (intake::keepsEarlierWarranty(e))
            kept = cp1251::decode(e.warrantyBefore);
        program().form8().showAfterEdit(kept);
    }
    if (e.handedBack)
        printing::offerHandBack(program(), this, main.CurrentRow);
    // Closes the dialog last, so it is still there as the parent of the messages and the hand-back
    // offer above.
    accept();
}

void TForm3::BitBtn2Click() {
    m_condition.reset();
    reject();
}

// The stored condition is read at the first press only; later presses in the same opening go on
// with the copy in m_condition, so changes not yet saved survive. Once that copy exists, OK stores
// it. Without readable settings the default marks are offered.
void TForm3::Button2Click() {
    if (!m_condition)
        m_condition = orRaise(program().evidence().condition(m_receipt));
    const Result<evidence::ActSettings> s = program().evidence().actSettings();
    program().form15().edit(*m_condition, s ? s->marks : evidence::defaultMarks());
}

// Does nothing when the condition was not opened and the phone is not handed back. A hand-back
// alone still reads the stored condition, because its passcode has to go.
void TForm3::keepEvidence(bool handedBack) {
    if (!m_condition && !handedBack)
        return;
    reg::EvidenceStore& store = program().evidence();
    evidence::Condition c;
    if (m_condition) {
        c = *m_condition;
    } else {
        const Result<evidence::Condition> kept = store.condition(m_receipt);
        // On a failed read, c is still blank, so storing it would replace the real condition with
        // an empty one.
        if (!kept) {
            prompts().message(this, QStringLiteral("Код разблокировки не удалён: %1").arg(kept.error()));
            return;
        }
        // With no passcode there is nothing to remove, so the hand-back writes no condition.
        if (kept->passcode.isEmpty())
            return;
        c = *kept;
    }
    // Applies to a condition edited in this opening too, so a passcode typed just before the
    // hand-back is treated like a stored one.
    if (handedBack)
        c = evidence::handedBack(c);
    m_condition.reset();
    // Where another program holds the folder, the register was not saved either.
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        prompts().message(this, QStringLiteral("Состояние телефона не сохранено: %1").arg(holder));
        return;
    }
    if (const Result<void> done = store.keep(m_receipt, c, reg::action::edit); !done)
        prompts().message(this, QStringLiteral("Состояние телефона не сохранено: %1").arg(done.error()));
}

void TForm3::loadRow(const StringGrid& grid, int row) {
    Edit1->setText(grid.cellText(reg::ClientName, row));
    Edit2->setText(grid.cellText(reg::ClientPhone, row));
    Edit3->setText(grid.cellText(reg::PhoneModel, row));
    Edit4->setText(grid.cellText(reg::Fault, row));
    Edit5->setText(grid.cellText(reg::EstimatedPrice, row));
    Edit6->setText(grid.cellText(reg::Completeness, row));
    Edit7->setText(grid.cellText(reg::RepairCost, row));
    Edit8->setText(grid.cellText(reg::PriceCharged, row));
    // The phone counts as handed back when the row has an issue date, whatever the date says.
    CheckBox1->setChecked(!grid.cell(reg::DateIssued, row).empty());
    // The register's codes: "-" for neither button, "OK" for a finished phone, "X" for one
    // returned without repair.
    const std::string_view readiness = grid.cell(reg::Readiness, row);
    if (readiness == "-")
        clearReadiness();
    else if (readiness == "OK")
        RadioButton1->setChecked(true);
    else if (readiness == "X")
        RadioButton2->setChecked(true);
    Edit10->setText(grid.cellText(reg::WorkDone, row));
    // Takes the term and unit as they stand at this moment; whatever sets them to something else
    // after this call counts as a change at OK.
    noteWarrantyShown();
    // Dropped together with the change of receipt number below; a condition left from the previous
    // record would otherwise be stored under this one.
    m_condition.reset();
    m_receipt = grid.cellText(reg::ReceiptNo, row);
    markImei(grid.cell(reg::Imei, row));
    markAmounts();
}
