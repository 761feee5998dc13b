// What the main window keeps when its register lives on a server.
#pragma once

#include "register/unit1.h"
#include "server/outbox.h"
#include "server/serverregister.h"
#include "server/syncedregister.h"

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct TForm1::ServerSide {
    std::unique_ptr<srv::ServerRegister> link;
    srv::SyncedRegister synced;
    std::deque<srv::Notice> notices; // other desks' changes not yet in the grid
    bool unsaved = false;            // the grid holds changes the server did not take (shown above the grid)
    bool resend = false;             // ... which go again once the connection is back
    // A save whose COMMIT lost its answer: whether the server took it is asked once the connection
    // is back, and nothing more is sent before that (sent again, an intake could be stored twice).
    using Doubt = srv::Outbox::Doubt;
    std::optional<Doubt> doubt;
    // The numbers shown for intakes that a save could not bring to the server: their receipts may
    // be printed by the time the server takes them, perhaps under another number.
    std::set<std::string> unsentIntakes;
    int ticks = 0; // ServerTimer's ticks, for the probe every fourth
    // What an earlier run could not send, found in the data folder at start: sent once no dialog is open.
    std::optional<srv::Outbox> fromOutbox;
    bool outboxStored = false;  // the data folder holds this desk's outbox
    bool outboxFailed = false;  // ... which could not be written: closing loses the changes
    bool outboxForeign = false; // a file of that name that is no outbox could not be put aside
};
