// Новая квитанция
#include "intake/windows/unit2.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "intake/imei.h"
#include "intake/windows/unit15.h"
#include "printing/windows/actprint.h"
#include "printing/windows/unit5.h"
#include "register/earlier.h"
#include "register/evidencestore.h"
#include "register/windows/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/keyfilter.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <tuple>

namespace {

// Runs the new-receipt dialog: it builds the controls, leads the user from field to field with
// Enter, and turns the input into a row of the main window's grid. Key handlers filter characters
// and move the focus; leaving the phone edit looks up the client's earlier repairs, and each IMEI
// change is checked for a slip. BitBtn1Click() collects the fields through input(), checks them,
// writes the row, advances the main window's counters, saves, and then opens the print prompt.
// That prompt decides through m_closeAfterPrompt whether the dialog closes afterwards.
QComboBox* list(QWidget* parent, const char* name, const QString& label, const QRect& geometry) {
    // A typed text stands for no item, so typing over "другой" neither counts as that item nor opens
    // its hand-typed edit.
    auto* c = makeEditableList(parent, name, label, geometry, TypedText::SelectsNothing);
    QFont f = c->font();
    f.setBold(true);
    c->setFont(f);
    return c;
}

// The register and the intake rules work on Windows-1251 bytes, so edits are read through this and
// not by text() directly.
std::string text(const QLineEdit* e) {
    return cp1251::encode(e->text());
}

} // namespace

// The order matters: FormCreate() fills lists that buildControls() made, and the handlers are
// connected last so that filling the lists does not run them.
TForm2::TForm2(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form2"), QStringLiteral("Новая квитанция")) {
    buildControls();
    FormCreate();
    connectHandlers();
}

