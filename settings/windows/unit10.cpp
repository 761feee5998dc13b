// Общее настройки
#include "settings/windows/unit10.h"

#include "app/program.h"
#include "core/colors.h"
#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Builds the general settings dialog and applies it to the rest of the program. The swatches hold
// the four row colours as numbers while the dialog is open; a click on one runs chooseColor(),
// which changes that swatch alone. Only Ок copies the currency text, the fill switch and the
// colours out, so Отмена has nothing to undo.
ColorSwatch* swatch(QWidget* parent, const char* name, const QString& caption, int y) {
    auto* s = named(new ColorSwatch(parent), name, caption);
    s->setGeometry(248, y, 25, 25);
    return s;
}

} // namespace

TForm10::TForm10(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form10"), QStringLiteral("Общее настройки")) {
    setFont(designedFont());
    setFixedSize(302, 353);

    const QString currency = QStringLiteral("Валюта");
    Label1 = makeLabel(this, "Label1", currency, {8, 12});
    Edit1 = makeEdit(this, "Edit1", currency, {56, 8, 65, 21});

    const QString fill = QStringLiteral("Заливка строк в таблице");
    CheckBox1 = named(new QCheckBox(fill, this), "CheckBox1", fill);
    CheckBox1->setGeometry(8, 40, 280, 17);
    // Ticked before toggled is connected, so CheckBox1Click() does not run here. It need not: the
    // group and swatches start out enabled, which matches the tick.
    CheckBox1->setChecked(true);

    const QString group = QStringLiteral("Цвета");
    GroupBox1 = named(new QGroupBox(group, this), "GroupBox1", group);
    GroupBox1->setGeometry(8, 68, 286, 196);

    const QString inRepair = QStringLiteral("Телефон на ремонте");
    const QString ready = QStringLiteral("Телефон готов, но не выдан");
    const QString noRepair = QStringLiteral("Телефон без ремонта");
    const QString issued = QStringLiteral("Телефон выдан");
    Label2 = makeLabel(GroupBox1, "Label2", inRepair, {12, 34});
    // Positions are relative to the group box. The rows are 42 pixels apart, and the last swatch
    // ends at 154 + 25 = 179, inside the box's height of 196.
    Memo1 = swatch(GroupBox1, "Memo1", inRepair, 28);
    Label3 = makeLabel(GroupBox1, "Label3", ready, {12, 76});
    Memo2 = swatch(GroupBox1, "Memo2", ready, 70);
    Label4 = makeLabel(GroupBox1, "Label4", noRepair, {12, 118});
    Memo3 = swatch(GroupBox1, "Memo3", noRepair, 112);
    Label5 = makeLabel(GroupBox1, "Label5", issued, {12, 160});
    Memo4 = swatch(GroupBox1, "Memo4", issued, 154);

    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Ок"), {56, 308, 75, 25});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {168, 308, 75, 25});

    on(CheckBox1, &QCheckBox::toggled, [this] { CheckBox1Click(); });
    on(Memo1, &ColorSwatch::clicked, [this] { Memo1Change(); });
    on(Memo2, &ColorSwatch::clicked, [this] { Memo2Click(); });
    on(Memo3, &ColorSwatch::clicked, [this] { Memo3Click(); });
    on(Memo4, &ColorSwatch::clicked, [this] { Memo4Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

void TForm10::CheckBox1Click() {
    const bool on = CheckBox1->isChecked();
    GroupBox1->setEnabled(on);
    // Qt remembers a child's own disabled state, so a swatch switched off here would stay off when
    // only the group came back. Both directions must therefore go through this loop.
    for (ColorSwatch* s : {Memo1, Memo2, Memo3, Memo4})
        s->setEnabled(on);
}

void TForm10::chooseColor(ColorSwatch* swatch) {
    // The focus moves to the currency field before the colour dialog opens and again after it
    // closes, whether or not a colour was chosen.
    Edit1->setFocus();
    // A cancelled dialog gives no colour, and the swatch keeps its value.
    if (const std::optional<QColor> chosen = prompts().color(this, colors::toColor(swatch->colorValue())))
        swatch->setColorValue(colors::fromColor(*chosen));
    Edit1->setFocus();
}

// Despite its name this runs on a click, like the other three; it is connected to clicked().
void TForm10::Memo1Change() {
    chooseColor(Memo1);
}

void TForm10::Memo2Click() {
    chooseColor(Memo2);
}

void TForm10::Memo3Click() {
    chooseColor(Memo3);
}

void TForm10::Memo4Click() {
    chooseColor(Memo4);
}

void TForm10::BitBtn1Click() {
    TForm1& main = program().form1();
    // The currency is put in the other form's label before Save() is called.
    program().form2().Label11->setText(Edit1->text());
    main.Save();
    // The colours are taken even with the box unticked, since a disabled swatch still holds its
    // value.
    main.RowFill = CheckBox1->isChecked() ? 1 : 0;
    main.ColorInRepair = Memo1->colorValue();
    main.ColorReady = Memo2->colorValue();
    main.ColorNoRepair = Memo3->colorValue();
    main.ColorIssued = Memo4->colorValue();
    // A scroll area paints its contents on the viewport, so that is the widget to update. The
    // repaint is only queued here and finds the new fields in place.
    main.StringGrid1->viewport()->update();
    main.savecol();
    accept();
}

void TForm10::BitBtn2Click() {
    reject();
}
