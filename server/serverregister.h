// The register kept on a PostgreSQL server that several desks share. Every change is one
// transaction; records carry a version, so a desk never overwrites what another desk stored since
// it loaded the record; every change is announced to the other desks (LISTEN/NOTIFY).
#pragma once

#include "core/result.h"
#include "register/history.h"
#include "register/record.h"
#include "server/connection.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct pg_conn;

namespace srv {

// The 22 texts of a register record, Windows-1251 bytes, at most 50 each (field order of "base.dat").
using Fields = std::array<std::string, reg::kFields>;
// A grid row's 17 cells.
using Columns = std::array<std::string, reg::kColumns>;

struct StoredRecord {
    Fields fields;
    qint64 version = 0;
    const std::string& receipt() const { return fields[reg::ReceiptNo]; }
};

// What the records carry besides their own columns, and the receipt counter: the register's one type.
using RecordSettings = reg::RecordSettings;

struct Snapshot {
    std::vector<StoredRecord> records; // register order
    RecordSettings recordSettings;
};

enum class Status {
    Conflict, // another desk changed the record since this desk loaded it; nothing was changed
    Gone,     // another desk deleted it; nothing was changed
    NotEmpty, // the server's register already holds records; nothing was moved
    Lost,     // the connection is gone; see Failure::mayHaveCommitted
    Failed,   // anything else; nothing was changed
};

// A transaction of apply as the server knows it: its number, and the server process that ran it.
struct Transaction {
    qint64 number = 0;
    int backend = 0;
};

struct Change {
    enum Kind { Insert, Update, Delete };
    Kind kind = Update;
    // Insert, Update: the row. For an insert the receipt number shown is a wish: when another desk
    // took it meanwhile the record gets the next free number.
    Columns columns;
    std::string receipt;      // Update, Delete: the stored receipt number
    qint64 version = 0;       // Update, Delete: the version this desk loaded
    int row = 0;              // Insert, Update: the grid row it came from, where known
    std::string restoredFrom; // Insert: a deleted record brought back, and its receipt when deleted
};

struct Applied {
    std::string receipt; // the number the record was stored under
    qint64 version = 0;  // its new version (0 after a delete)
};

// What apply stored: what the server gave each change, one entry per change, and its transaction.
struct Stored {
    std::vector<Applied> applied;
    Transaction transaction;
};

// Why a call to the server failed, what the user is told, and what the desk needs to go on.
struct Failure {
    Status status = Status::Failed;
    QString message;               // Russian, for the user
    std::string receipt;           // Conflict, Gone: the record's receipt number
    bool mayHaveCommitted = false; // Lost while committing: the server may hold the change
    Transaction transaction{};     // apply, lost while committing: for committed()
    std::vector<Applied> applied;  // apply, lost while committing: what the server gave each change
};
// A call to the server: its value, or why it failed.
template <typename T = void>
using ServerResult = Result<T, Failure>;
inline tl::unexpected<Failure> serverFailure(Status status, QString message, std::string receipt = {}) {
    return tl::unexpected(Failure{status, std::move(message), std::move(receipt), false, {}, {}});
}
// A call made while the desk has no connection: nothing was sent.
inline tl::unexpected<Failure> notConnected() {
    return serverFailure(Status::Lost, QStringLiteral("Нет связи с сервером базы."));
}

// One kind of notification per change: what the other desks need to fetch.
struct Notice {
    enum Kind { Inserted, Updated, Deleted, Settings, Everything };
    Kind kind = Everything;
    std::string receipt;
    bool own = false; // caused by this connection
};

// Where a load puts the records as they come: the register in chunks filled in parallel, each
// on a thread of its own; chunk i holds the records that follow those of chunk i - 1.
class LoadTarget {
public:
    virtual ~LoadTarget() = default;
    // Before any record: how many chunks there are.
    virtual void chunks(size_t count) = 0;
    // The next record of a chunk; may raise std::bad_alloc.
    virtual void take(size_t chunk, const Fields& fields, qint64 version) = 0;
    // A chunk that comes again from its start (the connection that brought it failed).
    virtual void restart(size_t chunk) = 0;
};

// What the server holds of the records some notices named, read at one moment.
struct Changed {
    std::vector<StoredRecord> records; // those the server holds, in register order
    std::vector<std::string> before;   // of each, the receipt before it in register order ("" for the first)
    std::optional<RecordSettings> recordSettings; // when asked for
};

class ServerRegister final : public QObject {
    Q_OBJECT
public:
    // `connectionName` must be unique in the process (one per desk).
    ServerRegister(const ConnectionSettings& settings, const QString& connectionName, QObject* parent = nullptr);
    ~ServerRegister() override;
    Q_DISABLE_COPY(ServerRegister)