void TForm2::buildControls() {
    setFixedSize(605, 305);
    setFont(designedFont()); // before the controls, which take it over

    Label10 = showsValue(named(new QLabel(this), "Label10"), QStringLiteral("Номер квитанции"));
    Label10->setGeometry(8, 8, 297, 26);
    Label10->setFont(pixelFont(QStringLiteral("Palatino Linotype"), 19, true, true));
    QPalette red = Label10->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label10->setPalette(red);
    Label9 = showsValue(named(new QLabel(this), "Label9"), QStringLiteral("Дата"));
    Label9->setGeometry(312, 8, 285, 26);
    Label9->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 19, true, true));

    GroupBox1 = named(new QGroupBox(QStringLiteral("Информация о клиенте"), this), "GroupBox1",
                      QStringLiteral("Информация о клиенте"));
    GroupBox1->setGeometry(8, 40, 289, 105);
    std::tie(Label1, Edit1) = makeLabeledEdit(GroupBox1, "Label1", "Edit1", QStringLiteral("Ф.И.О."), {8, 18},
                                              QRect(8, 34, 273, 21));
    std::tie(Label2, Edit2) = makeLabeledEdit(GroupBox1, "Label2", "Edit2", QStringLiteral("Контактный телефон"),
                                              {8, 60}, QRect(8, 76, 273, 21));

    GroupBox2 = named(new QGroupBox(QStringLiteral("Информация о телефоне"), this), "GroupBox2",
                      QStringLiteral("Информация о телефоне"));
    GroupBox2->setGeometry(304, 40, 293, 217);
    Label3 = makeLabel(GroupBox2, "Label3", QStringLiteral("Производитель"), {8, 18});
    ComboBox1 = list(GroupBox2, "ComboBox1", QStringLiteral("Производитель"), QRect(8, 34, 277, 21));
    Edit3 = makeEdit(GroupBox2, "Edit3", QStringLiteral("Производитель"), QRect(8, 57, 277, 21));
    Edit3->hide();
    std::tie(Label4, Edit4) = makeLabeledEdit(GroupBox2, "Label4", "Edit4", QStringLiteral("Модель"), {8, 84},
                                              QRect(8, 100, 277, 21));
    std::tie(Label5, Edit5) = makeLabeledEdit(GroupBox2, "Label5", "Edit5", QStringLiteral("IMEI"), {8, 126},
                                              QRect(8, 142, 277, 21));
    std::tie(Label6, Edit6) = makeLabeledEdit(GroupBox2, "Label6", "Edit6", QStringLiteral("№ АКБ"), {8, 168},
                                              QRect(8, 184, 277, 21));

    GroupBox3 = named(new QGroupBox(QStringLiteral("Информация о ремонте"), this), "GroupBox3",
                      QStringLiteral("Информация о ремонте"));
    GroupBox3->setGeometry(8, 152, 289, 105);
    Label7 = makeLabel(GroupBox3, "Label7", QStringLiteral("Неисправность"), {8, 18});
    ComboBox2 = list(GroupBox3, "ComboBox2", QStringLiteral("Неисправность"), QRect(8, 34, 273, 21));
    Edit7 = makeEdit(GroupBox3, "Edit7", QStringLiteral("Неисправность"), QRect(8, 57, 273, 21));
    Edit7->hide();
    Label8 = makeLabel(GroupBox3, "Label8", QStringLiteral("Ориентировочная цена"), {8, 78});
    Label8->setWordWrap(true);
    Label8->setGeometry(8, 78, 132, 26);
    Edit8 = makeEdit(GroupBox3, "Edit8", QStringLiteral("Ориентировочная цена"), QRect(144, 80, 49, 21));
    Label11 = showsValue(named(new QLabel(GroupBox3), "Label11"), QStringLiteral("Валюта"));
    Label11->setGeometry(200, 82, 81, 17);

    CheckBox1 = named(new QCheckBox(QStringLiteral("Телефон"), this), "CheckBox1", QStringLiteral("Телефон"));
    CheckBox1->setGeometry(8, 268, 81, 17);
    CheckBox1->setChecked(true);
    CheckBox2 = named(new QCheckBox(QStringLiteral("АКБ"), this), "CheckBox2", QStringLiteral("АКБ"));
    CheckBox2->setGeometry(96, 268, 57, 17);
    CheckBox2->setChecked(true);
    CheckBox3 = named(new QCheckBox(QStringLiteral("Зарядка"), this), "CheckBox3", QStringLiteral("Зарядка"));
    CheckBox3->setGeometry(160, 268, 81, 17);

    const QFont buttons = pixelFont(QStringLiteral("Times New Roman"), 19, true, true);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("ОК"), {344, 262, 113, 35});
    BitBtn1->setFont(buttons);
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {472, 262, 125, 35});
    BitBtn2->setFont(buttons);

    // Read-only lines in free space: they take no focus and are no step of the Enter chain.
    Label12 = showsValue(makeLabel(this, "Label12", {}, {8, 287}), QStringLiteral("Ранее у клиента"));
    Label12->setTextFormat(Qt::PlainText);
    Label12->resize(329, 17);
    Label12->hide();
    Label13 = makeLabel(GroupBox2, "Label13", imei::markText(), {48, 126});
    Label13->setTextFormat(Qt::PlainText);
    Label13->setToolTip(imei::hintText());
    QPalette warn = Label13->palette();
    warn.setColor(QPalette::WindowText, Qt::red);
    Label13->setPalette(warn);
    Label13->hide();
    // Beside the price, in the free space right of the check boxes.
    Label14 = makeLabel(this, "Label14", intake::wholePriceNotice(), {232, 268});
    Label14->setTextFormat(Qt::PlainText);
    Label14->setToolTip(intake::wholePriceHint());
    Label14->setPalette(warn);
    Label14->hide();

    // In the free space right of the date line; no step of the Enter chain.
    Button1 = makeButton(this, "Button1", QStringLiteral("Состояние..."), {488, 10, 109, 23});

    // Tab order follows the Enter chain.
    QWidget* order[] = {Edit1, Edit2, ComboBox1, Edit3,     Edit4,     Edit5,   Edit6,  ComboBox2,
                        Edit7, Edit8, CheckBox1, CheckBox2, CheckBox3, BitBtn1, BitBtn2};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The items must stay in the order the kOther constants count on, as the handlers compare
