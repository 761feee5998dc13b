// The register kept on a server that several desks share, as the main window's store: the desk's
// protocol with the server (desksync.h: its state, the outbox, the reconnect and other desks'
// changes) under the store's interface, and the words the window shows of it. Also what the
// server settings dialog does with a server before the register moves there.
#pragma once

#include "register/registerstore.h"
#include "server/connection.h"
#include "server/serverregister.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace srv {

class DeskSync;
struct SyncReport;

class ServerStore final : public reg::RegisterStore {
public:
    // The register on the server `settings` names; what this desk could not send yet is kept at
    // `outboxPath` (in the data folder).
    ServerStore(const ConnectionSettings& settings, const QString& outboxPath);
    ~ServerStore() override;
    ServerStore(const ServerStore&) = delete;
    ServerStore& operator=(const ServerStore&) = delete;

    reg::Opening open(reg::RegisterGrid grid, reg::RepairRecord& transfer) override;
    reg::StoreReport save(reg::RegisterGrid grid, reg::RepairRecord& transfer,
                          const reg::RecordSettings& settings) override;
    Result<std::vector<reg::HistoryLine>> recordHistory(const QString& receipt) override;
    Result<std::vector<reg::DeletedRecord>> deletedRecords() override;
    void restoring(reg::RegisterGrid grid, const std::string& receipt, const std::string& deletedAs) override;
    int32_t freeReceiptNo(reg::RegisterGrid grid) const override;

    QString stateText() const override;
    bool warning() const override;
    int tickInterval() const override;
    void heartbeat() override;
    bool waiting() const override;
    reg::StoreReport tick(reg::RegisterGrid grid, const reg::RecordSettings& settings) override;
    void setNoticed(const std::function<void()>& noticed) override;
    bool takeNotices(reg::RegisterGrid grid, reg::StoreReport& report) override;
    int rowOf(reg::RegisterGrid grid, std::string_view receipt) override;
    bool hasKept() const override;
    reg::StoreReport sendKept(reg::RegisterGrid grid, const reg::RecordSettings& settings) override;
    QString unsentQuestion() const override;
    reg::StoreReport sendNow(reg::RegisterGrid grid, const reg::RecordSettings& settings) override;

    // The server settings dialog's steps, each with what to tell the user: a connection tried and
    // the records counted; "base.dat" at `registerPath` moved into the server's empty register
    // (the count, or why not); the server's register written as a "base.dat" at `path`.
    static QString check(const ConnectionSettings& settings);
    static Result<int> moveIn(const ConnectionSettings& settings, const QString& registerPath);
    static QString copyOut(const ConnectionSettings& settings, const QString& path);

private:
    // What the window shows of a step: the intakes the server numbered otherwise told first.
    static reg::StoreReport shown(SyncReport&& report);

    std::unique_ptr<DeskSync> m_sync;
    std::deque<Notice> m_notices; // other desks' changes not yet in the grid
    std::function<void()> m_noticed;
};

} // namespace srv
