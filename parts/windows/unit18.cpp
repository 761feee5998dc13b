// Запчасти ремонта
#include "parts/windows/unit18.h"

#include "app/program.h"
#include "parts/partsstore.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <tuple>

// Edits the parts one repair uses as a list in memory, which reaches the store only on OK. load
// reads the parts list and the repair's own parts; the add and remove buttons then change just
// m_used, and showUsed redraws the table and the sum from it after each change. BitBtn1Click hands
// the whole list to the store in one call, while Cancel closes the window without calling it. load
// has to run before the window is used, since it sets the receipt that the save goes to.
TForm18::TForm18(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form18"), QStringLiteral("Запчасти ремонта")) {
    setFont(designedFont());
    setFixedSize(620, 340);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Запчасти ремонта"), {12, 10});
    Table1 = named(new QTableWidget(this), "Table1", QStringLiteral("Запчасти ремонта"));
    Table1->setGeometry(12, 28, 596, 170);
    Table1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table1->setSelectionMode(QAbstractItemView::SingleSelection);
    Table1->setTabKeyNavigation(false);
    Table1->verticalHeader()->hide();
    Table1->verticalHeader()->setDefaultSectionSize(20);
    Table1->setWordWrap(false);
    Table1->horizontalHeader()->setStretchLastSection(true);
    Table1->setColumnCount(4);
    Table1->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Количество"),
                                       QStringLiteral("Цена"), QStringLiteral("Сумма")});
    for (const auto& [column, width] : {std::pair{0, 290}, {1, 95}, {2, 95}})
        Table1->setColumnWidth(column, width);
    Label1->setBuddy(Table1);

    Label2 = makeLabel(this, "Label2", QStringLiteral("Запчасть"), {12, 206});
    ComboBox1 = named(new QComboBox(this), "ComboBox1", QStringLiteral("Запчасть"));
    ComboBox1->setGeometry(12, 222, 300, 21);
    Label2->setBuddy(ComboBox1);
    std::tie(Label3, Edit1) = makeLabeledEdit(this, "Label3", "Edit1", QStringLiteral("Количество"), {320, 206},
                                              QRect(320, 222, 70, 21));
    std::tie(Label4, Edit2) = makeLabeledEdit(this, "Label4", "Edit2", QStringLiteral("Цена"), {398, 206},
                                              QRect(398, 222, 90, 21));
    Button1 = makeButton(this, "Button1", QStringLiteral("Добавить"), {496, 220, 112, 25});
    Button2 = makeButton(this, "Button2", QStringLiteral("Убрать"), {12, 254, 100, 25});
    Label5 = showsValue(makeLabel(this, "Label5", {}, {130, 259}), QStringLiteral("Стоимость запчастей"));
    CheckBox1 = named(new QCheckBox(QStringLiteral("Стоимость запчастей — в себестоимость"), this), "CheckBox1",
                      QStringLiteral("Стоимость запчастей — в себестоимость"));
    CheckBox1->setGeometry(320, 258, 288, 19);
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("OK"), {400, 296, 97, 32});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {504, 296, 105, 32});

    // activated comes from the user's own choice and not from setCurrentIndex, so load has to call
    // ComboBox1Change itself. Picking the same part again fires it too and puts the list price
    // back into Edit2.
    on(ComboBox1, qOverload<int>(&QComboBox::activated), [this] { ComboBox1Change(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { reject(); });
}

bool TForm18::load(const QString& receipt) {
    m_receipt = receipt;
    // Dropped before anything can fail, so that costTaken does not answer with the sum of an
    // earlier receipt.
    m_costTaken.reset();
    const QString caption = QStringLiteral("Запчасти ремонта №%1").arg(receipt);
    setWindowTitle(caption);
    Label1->setText(caption);
    Label1->adjustSize();
    Result<std::vector<parts::Part>> list = program().parts().parts();
    if (!list) {
        prompts().message(this, list.error());
        return false;
    }
    Result<std::vector<parts::UsedPart>> used = program().parts().usedOn(receipt);
    if (!used) {
        prompts().message(this, used.error());
        return false;
    }
    // The lists are replaced only once both reads have succeeded; after a false they still hold
    // what the previous load left.
    m_parts = std::move(*list);
    m_used = std::move(*used);
    ComboBox1->clear();
    // Items go in by the order of m_parts, so an index in the combo is also an index into m_parts;
    // ComboBox1Change and Button1Click rely on this. With article A1 and 3 on hand, the name is
    // followed by (A1) and the stock by 3; without an article the brackets are left out.
    for (const parts::Part& p : m_parts)
        ComboBox1->addItem(QStringLiteral("%1%2 — на складе %3")
                               .arg(p.name, p.article.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(p.article))
                               .arg(p.onHand));
    // With no parts the index is -1, which ComboBox1Change ignores and Button1Click answers with a
    // message.
    ComboBox1->setCurrentIndex(m_parts.empty() ? -1 : 0);
    Edit1->setText(QStringLiteral("1"));
    ComboBox1Change();
    showUsed();
    return true;
}

void TForm18::showUsed() {
    // The table owns its items: this deletes the old ones, and setItem below takes over the new
    // ones.
    Table1->clearContents();
    Table1->setRowCount(int(m_used.size()));
    for (int r = 0; r < int(m_used.size()); ++r) {
        const parts::UsedPart& u = m_used[size_t(r)];
        // Row r shows m_used[r], the match Button2Click needs. The last cell is worked out here
        // and not stored: 3 pieces at a price of 500 give 1500, in the price's own units.
        const QStringList cells = {u.name, QString::number(u.quantity), parts::moneyText(u.price),
                                   parts::moneyText(u.quantity * u.price)};
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Table1->setItem(r, c, item);
        }
    }
    Label5->setText(QStringLiteral("Итого: %1").arg(parts::moneyText(parts::costOf(m_used))));
    Label5->adjustSize();
    Button2->setEnabled(!m_used.empty());
}

