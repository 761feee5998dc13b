// The register grid widget.
#include "toolkit/stringgrid.h"

#include "core/cp1251.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
// The view draws a cell's grid line inside its section; the widths and heights given to the grid are
// those of the cells, without the line.
constexpr int kGridLine = 1;
} // namespace

class GridModel final : public QAbstractTableModel {
public:
    explicit GridModel(StringGrid& grid) : QAbstractTableModel(&grid), m_grid(grid) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_grid.m_rowCount - 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : m_grid.m_cells.columns();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return cp1251::decode(m_grid.m_cells.cell(index.column(), index.row() + 1));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
            return cp1251::decode(m_grid.m_cells.cell(section, 0));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    void resizeRows(int oldRows, int newRows) {
        if (oldRows <= 2 && newRows - oldRows > kRowsBuiltAfresh) {
            // An empty grid taking a large register: the view builds its rows afresh, which costs it
            // half what inserting them does (a million rows: 4.5 ms against 8.8 ms, and a page fault
            // for every 4 KiB of the header's section list either way).
            beginResetModel();
            m_grid.m_rowCount = newRows;
            endResetModel();
        } else if (newRows > oldRows) {
            beginInsertRows({}, oldRows - 1, newRows - 2);
            m_grid.m_rowCount = newRows;
            endInsertRows();
        } else if (newRows < oldRows) {
            beginRemoveRows({}, newRows - 1, oldRows - 2);
            m_grid.m_rowCount = newRows;
            endRemoveRows();
        }
    }
    void rowChanged(int row) {
        if (row > 0 && row < m_grid.m_rowCount)
            emit dataChanged(index(row - 1, 0), index(row - 1, m_grid.m_cells.columns() - 1));
    }
    void cellChanged(int column, int row) {
        if (row == 0) {
            emit headerDataChanged(Qt::Horizontal, column, column);
        } else if (row < m_grid.m_rowCount) {
            const QModelIndex i = index(row - 1, column);
            emit dataChanged(i, i);
        }
    }

private:
    static constexpr int kRowsBuiltAfresh = 4096;
    StringGrid& m_grid;
};

// Replaces Qt's cell drawing with StringGrid::paintCell(), turning the model row back into a grid
// row.
class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(StringGrid& grid) : QStyledItemDelegate(&grid), m_grid(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_grid.paintCell(painter, index.column(), index.row() + 1, option.rect,
                         option.state.testFlag(QStyle::State_Selected));
    }

private:
    StringGrid& m_grid;
};

StringGrid::StringGrid(int columns, QWidget* parent)
    : QTableView(parent), m_cells(columns), m_fontColor(palette().color(QPalette::Text)),
      m_gridColor(palette().color(QPalette::Button)), m_model(new GridModel(*this)) {
    setModel(m_model);
    setItemDelegate(new GridDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows in one unbroken block: this is what lets selectionTop() and selectionBottom()
    // describe the selection completely.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(true);
    // Tab leaves the grid for the next control instead of walking the cells.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // A 24 pixel cell plus its grid line makes a 25 pixel section.
    verticalHeader()->setDefaultSectionSize(24 + kGridLine);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Keeps Qt's larger default minimum from widening narrow columns; even a cell width of 0 fits,
    // its section being the grid line alone.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(24 + kGridLine); // a row like the others, whatever the font
    viewport()->setCursor(Qt::PointingHandCursor);
    setGridColor(m_gridColor);
    // Connected after setModel(), which creates the selection model; replacing the model later
    // would leave these connections on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(selectionModel(), &QItemSelectionModel::currentChanged, viewport(), qOverload<>(&QWidget::update));
}

StringGrid::~StringGrid() = default;

// The text is stored before the change is announced, since the view reads the cell again in
// response.
void StringGrid::setCell(int column, int row, std::string_view text) {
    m_cells.setCell(column, row, text);
    m_model->cellChanged(column, row);
}

QString StringGrid::cellText(int column, int row) const {
    return cp1251::decode(m_cells.cell(column, row));
}

void StringGrid::setCellText(int column, int row, const QString& text) {
    // A character outside code page 1251 cannot be read back as it was given.
    setCell(column, row, cp1251::encode(text));
}

// Only repaints, without a model signal, so the selection, current row and scroll position stay.
// The heading has a viewport of its own and needs a separate update. A changed number of rows must
// go through setRowCount() instead.
void StringGrid::cellsReset() {
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

void StringGrid::rowChanged(int row) {
    m_model->rowChanged(row);
}

void StringGrid::setRowCount(int rows) {
    rows = std::max(rows, 2);
    if (rows == m_rowCount)
        return;
    m_model->resizeRows(m_rowCount, rows);
    // A selected row that goes leaves the view's current row on the row above, unselected; the grid
    // moves its selection there, so the row drawn as selected is the one reported selected.
    if (selectionModel()->selection().isEmpty() && currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int StringGrid::row() const {
    const QModelIndex current = currentIndex();
    // Without a current cell the first data row stands in.
    return current.isValid() ? current.row() + 1 : 1;
}

void StringGrid::setRow(int row) {
    // Ignores the heading, rows past the end and the row already current, so these emit no click.
    // The isValid() test matters for row 1: row() also answers 1 when nothing is current, and
    // setRow(1) must then still select it.
    if (row < 1 || row >= m_rowCount || (currentIndex().isValid() && row == this->row()))
        return;
    // Keeps the current column; with no current cell that is -1, raised to 0.
    const QModelIndex target = m_model->index(row - 1, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(target);
    // A row chosen from code is announced like one chosen with the mouse.
    emit gridClick();
}

int StringGrid::selectionTop() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return row();
    // The selection may be held as several ranges in no promised order, so all are scanned. Model
    // ranges 4..4 and 2..3 give 2, which is grid row 3; selectionBottom() gives 5 for them.
    int top = selection.first().top();
    for (const QItemSelectionRange& r : selection)
        top = std::min(top, r.top());
    return top + 1;
}

// The last selected grid row, itself included. With nothing selected both ends give row(), so a
// loop from top to bottom still visits one row.
int StringGrid::selectionBottom() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty())
        return row();
    int bottom = selection.first().bottom();
    for (const QItemSelectionRange& r : selection)
        bottom = std::max(bottom, r.bottom());
    return bottom + 1;
}

void StringGrid::setColWidth(int column, int width) {
    // A width of 100 makes a section of 101, and colWidth() takes the line off again.
    setColumnWidth(column, width + kGridLine);
}

int StringGrid::colWidth(int column) const {
    return columnWidth(column) - kGridLine;
}

void StringGrid::setFontColor(const QColor& color) {
    m_fontColor = color;
    viewport()->update();
}

void StringGrid::setGridColor(const QColor& color) {
    m_gridColor = color;
    QPalette p = palette();
    // paintCell() fills unselected cells with m_gridColor; these roles give the area no cell
    // covers the same colour.
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Window, color);
    setPalette(p);
    viewport()->update();
}

void StringGrid::paintCell(QPainter* painter, int column, int row, const QRect& rect, bool selected) {
    // The canvas carries the colours and font just used, so onDrawCell can draw over the cell to
    // match, selected or not.
    GridCanvas canvas{painter, selected ? palette().color(QPalette::Highlight) : m_gridColor,
                      selected ? palette().color(QPalette::HighlightedText) : m_fontColor, font()};
    painter->save();
    painter->fillRect(rect, canvas.brush);
    painter->setFont(canvas.font);
    painter->setPen(canvas.fontColor);
    // The text starts 2 pixels in from the left and top; as a single line, a line break in it
    // counts as a space.
    painter->drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      cellText(column, row));
    painter->restore();
    if (onDrawCell) {
        // The handler gets its own save and restore, so a pen or font it sets does not leak into
        // the next cell.
        painter->save();
        onDrawCell(canvas, column, row, rect);
        painter->restore();
    }
}

