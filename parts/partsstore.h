// Where the parts and their movements are kept, behind one interface chosen once at start with the
// register's store: the register's database "orlakt.db" in the data folder (parts/partsfile.h), or
// the server the register is on (server/partsstore.h). Every movement and the stock it changes are
// one transaction; no movement takes a part's stock below zero (the store refuses it and says so).
#pragma once

#include "core/result.h"
#include "parts/parts.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace parts {

class PartsStore {
public:
    virtual ~PartsStore() = default;

    // Every part, by name.
    virtual Result<std::vector<Part>> parts() = 0;
    // A new part (its stock 0), its id; or its name, article, price and minimum changed.
    virtual Result<int64_t> addPart(const Part& part) = 0;
    virtual Result<void> changePart(const Part& part) = 0;
    // Movements made in one transaction: all of them, or none (the first refusal is the failure).
    virtual Result<void> move(const std::vector<Move>& moves) = 0;
    // One part's movements, newest first.
    virtual Result<std::vector<Movement>> movements(int64_t part) = 0;
    // The parts a repair uses now, net of what it gave back, with the price of the last use.
    virtual Result<std::vector<UsedPart>> usedOn(const QString& receipt) = 0;

    // What the repair uses now is `wanted`: the movements between, in one transaction, read and
    // made under the same lock so that another desk's change in between is never lost.
    virtual Result<void> setUsed(const QString& receipt, const std::vector<UsedPart>& wanted) = 0;
    // The record `receipt` was deleted: its parts back into stock.
    virtual Result<void> recordDeleted(const QString& receipt) = 0;
    // The record deleted as `deletedAs` is back as `receipt`: the parts its deletion gave back
    // are used again. Those the stock no longer holds stay in stock; their messages are returned.
    virtual Result<QStringList> recordRestored(const QString& deletedAs, const QString& receipt) = 0;
};

} // namespace parts
