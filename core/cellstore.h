// The register grid's cells: Windows-1251 texts kept compactly, one block per row actually written.
// Blocks live in large arena chunks, so a million rows cost a million small slots and no allocation each.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // The same for texts of at most kPaddedText bytes each whose kPaddedText bytes from their start
    // may all be read (fields lying in a larger record): each is copied whole with a few fixed moves.
    static constexpr size_t kPaddedText = 64;
    void setPaddedRow(int row, const std::string_view* texts);

    void clearRow(int row);
    // Moves all cells of row `from` into row `to` and leaves `from` empty.
    void moveRow(int from, int to);
    // Empties `row` and moves rows row + 1 .. end - 1 up by one, leaving row end - 1 empty: the rows
    // moved keep their texts, and to the watch below they are the same rows as before.
    void removeRow(int row, int end);
    void reserveRows(int rows) { m_rows.reserve(size_t(rows)); }
    // Takes rows 0 to count - 1 of `part` (same columns) as rows toRow, toRow + 1, ... without copying
    // their texts: `part`'s memory becomes this store's. Lets parts of a file be loaded side by side.
    void adoptRows(CellStore&& part, int count, int toRow);

    // Bytes held for the cells, for the memory figures of the benchmarks.
    size_t heapBytes() const;

    // The rows written since a point, so that a save finds what changed without reading the rest.
    // Once watched, every row set, cleared or moved by moveRow is kept with the text its column
    // `keyColumn` held before its first write since then; removeRow keeps them with their texts as
    // they move up, and keeps the key of the row it removes. forgetTouched() starts anew.
    void watch(int keyColumn);
    bool watched() const { return m_keyColumn >= 0; }
    // Row now -> its key before its first write since forgetTouched().
    const std::unordered_map<int, std::string>& touchedRows() const { return m_touched; }
    // The keys the rows removed by removeRow had before their first write.
    const std::vector<std::string>& removedKeys() const { return m_removed; }
    void forgetTouched();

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
    void touch(int row) {
        if (m_keyColumn >= 0 && row >= 0)
            m_touched.try_emplace(row, cell(m_keyColumn, row));
    }
    // `slack` bytes past the block stay inside the chunk: they may be written before the next block
    // is allocated over them.
    char* allocate(size_t bytes, size_t slack = 0);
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
    int m_keyColumn = -1;  // watched when set
    std::unordered_map<int, std::string> m_touched;
    std::vector<std::string> m_removed;
};
