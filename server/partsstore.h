// The parts kept on the server the register is on, over a connection of their own. The server keeps
// each part's stock as the sum of its movements and refuses one below zero; a desk locks the part
// before it takes from it, so that of two desks taking the last one, one gets it and the other is
// told what is left.
#pragma once

#include "parts/partsstore.h"
#include "server/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

namespace parts {
class FileParts;
}

namespace srv {

class ServerParts final : public parts::PartsStore {
public:
    explicit ServerParts(ConnectionSettings settings);
    ~ServerParts() override;
    ServerParts(const ServerParts&) = delete;
    ServerParts& operator=(const ServerParts&) = delete;

    Result<std::vector<parts::Part>> parts() override;
    Result<int64_t> addPart(const parts::Part& part) override;
    Result<void> changePart(const parts::Part& part) override;
    Result<void> move(const std::vector<parts::Move>& moves) override;
    Result<std::vector<parts::Movement>> movements(int64_t part) override;
    Result<std::vector<parts::UsedPart>> usedOn(const QString& receipt) override;
    Result<void> setUsed(const QString& receipt, const std::vector<parts::UsedPart>& wanted) override;
    // Nothing to do: the server's trigger gives the parts back with the deletion itself.
    Result<void> recordDeleted(const QString& receipt) override;
    Result<QStringList> recordRestored(const QString& deletedAs, const QString& receipt) override;

    // Moving a register between files and the server: the parts of the file database into the
    // server's (whose parts must be none yet), and the server's into a file database. Each gives
    // the parts moved.
    Result<int64_t> takeFrom(parts::FileParts& file);
    Result<int64_t> giveTo(parts::FileParts& file);

private:
    Result<QSqlDatabase*> db();
    // Runs `work` in one transaction; a lost connection is made again for the next call.
    Result<void> inTransaction(const std::function<Result<void>(QSqlDatabase&)>& work);
    Result<void> moveIn(QSqlDatabase& db, const std::vector<parts::Move>& moves);
    Result<std::vector<parts::UsedPart>> usedIn(QSqlDatabase& db, const QString& receipt);
    Result<std::vector<parts::Movement>> readMovements(const QString& where, const QVariant& value);

    ConnectionSettings m_settings;
    QString m_name;
    QSqlDatabase m_db; // made at the first call
};

} // namespace srv
