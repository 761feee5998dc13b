// The synced state and the difference a save sends.
#include "server/syncedregister.h"

#include "core/parallel.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace srv {

namespace {
// Keeps, for each receipt the server is known to hold, its version, a fingerprint of its columns
// and a row hint, and works out from them what a save must send. A load fills the cells and this
// state either from a Snapshot, with fillRows and reset, or through GridLoad, whose finish joins
// the chunks and calls the other reset. As changes are exchanged, markApplied, remember, assume
// and forget bring the state up to date, and settled then clears the list of touched rows.
// differences compares the grid with the state by means of that list and of the receipts changed
// here.
void fillChunk(const Snapshot& snapshot, size_t from, size_t to, CellStore& cells, int firstRow) {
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

// A large snapshot goes in chunks in parallel, each into cells of its own that `cells` then
// takes over without a copy; the threads end before this returns.
void fillRows(const Snapshot& snapshot, CellStore& cells, int firstRow) {
    constexpr size_t kRowsPerChunk = 16384;
    constexpr size_t kMaxChunks = 8;
    const size_t count = snapshot.records.size();
    // Room for the rows before firstRow, the records and one row more: 100 records from row 1
    // reserve 102.
    cells.reserveRows(firstRow + int(count) + 1);
    const size_t parts = par::partsFor(count, kRowsPerChunk, kMaxChunks);
    auto start = [&](size_t i) { return par::partStart(count, parts, i); };
    std::vector<CellStore> partCells;
    partCells.reserve(parts);
    // Part 0 writes straight into the target, so part i owns partCells[i - 1]. All of them exist
    // before the threads start, so the vector never grows while a thread uses it.
    for (size_t i = 1; i < parts; ++i)
        partCells.emplace_back(cells.columns());
    par::runInParallel(parts, [&](size_t i) {
        if (i == 0)
            fillChunk(snapshot, 0, start(1), cells, firstRow);
        else
            fillChunk(snapshot, start(i), start(i + 1), partCells[i - 1], 0);
    });
    // Runs after the threads have ended. If part 1 starts at record 20000 and firstRow is 1, its
    // row 0 becomes row 20001.
    for (size_t i = 1; i < parts; ++i)
        cells.adoptRows(std::move(partCells[i - 1]), int(start(i + 1) - start(i)), firstRow + int(start(i)));
    // Watching the receipt column is what lets differences learn which receipt a written row held
    // before.
    cells.watch(reg::ReceiptNo);
}

// Expects the texts in grid column order. Records from the server are put in that order through
// fieldOfColumn first, or equal rows would get different fingerprints.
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
        // The server holds texts cut to the field's length. Without the same cut here, an overlong
        // cell would differ from its stored form on every save.
        const std::string_view text = reg::cutToField(columns[c]);
        step(text.size());
        size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            step(word);
        }
        // The last one to seven bytes are padded with zeros; the length counted above keeps "ab"
        // apart from "ab" with a zero byte after it. A text of 20 bytes takes four steps: its
        // length, two full words and the last 4 bytes.
        if (i < text.size()) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + i, text.size() - i);
            step(word);
        }
    }
    // The closing mix is one-to-one as well, so it makes no two states equal that were different.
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

// Must feed rowFingerprint the same columns in the same order as the overload for stored records,
// since the two results are compared.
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

void SyncedRegister::clear() {
    for (Index& index : m_index)
        index.clear();
    m_changedHere.clear();
}

// Gives nullptr for a receipt the server is not known to hold. The pointer leads into the index,
// so it must not be kept across a change of it.
const SyncedRegister::Entry* SyncedRegister::find(std::string_view receipt) const {
    const Index& index = m_index[size_t(partOf(receipt))];
    auto it = index.find(receipt);
    return it == index.end() ? nullptr : &it->second;
}

int SyncedRegister::size() const {
    size_t n = 0;
    for (const Index& index : m_index)
        n += index.size();
    return int(n);
}

void SyncedRegister::reset(const Snapshot& snapshot) {
    clear();
    // A snapshot names no grid rows, so the entries get no row hint until place or placeAll sets
    // one.
    for (const StoredRecord& r : snapshot.records)
        indexOf(r.receipt())[r.receipt()] = Entry{r.version, fingerprintOf(r)};
    m_recordSettings = snapshot.recordSettings;
}

