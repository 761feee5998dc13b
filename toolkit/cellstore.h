// The register grid's cells: Windows-1251 texts kept compactly, one block per row actually written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CellStore {
public:
    explicit CellStore(int columns) : m_columns(columns) {}

    int columns() const { return m_columns; }
    // Rows that hold at least one cell write (row 0 is the header row); reading past them gives empty cells.
    int storedRows() const { return int(m_rows.size()); }

    std::string_view cell(int column, int row) const;
    void setCell(int column, int row, std::string_view text);
    // Sets all cells of a row at once (the fast path of loading a file); `texts` holds columns() views.
    void setRow(int row, const std::string_view* texts);

    void clearRow(int row);
    // Moves all cells of row `from` into row `to` and leaves `from` empty.
    void moveRow(int from, int to);
    void reserveRows(int rows) { m_rows.reserve(size_t(rows)); }

    // Bytes held by the cells, for the memory figures of the benchmarks.
    size_t heapBytes() const;

private:
    // A row block: (columns + 1) 32-bit offsets, then the texts back to back. Empty block = empty row.
    using Block = std::string;
    void ensureRow(int row);
    static uint32_t offsetAt(const Block& block, int index);

    int m_columns;
    std::vector<Block> m_rows;
};
