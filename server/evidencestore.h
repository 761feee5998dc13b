// The intake's evidence on the server (register/evidencestore.h): tables beside orlakt_record,
// tied to the records by receipt number, with the history written by the server's own triggers
// (a passcode named, never its value), on a connection of its own.
#pragma once

#include "register/evidencestore.h"
#include "server/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace srv {

namespace tables {
// The evidence's tables, their history triggers and rights (the step from version 5).
QStringList evidenceUpgrade(const QString& schema);
// The history's name of an evidence column; empty for any other.
QString evidenceFieldName(const QString& column);
} // namespace tables

class ServerEvidenceStore final : public reg::EvidenceStore {
public:
    explicit ServerEvidenceStore(const ConnectionSettings& settings);
    ~ServerEvidenceStore() override;
    ServerEvidenceStore(const ServerEvidenceStore&) = delete;
    ServerEvidenceStore& operator=(const ServerEvidenceStore&) = delete;

    Result<evidence::Condition> condition(const QString& receipt) override;
    Result<void> keep(const QString& receipt, const evidence::Condition& condition, const QString& action) override;
    Result<evidence::ActSettings> actSettings() override;
    Result<void> keepActSettings(const evidence::ActSettings& settings) override;
    Result<Everything> everything() override;
    Result<void> putIn(const Everything& all) override;
    // Whether the server's register holds no record (a register file may move in).
    Result<bool> registerEmpty();

private:
    // The connection, made where it is not (or was lost); its schema is the register's, which the
    // register's own connection made or upgraded.
    Result<void> connected();
    // Why `what` failed; a lost connection is closed, to be made again at the next call.
    QString failed(const QSqlError& error);
    Result<void> write(const QString& receipt, const evidence::Condition& c);

    ConnectionSettings m_settings;
    QString m_name;
    QSqlDatabase m_db;
    // A server that could not be reached is not tried again for a while: each try may wait for
    // the connection's timeout, and a desk without its server works on.
    std::optional<std::chrono::steady_clock::time_point> m_failedAt;
    QString m_failure;
    // As read or kept last: every print asks for them, and none waits for a server that is away.
    // Another desk's change is seen from this desk's next start.
    std::optional<evidence::ActSettings> m_act;
};

} // namespace srv
