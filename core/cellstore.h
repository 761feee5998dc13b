// The register grid's cells: Windows-1251 texts kept compactly, one block per row actually written.
// Blocks live in large arena chunks, so a million rows cost a million small slots and no allocation each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    // their texts: `part`'s memory becomes this store's. Lets parts of a file be loaded in parallel.
    void adoptRows(CellStore&& part, int count, int toRow);

    // Parts of a file loaded in parallel straight into this store's row table, with no rows of
    // their own to be copied: openRows makes rows up to end - 1 (empty up to `first`, unset from
    // there), each RowWriter clears and fills a range of them from a thread of its own,
    // takeRows moves a writer's rows down to where they belong and takes its chunks, and closeRows
    // drops every row from `end` on. Only for a store not watched, with no rows past the ones the
    // load starts at; until closeRows, the store is read or written through the writers only.
    class RowWriter;
    void openRows(int first, int end);
    void takeRows(RowWriter&& part, int from, int count, int toRow);
    void closeRows(int end) { m_rows.resize(std::min(m_rows.size(), size_t(std::max(end, 0)))); }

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
    // The keys the rows removed by removeRow had before their first write, and the row each was at
    // when it was removed.
    const std::vector<std::string>& removedKeys() const { return m_removed; }
    const std::vector<int>& removedRows() const { return m_removedRows; }
    void forgetTouched();

private:
    // A row block: (columns + 1) offsets, then the texts back to back. The offsets take 16 bits
    // where the block is shorter than 64 KiB (every row of a register file), 32 bits otherwise.
    // Slot{} is an empty slot; a slot made by the row table's growth alone is unset (see NoFill).
    struct Slot {
        const char* data;
        uint32_t size;
        bool wide;
    };
    // Grows the row table without writing the new slots unless asked to: openRows leaves them to
    // the writers, which set them on threads of their own.
    template <typename T>
    struct NoFill : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = NoFill<U>;
        };
        NoFill() = default;
        template <typename U>
        NoFill(const NoFill<U>&) noexcept {}
        // A large table (a register's million rows) lies in huge pages where the system has them:
        // a few page faults instead of thousands.
        T* allocate(size_t n) {
            if (n * sizeof(T) < kHugeTable)
                return std::allocator<T>::allocate(n);
            return static_cast<T*>(allocateLarge(n * sizeof(T)));
        }
        void deallocate(T* p, size_t n) noexcept {
            if (n * sizeof(T) < kHugeTable)
                std::allocator<T>::deallocate(p, n);
            else
                freeLarge(p);
        }
        template <typename U>
        void construct(U* p) noexcept {
            ::new (static_cast<void*>(p)) U;
        }
        template <typename U, typename... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    static constexpr size_t kHugeTable = size_t(2) << 20;
    static void* allocateLarge(size_t bytes);
    static void freeLarge(void* p) noexcept;
    void ensureRow(int row) {
        if (row >= int(m_rows.size()))
            m_rows.resize(size_t(row) + 1, Slot{});
    }
    // A block of the row's texts in this store's chunks, or an empty slot where all are empty.
    Slot makeRow(const std::string_view* texts);
    Slot makePaddedRow(const std::string_view* texts);
    // Row `row` (which exists) becomes `made`; the old block is given back.
    void replaceRow(int row, Slot made);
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
    std::vector<Slot, NoFill<Slot>> m_rows;
    struct FreeChunk {
        void operator()(char* p) const;
    };
    using Chunk = std::unique_ptr<char, FreeChunk>;
    std::vector<Chunk> m_chunks;
    char* m_free = nullptr;
    size_t m_left = 0;
    size_t m_reserved = 0;     // bytes in all chunks
    size_t m_garbage = 0;      // bytes of blocks no longer in use
    int m_keyColumn = -1;      // watched when set
    size_t m_expectedRows = 0; // rows a writer's arena will hold, for the size of its chunks
    std::unordered_map<int, std::string> m_touched;
    std::vector<std::string> m_removed;
    std::vector<int> m_removedRows;
};

class CellStore::RowWriter {
public:
    // `rows`: how many rows it will write, so that its texts go into chunks of a fitting size.
    RowWriter(CellStore& into, int rows) : m_into(&into), m_arena(into.columns()) {
        m_arena.m_expectedRows = size_t(std::max(rows, 0));
    }
    // Empties rows from .. from + count - 1, the ones this writer sets; on its own thread, first.
    void clearRows(int from, int count);
    // As CellStore::setPaddedRow, into a row this writer cleared.
    void setPaddedRow(int row, const std::string_view* texts) {
        m_into->m_rows[size_t(row)] = m_arena.makePaddedRow(texts);
    }

private:
    friend class CellStore;
    CellStore* m_into;
    CellStore m_arena; // holds the chunks of the rows written, until takeRows
};
