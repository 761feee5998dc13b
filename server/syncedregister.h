// What this desk last exchanged with the server, per receipt: the record's version and a
// fingerprint of its row as stored. The grid's cells are watched, so a save looks only at the rows
// written since the last exchange.
#pragma once

#include "core/cellstore.h"
#include "server/serverregister.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace srv {

// Puts the snapshot's records into rows firstRow, firstRow + 1, ... of the grid's cells, and
// watches the cells from there on: they hold the synced state.
void fillRows(const Snapshot& snapshot, CellStore& cells, int firstRow);

// The fingerprint of a row's texts as the server stores them (their first 50 characters).
uint64_t rowFingerprint(const std::string_view* columns);

class SyncedRegister;

// A load straight into the grid's cells and this desk's synced state: each chunk's records go
// into cells of their own on the thread that brings them, which the grid then takes over whole.
class GridLoad final : public LoadTarget {
public:
    void chunks(size_t count) override;
    void take(size_t chunk, const Fields& fields, qint64 version) override;
    void restart(size_t chunk) override;
    size_t records() const;
    // Puts the records into rows firstRow, firstRow + 1, ... of `cells`, watched from there on, and
    // makes them, with `recordSettings`, the synced state of `synced`. The load is empty afterwards.
    void finish(CellStore& cells, int firstRow, SyncedRegister& synced, const RecordSettings& recordSettings);

private:
    struct Part {
        CellStore cells{reg::kColumns};
        std::vector<qint64> versions;
        std::vector<uint64_t> fingerprints;
    };
    std::vector<Part> m_parts;
};

struct Differences {
    std::vector<Change> changes;
    std::optional<RecordSettings> recordSettings; // set when the settings differ from the synced ones
    bool empty() const { return changes.empty() && !recordSettings; }
};

class SyncedRegister {
public:
    SyncedRegister() = default;

    // The server's state as loaded; forgets everything else.
    void reset(const Snapshot& snapshot);
    // The same for records already in the grid's rows firstRow, firstRow + 1, ...: their versions
    // and the fingerprints of their rows. The index is made in parts in parallel.
    void reset(const CellStore& cells, int firstRow, const std::vector<qint64>& versions,
               const std::vector<uint64_t>& fingerprints, const RecordSettings& recordSettings);

    // The grid's rows written since the cells last held the synced state, and the settings a save
    // would store, against the synced state; the rest of the grid is not read. Updates come in the
    // grid's order, then deletions, then intakes in the grid's order. A row whose receipt is new
    // (or repeats one kept in another row) is an intake.
    Differences differences(const CellStore& cells, const RecordSettings& recordSettings) const;

    // The server applied `change`, giving it `applied`.
    void markApplied(const Change& change, const Applied& applied);
    void markRecordSettingsApplied(const RecordSettings& recordSettings) { m_recordSettings = recordSettings; }
    // The grid holds the synced state again (everything a save sent was applied, renumbered intakes
    // show their numbers): changes count from here.
    void settled(CellStore& cells);

    // A change kept from an earlier run goes against the version it was made on: the server
    // refuses it when the record changed since. A record not known here is taken as changed.
    void assume(const std::string& receipt, qint64 version);
    // Another desk's state of one record, shown in grid row `row` (0: not known).
    void remember(const StoredRecord& record, int row = 0);
    void forget(const std::string& receipt);

    bool knows(std::string_view receipt) const { return find(receipt) != nullptr; }
    qint64 version(const std::string& receipt) const;
    const RecordSettings& recordSettings() const { return m_recordSettings; }
    // Whether the grid row differs from what the server last had of it (an unknown receipt does).
    bool rowDiffers(const CellStore& cells, int row) const;
    int size() const;

    // The grid row each record was in when this state last learned where it is (0: not known, or
    // not in the grid then): a hint, to be checked against the grid.
    int rowHint(std::string_view receipt) const;
    void place(std::string_view receipt, int row);
    // Every record's row anew from rows 1 .. records of the grid (0 for those it does not hold); a
    // receipt in several rows is placed in the first. In parts in parallel on a large grid.
    void placeAll(const CellStore& cells, int records);

private:
    struct Entry {
        qint64 version = 0;
        uint64_t fingerprint = 0;
        int32_t row = 0;
    };
    void store(const std::string& receipt, const std::string_view* columns, qint64 version, int row = 0);

    // Looked up by the grid's own texts, without a copy.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // In parts by the receipt's hash, so that a large load makes them in parallel.
    static constexpr int kParts = 16;
    using Index = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
    static int partOf(std::string_view receipt) { return int(std::hash<std::string_view>{}(receipt) >> 60); }
    Index& indexOf(std::string_view receipt) { return m_index[size_t(partOf(receipt))]; }
    const Entry* find(std::string_view receipt) const;
    void clear();
    std::array<Index, kParts> m_index;
    // Receipts taken, remembered or forgotten since the grid last held the synced state: the rest
    // are each in one row of the grid, the row they were in then unless it was written since.
    std::unordered_set<std::string, Hash, std::equal_to<>> m_changedHere;
    RecordSettings m_recordSettings;
};

} // namespace srv
