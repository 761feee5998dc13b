// The register grid's cells: Windows-1251 texts kept compactly, one block per row actually written.
// Blocks live in large arena chunks, so a million rows cost a million small slots and no allocation each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CellStore {
public:
    explicit CellStore(int columns) : m_columns(columns) {}
    CellStore(CellStore&&) noexcept = default;
    CellStore& operator=(CellStore&&) noexcept = default;
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    int columns() const { return m_columns; }
    // Rows that hold at least one cell write (row 0 is the header row); reading past them gives empty cells.
    int storedRows() const { return int(m_rows.size()); }

    // The view stays valid until the next write to the store.
    std::string_view cell(int column, int row) const;
    void setCell(int column, int row, std::string_view text);
    // Sets all cells of a row at once (the fast path of loading a file); `texts` holds columns() views.
    void setRow(int row, const std::string_view* texts);

    void clearRow(int row);
    // Moves all cells of row `from` into row `to` and leaves `from` empty.
    void moveRow(int from, int to);
    void reserveRows(int rows) { m_rows.reserve(size_t(rows)); }
    // Takes rows 0 to count - 1 of `part` (same columns) as rows toRow, toRow + 1, ... without copying
    // their texts: `part`'s memory becomes this store's. Lets parts of a file be loaded side by side.
    void adoptRows(CellStore&& part, int count, int toRow);

    // Bytes held for the cells, for the memory figures of the benchmarks.
    size_t heapBytes() const;

private:
    // A row block: (columns + 1) offsets, then the texts back to back. The offsets take 16 bits
    // where the block is shorter than 64 KiB (every row of a register file), 32 bits otherwise.
    struct Slot {
        const char* data = nullptr;
        uint32_t size = 0;
        bool wide = false;
    };
    void ensureRow(int row) {
        if (row >= int(m_rows.size()))
            m_rows.resize(size_t(row) + 1);
    }
    char* allocate(size_t bytes);
    void release(const Slot& slot);
    void compactIfWasteful();

    int m_columns;
    std::vector<Slot> m_rows;
    struct FreeChunk {
        void operator()(char* p) const;
    };
    using Chunk = std::unique_ptr<char, FreeChunk>;
    std::vector<Chunk> m_chunks;
    char* m_free = nullptr;
    size_t m_left = 0;
    size_t m_reserved = 0; // bytes in all chunks
    size_t m_garbage = 0;  // bytes of blocks no longer in use
};
