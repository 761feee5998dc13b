// Where the main window's register is kept, behind one interface chosen once at start: the
// register's files in the data folder (register/filestore.h), or a server that several desks
// share (server/serverstore.h). The window hands a store its grid and shows what the store
// reports; it never asks which store it has.
#pragma once

#include "core/result.h"
#include "register/history.h"
#include "register/record.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CellStore;

namespace reg {

// The grid the register is shown in: its cells (row 0 the headers, records from row 1), how many
// records they hold, and the next receipt number an intake is offered.
struct RegisterGrid {
    CellStore& cells;
    int32_t& records;
    int32_t& nextReceiptNo;
};

// What a step of a store has for the window to show.
struct StoreReport {
    QStringList messages;                   // to tell the user, in order, each in a box of its own
    std::optional<RecordSettings> loaded;   // the settings the register came with
    std::optional<RecordSettings> settings; // settings to show in the dialogs too (another desk's, or kept ones)
    bool rowsChanged = false;               // records came or went
    bool cellsChanged = false;              // the store wrote into the grid's cells
    std::vector<int> rowsWritten;           // else the rows whose cells it wrote, where it knows them
};

// What opening the register did.
struct Opening : StoreReport {
    bool opened = false; // the register is in the grid (not: it could not be read whole, or was there already)
    QString retry;       // the register could not be reached: the question whether to try again
};

class RegisterStore {
public:
    virtual ~RegisterStore() = default;

    // Reads the register into the grid, behind the records it holds (none at start); `transfer`
    // is then the last record read.
    virtual Opening open(RegisterGrid grid, RepairRecord& transfer) = 0;
    // Keeps the register as the grid holds it now, with the record settings; `transfer` is the
    // record a file is written through (its receipt heading kept as it is).
    virtual StoreReport save(RegisterGrid grid, RepairRecord& transfer, const RecordSettings& settings) = 0;
    // One receipt's history, newest first; the deleted records not brought back since, the last
    // deleted first. A failure is what to tell the user.
    virtual Result<std::vector<HistoryLine>> recordHistory(const QString& receipt) = 0;
    virtual Result<std::vector<DeletedRecord>> deletedRecords() = 0;
    // The grid's record under `receipt` is a deleted one brought back, deleted as `deletedAs`: the
    // next save keeps it as a restoration.
    virtual void restoring(RegisterGrid grid, const std::string& receipt, const std::string& deletedAs) = 0;
    // The receipt number the next intake is offered, from the grid's next one on.
    virtual int32_t freeReceiptNo(RegisterGrid grid) const = 0;

    // A register other desks share; a store of the data folder's files has none of this.
    // The line above the grid, and whether it warns; empty where there is nothing to say.
    virtual QString stateText() const { return {}; }
    virtual bool warning() const { return false; }
    // How often the window's timer is to tick the store, in milliseconds; 0: never.
    virtual int tickInterval() const { return 0; }
    // Each tick: the connection looked at; then, where something waits for it (a reconnect,
    // changes to send, a save in doubt), the tick's work, which the window does while no dialog is open.
    virtual void heartbeat() {}
    virtual bool waiting() const { return false; }
    virtual StoreReport tick(RegisterGrid grid, const RecordSettings& settings);
    // Other desks' changes: `noticed` is called as the first of them comes; takeNotices puts what
    // came since into the grid (false: nothing came).
    virtual void setNoticed(const std::function<void()>& noticed);
    virtual bool takeNotices(RegisterGrid grid, StoreReport& report);
    // The row of a receipt among the grid's records, 0 when none.
    virtual int rowOf(RegisterGrid grid, std::string_view receipt);
    // What an earlier run could not send, sent once the windows are made.
    virtual bool hasKept() const { return false; }
    virtual StoreReport sendKept(RegisterGrid grid, const RecordSettings& settings);
    // At closing: the question to ask while changes are not on the server yet; empty when none
    // wait. sendNow tries once more at once.
    virtual QString unsentQuestion() const { return {}; }
    virtual StoreReport sendNow(RegisterGrid grid, const RecordSettings& settings);
};

} // namespace reg