// Only the left button selects and clicks; another button would move the selection past the
// click event, and the record acted on would no longer be the one shown selected.
void StringGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        QTableView::mousePressEvent(event);
}

void StringGrid::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own, so the held buttons are tested.
    if (event->buttons() & Qt::LeftButton)
        QTableView::mouseMoveEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    QTableView::mouseReleaseEvent(event);
    // Emitted after the view has handled the release, so a listener reading row() gets the final
    // selection.
    emit gridClick();
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    QTableView::mouseDoubleClickEvent(event);
    // Qt sends a press and release before the double click, so gridClick() has normally been
    // emitted already.
    emit gridDblClick();
}

namespace {
// The keys that move a string grid's selection: the arrows, Page Up and Page Down, each alone or
// with Shift, and Home and End also with Ctrl. Everything else, typed characters and Ctrl+A
// included, leaves the selection and the current record where the user put them.
bool selectionKey(const QKeyEvent* event) {
    // Keys on the numeric pad carry this extra flag and must count like the others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Shift is masked out and nothing else may remain: Shift+Up passes, Ctrl+Up and Alt+Up do
        // not.
        return (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    case Qt::Key_Home:
    case Qt::Key_End:
        return (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) == Qt::NoModifier;
    default:
        return false;
    }
}
} // namespace

// Ctrl with Home or End picks the first or last row; it selects the way the key alone does (with
// Shift, from the anchor), where the view would leave the selection behind.
QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            // A copy of the event without Ctrl decides the selection, so Ctrl+Shift+End selects as
            // Shift+End does. The real event still moves the current cell.
            const QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier, key->text());
            return QTableView::selectionCommand(index, &plain);
        }
    }
    return QTableView::selectionCommand(index, event);
}

// Typing over the grid finds nothing: a jump by the first letters would move the current record.
void StringGrid::keyboardSearch(const QString&) {}

void StringGrid::keyPressEvent(QKeyEvent* event) {
    if (!selectionKey(event)) {
        // An ignored event goes on to the parent, so keys such as Enter and Esc can still work in
        // the window.
        event->ignore();
        return;
    }
    // The state before the key is kept to tell whether it did anything: Up on the first row
    // changes nothing and emits no click. A move to another column in the same row does count,
    // because the current index differs.
    const QModelIndex before = currentIndex();
    const QItemSelection selectionBefore = selectionModel()->selection();
    QTableView::keyPressEvent(event);
    if (currentIndex() != before || selectionModel()->selection() != selectionBefore)
        emit gridClick();
}