// positions. Both lists start at their first item, so an untouched list is stored as that item and
// not as blank.
void TForm2::FormCreate() {
    ComboBox1->addItems(intake::manufacturerItems());
    ComboBox1->setCurrentIndex(0);
    ComboBox2->addItems(intake::faultItems());
    ComboBox2->setCurrentIndex(0);
}

void TForm2::connectHandlers() {
    on(ComboBox1, &QComboBox::currentIndexChanged, [this] { ComboBox1Change(); });
    on(ComboBox1, &QComboBox::editTextChanged, [this] { ComboBox1Change(); });
    on(ComboBox1, &QComboBox::activated, [this] { ComboBox1Change(); }); // picking the item already shown
    on(ComboBox2, &QComboBox::currentIndexChanged, [this] { ComboBox2Change(); });
    on(ComboBox2, &QComboBox::editTextChanged, [this] { ComboBox2Change(); });
    on(ComboBox2, &QComboBox::activated, [this] { ComboBox2Change(); });
    Prompts& p = prompts();
    onKeyPress(Edit1, p, [this](char& k) { Edit1KeyPress(k); });
    onKeyPress(Edit2, p, [this](char& k) { Edit2KeyPress(k); });
    onKeyPress(Edit3, p, [this](char& k) { Edit3KeyPress(k); });
    onKeyPress(Edit4, p, [this](char& k) { Edit4KeyPress(k); });
    onKeyPress(Edit5, p, [this](char& k) { Edit5KeyPress(k); });
    onKeyPress(Edit6, p, [this](char& k) { Edit6KeyPress(k); });
    onKeyPress(Edit7, p, [this](char& k) { Edit7KeyPress(k); });
    onKeyPress(Edit8, p, [this](char& k) { Edit8KeyPress(k); });
    onKeyPress(ComboBox1, p, [this](char& k) { ComboBox1KeyPress(k); });
    onKeyPress(ComboBox2, p, [this](char& k) { ComboBox2KeyPress(k); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    // A changed number hides the line until it is looked up again; opening clears the number.
    on(Edit2, &QLineEdit::textChanged, [this] {
        Label12->hide();
        m_phoneLookedUp = false;
    });
    Edit2->installEventFilter(this);
    on(Edit5, &QLineEdit::textChanged, [this] { markImei(); });
}

// Looks the number up when the phone edit loses the focus by Tab or a click. The event is passed
// on to the base class in any case, so the edit still handles its own loss of focus.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // Enter has looked the number up already when it moves the focus on.
    if (watched == Edit2 && event->type() == QEvent::FocusOut && !m_phoneLookedUp)
        guarded([this] { showEarlierRepairs(); });
    return Form::eventFilter(watched, event);
}

// Searches the rows the main window holds now, by the key that numberKey() makes of the typed
// number. An empty line hides the label. The flag is set last, so a lookup that fails with an
// exception is tried again at the next loss of focus.
void TForm2::showEarlierRepairs() {
    const TForm1& main = program().form1();
    const CellStore& cells = main.StringGrid1->cells();
    const QString line = earlier::line(cells,
                                       earlier::find(cells, main.RecordCount, earlier::numberKey(text(Edit2))));
    // A long model is cut short on screen; the whole line is its tooltip.
    Label12->setText(Label12->fontMetrics().elidedText(line, Qt::ElideRight, Label12->width()));
    Label12->setToolTip(line);
    Label12->setVisible(!line.isEmpty());
    m_phoneLookedUp = true;
}

// Only a hint: acceptance refuses an empty IMEI but not a marked one.
void TForm2::markImei() {
    Label13->setVisible(imei::mistyped(text(Edit5)));
}

void TForm2::takeFreeNumber() {
    TForm1& main = program().form1();
    const int32_t taken = main.NextReceiptNo;
    const int32_t number = main.freeReceiptNo();
    if (number == taken)
        return;
    main.NextReceiptNo = number;
    Label10->setText(intake::receiptLine(number));
    prompts().message(isVisible() ? static_cast<QWidget*>(this) : &main,
                      QStringLiteral("Номер №%1 уже есть в реестре. Новая квитанция получит следующий "
                                     "свободный номер: №%2.")
                          .arg(taken)
                          .arg(number));
}

void TForm2::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    Label14->hide();   // a notice of the last intake's price
    m_condition = {};  // each phone its own
    Edit1->setFocus(); // so that the client's name can be typed at once
}