void SyncedRegister::reset(const CellStore& cells, int firstRow, const std::vector<qint64>& versions,
                           const std::vector<uint64_t>& fingerprints, const RecordSettings& recordSettings) {
    clear();
    m_recordSettings = recordSettings;
    const size_t count = std::min(versions.size(), fingerprints.size());
    // Each thread makes the parts of its own, from every record whose receipt falls in one of them.
    auto make = [&](int from, int to) {
        // A quarter more than an even share, plus 16, because receipts do not spread evenly: a
        // share of 1000 reserves 1266.
        for (int p = from; p < to; ++p)
            m_index[size_t(p)].reserve(count / kParts + count / (4 * kParts) + 16);
        // Each thread reads all the receipts but writes only to parts in its own range, so no lock
        // is needed.
        for (size_t i = 0; i < count; ++i) {
            const std::string_view receipt = cells.cell(reg::ReceiptNo, firstRow + int(i));
            if (const int p = partOf(receipt); p >= from && p < to)
                m_index[size_t(p)].emplace(receipt, Entry{versions[i], fingerprints[i], firstRow + int32_t(i)});
        }
    };
    // As every thread goes through all the records, more than one is used only from 65536 records
    // on.
    const size_t threads = count < 65536 ? 1 : par::partsFor(size_t(kParts), 1, 8);
    // Neighbouring ranges share their bound, so no part is left out or made twice: 64 parts on 3
    // threads would give 0 to 21, 21 to 42 and 42 to 64, the end not included.
    par::runInParallel(threads, [&](size_t t) { make(int(t * kParts / threads), int((t + 1) * kParts / threads)); });
}

void GridLoad::chunks(size_t count) {
    m_parts.clear();
    m_parts.resize(count);
}

void GridLoad::take(size_t chunk, const Fields& fields, qint64 version) {
    // Chunks are filled from different threads; each call touches its own part only, which is why
    // this needs no lock.
    Part& part = m_parts[chunk];
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = fields[size_t(reg::fieldOfColumn(c))];
    // The number of versions so far is the next free row, so the version is added after the row is
    // set.
    part.cells.setRow(int(part.versions.size()), texts);
    part.versions.push_back(version);
    part.fingerprints.push_back(rowFingerprint(texts));
}

void GridLoad::restart(size_t chunk) {
    // Without dropping what had come, the repeated records would be added after the first ones.
    m_parts[chunk] = Part();
}

size_t GridLoad::records() const {
    size_t n = 0;
    for (const Part& p : m_parts)
        n += p.versions.size();
    return n;
}

void GridLoad::finish(CellStore& cells, int firstRow, SyncedRegister& synced, const RecordSettings& recordSettings) {
    const size_t count = records();
    cells.reserveRows(firstRow + int(count) + 1);
    std::vector<qint64> versions;
    std::vector<uint64_t> fingerprints;
    versions.reserve(count);
    fingerprints.reserve(count);
    int row = firstRow;
    // Chunks are joined in their order, which is register order. With firstRow 1 and chunks of 3
    // and 2 records, the second fills rows 4 and 5, and its versions stand at indexes 3 and 4.
    for (Part& p : m_parts) {
        const int n = int(p.versions.size());
        cells.adoptRows(std::move(p.cells), n, row);
        row += n;
        versions.insert(versions.end(), p.versions.begin(), p.versions.end());
        fingerprints.insert(fingerprints.end(), p.fingerprints.begin(), p.fingerprints.end());
        // Frees each part as soon as it is copied, so the versions and fingerprints are not all
        // held twice.
        p = Part();
    }
    m_parts.clear();
    cells.watch(reg::ReceiptNo);
    // Comes after the rows are in, because reset reads the receipts from the cells and pairs entry
    // i with row firstRow + i.
    synced.reset(cells, firstRow, versions, fingerprints, recordSettings);
}

void SyncedRegister::store(const std::string& receipt, const std::string_view* columns, qint64 version, int row) {
    indexOf(receipt)[receipt] = Entry{version, rowFingerprint(columns), row};
    // Marks the receipt so that differences looks at it even when no grid row was written.
    m_changedHere.insert(receipt);
}

void SyncedRegister::remember(const StoredRecord& record, int row) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = record.fields[size_t(reg::fieldOfColumn(c))];
    store(record.receipt(), texts, record.version, row);
}

int SyncedRegister::rowHint(std::string_view receipt) const {
    const Entry* e = find(receipt);
    // Zero means no known row. Other calls that add or remove entries do not shift this number, so
    // the caller has to check that the row still holds the receipt.
    return e ? e->row : 0;
}

void SyncedRegister::place(std::string_view receipt, int row) {
    Index& index = m_index[size_t(partOf(receipt))];
    if (auto it = index.find(receipt); it != index.end())
        it->second.row = row;
}

