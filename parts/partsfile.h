// The parts kept in the register's database "orlakt.db" in the data folder (file mode). The
// database is opened at the first step that needs it; reading a folder without it makes none.
#pragma once

#include "core/sqlite.h"
#include "parts/partsstore.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace parts {

class FileParts final : public PartsStore {
public:
    // The database at `path`; `clock` gives the movements' time.
    FileParts(QString path, std::function<QDateTime()> clock);

    Result<std::vector<Part>> parts() override;
    Result<int64_t> addPart(const Part& part) override;
    Result<void> changePart(const Part& part) override;
    Result<void> move(const std::vector<Move>& moves) override;
    Result<std::vector<Movement>> movements(int64_t part) override;
    Result<std::vector<UsedPart>> usedOn(const QString& receipt) override;
    Result<void> setUsed(const QString& receipt, const std::vector<UsedPart>& wanted) override;
    Result<void> recordDeleted(const QString& receipt) override;
    Result<QStringList> recordRestored(const QString& deletedAs, const QString& receipt) override;

    // Every part and movement of `from` into this database, whose parts must be none yet (moving
    // a register between the server and the files). A movement keeps its time and author.
    Result<int64_t> takeAll(const std::vector<Part>& parts, const std::vector<Movement>& movements);
    // All movements, oldest first, for the same.
    Result<std::vector<Movement>> allMovements();

private:
    // The database, made where `create`; nothing (and no failure) where it is not there.
    Result<sql::Database*> db(bool create);
    // The moves in the open transaction; the first one the stock cannot give is the failure.
    Result<void> moveIn(sql::Database& db, const std::vector<Move>& moves);
    Result<std::vector<UsedPart>> usedIn(sql::Database& db, const QString& receipt);

    QString m_path;
    std::function<QDateTime()> m_clock;
    std::optional<sql::Database> m_db;
};

} // namespace parts
