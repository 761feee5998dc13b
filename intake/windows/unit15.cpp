// Состояние телефона
#include "intake/windows/unit15.h"

#include "app/program.h"
#include "toolkit/controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <tuple>

TForm15::TForm15(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form15"), QStringLiteral("Состояние телефона")) {
    setFixedSize(329, 329);
    setFont(designedFont());
    const QString marks = QStringLiteral("Внешний вид и состояние");
    Label1 = makeLabel(this, "Label1", marks, {8, 8});
    ListBox1 = named(new QListWidget(this), "ListBox1", marks);
    ListBox1->setGeometry(8, 24, 313, 137);
    std::tie(Label2, Edit1) = makeLabeledEdit(this, "Label2", "Edit1", QStringLiteral("Примечание"), {8, 168},
                                              QRect(8, 184, 313, 21));
    std::tie(Label3, Edit2) = makeLabeledEdit(this, "Label3", "Edit2", QStringLiteral("Код разблокировки"), {8, 212},
                                              QRect(8, 228, 225, 21));
    // Masked: what a screen reader reads of it is the dots, never the code.
    Edit2->setEchoMode(QLineEdit::Password);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Показать"), this), "CheckBox1", QStringLiteral("Показать"));
    CheckBox1->setGeometry(240, 230, 81, 17);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Графический ключ: точки 1-9 по порядку, как на телефоне"),
                       {8, 254});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("ОК"), {128, 288, 89, 29});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {232, 288, 89, 29});
    BitBtn1->setDefault(true);

    on(CheckBox1, &QCheckBox::toggled, [this] { CheckBox1Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
}

void TForm15::load(const evidence::Condition& condition, const QStringList& marks) {
    ListBox1->clear();
    QStringList shown = marks;
    for (const QString& m : condition.marks)
        if (!shown.contains(m))
            shown << m;
    for (const QString& m : shown) {
        auto* item = new QListWidgetItem(m, ListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(condition.marks.contains(m) ? Qt::Checked : Qt::Unchecked);
    }
    Edit1->setText(condition.note);
    Edit2->setText(condition.passcode);
    CheckBox1->setChecked(false);
    CheckBox1Click();
}

evidence::Condition TForm15::condition() const {
    evidence::Condition c;
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->checkState() == Qt::Checked)
            c.marks << ListBox1->item(i)->text();
    c.note = evidence::keptText(Edit1->text());
    c.passcode = evidence::keptText(Edit2->text());
    return c;
}

bool TForm15::edit(evidence::Condition& condition, const QStringList& marks) {
    load(condition, marks);
    const bool taken = showModal() == QDialog::Accepted;
    if (taken)
        condition = this->condition();
    // The code leaves the window with it.
    Edit2->clear();
    CheckBox1->setChecked(false);
    return taken;
}

void TForm15::CheckBox1Click() {
    Edit2->setEchoMode(CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TForm15::BitBtn1Click() {
    accept();
}

void TForm15::BitBtn2Click() {
    reject();
}
