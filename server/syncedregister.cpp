// The synced state and the difference a save sends.
#include "server/syncedregister.h"

#include "core/parallel.h"

#include <algorithm>

namespace srv {

namespace {
void fillStretch(const Snapshot& snapshot, size_t from, size_t to, CellStore& cells, int firstRow) {
    std::string_view texts[reg::kColumns];
    int row = firstRow;
    for (size_t i = from; i < to; ++i) {
        const StoredRecord& r = snapshot.records[i];
        for (int c = 0; c < reg::kColumns; ++c)
            texts[c] = r.fields[size_t(reg::fieldOfColumn(c))];
        cells.setRow(row++, texts);
    }
}
} // namespace

// A large snapshot goes in stretches side by side, each into cells of its own that `cells` then
// takes over without a copy; the threads end before this returns.
void fillRows(const Snapshot& snapshot, CellStore& cells, int firstRow) {
    constexpr size_t kRowsPerStretch = 16384;
    constexpr size_t kMaxStretches = 8;
    const size_t count = snapshot.records.size();
    cells.reserveRows(firstRow + int(count) + 1);
    const size_t parts = par::partsFor(count, kRowsPerStretch, kMaxStretches);
    auto start = [&](size_t i) { return par::partStart(count, parts, i); };
    std::vector<CellStore> partCells;
    partCells.reserve(parts);
    for (size_t i = 1; i < parts; ++i)
        partCells.emplace_back(cells.columns());
    par::sideBySide(parts, [&](size_t i) {
        if (i == 0)
            fillStretch(snapshot, 0, start(1), cells, firstRow);
        else
            fillStretch(snapshot, start(i), start(i + 1), partCells[i - 1], 0);
    });
    for (size_t i = 1; i < parts; ++i)
        cells.adoptRows(std::move(partCells[i - 1]), int(start(i + 1) - start(i)), firstRow + int(start(i)));
}

SyncedRegister::SyncedRegister() : m_rows(reg::kColumns) {}

void SyncedRegister::reset(const Snapshot& snapshot) {
    m_rows = CellStore(reg::kColumns);
    m_freeSlots.clear();
    m_nextSlot = 0;
    m_index.clear();
    m_index.reserve(snapshot.records.size());
    fillRows(snapshot, m_rows, 0);
    for (const StoredRecord& r : snapshot.records)
        m_index[r.receipt()] = Entry{m_nextSlot++, r.version};
    m_carried = snapshot.carried;
}

void SyncedRegister::store(const std::string& receipt, const std::string_view* columns, qint64 version) {
    auto it = m_index.find(receipt);
    int slot;
    if (it != m_index.end()) {
        slot = it->second.slot;
        it->second.version = version;
    } else {
        if (!m_freeSlots.empty()) {
            slot = m_freeSlots.back();
            m_freeSlots.pop_back();
        } else {
            slot = m_nextSlot++;
        }
        m_index.emplace(receipt, Entry{slot, version});
    }
    std::string_view cut[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        cut[c] = reg::cutToField(columns[c]);
    m_rows.setRow(slot, cut);
}

void SyncedRegister::remember(const StoredRecord& record) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = record.fields[size_t(reg::fieldOfColumn(c))];
    store(record.receipt(), texts, record.version);
}

void SyncedRegister::forget(const std::string& receipt) {
    auto it = m_index.find(receipt);
    if (it == m_index.end())
        return;
    m_rows.clearRow(it->second.slot);
    m_freeSlots.push_back(it->second.slot);
    m_index.erase(it);
}

qint64 SyncedRegister::version(const std::string& receipt) const {
    auto it = m_index.find(receipt);
    return it == m_index.end() ? 0 : it->second.version;
}

void SyncedRegister::taken(const Change& change, const Applied& applied) {
    if (change.kind == Change::Delete) {
        forget(change.receipt);
        return;
    }
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = change.columns[size_t(c)];
    texts[reg::ReceiptNo] = applied.receipt;
    store(applied.receipt, texts, applied.version);
}

bool SyncedRegister::sameAsSynced(const CellStore& cells, int row, const Entry& entry) const {
    for (int c = 0; c < reg::kColumns; ++c)
        if (reg::cutToField(cells.cell(c, row)) != m_rows.cell(c, entry.slot))
            return false;
    return true;
}

bool SyncedRegister::rowDiffers(const CellStore& cells, int row) const {
    auto it = m_index.find(cells.cell(reg::ReceiptNo, row));
    return it == m_index.end() || !sameAsSynced(cells, row, it->second);
}

Differences SyncedRegister::differences(const CellStore& cells, const Carried& carried) const {
    Differences out;
    Carried cut = carried;
    for (std::string* t : {&cut.firmInfo, &cut.masterName, &cut.masterContact, &cut.receiptHeader, &cut.currencyName})
        *t = std::string(reg::cutToField(*t));
    // The counter alone is no change to send: every intake moves it on the server itself.
    if (cut.firmInfo != m_carried.firmInfo || cut.masterName != m_carried.masterName ||
        cut.masterContact != m_carried.masterContact || cut.receiptHeader != m_carried.receiptHeader ||
        cut.currencyName != m_carried.currencyName)
        out.carried = cut;

    // A receipt met twice in the grid is an intake the second time.
    const uint32_t pass = ++m_pass;
    m_seen.resize(size_t(m_nextSlot));
    size_t seen = 0;
    std::vector<Change> inserts;
    auto rowColumns = [&](int row) {
        Columns c;
        for (int k = 0; k < reg::kColumns; ++k)
            c[size_t(k)] = std::string(cells.cell(k, row));
        return c;
    };
    for (int row = 1;; ++row) {
        const std::string_view receipt = cells.cell(reg::ReceiptNo, row);
        if (receipt.empty())
            break;
        auto it = m_index.find(receipt);
        if (it == m_index.end() || m_seen[size_t(it->second.slot)] == pass) {
            Change c;
            c.kind = Change::Insert;
            c.columns = rowColumns(row);
            c.row = row;
            inserts.push_back(std::move(c));
            continue;
        }
        m_seen[size_t(it->second.slot)] = pass;
        ++seen;
        if (sameAsSynced(cells, row, it->second))
            continue;
        Change c;
        c.kind = Change::Update;
        c.columns = rowColumns(row);
        c.row = row;
        c.receipt = it->first;
        c.version = it->second.version;
        out.changes.push_back(std::move(c));
    }
    if (seen < m_index.size())
        for (const auto& [receipt, entry] : m_index)
            if (m_seen[size_t(entry.slot)] != pass) {
                Change c;
                c.kind = Change::Delete;
                c.receipt = receipt;
                c.version = entry.version;
                out.changes.push_back(std::move(c));
            }
    for (Change& c : inserts)
        out.changes.push_back(std::move(c));
    return out;
}

} // namespace srv
