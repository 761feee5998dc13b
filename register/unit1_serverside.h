// What the main window keeps when its register lives on a server.
#pragma once

#include "register/unit1.h"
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
    struct Doubt {
        std::vector<srv::Change> changes;
        std::vector<srv::Applied> applied; // what the server gave each change, if it took them
        std::optional<srv::Carried> carried;
        srv::Transaction transaction;
    };
    std::optional<Doubt> doubt;
    // The numbers shown for intakes that a save could not bring to the server: their receipts may
    // be printed by the time the server takes them, perhaps under another number.
    std::set<std::string> unsentIntakes;
    int ticks = 0; // ServerTimer's ticks, for the probe every fourth
};
