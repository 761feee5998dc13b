// A string grid over QTableView: cells as Windows-1251 texts, row 0 as the fixed header row,
// whole-row range selection, a current-row property, click and double-click events, and owner
// drawing after the grid's own drawing. Rows are addressed as the grid shows them: 0 is the header.
#pragma once

#include "core/cellstore.h"
#include "core/fontdescription.h"

#include <QColor>
#include <QTableView>

#include <functional>
#include <string_view>

class GridModel;

// What the grid's own drawing chose for a cell; the owner drawing may change and use it.
struct GridCanvas {
    QPainter* painter;
    QColor brush;     // background
    QColor fontColor; // text colour
    QFont font;
};

class StringGrid final : public QTableView {
    Q_OBJECT
public:
    StringGrid(int columns, QWidget* parent = nullptr);
    ~StringGrid() override;

    const CellStore& cells() const { return m_cells; }
    CellStore& cells() { return m_cells; }
    std::string_view cell(int column, int row) const { return m_cells.cell(column, row); }
    void setCell(int column, int row, std::string_view text);
    QString cellText(int column, int row) const;
    void setCellText(int column, int row, const QString& text);
    // Tells the grid that many cells changed at once (after a load); repaints what is shown.
    void cellsReset();
    // Tells the grid that the cells of one row changed; repaints that row where it is shown.
    void rowChanged(int row);

    int colCount() const { return m_cells.columns(); }
    // Row count including the header row (at least 2).
    int rowCount() const { return m_rowCount; }
    void setRowCount(int rows);

    // The current row: where the keyboard focus cell is.
    int row() const;
    // Moves the current row there, selects that single row, scrolls it into view and fires the click
    // event; nothing happens when it is the current row already.
    void setRow(int row);
    int selectionTop() const;
    int selectionBottom() const;

    void setColWidth(int column, int width);
    int colWidth(int column) const;

    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color);
    // What the font and colour cannot hold of the stored font the grid shows, if it shows one.
    const std::optional<fonts::FontExtras>& fontExtras() const { return m_fontExtras; }
    void setFontExtras(const fonts::FontExtras& extras) { m_fontExtras = extras; }
    // Background of data cells (the grid's own drawing) and of the grid.
    void setGridColor(const QColor& color);
    QColor gridColor() const { return m_gridColor; }

    // Owner drawing of a cell, called after the grid drew it; `rect` is the cell's rectangle.
    std::function<void(GridCanvas& canvas, int column, int row, const QRect& rect)> onDrawCell;

    // Does nothing: typed characters never move the selection.
    void keyboardSearch(const QString& search) override;

    // Paints one cell the way the view would, for tests: the grid's own drawing, then the owner drawing.
    void paintCell(QPainter* painter, int column, int row, const QRect& rect, bool selected);

signals:
    void gridClick();
    void gridDblClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    friend class GridModel;
    friend class GridDelegate;
    CellStore m_cells;
    int m_rowCount = 2;
    QColor m_fontColor;
    QColor m_gridColor;
    std::optional<fonts::FontExtras> m_fontExtras;
    GridModel* m_model;
};
