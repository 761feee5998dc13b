// A desk without a window over a register store: the grid, its counts and the transfer record that
// the main window hands its store, and the record settings. FileDesk is the file store of a data
// folder of its own, held as the program holds it, at a time of day the test sets.
#pragma once

#include "core/cellstore.h"
#include "core/folderlock.h"
#include "register/registerstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QTemporaryDir>

#include <memory>
#include <string>

struct StoreDesk {
    StoreDesk() = default;
    virtual ~StoreDesk() = default; // a FileDesk is held as a StoreDesk
    StoreDesk(const StoreDesk&) = delete;
    StoreDesk& operator=(const StoreDesk&) = delete;

    CellStore cells{reg::kColumns};
    int32_t records = 0;
    int32_t next = 1;
    reg::RepairRecord transfer;
    reg::RecordSettings settings;
    std::unique_ptr<reg::RegisterStore> store;

    reg::RegisterGrid grid() { return {cells, records, next}; }
    // Opens the register into the grid; the settings it came with become the desk's.
    reg::Opening open();
    // Saves the grid with the desk's settings and counter.
    reg::StoreReport save();
    // Row `row` as the grid holds a record: its receipt number `row`, the client, in repair.
    void putRow(int row, const char* client);
    // A phone taken in under the next number, as the intake dialog writes it, and saved; its row.
    int intake(const std::string& client);
    // The record of `row` deleted and the register saved, as the main window deletes one.
    reg::StoreReport remove(int row);
    std::string cell(int column, int row) const { return std::string(cells.cell(column, row)); }
};

struct FileDesk : StoreDesk {
    QTemporaryDir dir;
    QDateTime clock{QDate(2025, 3, 7), QTime(14, 5, 9)};
    std::unique_ptr<FolderLock> lock;

    // Holds the folder and makes its file store, as a start does, and opens the register.
    reg::Opening start();
    QString path(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
};