// Any index but the last hides the edit, including -1 for typed text. Hiding does not clear it, so
// its text is back if the item is chosen again; until then manufacturerText() ignores it.
void TForm2::ComboBox1Change() {
    if (ComboBox1->currentIndex() == intake::kOtherManufacturer) {
        Edit3->show();
        Edit3->setFocus();
    } else {
        Edit3->hide();
    }
}

// The same rule for the fault list and its hand-typed edit.
void TForm2::ComboBox2Change() {
    if (ComboBox2->currentIndex() == intake::kOtherFault) {
        Edit7->show();
        Edit7->setFocus();
    } else {
        Edit7->hide();
    }
}

// Shared Enter step of the required fields: a filled field passes the focus to `next`, an empty
// one brings up its message and does not hand the focus on. Other keys, also one already zeroed by
// the caller, do nothing here.
void TForm2::enterRequired(char key, QLineEdit* edit, intake::Check check, QWidget* next) {
    if (key != 13)
        return;
    if (edit->text().isEmpty())
        prompts().message(this, intake::checkMessage(check));
    else
        next->setFocus();
}

void TForm2::Edit1KeyPress(char& key) {
    enterRequired(key, Edit1, intake::Check::Name, Edit2);
}

void TForm2::Edit2KeyPress(char& key) {
    if (!intake::numericKey(key))
        key = 0;
    // Has to come before enterRequired() moves the focus: the lookup sets m_phoneLookedUp, and the
    // focus-out that follows then skips a second search.
    if (key == 13)
        showEarlierRepairs();
    enterRequired(key, Edit2, intake::Check::Phone, ComboBox1);
}

// Goes straight to the model; Edit3 gets the focus from ComboBox1Change() when its item is chosen.
void TForm2::ComboBox1KeyPress(char& key) {
    if (key == 13)
        Edit4->setFocus();
}

void TForm2::Edit3KeyPress(char& key) {
    enterRequired(key, Edit3, intake::Check::Manufacturer, Edit4);
}

void TForm2::Edit4KeyPress(char& key) {
    enterRequired(key, Edit4, intake::Check::Model, Edit5);
}

void TForm2::Edit5KeyPress(char& key) {
    if (!intake::numericKey(key))
        key = 0;
    enterRequired(key, Edit5, intake::Check::Imei, Edit6);
}

// The battery number is optional, so Enter moves on without a check.
void TForm2::Edit6KeyPress(char& key) {
    if (key == 13)
        ComboBox2->setFocus();
}

// Goes to the price; the hand-typed fault edit is reached through ComboBox2Change().
void TForm2::ComboBox2KeyPress(char& key) {
    if (key == 13)
        Edit8->setFocus();
}

void TForm2::Edit7KeyPress(char& key) {
    enterRequired(key, Edit7, intake::Check::Fault, Edit8);
}

void TForm2::Edit8KeyPress(char& key) {
    // A comma is dropped here like any other character: the notice says why the amount stays whole.
    if (intake::fractionKey(key))
        Label14->show();
    if (!intake::numericKey(key))
        key = 0;
    if (key == 13)
        BitBtn1Click();
}

