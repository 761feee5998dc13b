// The synced state and the difference a save sends.
#include "server/syncedregister.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>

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
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::clamp<size_t>(count / kRowsPerStretch, 1, std::min(hardware, kMaxStretches));
    auto start = [&](size_t i) { return count * i / parts; };
    std::vector<CellStore> partCells;
    partCells.reserve(parts);
    for (size_t i = 1; i < parts; ++i)
        partCells.emplace_back(cells.columns());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < parts; ++i) {
        try {
            workers.emplace_back(fillStretch, std::cref(snapshot), start(i), start(i + 1), std::ref(partCells[i - 1]),
                                 0);
        } catch (const std::exception&) {
            break; // no thread to be had: the rest is filled here
        }
    }
    fillStretch(snapshot, 0, start(1), cells, firstRow);
    for (size_t i = workers.size() + 1; i < parts; ++i)
        fillStretch(snapshot, start(i), start(i + 1), partCells[i - 1], 0);
    for (std::thread& t : workers)
        t.join();
    for (size_t i = 1; i < parts; ++i)
        cells.adoptRows(std::move(partCells[i - 1]), int(start(i + 1) - start(i)), firstRow + int(start(i)));
    cells.watch(reg::ReceiptNo);
}

uint64_t rowFingerprint(const std::string_view* columns) {
    // Each step is one-to-one in the state, so two rows that differ in one word never meet; texts
    // are counted by length first, so no shift of bytes between columns goes unseen.
    uint64_t h = 0x243f6a8885a308d3ull;
    auto step = [&h](uint64_t word) {
        h ^= word;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
    };
    for (int c = 0; c < reg::kColumns; ++c) {
        const std::string_view text = reg::cutToField(columns[c]);
        step(text.size());
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            step(word);
        }
        if (i < text.size()) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + i, text.size() - i);
            step(word);
        }
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

namespace {
uint64_t fingerprintOf(const StoredRecord& r) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = r.fields[size_t(reg::fieldOfColumn(c))];
    return rowFingerprint(texts);
}

uint64_t fingerprintOf(const CellStore& cells, int row) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = cells.cell(c, row);
    return rowFingerprint(texts);
}

Columns columnsOf(const CellStore& cells, int row) {
    Columns c;
    for (int k = 0; k < reg::kColumns; ++k)
        c[size_t(k)] = std::string(cells.cell(k, row));
    return c;
}
} // namespace

void SyncedRegister::reset(const Snapshot& snapshot) {
    m_index.clear();
    m_changedHere.clear();
    m_index.reserve(snapshot.records.size());
    for (const StoredRecord& r : snapshot.records)
        m_index[r.receipt()] = Entry{r.version, fingerprintOf(r)};
    m_carried = snapshot.carried;
}

void SyncedRegister::store(const std::string& receipt, const std::string_view* columns, qint64 version) {
    m_index[receipt] = Entry{version, rowFingerprint(columns)};
    m_changedHere.insert(receipt);
}

void SyncedRegister::remember(const StoredRecord& record) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = record.fields[size_t(reg::fieldOfColumn(c))];
    store(record.receipt(), texts, record.version);
}

void SyncedRegister::assume(const std::string& receipt, qint64 version) {
    auto [it, added] = m_index.try_emplace(receipt, Entry{version, 0});
    it->second.version = version;
    if (added)
        m_changedHere.insert(receipt);
}

void SyncedRegister::forget(const std::string& receipt) {
    if (m_index.erase(receipt) != 0)
        m_changedHere.insert(receipt);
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

void SyncedRegister::settled(CellStore& cells) {
    cells.forgetTouched();
    m_changedHere.clear();
}

bool SyncedRegister::rowDiffers(const CellStore& cells, int row) const {
    auto it = m_index.find(cells.cell(reg::ReceiptNo, row));
    return it == m_index.end() || it->second.fingerprint != fingerprintOf(cells, row);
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

    // Every receipt a written row held before or holds now, and those the synced state learned.
    struct Look {
        std::vector<int> rows;      // written rows that hold it now
        std::vector<int> untouched; // rows not written that hold it, where they had to be looked for
        bool heldBefore = false;    // a written or removed row held it at the last exchange
        bool changedHere = false;
    };
    std::map<std::string_view, Look> looks;
    const std::unordered_map<int, std::string>& touched = cells.touchedRows();
    for (const auto& [row, before] : touched) {
        if (row < 1)
            continue;
        if (!before.empty())
            looks[before].heldBefore = true;
        if (const std::string_view now = cells.cell(reg::ReceiptNo, row); !now.empty())
            looks[now].rows.push_back(row);
    }
    for (const std::string& key : cells.removedKeys())
        looks[key].heldBefore = true;
    for (const std::string& key : m_changedHere)
        looks[key].changedHere = true;

    // A receipt the synced state learned or forgot apart from any write of the grid: its rows are
    // looked for, all in one pass.
    std::unordered_map<std::string_view, Look*> lookFor;
    for (auto& [key, look] : looks)
        if (look.changedHere && look.rows.empty() && !look.heldBefore)
            lookFor.emplace(key, &look);
    if (!lookFor.empty())
        for (int row = 1;; ++row) {
            const std::string_view receipt = cells.cell(reg::ReceiptNo, row);
            if (receipt.empty())
                break;
            if (auto it = lookFor.find(receipt); it != lookFor.end() && touched.count(row) == 0)
                it->second->untouched.push_back(row);
        }

    std::vector<Change> updates;
    std::vector<Change> inserts;
    auto insert = [&](int row) {
        Change c;
        c.kind = Change::Insert;
        c.columns = columnsOf(cells, row);
        c.row = row;
        inserts.push_back(std::move(c));
    };
    for (auto& [key, look] : looks) {
        std::vector<int> rows = look.rows;
        rows.insert(rows.end(), look.untouched.begin(), look.untouched.end());
        std::sort(rows.begin(), rows.end());
        const auto it = m_index.find(key);
        if (it == m_index.end() || (!look.changedHere && !look.heldBefore)) {
            // New, or kept in a row not written since: every row written with it is an intake.
            for (int row : rows)
                insert(row);
            continue;
        }
        // The synced record is the row that held it and holds it still, else the first that holds it.
        int synced = 0;
        for (int row : look.rows)
            if (auto t = touched.find(row); t != touched.end() && t->second == key && (!synced || row < synced))
                synced = row;
        if (!synced && !rows.empty())
            synced = rows.front();
        if (!synced) {
            Change c;
            c.kind = Change::Delete;
            c.receipt = it->first;
            c.version = it->second.version;
            out.changes.push_back(std::move(c));
            continue;
        }
        for (int row : rows) {
            if (row != synced) {
                insert(row);
            } else if (fingerprintOf(cells, row) != it->second.fingerprint) {
                Change c;
                c.kind = Change::Update;
                c.columns = columnsOf(cells, row);
                c.row = row;
                c.receipt = it->first;
                c.version = it->second.version;
                updates.push_back(std::move(c));
            }
        }
    }
    auto byRow = [](const Change& a, const Change& b) { return a.row < b.row; };
    std::sort(updates.begin(), updates.end(), byRow);
    std::sort(inserts.begin(), inserts.end(), byRow);
    out.changes.insert(out.changes.begin(), std::make_move_iterator(updates.begin()),
                       std::make_move_iterator(updates.end()));
    for (Change& c : inserts)
        out.changes.push_back(std::move(c));
    return out;
}

} // namespace srv
