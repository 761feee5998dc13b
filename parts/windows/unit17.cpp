// Запчасти
#include "parts/windows/unit17.h"

#include "app/program.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "parts/partsstore.h"
#include "toolkit/busycursor.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"
#include "toolkit/tableexport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <tuple>

namespace {

// Shows the parts in one table and the chosen part's movements in another, and lets the user add
// or change parts, book stock in or out and export the list. fill() loads the store's parts into
// m_all and copies those the check box lets through into m_shown. Row r of Table1 is m_shown[r];
// chosen() and the filling depend on that, so the table must not be sorted by itself. The writing
// handlers check the input first, then call holdFolder(), whose non-empty answer is shown and ends
// the step, and only then call the store.
QTableWidget* makeTable(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
    auto* t = named(new QTableWidget(parent), name, caption);
    t->setGeometry(geometry);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setTabKeyNavigation(false);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(20);
    t->setWordWrap(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The order of these columns is shared with partRow, with the right alignment in fill() and with
// the column types in Button6Click; change them together.
const QStringList& partHeaders() {
    static const QStringList h = {QStringLiteral("Наименование"), QStringLiteral("Артикул"), QStringLiteral("Цена"),
                                  QStringLiteral("На складе"), QStringLiteral("Минимум")};
    return h;
}

QStringList partRow(const parts::Part& p) {
    return {p.name, p.article, parts::moneyText(p.price), QString::number(p.onHand), QString::number(p.minimum)};
}

// "2025-03-07T14:05:09+03:00" as the user reads it: "07.03.2025 14:05".
QString shownTime(const QString& iso) {
    // Sixteen characters reach to the end of the minutes. Text of another shape is shown unchanged
    // rather than cut at the wrong places.
    if (iso.size() < 16 || iso[4] != QLatin1Char('-') || iso[10] != QLatin1Char('T'))
        return iso;
    // Only rearranges characters, dropping the seconds and the offset. The time stays that of the
    // place where it was written and is not converted to the viewer's zone.
    return iso.mid(8, 2) + QLatin1Char('.') + iso.mid(5, 2) + QLatin1Char('.') + iso.left(4) + QLatin1Char(' ') +
           iso.mid(11, 5);
}

} // namespace

TForm17::TForm17(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form17"), QStringLiteral("Запчасти")) {
    setFont(designedFont());
    resize(900, 600);
    Label1 = makeLabel(this, "Label1", QStringLiteral("Запчасти"), {12, 10});
    Table1 = makeTable(this, "Table1", QStringLiteral("Запчасти"), {12, 28, 876, 250});
    Table1->setColumnCount(int(partHeaders().size()));
    Table1->setHorizontalHeaderLabels(partHeaders());
    // The last column gets no width because makeTable lets it stretch over the rest of the table.
    for (const auto& [column, width] : {std::pair{0, 380}, {1, 160}, {2, 110}, {3, 100}})
        Table1->setColumnWidth(column, width);
    Label1->setBuddy(Table1);
    CheckBox1 = named(new QCheckBox(QStringLiteral("Только ниже минимума"), this), "CheckBox1",
                      QStringLiteral("Только ниже минимума"));
    CheckBox1->setGeometry(12, 284, 200, 19);

    std::tie(Label2, Edit1) = makeLabeledEdit(this, "Label2", "Edit1", QStringLiteral("Наименование"), {12, 310},
                                              QRect(12, 326, 280, 21));
    std::tie(Label3, Edit2) = makeLabeledEdit(this, "Label3", "Edit2", QStringLiteral("Артикул"), {300, 310},
                                              QRect(300, 326, 130, 21));
    std::tie(Label4, Edit3) = makeLabeledEdit(this, "Label4", "Edit3", QStringLiteral("Цена"), {438, 310},
                                              QRect(438, 326, 90, 21));
    std::tie(Label5, Edit4) = makeLabeledEdit(this, "Label5", "Edit4", QStringLiteral("Минимум"), {536, 310},
                                              QRect(536, 326, 70, 21));
    Button1 = makeButton(this, "Button1", QStringLiteral("Новая запчасть"), {614, 324, 130, 25});
    Button2 = makeButton(this, "Button2", QStringLiteral("Изменить"), {752, 324, 136, 25});

    std::tie(Label6, Edit5) = makeLabeledEdit(this, "Label6", "Edit5", QStringLiteral("Количество"), {12, 354},
                                              QRect(12, 370, 90, 21));
    std::tie(Label7, Edit6) = makeLabeledEdit(this, "Label7", "Edit6", QStringLiteral("Примечание"), {110, 354},
                                              QRect(110, 370, 320, 21));
    Button3 = makeButton(this, "Button3", QStringLiteral("Приход"), {438, 368, 130, 25});
    Button4 = makeButton(this, "Button4", QStringLiteral("Списание"), {576, 368, 130, 25});

    Label8 = makeLabel(this, "Label8", QStringLiteral("Движения запчасти"), {12, 402});
    Table2 = makeTable(this, "Table2", QStringLiteral("Движения запчасти"), {12, 420, 876, 132});
    Table2->setColumnCount(7);
    Table2->setHorizontalHeaderLabels({QStringLiteral("Когда"), QStringLiteral("Кто / где"),
                                       QStringLiteral("Движение"), QStringLiteral("Количество"),
                                       QStringLiteral("Цена"), QStringLiteral("№ квитанции"),
                                       QStringLiteral("Примечание")});
    for (const auto& [column, width] : {std::pair{0, 110}, {1, 150}, {2, 90}, {3, 80}, {4, 90}, {5, 90}})
        Table2->setColumnWidth(column, width);
    Label8->setBuddy(Table2);

    Button5 = makeButton(this, "Button5", QStringLiteral("Экспорт в таблицу..."), {12, 562, 170, 27});
    Button6 = makeButton(this, "Button6", QStringLiteral("Экспорт в Excel (.xlsx)..."), {190, 562, 190, 27});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Закрыть"), {788, 562, 100, 27});

    // Connected after all the controls exist, since the handlers reach across both tables, the
    // edits and the buttons.
    on(Table1, &QTableWidget::itemSelectionChanged, [this] { Table1Select(); });
    on(CheckBox1, &QCheckBox::toggled, [this] { CheckBox1Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(Button3, &QPushButton::clicked, [this] { Button3Click(); });
    on(Button4, &QPushButton::clicked, [this] { Button4Click(); });
    on(Button5, &QPushButton::clicked, [this] { Button5Click(); });
    on(Button6, &QPushButton::clicked, [this] { Button6Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { reject(); });
}

// The pointer leads into m_shown, so it is valid only until the next fill(); copy what is needed
// beyond that. Null means that no row is chosen.
const parts::Part* TForm17::chosen() const {
    // A current row alone is not enough, because Qt can keep one that is no longer selected. The
    // test for an item covers a row whose cells have not been set yet.
    const int row = Table1->currentRow();
    return row >= 0 && row < int(m_shown.size()) && Table1->item(row, 0) && Table1->item(row, 0)->isSelected()
               ? &m_shown[size_t(row)]
               : nullptr;
}

void TForm17::fill() {
    // Kept by id, since the rebuilt list may hold the same part in another row or not at all.
    const int64_t was = chosen() ? chosen()->id : 0;
    Result<std::vector<parts::Part>> all;
    {
        // The inner block ends the busy cursor before an error message can appear.
        const BusyCursor busy;
        all = program().parts().parts();
    }
    if (!all) {
        prompts().message(this, all.error());
        // After a failed read the table goes empty rather than showing old rows as if they were
        // current.
        all = std::vector<parts::Part>();
    }
    m_all = std::move(*all);
    m_shown.clear();
    for (const parts::Part& p : m_all)
        if (!CheckBox1->isChecked() || p.belowMinimum())
            m_shown.push_back(p);
    // Holds back itemSelectionChanged until the function returns. Otherwise clearing and selecting
    // rows would run Table1Select, which overwrites what the user typed in the edits and loads the
    // movements more than once.
    const QSignalBlocker quiet(Table1);
    Table1->clearContents();
    Table1->setRowCount(int(m_shown.size()));
    int again = -1;
    for (int r = 0; r < int(m_shown.size()); ++r) {
        const QStringList cells = partRow(m_shown[size_t(r)]);
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Columns from 2 on are the price, the stock and the minimum, which line up on the
            // right.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (m_shown[size_t(r)].belowMinimum())
                item->setForeground(Qt::red);
            Table1->setItem(r, c, item);
        }
        if (m_shown[size_t(r)].id == was)
            again = r;
    }
    // If the part is gone or filtered out, nothing is selected, because clearContents dropped the
    // old selection.
    if (again >= 0)
        Table1->selectRow(again);
    // Called directly because the signal that would have led to it is blocked here. It also sets
    // the buttons to match the new selection.
    showMovements();
}

void TForm17::Table1Select() {
    // When the selection is lost the edits keep their text, so it can still serve for a new part.
    if (const parts::Part* p = chosen()) {
        Edit1->setText(p->name);
        Edit2->setText(p->article);
        Edit3->setText(parts::moneyText(p->price));
        Edit4->setText(QString::number(p->minimum));
    }
    showMovements();
}

void TForm17::showMovements() {
    // Emptied before anything can return, so with no part chosen or a failed read the previous
    // part's movements do not stay on view.
    Table2->clearContents();
    Table2->setRowCount(0);
    const parts::Part* p = chosen();
    // These three buttons act on a chosen part; adding a new one needs none, so Button1 is left
    // alone.
    Button2->setEnabled(p != nullptr);
    Button3->setEnabled(p != nullptr);
    Button4->setEnabled(p != nullptr);
    if (!p)
        return;
    const Result<std::vector<parts::Movement>> moves = program().parts().movements(p->id);
    if (!moves) {
        prompts().message(this, moves.error());
        return;
    }
    Table2->setRowCount(int(moves->size()));
    for (int r = 0; r < int(moves->size()); ++r) {
        const parts::Movement& m = (*moves)[size_t(r)];
        const QStringList cells = {shownTime(m.time),
                                   m.computer.isEmpty() ? m.user : m.user + QStringLiteral(" / ") + m.computer,
                                   parts::kindName(m.kind),
                                   QString::number(m.quantity),
                                   parts::moneyText(m.price),
                                   m.receipt,
                                   m.note};
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 3 || c == 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Table2->setItem(r, c, item);
        }
    }
}

void TForm17::CheckBox1Click() {
    fill();
}

// Writes into `part` as it goes, so after a false result the name and article may already be
// replaced. Both callers pass a local object and drop it in that case.
bool TForm17::readPart(parts::Part& part) {
    part.name = Edit1->text().trimmed();
    part.article = Edit2->text().trimmed();
    if (part.name.isEmpty()) {
        prompts().message(this, QStringLiteral("Укажите наименование запчасти."));
        return false;
    }
    // An empty field means a price of 0. It is handled here because readMoney refuses empty text.
    const std::optional<int64_t> price = Edit3->text().trimmed().isEmpty() ? 0 : parts::readMoney(Edit3->text());
    if (!price) {
        prompts().message(this, QStringLiteral("Цена «%1» не читается как сумма.").arg(Edit3->text()));
        return false;
    }
    // Passing false lets a typed 0 through, which readQuantity would otherwise refuse.
    const std::optional<int64_t> minimum = Edit4->text().trimmed().isEmpty()
                                               ? 0
                                               : parts::readQuantity(Edit4->text(), false);
    if (!minimum) {
        prompts().message(this, QStringLiteral("Минимум «%1» не читается как число штук.").arg(Edit4->text()));
        return false;
    }
    part.price = *price;
    part.minimum = *minimum;
    return true;
}

void TForm17::Button1Click() {
    parts::Part p;
    if (!readPart(p))
        return;
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        prompts().message(this, holder);
        return;
    }
    const Result<int64_t> id = program().parts().addPart(p);
    if (!id) {
        prompts().message(this, id.error());
        return;
    }
    // A new part has stock 0, so with a minimum of 0 it is not below it and the filter would hide
    // it from the search that follows.
    CheckBox1->setChecked(false);
    // Still needed after the line above, since toggled is not emitted when the box was already
    // clear.
    fill();
    // fill() has released its signal block by now, so this selection runs Table1Select and loads
    // the new part's edits and movements.
    for (int r = 0; r < int(m_shown.size()); ++r)
        if (m_shown[size_t(r)].id == *id)
            Table1->selectRow(r);
}

void TForm17::Button2Click() {
    const parts::Part* was = chosen();
    if (!was)
        return;
    // Starting from a copy keeps the id, which the store uses to find the row, and leaves m_shown
    // unchanged until the store has answered.
    parts::Part p = *was;
    if (!readPart(p))
        return;
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        prompts().message(this, holder);
        return;
    }
    if (const Result<void> changed = program().parts().changePart(p); !changed)
        prompts().message(this, changed.error());
    // Reloads after a failure too, so the table shows what the store really holds.
    fill();
}

// Books one movement of the chosen part. The quantity is passed as a positive count for both
// buttons; `kind` alone decides whether stock rises or falls.
void TForm17::moveChosen(parts::Kind kind) {
    const parts::Part* p = chosen();
    if (!p)
        return;
    const std::optional<int64_t> quantity = parts::readQuantity(Edit5->text());
    if (!quantity) {
        prompts().message(this, QStringLiteral("Количество «%1» не читается как число штук.").arg(Edit5->text()));
        return;
    }
    if (const QString holder = program().holdFolder(); !holder.isEmpty()) {
        prompts().message(this, holder);
        return;
    }
    // The price is the one stored with the part, not the text in Edit3, so an edited price counts
    // only after it has been saved. The receipt is left empty because these kinds belong to no
    // repair.
    const parts::Move m{p->id, kind, *quantity, p->price, {}, Edit6->text().trimmed(), parts::Cause::User};
    if (const Result<void> moved = program().parts().move({m}); !moved) {
        prompts().message(this, moved.error());
    } else {
        // Cleared only on success, so a refused quantity and its note can be corrected instead of
        // typed again.
        Edit5->clear();
        Edit6->clear();
    }
    // Has to come last: it rebuilds m_shown, and `p` points into it.
    fill();
}

void TForm17::Button3Click() {
    moveChosen(parts::Kind::Received);
}

void TForm17::Button4Click() {
    moveChosen(parts::Kind::WrittenOff);
}

// Built from m_shown, so an export holds just the rows that pass the filter. Headers take row 0
// and part r goes to row r + 1.
CellStore TForm17::listCells() const {
    CellStore cells(int(partHeaders().size()));
    for (int c = 0; c < int(partHeaders().size()); ++c)
        cells.setCell(c, 0, cp1251::encode(partHeaders()[c]));
    for (int r = 0; r < int(m_shown.size()); ++r) {
        const QStringList row = partRow(m_shown[size_t(r)]);
        for (int c = 0; c < int(row.size()); ++c)
            cells.setCell(c, r + 1, cp1251::encode(row[c]));
    }
    return cells;
}

namespace {
// Lists the cell rows that hold parts, leaving out the header row: a count of 3 gives 1, 2, 3, and
// 0 gives an empty list.
std::vector<int> rowsOf(size_t count) {
    std::vector<int> rows(count);
    for (size_t i = 0; i < count; ++i)
        rows[i] = int(i) + 1;
    return rows;
}
} // namespace

void TForm17::Button5Click() {
    const CellStore cells = listCells();
    exportRows(this, program(), prompts(), program().exportFolder(), QStringLiteral("Запчасти.csv"), cells,
               rowsOf(m_shown.size()));
}

void TForm17::Button6Click() {
    const CellStore cells = listCells();
    // The column types go by position: name and article stay text, while price, stock and minimum
    // are numbers.
    exportSheet(this, program(), prompts(), program().exportFolder(), QStringLiteral("Запчасти.xlsx"), cells,
                rowsOf(m_shown.size()),
                {sheet::Column::Text, sheet::Column::Text, sheet::Column::Number, sheet::Column::Number,
                 sheet::Column::Number});
}