void SyncedRegister::placeAll(const CellStore& cells, int records) {
    // Each thread places the records of its parts, as reset makes them.
    auto make = [&](int from, int to) {
        // Old hints are cleared first, so that zero below means "not placed yet" and the first row
        // wins: a receipt on rows 5 and 9 gets 5. One that is not in the grid keeps zero.
        for (int p = from; p < to; ++p)
            for (auto& [receipt, entry] : m_index[size_t(p)])
                entry.row = 0;
        for (int row = 1; row <= records; ++row) {
            const std::string_view receipt = cells.cell(reg::ReceiptNo, row);
            const int p = partOf(receipt);
            if (p < from || p >= to)
                continue;
            Index& index = m_index[size_t(p)];
            if (auto it = index.find(receipt); it != index.end() && it->second.row == 0)
                it->second.row = row;
        }
    };
    const size_t threads = records < 65536 ? 1 : par::partsFor(size_t(kParts), 1, 8);
    par::runInParallel(threads, [&](size_t t) { make(int(t * kParts / threads), int((t + 1) * kParts / threads)); });
}

void SyncedRegister::assume(const std::string& receipt, qint64 version) {
    // A new entry gets fingerprint 0, as its contents are unknown; a grid row with that receipt
    // then differs, unless its own fingerprint is 0, and is sent as an update against this
    // version. An entry already there keeps its fingerprint and gets only the new version.
    auto [it, added] = indexOf(receipt).try_emplace(receipt, Entry{version, 0});
    it->second.version = version;
    if (added)
        m_changedHere.insert(receipt);
}

void SyncedRegister::forget(const std::string& receipt) {
    // Only a receipt that was known is marked. If a grid row still holds it, differences sends
    // that row as an insert.
    if (indexOf(receipt).erase(receipt) != 0)
        m_changedHere.insert(receipt);
}

qint64 SyncedRegister::version(const std::string& receipt) const {
    const Entry* e = find(receipt);
    return e ? e->version : 0;
}

void SyncedRegister::markApplied(const Change& change, const Applied& applied) {
    if (change.kind == Change::Delete) {
        forget(change.receipt);
        return;
    }
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = change.columns[size_t(c)];
    // The server may have given another number than the one sent. If 120 was sent and 121 stored,
    // the entry and its fingerprint are for 121, so the grid row must get 121 too or it will count
    // as changed.
    texts[reg::ReceiptNo] = applied.receipt;
    store(applied.receipt, texts, applied.version, change.row);
}

void SyncedRegister::settled(CellStore& cells) {
    // Call this only when the grid and the synced state have been reconciled: an edit not yet sent
    // would no longer be among the touched rows, and differences would not find it.
    cells.forgetTouched();
    m_changedHere.clear();
}

bool SyncedRegister::rowDiffers(const CellStore& cells, int row) const {
    const Entry* e = find(cells.cell(reg::ReceiptNo, row));
    // A row whose receipt is unknown to the synced state counts as different.
    return !e || e->fingerprint != fingerprintOf(cells, row);
}

