// What this desk last exchanged with the server, per receipt: the row as stored and its version.
// A save sends only the difference between the grid and this state.
#pragma once

#include "server/serverregister.h"
#include "core/cellstore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace srv {

// Puts the snapshot's records into rows firstRow, firstRow + 1, ... of the grid's cells.
void fillRows(const Snapshot& snapshot, CellStore& cells, int firstRow);

struct Differences {
    std::vector<Change> changes;
    std::optional<Carried> carried; // set when the settings differ from the synced ones
    bool empty() const { return changes.empty() && !carried; }
};

class SyncedRegister {
public:
    SyncedRegister();

    // The server's state as loaded; forgets everything else.
    void reset(const Snapshot& snapshot);

    // The grid's rows 1, 2, ... up to the first empty receipt number, and the settings a save
    // would store, against the synced state. Texts compare as stored: their first 50 characters.
    // A row whose receipt is new (or repeats one above it) is an intake.
    Differences differences(const CellStore& cells, const Carried& carried) const;

    // The server took `change` as `applied`.
    void taken(const Change& change, const Applied& applied);
    void takenCarried(const Carried& carried) { m_carried = carried; }

    // Another desk's state of one record.
    void remember(const StoredRecord& record);
    void forget(const std::string& receipt);

    bool knows(const std::string& receipt) const { return m_index.count(receipt) != 0; }
    qint64 version(const std::string& receipt) const;
    const Carried& carried() const { return m_carried; }
    // Whether the grid row differs from what the server last had of it (an unknown receipt does).
    bool rowDiffers(const CellStore& cells, int row) const;
    int size() const { return int(m_index.size()); }

private:
    struct Entry {
        int slot = 0;
        qint64 version = 0;
    };
    void store(const std::string& receipt, const std::string_view* columns, qint64 version);
    bool sameAsSynced(const CellStore& cells, int row, const Entry& entry) const;

    // Looked up by the grid's own texts, without a copy.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    CellStore m_rows;
    std::vector<int> m_freeSlots;
    int m_nextSlot = 0;
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> m_index;
    // Per slot: the last differences() pass that met its receipt in the grid.
    mutable std::vector<uint32_t> m_seen;
    mutable uint32_t m_pass = 0;
    Carried m_carried;
};

} // namespace srv
