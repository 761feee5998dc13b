// What the main window keeps when its register lives on a server.
#pragma once

#include "register/unit1.h"
#include "server/serverregister.h"
#include "server/syncedregister.h"

#include <deque>
#include <memory>

struct TForm1::ServerSide {
    std::unique_ptr<srv::ServerRegister> link;
    srv::SyncedRegister synced;
    std::deque<srv::Notice> notices; // other desks' changes not yet in the grid
    bool unsaved = false;            // the grid holds changes the server did not take (shown above the grid)
    bool resend = false;             // ... which go again once the connection is back
    bool uncertain = false;          // the connection broke during a commit: whether it took is not known
    int ticks = 0;                   // ServerTimer's ticks, for the probe every fourth
};