Differences SyncedRegister::differences(const CellStore& cells, const RecordSettings& recordSettings) const {
    Differences out;
    // The settings are cut as the server stores them, so an overlong text is not sent again on
    // every save.
    RecordSettings cut = recordSettings;
    for (std::string* t : {&cut.firmInfo, &cut.masterName, &cut.masterContact, &cut.receiptHeader, &cut.currencyName})
        *t = std::string(reg::cutToField(*t));
    // The counter alone is no change to send: every intake moves it on the server itself.
    if (cut.firmInfo != m_recordSettings.firmInfo || cut.masterName != m_recordSettings.masterName ||
        cut.masterContact != m_recordSettings.masterContact || cut.receiptHeader != m_recordSettings.receiptHeader ||
        cut.currencyName != m_recordSettings.currencyName)
        out.recordSettings = cut;

    // Every receipt a written row held before or holds now, and those the synced state learned.
    struct Look {
        std::vector<int> rows;      // written rows that hold it now
        std::vector<int> untouched; // rows not written that hold it, where they had to be looked for
        bool heldBefore = false;    // a written or removed row held it at the last exchange
        bool changedHere = false;
    };
    // The keys are views into the cells, the touched and removed lists, the index and
    // m_changedHere, so none of these may change while the map is in use. Being sorted, it also
    // gives the deletes a fixed order, by receipt.
    std::map<std::string_view, Look> looks;
    const std::unordered_map<int, std::string>& touched = cells.touchedRows();
    for (const auto& [row, before] : touched) {
        if (row < 1)
            continue;
        // An empty earlier receipt means that the row was new, so no stored record is affected.
        if (!before.empty())
            looks[before].heldBefore = true;
        if (const std::string_view now = cells.cell(reg::ReceiptNo, row); !now.empty())
            looks[now].rows.push_back(row);
    }
    for (const std::string& key : cells.removedKeys())
        looks[key].heldBefore = true;
    // Cells no one watched: every row is looked at, and every record the grid lacks is a deletion.
    std::unordered_map<int, std::string> everyRow;
    if (!cells.watched()) {
        for (int row = 1; !cells.cell(reg::ReceiptNo, row).empty(); ++row) {
            const std::string_view receipt = cells.cell(reg::ReceiptNo, row);
            // The receipt held now is also recorded as the one held before, so that the search for
            // the synced row below works for unwatched cells too.
            everyRow.emplace(row, receipt);
            looks[receipt].rows.push_back(row);
        }
        for (const Index& index : m_index)
            for (const auto& [receipt, entry] : index)
                looks[receipt].heldBefore = true;
    }
    const std::unordered_map<int, std::string>& written = cells.watched() ? touched : everyRow;
    for (const std::string& key : m_changedHere)
        looks[key].changedHere = true;

    // A receipt the synced state learned or forgot apart from any write of the grid: its rows are
    // looked for, all in one pass.
    std::unordered_map<std::string_view, Look*> lookFor;
    for (auto& [key, look] : looks)
        if (look.changedHere && look.rows.empty() && !look.heldBefore)
            lookFor.emplace(key, &look);
    // The pass over the whole grid is made only when some receipt needs it, and ends at the first
    // row without a receipt.
    if (!lookFor.empty())
        for (int row = 1;; ++row) {
            const std::string_view receipt = cells.cell(reg::ReceiptNo, row);
            if (receipt.empty())
                break;
            if (auto it = lookFor.find(receipt); it != lookFor.end() && written.count(row) == 0)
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
        const Entry* entry = find(key);
        // A known receipt may also be here just because a new row repeats it. If 50 stands
        // unwritten in row 3 and is typed into row 9, row 9 is an insert and the record in row 3
        // is left alone.
        if (!entry || (!look.changedHere && !look.heldBefore)) {
            // New, or kept in a row not written since: every row written with it is an intake.
            for (int row : rows)
                insert(row);
            continue;
        }
        // The synced record is the row that held it and holds it still, else the first that holds it.
        int synced = 0;
        // If row 4 held the receipt and still does, and row 7 now has it too, row 4 stays the
        // stored record and row 7 becomes an insert. If it left row 4 for rows 7 and 9, row 7
        // takes over the record.
        for (int row : look.rows)
            if (auto t = written.find(row); t != written.end() && t->second == key && (!synced || row < synced))
                synced = row;
        if (!synced && !rows.empty())
            synced = rows.front();
        // No row holds the receipt any more. The delete carries the loaded version, so a record
        // another desk has changed since gives a conflict instead of being lost.
        if (!synced) {
            Change c;
            c.kind = Change::Delete;
            c.receipt = std::string(key);
            c.version = entry->version;
            out.changes.push_back(std::move(c));
            continue;
        }
        for (int row : rows) {
            // Of the rows with this receipt only one can be the stored record; it is sent only if
            // its fingerprint has changed.
            if (row != synced) {
                insert(row);
            } else if (fingerprintOf(cells, row) != entry->fingerprint) {
                Change c;
                c.kind = Change::Update;
                c.columns = columnsOf(cells, row);
                c.row = row;
                c.receipt = std::string(key);
                c.version = entry->version;
                updates.push_back(std::move(c));
            }
        }
    }
    // The map went by receipt text, where "10" comes before "9"; sorting by row puts updates and
    // inserts in grid order.
    auto byRow = [](const Change& a, const Change& b) { return a.row < b.row; };
    std::sort(updates.begin(), updates.end(), byRow);
    std::sort(inserts.begin(), inserts.end(), byRow);
    // Until here the list holds only deletes. Updates go in front of them and inserts after, so
    // two updates, a delete and an insert are applied in just that order.
    out.changes.insert(out.changes.begin(), std::make_move_iterator(updates.begin()),
                       std::make_move_iterator(updates.end()));
    for (Change& c : inserts)
        out.changes.push_back(std::move(c));
    return out;
}

} // namespace srv
