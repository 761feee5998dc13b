// What the main window keeps when its register lives on a server.
#pragma once

#include "register/windows/unit1.h"
#include "server/desksync.h"

#include <deque>
#include <memory>

struct TForm1::ServerSide {
    std::unique_ptr<srv::DeskSync> sync;
    std::deque<srv::Notice> notices; // other desks' changes not yet in the grid
};
