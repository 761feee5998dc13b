// История записи
#include "register/windows/unit13.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

// "2025-03-07T14:05:09+03:00" as the user reads it: "07.03.2025 14:05:09".
QString shownTime(const QString& iso) {
    // The length is tested first, so that positions 4 and 10 and the eight characters from 11 on
    // exist. A text of another shape is shown as it came rather than cut up.
    if (iso.size() < 19 || iso[4] != QLatin1Char('-') || iso[10] != QLatin1Char('T'))
        return iso;
    // Whatever follows the seconds is dropped, the UTC offset with it: the time shown is the one
    // written, not converted to this computer's zone.
    return iso.mid(8, 2) + QLatin1Char('.') + iso.mid(5, 2) + QLatin1Char('.') + iso.left(4) + QLatin1Char(' ') +
           iso.mid(11, 8);
}

// An empty computer name leaves the user alone, without a dangling slash.
QString shownAuthor(const QString& user, const QString& computer) {
    return computer.isEmpty() ? user : user + QStringLiteral(" / ") + computer;
}

// The column count is set before the headers, as labels go only to columns that exist. Where a row
// is shorter than the headers, value(c) gives an empty text. The table owns the items it is given.
void fillTable(QTableWidget* table, const QStringList& headers, const std::vector<QStringList>& rows) {
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(headers.size()); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[size_t(r)].value(c)));
    // The first row becomes current, so that chosenDeleted has a row to go by as soon as the
    // deleted records are listed.
    if (!rows.empty())
        table->setCurrentCell(0, 0);
}

} // namespace

// The controls are made once; fillRecord and fillDeleted then change the caption, the rows and
// which buttons are enabled, so one window serves both views.
TForm13::TForm13(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form12"), QStringLiteral("История записи")) {
    setFont(designedFont());
    resize(860, 460);
    Label1 = makeLabel(this, "Label1", QStringLiteral("История записи"), {12, 10});
    Table1 = named(new QTableWidget(this), "Table1", QStringLiteral("История записи"));
    Table1->setGeometry(12, 32, 836, 370);
    Table1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the buttons instead of walking through the cells.
    Table1->setTabKeyNavigation(false);
    Table1->verticalHeader()->hide();
    Table1->horizontalHeader()->setStretchLastSection(true);
    Label1->setBuddy(Table1);
    Button1 = makeButton(this, "Button1", QStringLiteral("Восстановить"), {12, 416, 130, 27});
    Button2 = makeButton(this, "Button2", QStringLiteral("История записи..."), {152, 416, 150, 27});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Закрыть"), {748, 416, 100, 27});
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Button2, &QPushButton::clicked, [this] { Button2Click(); });
    on(BitBtn1, &QPushButton::clicked, [this] { reject(); });
}

void TForm13::setCaption(const QString& text) {
    setWindowTitle(text);
    Label1->setText(text);
    Label1->setAccessibleName(text);
    Label1->adjustSize();
    Table1->setAccessibleName(text);
}

// Taken by value because Button2Click passes a text that lies inside m_deleted, which is replaced
// below.
void TForm13::fillRecord(QString receipt) {
    m_showsDeleted = false;
    m_receipt = std::move(receipt);
    TForm1& main = program().form1();
    const std::vector<reg::HistoryLine> lines = main.recordHistory(m_receipt);
    // Needed in this view too: chosenDeleted looks the receipt up here, and only a receipt found
    // among the deleted records enables Button1.
    m_deleted = main.deletedRecords();
    setCaption(QStringLiteral("История записи №%1").arg(m_receipt));
    std::vector<QStringList> rows;
    rows.reserve(lines.size());
    for (const reg::HistoryLine& l : lines)
        rows.push_back({shownTime(l.time), shownAuthor(l.user, l.computer), l.action, l.field, l.before, l.after});
    fillTable(Table1,
              {QStringLiteral("Когда"), QStringLiteral("Кто / где"), QStringLiteral("Действие"),
               QStringLiteral("Поле"), QStringLiteral("Было"), QStringLiteral("Стало")},
              rows);
    Table1->resizeColumnsToContents();
    Button1->setEnabled(chosenDeleted() != nullptr);
    Button2->setEnabled(false);
}

// Rows are added in the order of m_deleted and the table is not sorted, so table row r is
// m_deleted[r]; chosenDeleted relies on that.
void TForm13::fillDeleted() {
    m_showsDeleted = true;
    m_receipt.clear();
    m_deleted = program().form1().deletedRecords();
    setCaption(QStringLiteral("Удалённые записи"));
    std::vector<QStringList> rows;
    rows.reserve(m_deleted.size());
    for (const reg::DeletedRecord& d : m_deleted)
        rows.push_back({d.receipt, shownTime(d.time), shownAuthor(d.user, d.computer), d.columns[reg::ClientName],
                        d.columns[reg::PhoneModel], d.columns[reg::Fault]});
    fillTable(Table1,
              {QStringLiteral("№ квитанции"), QStringLiteral("Удалена"), QStringLiteral("Кто / где"),
               QStringLiteral("Ф.И.О."), QStringLiteral("Модель телефона"), QStringLiteral("Неисправность")},
              rows);
    Table1->resizeColumnsToContents();
    Button1->setEnabled(!m_deleted.empty());
    Button2->setEnabled(!m_deleted.empty());
}

// The pointer goes into m_deleted and holds only until the next fill. It is null when the table
// has no current row (currentRow gives -1) or when the receipt shown is not among the deleted.
const reg::DeletedRecord* TForm13::chosenDeleted() const {
    if (m_showsDeleted) {
        const int row = Table1->currentRow();
        return row >= 0 && row < int(m_deleted.size()) ? &m_deleted[size_t(row)] : nullptr;
    }
    for (const reg::DeletedRecord& d : m_deleted)
        if (d.receipt == m_receipt)
            return &d;
    return nullptr;
}

void TForm13::Button1Click() {
    const reg::DeletedRecord* d = chosenDeleted();
    if (!d)
        return;
    // The journal's texts are Unicode, the register's Windows-1251. The copy is complete before
    // the window is refilled, which would leave d dangling.
    std::array<std::string, reg::kColumns> columns;
    for (int c = 0; c < reg::kColumns; ++c)
        columns[size_t(c)] = cp1251::encode(d->columns[size_t(c)]);
    const std::string number = program().form1().restoreRecord(columns);
    if (number.empty())
        return;
    // The refill drops the restored record's old state from view. A history follows the number the
    // record got: if 12 came back as 57, the window goes on to show 57.
    if (m_showsDeleted)
        fillDeleted();
    else
        fillRecord(cp1251::decode(number));
}

void TForm13::Button2Click() {
    if (const reg::DeletedRecord* d = chosenDeleted())
        fillRecord(d->receipt);
}
