// A desk's side of the register on a server, without a window: what it last exchanged with the
// server, what it could not send yet (kept in the data folder too), and the protocol of saves, a
// save in doubt, the reconnect and other desks' changes. The desk's window gives it the grid's
// cells and shows what each step reports.
#pragma once

#include "core/cellstore.h"
#include "register/registerstore.h"
#include "server/outbox.h"
#include "server/serverregister.h"
#include "server/syncedregister.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace srv {

// The grid a desk shows (the register's grid in the window).
using DeskGrid = reg::RegisterGrid;

// What a step has for the desk to show: what every store reports (its rows changed also when the
// whole register came again), and the intakes the server numbered otherwise.
struct SyncReport : reg::StoreReport {
    std::vector<int> renumberedRows; // rows whose intake the server stored under another number
    // Of those, the intakes sent for the first time (no receipt printed yet), as the number shown
    // and the number stored: the desk tells them before it offers to print.
    std::vector<std::pair<std::string, std::string>> renumberedIntakes;
    // Rows moved or the register loaded again: rowsWritten does not tell every row to show anew.
    bool rowsMoved = false;
};

enum class SyncState {
    Synced,  // the server has everything
    Unsent,  // changes wait for the connection; sent when it is back
    Refused, // the server refused them; the next save tries again
    InDoubt, // a COMMIT lost its answer: the server is asked before anything more is sent
};

class DeskSync {
public:
    DeskSync(const ConnectionSettings& settings, const QString& connectionName, const QString& outboxPath);
    ServerRegister& link() { return *m_link; }
    SyncState state() const { return m_state; }
    // The line above the grid, and whether it is a warning.
    QString stateText() const;
    bool warning() const;
    // Something this desk has not got onto the server, here or kept from an earlier run.
    bool hasUnsent() const { return m_state != SyncState::Synced || m_kept.has_value(); }
    bool keptInFolder() const { return !m_outboxFailed; }
    // Something waits for the next tick: a connection to make again, changes to send, a doubt.
    bool wantsTick() const;

    // Connects and loads the register into the grid; then reads what an earlier run kept.
    ServerResult<> open(DeskGrid grid, SyncReport& report);
    // Sends what an earlier run kept (once the desk's windows are made).
    bool hasKept() const { return m_kept.has_value(); }
    SyncReport sendKept(DeskGrid grid, const RecordSettings& recordSettings);
    // A save: what changed in the grid since the last exchange, with the settings as they are now.
    SyncReport save(DeskGrid grid, const RecordSettings& recordSettings);
    // The record the grid shows under `receipt` is a deleted one brought back, deleted under
    // `deletedAs`: the next save sends it as an intake the server's history names a restoration.
    void restoring(const std::string& receipt, const std::string& deletedAs) { m_restoring[receipt] = deletedAs; }
    // Every tick of the desk's timer: every fourth asks the server whether the connection holds.
    void heartbeat();
    // Once the connection is back, whatever waits for it (see wantsTick), while no dialog is open.
    SyncReport tick(DeskGrid grid, const RecordSettings& recordSettings);
    // Other desks' changes, into the grid unless the desk changed that row itself meanwhile: one
    // read of the server for all of them, however many. A record new here goes where the server
    // keeps it, after the record before it.
    void takeNotices(DeskGrid grid, const std::vector<Notice>& notices, SyncReport& report);
    void takeNotice(DeskGrid grid, const Notice& notice, SyncReport& report) { takeNotices(grid, {notice}, report); }
    // The row of a receipt among the records, 0 when none: at the same cost at any size of the
    // register, from where the synced state last saw each record and the rows written since.
    int rowOf(DeskGrid grid, std::string_view receipt);

private:
    void takeApplied(DeskGrid grid, const std::vector<Change>& changes, const std::vector<Applied>& applied,
                     SyncReport& report);
    void settleDoubt(DeskGrid grid, const RecordSettings& recordSettings, SyncReport& report);
    void reloadRecord(DeskGrid grid, const std::string& receipt, SyncReport& report);
    ServerResult<> loadGrid(DeskGrid grid, SyncReport& report);
    void reloadAll(DeskGrid grid, SyncReport& report);
    void putRecord(DeskGrid grid, int row, const StoredRecord& record);
    // A record new here, into row `row`; the rows from there move down by one.
    void insertRecord(DeskGrid grid, int row, const StoredRecord& record);
    void keep(DeskGrid grid, const RecordSettings& recordSettings, SyncReport& report);
    // The grid holds the synced state again (SyncedRegister::settled); rows removed since the
    // records were placed leave their places to be made again.
    void settle(DeskGrid grid);
    // Just before a save's COMMIT: the outbox in the folder names that save as one in doubt, so
    // that a desk killed once the server has it never sends it again as a plain change.
    Result<> keepInDoubt(const Differences& sent, const Stored& ready);

    std::unique_ptr<ServerRegister> m_link;
    SyncedRegister m_synced;
    SyncState m_state = SyncState::Synced;
    std::optional<Outbox::Doubt> m_doubt;
    // The numbers shown for intakes that a save could not bring to the server: their receipts may
    // be printed by the time the server takes them, perhaps under another number.
    std::set<std::string> m_unsentIntakes;
    QString m_outboxPath;
    std::optional<Outbox> m_kept; // found at start, not yet in the grid
    bool m_outboxStored = false;
    bool m_outboxFailed = false;
    bool m_outboxForeign = false; // a file of that name that is no outbox could not be put aside
    int m_ticks = 0;
    std::map<std::string, std::string> m_restoring; // receipt now -> receipt when deleted
    // The synced state's rows are every record's row, but for rows written since the last
    // exchange and the rows removed after the first m_removalsPlaced removals it has seen.
    bool m_placesExact = false;
    size_t m_removalsPlaced = 0;
};

} // namespace srv
