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
    bool unsaved = false;            // a save the server did not take waits for the connection
    int ticks = 0;
};
