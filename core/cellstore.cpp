// Compact row blocks for the register grid.
#include "core/cellstore.h"

#include "core/platform.h"

#include <algorithm>
#include <cstring>

namespace {
// Large chunks are whole huge pages where the system offers them: a million rows then cost a few
// hundred page faults instead of some sixty thousand. A small store starts with a small chunk and
// each next one is as large as all before it, up to kChunk: a register of a few rows does not
// have the system clear a huge page for it, while one that reserved rows for a large file starts
// with huge pages.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kChunk = 2 * kHugePage;
constexpr size_t kFirstChunk = size_t(64) << 10;

char* newChunk(size_t size) {
    return static_cast<char*>(platform::allocateAligned(size >= kHugePage ? kHugePage : 64, size));
}

void putOffset(char* block, int index, uint32_t offset, bool wide) {
    if (wide) {
        std::memcpy(block + size_t(index) * 4, &offset, 4);
    } else {
        const auto narrow = uint16_t(offset);
        std::memcpy(block + size_t(index) * 2, &narrow, 2);
    }
}

// Copies a cell's text: a field is short, and a call to memcpy would cost more than the copy.
inline void copyText(char* to, const char* from, size_t n) {
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            std::memcpy(to + i, from + i, 16);
        if (i < n)
            std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

uint32_t offsetAt(const char* block, int index, bool wide) {
    if (!wide) {
        uint16_t v;
        std::memcpy(&v, block + size_t(index) * 2, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, block + size_t(index) * 4, 4);
    return v;
}
} // namespace

void CellStore::FreeChunk::operator()(char* p) const {
    platform::freeAligned(p);
}

void* CellStore::allocateLarge(size_t bytes) {
    return platform::allocateAligned(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

void CellStore::freeLarge(void* p) noexcept {
    platform::freeAligned(p);
}

std::string_view CellStore::cell(int column, int row) const {
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= m_columns)
        return {};
    const Slot& slot = m_rows[size_t(row)];
    if (!slot.data)
        return {};
    const uint32_t begin = offsetAt(slot.data, column, slot.wide);
    const uint32_t end = offsetAt(slot.data, column + 1, slot.wide);
    return std::string_view(slot.data + begin, end - begin);
}


char* CellStore::allocate(size_t bytes, size_t slack) {
    bytes = (bytes + 3) & ~size_t(3);
    if (bytes + slack > m_left) {
        // A store that reserved room for many rows (a file being read) starts with large chunks.
        const size_t grown = std::max(m_reserved, std::max(m_rows.capacity(), m_expectedRows) * 64);
        const size_t next = std::max(bytes + slack, std::clamp(grown, kFirstChunk, kChunk));
        const size_t unit = next >= kHugePage ? kHugePage : 64; // the size is a multiple of the alignment
        const size_t size = (next + unit - 1) / unit * unit;
        m_chunks.emplace_back(newChunk(size)); // no zero fill: every byte is written before it is read
        m_garbage += m_left;                   // the unused tail of the previous chunk
        m_free = m_chunks.back().get();
        m_left = size;
        m_reserved += size;
    }
    char* p = m_free;
    m_free += bytes;
    m_left -= bytes;
    return p;
}

void CellStore::release(const Slot& slot) {
    if (slot.data)
        m_garbage += (size_t(slot.size) + 3) & ~size_t(3);
}

CellStore::Slot CellStore::makeRow(const std::string_view* texts) {
    size_t total = 0;
    for (int c = 0; c < m_columns; ++c)
        total += texts[c].size();
    if (total == 0)
        return Slot{};
    const bool wide = size_t(m_columns + 1) * 2 + total > 0xFFFF;
    const size_t header = size_t(m_columns + 1) * (wide ? 4 : 2);
    char* data = allocate(header + total);
    uint32_t offset = uint32_t(header);
    for (int c = 0; c < m_columns; ++c) {
        putOffset(data, c, offset, wide);
        copyText(data + offset, texts[c].data(), texts[c].size());
        offset += uint32_t(texts[c].size());
    }
    putOffset(data, m_columns, offset, wide);
    return Slot{data, uint32_t(header + total), wide};
}

CellStore::Slot CellStore::makePaddedRow(const std::string_view* texts) {
    size_t total = 0, longest = 0;
    for (int c = 0; c < m_columns; ++c) {
        total += texts[c].size();
        longest = std::max(longest, texts[c].size());
    }
    const size_t header = size_t(m_columns + 1) * 2;
    if (total == 0 || longest > kPaddedText || header + total > 0xFFFF)
        return makeRow(texts);
    // Each text is moved in as few 16-byte steps as cover it; what lies past its end is written
    // over by the next text, or lies past the block in the slack the allocation keeps.
    char* data = allocate(header + total, kPaddedText);
    uint32_t offset = uint32_t(header);
    for (int c = 0; c < m_columns; ++c) {
        putOffset(data, c, offset, false);
        const char* from = texts[c].data();
        char* to = data + offset;
        const size_t n = texts[c].size();
        for (size_t i = 0; i < n; i += 16)
            std::memcpy(to + i, from + i, 16);
        offset += uint32_t(n);
    }
    putOffset(data, m_columns, offset, false);
    return Slot{data, uint32_t(header + total), false};
}

void CellStore::setRow(int row, const std::string_view* texts) {
    if (row < 0)
        return;
    touch(row);
    ensureRow(row);
    replaceRow(row, makeRow(texts));
}

void CellStore::setPaddedRow(int row, const std::string_view* texts) {
    if (row < 0)
        return;
    touch(row);
    ensureRow(row);
    replaceRow(row, makePaddedRow(texts));
}

void CellStore::replaceRow(int row, Slot made) {
    Slot& slot = m_rows[size_t(row)];
    const Slot old = slot;
    slot = made;
    release(old);
    compactIfWasteful();
}

void CellStore::setCell(int column, int row, std::string_view text) {
    if (row < 0 || column < 0 || column >= m_columns)
        return;
    if (cell(column, row) == text)
        return;
    // The views, `text` included, may point into this store: setRow copies them into the new block
    // before it releases the old one or compacts the arena.
    std::vector<std::string_view> views{size_t(m_columns)};
    for (int c = 0; c < m_columns; ++c)
        views[size_t(c)] = c == column ? text : cell(c, row);
    setRow(row, views.data());
}

void CellStore::clearRow(int row) {
    if (row >= 0 && row < int(m_rows.size())) {
        touch(row);
        release(m_rows[size_t(row)]);
        m_rows[size_t(row)] = {};
    }
}

void CellStore::moveRow(int from, int to) {
    if (from == to || from < 0 || to < 0)
        return;
    touch(from);
    touch(to);
    if (from >= int(m_rows.size())) {
        clearRow(to);
        return;
    }
    ensureRow(to);
    release(m_rows[size_t(to)]);
    m_rows[size_t(to)] = m_rows[size_t(from)];
    m_rows[size_t(from)] = {};
}

void CellStore::removeRow(int row, int end) {
    end = std::min(end, int(m_rows.size()));
    if (row < 0 || row >= end)
        return clearRow(row);
    if (m_keyColumn >= 0) {
        std::unordered_map<int, std::string> moved;
        moved.reserve(m_touched.size());
        auto it = m_touched.find(row);
        std::string key = it != m_touched.end() ? std::move(it->second) : std::string(cell(m_keyColumn, row));
        if (!key.empty()) {
            m_removed.push_back(std::move(key));
            m_removedRows.push_back(row);
        }
        for (auto& [r, k] : m_touched)
            if (r != row)
                moved.emplace(r > row && r < end ? r - 1 : r, std::move(k));
        m_touched = std::move(moved);
    }
    release(m_rows[size_t(row)]);
    std::move(m_rows.begin() + row + 1, m_rows.begin() + end, m_rows.begin() + row);
    m_rows[size_t(end - 1)] = {};
}

void CellStore::watch(int keyColumn) {
    m_keyColumn = keyColumn >= 0 && keyColumn < m_columns ? keyColumn : -1;
    forgetTouched();
}

void CellStore::forgetTouched() {
    m_touched.clear();
    m_removed.clear();
    m_removedRows.clear();
}

void CellStore::adoptRows(CellStore&& part, int count, int toRow) {
    count = std::min(count, int(part.m_rows.size()));
    if (count <= 0 || toRow < 0)
        return;
    ensureRow(toRow + count - 1);
    for (int i = 0; i < count; ++i) {
        touch(toRow + i);
        release(m_rows[size_t(toRow) + size_t(i)]);
        m_rows[size_t(toRow) + size_t(i)] = part.m_rows[size_t(i)];
    }
    for (size_t i = size_t(count); i < part.m_rows.size(); ++i)
        part.release(part.m_rows[i]);
    for (Chunk& chunk : part.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_reserved += part.m_reserved;
    m_garbage += part.m_garbage + part.m_left; // the part's unused tail is never allocated from
    part.m_chunks.clear();
    part.m_rows.clear();
    part.m_free = nullptr;
    part.m_left = part.m_reserved = part.m_garbage = 0;
    compactIfWasteful();
}

void CellStore::openRows(int first, int end) {
    if (end <= int(m_rows.size()))
        return;
    m_rows.reserve(size_t(end));
    if (first > int(m_rows.size()))
        m_rows.resize(size_t(first), Slot{});
    m_rows.resize(size_t(end)); // unset: each writer clears its own rows
}

void CellStore::RowWriter::clearRows(int from, int count) {
    std::fill_n(m_into->m_rows.data() + from, size_t(std::max(count, 0)), Slot{});
}

void CellStore::takeRows(RowWriter&& part, int from, int count, int toRow) {
    CellStore& arena = part.m_arena;
    m_chunks.reserve(m_chunks.size() + arena.m_chunks.size()); // the one step that may fail, done first
    if (count > 0 && from != toRow)
        std::copy(m_rows.begin() + from, m_rows.begin() + from + count, m_rows.begin() + toRow);
    for (Chunk& chunk : arena.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_reserved += arena.m_reserved;
    m_garbage += arena.m_garbage + arena.m_left; // the part's unused tail is never allocated from
    arena.m_chunks.clear();
    arena.m_free = nullptr;
    arena.m_left = arena.m_reserved = arena.m_garbage = 0;
}

void CellStore::compactIfWasteful() {
    // Edits leave old blocks behind; once they outweigh the live ones, copy the live blocks anew.
    if (m_garbage < 2 * kChunk || m_garbage < m_reserved / 2)
        return;
    std::vector<Chunk> old = std::move(m_chunks);
    m_chunks.clear();
    m_free = nullptr;
    m_left = 0;
    m_reserved = 0;
    m_garbage = 0;
    for (Slot& slot : m_rows) {
        if (!slot.data)
            continue;
        char* p = allocate(slot.size);
        std::memcpy(p, slot.data, slot.size);
        slot.data = p;
    }
}

size_t CellStore::heapBytes() const {
    return m_rows.capacity() * sizeof(Slot) + m_reserved;
}