void TForm18::ComboBox1Change() {
    const int i = ComboBox1->currentIndex();
    // The price is only a proposal: it can be edited before adding, and the part in m_parts keeps
    // its own.
    if (i >= 0 && i < int(m_parts.size()))
        Edit2->setText(parts::moneyText(m_parts[size_t(i)].price));
}

void TForm18::Button1Click() {
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i >= int(m_parts.size())) {
        prompts().message(this, QStringLiteral("Выберите запчасть из списка."));
        return;
    }
    // Quantity and price are both read before m_used is touched, so a text that does not read
    // leaves the list as it was.
    const std::optional<int64_t> quantity = parts::readQuantity(Edit1->text());
    if (!quantity) {
        prompts().message(this, QStringLiteral("Количество «%1» не читается как число штук.").arg(Edit1->text()));
        return;
    }
    const std::optional<int64_t> price = parts::readMoney(Edit2->text());
    if (!price) {
        prompts().message(this, QStringLiteral("Цена «%1» не читается как сумма.").arg(Edit2->text()));
        return;
    }
    const parts::Part& p = m_parts[size_t(i)];
    // A part has one row at most among those added here. Adding it again sums the quantities, but
    // the new price holds for the whole row: 2 at 500 and then 1 at 600 become 3 at 600, which is
    // 1800 and not 1600.
    for (parts::UsedPart& u : m_used)
        if (u.part == p.id) {
            u.quantity += *quantity;
            u.price = *price;
            showUsed();
            return;
        }
    m_used.push_back({p.id, p.name, *quantity, *price});
    showUsed();
}

void TForm18::Button2Click() {
    const int row = Table1->currentRow();
    if (row < 0 || row >= int(m_used.size()))
        return;
    // Takes out the whole row whatever its quantity; the store learns of it only on OK.
    m_used.erase(m_used.begin() + row);
    showUsed();
}

void TForm18::BitBtn1Click() {
    // A non-empty answer is the text to show, and it stops the save before the store is called.
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        prompts().message(this, holder);
        return;
    }
    if (const Result<void> done = program().parts().setUsed(m_receipt, m_used); !done) {
        // Another desk may have taken the last ones meanwhile: the window shows the stock as it is now.
        prompts().message(this, done.error());
        return;
    }
    // Set only after the store has accepted the list, so a refused save gives the caller no cost.
    // With the box unticked it stays empty, which is different from a cost of 0.
    if (CheckBox1->isChecked())
        m_costTaken = parts::costOf(m_used);
    accept();
}
