// Where the shared register lives: the connection settings in the data folder's "server.ini", the
// connection itself, and what a failed connection means, in the user's words.
#pragma once

#include "core/result.h"

#include <QString>

#include <optional>

class QSqlDatabase;
class QSqlError;

namespace srv {

// Without this file in the data folder the program keeps its register in "base.dat".
inline constexpr const char* kSettingsFileName = "server.ini";

// Host, port, database, user and TLS. No password: libpq takes it from the user's password file
// (~/.pgpass, or the file PGPASSFILE names) or the server authenticates the user by its own means.
struct ConnectionSettings {
    QString host; // a name, an address, or a socket folder (starting with "/"); empty: the local default
    int port = 5432;
    QString database;
    QString user;
    // How the server names this desk (its connections' application_name); empty: this computer's name.
    QString desk = {};
    // libpq's sslmode (one of kSslModes; empty: libpq's own default, "prefer") and, for verify-ca and
    // verify-full, the file of the root certificate the server's must be signed by (empty: libpq's
    // ~/.postgresql/root.crt).
    QString sslMode = {};
    QString sslRootCert = {};
    bool operator==(const ConnectionSettings&) const = default;
};

// The modes of TLS a connection may ask for, as libpq names them, with what each means, in Russian.
struct SslMode {
    const char* name;
    const char* meaning;
};
inline constexpr SslMode kSslModes[] = {
    {"disable", "без шифрования"},
    {"allow", "шифровать, если сервер требует"},
    {"prefer", "шифровать, если сервер может"},
    {"require", "шифровать без проверки"},
    {"verify-ca", "проверять сертификат"},
    {"verify-full", "проверять сертификат и имя"},
};

// Nothing when the file does not exist. A file without a database name is still read: connecting
// then says what is missing.
std::optional<ConnectionSettings> readConnectionSettings(const QString& path);
// Replaces the file as a whole.
Result<void> writeConnectionSettings(const QString& path, const ConnectionSettings& settings);

// What every connection of the program asks for besides its settings: a dead server or network is
// noticed within seconds rather than at the system's TCP timeout, on both ends (the server's side
// too, so that a desk gone mid-save does not hold its locks for hours); no statement waits for a
// lock or for the server longer than a few seconds; and the server lists it as ours.
inline constexpr int kStatementSeconds = 5; // the longest wait of one statement, as below
struct ConnectOption {
    const char* key;
    const char* value;
};
inline constexpr ConnectOption kConnectOptions[] = {
    {"connect_timeout", "5"},
    {"keepalives", "1"},
    {"keepalives_idle", "5"},
    {"keepalives_interval", "2"},
    {"keepalives_count", "2"},
    {"tcp_user_timeout", "10000"},
    {"application_name", "orlakt"},
    {"options", "-c lock_timeout=3s -c statement_timeout=5s -c idle_in_transaction_session_timeout=10s "
                "-c tcp_keepalives_idle=5 -c tcp_keepalives_interval=2 -c tcp_keepalives_count=2 "
                "-c tcp_user_timeout=10000"},
};

// The desk's name as its connections give it to the server: letters, digits, ".", "-" and "_" of
// `settings.desk` or this computer's name, at most 63 of them.
QString deskName(const ConnectionSettings& settings);

// Opens `db` (a QPSQL connection of any name) with these settings; or why not, in Russian.
Result<> openConnection(QSqlDatabase& db, const ConnectionSettings& settings);

// Qt's PostgreSQL driver is not installed: which package to install, in Russian.
QString missingDriverText();

// What failed, in Russian, from the driver's error.
QString describeConnectionError(const QSqlError& error, const ConnectionSettings& settings);

} // namespace srv
