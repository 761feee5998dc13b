// Compact row blocks for the register grid.
#include "toolkit/cellstore.h"

#include <cstring>

// Keeps each written row as one string: a table of columns + 1 byte offsets, then the texts
// without separators, so a cell runs from its own offset to the next one. Texts enter through
// setRow, which rebuilds the whole block; setCell gathers the row's texts and calls it. An empty
// string stands for a row without text and reads as empty cells.
uint32_t CellStore::offsetAt(const Block& block, int index) {
    uint32_t v;
    std::memcpy(&v, block.data() + size_t(index) * 4, 4);
    return v;
}

std::string_view CellStore::cell(int column, int row) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= m_columns)
        return {};
    const Block& block = m_rows[size_t(row)];
    if (block.empty())
        return {};
    const uint32_t begin = offsetAt(block, column);
    const uint32_t end = offsetAt(block, column + 1);
    // The view points into the block, so it holds only until that row changes or m_rows grows.
    return std::string_view(block.data() + begin, end - begin);
}

void CellStore::ensureRow(int row) {
    if (row >= int(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
}

void CellStore::setRow(int row, const std::string_view* texts) {
    if (row < 0)
        return;
    ensureRow(row);
    size_t total = 0;
    for (int c = 0; c < m_columns; ++c)
        total += texts[c].size();
    Block& block = m_rows[size_t(row)];
    if (total == 0) {
        Block().swap(block);
        return;
    }
    // With two columns holding "ab" and "c" the header is 12 bytes and the offsets are 12, 14 and
    // 15.
    const size_t header = size_t(m_columns + 1) * 4;
    block.resize(header + total);
    char* data = block.data();
    uint32_t offset = uint32_t(header);
    for (int c = 0; c < m_columns; ++c) {
        std::memcpy(data + size_t(c) * 4, &offset, 4);
        if (!texts[c].empty())
            std::memcpy(data + offset, texts[c].data(), texts[c].size());
        offset += uint32_t(texts[c].size());
    }
    std::memcpy(data + size_t(m_columns) * 4, &offset, 4);
}

void CellStore::setCell(int column, int row, std::string_view text) {
    if (row < 0 || column < 0 || column >= m_columns)
        return;
    if (cell(column, row) == text)
        return;
    // Copies are needed because setRow resizes the very block that the views from cell() point
    // into.
    std::vector<std::string> copies{size_t(m_columns)};
    std::vector<std::string_view> views{size_t(m_columns)};
    for (int c = 0; c < m_columns; ++c) {
        copies[size_t(c)] = std::string(c == column ? text : cell(c, row));
        views[size_t(c)] = copies[size_t(c)];
    }
    setRow(row, views.data());
}

void CellStore::clearRow(int row) {
    if (row >= 0 && row < int(m_rows.size()))
        Block().swap(m_rows[size_t(row)]);
}

void CellStore::moveRow(int from, int to) {
    if (from == to || from < 0 || to < 0)
        return;
    // A source past the stored rows counts as empty, so the target is emptied too.
    if (from >= int(m_rows.size())) {
        clearRow(to);
        return;
    }
    ensureRow(to);
    m_rows[size_t(to)] = std::move(m_rows[size_t(from)]);
    Block().swap(m_rows[size_t(from)]);
}

size_t CellStore::heapBytes() const {
    size_t bytes = m_rows.capacity() * sizeof(Block);
    for (const Block& b : m_rows)
        if (b.capacity() > 15)
            bytes += b.capacity() + 1;
    return bytes;
}