    const ConnectionSettings& settings() const { return m_settings; }

    // Connects, creates or upgrades the tables, and listens for other desks' changes. Also the
    // reconnect after a lost connection.
    ServerResult<> connect();
    bool isConnected() const;
    // Asks the server whether the connection still holds; closes it when not.
    bool probe();
    void disconnect();

    // The whole register and the record settings, as of one moment.
    ServerResult<Snapshot> load();
    // The same into `target`, without a record held anywhere else on the way; gives the settings.
    ServerResult<RecordSettings> load(LoadTarget& target);
    // One record as stored now; nothing when it is gone.
    ServerResult<std::optional<StoredRecord>> fetch(const std::string& receipt);
    ServerResult<RecordSettings> fetchRecordSettings();
    // The records of these receipts as stored now (the settings too, `withSettings`), in one
    // transaction however many they are.
    ServerResult<Changed> fetchChanged(const std::vector<std::string>& receipts, bool withSettings);

    // Called once every change of apply is in, just before its COMMIT, with what the server gave
    // them and the transaction's number; a failure undoes the transaction (Status::Failed, its words).
    using BeforeCommit = std::function<Result<>(const Stored&)>;
    // One transaction: the record settings first (when given), then the changes in order. The
    // first conflict undoes all of it.
    ServerResult<Stored> apply(const std::vector<Change>& changes,
                               const std::optional<RecordSettings>& recordSettings,
                               const BeforeCommit& beforeCommit = {});
    // Whether the transaction of an earlier apply committed, asked once the connection that lost
    // its COMMIT's answer is made again: yes or no, or nothing when the server cannot tell (it is
    // too long ago, or still at work on it a few seconds on). A server process that still runs the
    // transaction for a client it has not noticed is gone is ended first, so the answer is final.
    ServerResult<std::optional<bool>> committed(const Transaction& transaction);

    // Moves the records of a "base.dat" (as the program reads them) with the settings of its last
    // record into the server's register; only into an empty one. Gives the records moved.
    ServerResult<int> importRegisterFile(const QString& path);
    // Writes the server's register as a "base.dat": every record with its 22 fields as stored and
    // the receipt counter. The old file stays as it was when anything fails. Gives the records written.
    ServerResult<int> exportRegisterFile(const QString& path);

    // The history the server keeps: one receipt's lines, newest first; or, `removalsOnly`, every
    // deletion and restoration, oldest first.
    ServerResult<std::vector<reg::HistoryLine>> readHistory(const std::string& receipt, bool removalsOnly);

signals:
    void notified(const srv::Notice& notice);

private:
    // Steps of a call answer a plain Result, made with core's ::failure; the member failure() makes
    // the Failure a call answers.
    Result<> ensureSchema();
    tl::unexpected<Failure> failure(const QString& what, bool committing = false);
    tl::unexpected<Failure> failure(const QSqlError& error, bool committing = false);
    bool notify(const std::string& payload);
    void onNotification(const QString& name, int source, const QVariant& payload);
    void passNotices();
    bool readMovedIn(qint64& moves);
    bool insertRecord(const Columns& columns, Applied& applied, bool restoral = false);
    // The insert that follows in this transaction brings back the record deleted under that receipt.
    bool markRestored(const std::string& receiptWhenDeleted);
    pg_conn* connectionHandle() const;
    ServerResult<RecordSettings> load(LoadTarget& target, bool share);
    Result<> copyRecords(pg_conn* conn, LoadTarget& target, bool share, bool& shareRefused);

    ConnectionSettings m_settings;
    QString m_name;
    QSqlDatabase m_db;
    QSqlError m_lastError;
    std::vector<Notice> m_pending;       // heard, not yet passed on
    std::set<std::string> m_pendingKeys; // kind, source and receipt of each of them
    qint64 m_movedIn = -1;               // orlakt_settings.moved_in when this desk last looked
};

// The schema version this program creates and understands.
int schemaVersion();

} // namespace srv
