// The barcode and label settings of a desk whose register is on a server: the shop's part in the
// server's table orlakt_print_settings, the desk's in its data folder.
#pragma once

#include "printing/codesettings.h"
#include "server/connection.h"

#include <QSqlDatabase>

namespace srv {

class ServerPrintSettings final : public printing::CodeSettings {
public:
    ServerPrintSettings(ConnectionSettings settings, QString dataDir);
    ~ServerPrintSettings() override;

    // Read each time, so that a change made at another desk is printed at once; where the server
    // cannot be reached, the value read last (off before any).
    Result<bool> pageBarcode() override;
    Result<void> setPageBarcode(bool on) override;
    // The server's value, or why it could not be read.
    Result<bool> readPageBarcode();

private:
    Result<> connected();

    ConnectionSettings m_settings;
    QString m_name;
    QSqlDatabase m_db;
    bool m_made = false;
    bool m_last = false;
};

// The shop's barcode setting goes with the register: into the server from the data folder
// `dataDir` once its "base.dat" is moved in, and out of the server into the folder `folder` of a
// copy written as "base.dat" (its "orlakt.db" made only where the setting is on). A failure is
// what to tell.
Result<void> movePrintSettingsIn(const ConnectionSettings& settings, const QString& dataDir);
Result<void> copyPrintSettingsOut(const ConnectionSettings& settings, const QString& folder);

} // namespace srv
