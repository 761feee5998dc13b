// A desk through its windows on a register kept on the server: a program in a data folder of its
// own whose settings file names the server, and the steps a person takes there.
#pragma once

#include "server/connection.h"
#include "testsupport.h"

#include <string>
#include <vector>

struct Desk : Fixture {
    explicit Desk(const srv::ConnectionSettings& s);
    // The program goes before the fixture checks the questions asked.
    ~Desk();
    // Starts the program and runs its first tick.
    Program& begin();
    std::string cell(int column, int row) const;
    // Takes a phone in, answering "Нет" at the print prompt; returns the receipt line shown.
    QString intake(const QString& client) { return takeIn(*this, client); }
    // Edits the client name of a row in the editing dialog and accepts.
    void edit(int row, const QString& client);
    // Deletes the record of a row, confirming.
    void remove(int row);
    // The receipt numbers of the grid's records, in order.
    std::vector<std::string> receipts() const;
};