// Reads everything as it stands, hidden edits included, and judges nothing. Which of item,
// hand-typed text and box text counts is settled in the intake rules by the two indexes, which are
// -1 when typed text selects no item.
intake::Intake TForm2::input() const {
    intake::Intake in;
    in.name = text(Edit1);
    in.phone = text(Edit2);
    in.handManufacturer = text(Edit3);
    in.model = text(Edit4);
    in.imei = text(Edit5);
    in.battery = text(Edit6);
    in.handFault = text(Edit7);
    in.price = text(Edit8);
    in.manufacturer = ComboBox1->currentIndex();
    in.fault = ComboBox2->currentIndex();
    in.manufacturerBox = cp1251::encode(ComboBox1->currentText());
    in.faultBox = cp1251::encode(ComboBox2->currentText());
    in.withPhone = CheckBox1->isChecked();
    in.withBattery = CheckBox2->isChecked();
    in.withCharger = CheckBox3->isChecked();
    return in;
}

// Manufacturer and fault lead to the hand-typed edits and not to the lists, because those checks
// fail only when the hand-typed item is selected and its edit is empty. None has no field, so
// callers must rule it out before using the result.
QWidget* TForm2::fieldOf(intake::Check check) const {
    switch (check) {
    case intake::Check::Name:
        return Edit1;
    case intake::Check::Phone:
        return Edit2;
    case intake::Check::Manufacturer:
        return Edit3;
    case intake::Check::Model:
        return Edit4;
    case intake::Check::Imei:
        return Edit5;
    case intake::Check::Fault:
        return Edit7;
    case intake::Check::None:
        break;
    }
    return nullptr;
}

void TForm2::BitBtn1Click() {
    const intake::Intake in = input();
    if (const intake::Check failed = intake::firstFailedCheck(in); failed != intake::Check::None) {
        QWidget* field = fieldOf(failed);
        // The hand-typed manufacturer edit may be hidden since the last intake; show it so the
        // focus lands where the user can type.
        field->show();
        field->setFocus();
        prompts().message(this, intake::checkMessage(failed));
        return;
    }
    takeFreeNumber();
    TForm1& main = program().form1();
    const int row = main.RecordCount + 1;
    const auto cells = intake::newRow(in, main.NextReceiptNo, main.TodayText);
    for (int column : {reg::ReceiptNo, reg::ClientName, reg::ClientPhone, reg::PhoneModel, reg::Imei, reg::BatteryNo,
                       reg::Fault, reg::DateReceived, reg::EstimatedPrice, reg::Readiness, reg::Completeness})
        main.StringGrid1->setCell(column, row, cells[size_t(column)]);
    Edit3->hide();
    ++main.RecordCount;
    main.NextReceiptNo = int32_t(uint32_t(main.NextReceiptNo) + 1u); // wraps like the stored 32 bits
    main.Save();
    main.rc();
    keepEvidence(row);
    m_closeAfterPrompt = false;
    program().form5().showModal();
    printing::offerIntakeAct(program(), this, row);
    if (m_closeAfterPrompt) {
        m_closeAfterPrompt = false;
        done(QDialog::Accepted);
    }
}

void TForm2::BitBtn2Click() {
    m_condition = {}; // a code typed for a phone not taken in goes with it
    reject();
}

void TForm2::Button1Click() {
    const Result<evidence::ActSettings> s = program().evidence().actSettings();
    program().form15().edit(m_condition, s ? s->marks : evidence::defaultMarks());
}

void TForm2::keepEvidence(int row) {
    if (m_condition.empty())
        return;
    // Where another program holds the folder, the register was not saved either.
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        m_condition = {};
        prompts().message(this, QStringLiteral("Состояние телефона не сохранено: %1").arg(holder));
        return;
    }
    // The number the record has now: the server may have given it another.
    const QString receipt = program().form1().StringGrid1->cellText(reg::ReceiptNo, row);
    const Result<void> kept = program().evidence().keep(receipt, m_condition, reg::action::intake);
    m_condition = {};
    if (!kept)
        prompts().message(this, QStringLiteral("Состояние телефона не сохранено (%1). Его можно ввести снова в "
                                               "«Редактирование» (кнопка «Состояние...»).")
                                    .arg(kept.error()));
}
