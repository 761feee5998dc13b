// The register on a server as the main window's store.
#include "server/serverstore.h"

#include "core/cp1251.h"
#include "parts/partsfile.h"
#include "register/evidencestore.h"
#include "register/history.h"
#include "server/desksync.h"
#include "server/evidencestore.h"
#include "server/partsstore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace srv {

namespace {
// Puts the desk's exchange with the server behind the store interface the main window uses. Calls
// on the grid go to the one DeskSync, and the SyncReport that comes back passes through shown,
// which turns it into what the window displays. Notices from other desks are queued when the link
// emits them and reach the grid only when takeNotices is called. The static steps at the end need
// no store: each makes a ServerRegister of its own under a fresh connection name, which ends with
// the call.
int connections = 0;
// How often the window's timer ticks: every fourth tick asks the server whether the connection holds.
constexpr int kTickMilliseconds = 500;
} // namespace

// The counter is raised before it is used, so the first store connects as orlakt-desk-1 and the
// next as orlakt-desk-2; ServerRegister needs a name unique in the process.
ServerStore::ServerStore(const ConnectionSettings& settings, const QString& outboxPath)
    : m_sync(std::make_unique<DeskSync>(settings, QStringLiteral("orlakt-desk-%1").arg(++connections), outboxPath)) {
    ServerRegister& link = m_sync->link();
    QObject::connect(&link, &ServerRegister::notified, &link, [this](const Notice& n) {
        if (n.own)
            return;
        // Taken into the grid from the event loop, so that no handler of the desk is cut in two;
        // all that came by then are answered at once, by one read of the server.
        if (m_notices.empty() && m_noticed)
            m_noticed();
        // The callback runs only for the first notice into an empty queue, and before this push.
        // It must therefore schedule takeNotices rather than call it: called directly, takeNotices
        // would find the queue empty and return false. Three notices that arrive before the queue
        // is taken cause one callback.
        m_notices.push_back(n);
    });
}

// Defined here because the header only declares DeskSync, and the unique_ptr needs the whole type
// to delete it.
ServerStore::~ServerStore() = default;

reg::StoreReport ServerStore::shown(SyncReport&& report) {
    // Before the receipt can be printed: the number on it is the one the server gave.
    QStringList messages;
    // The pair holds the number shown first and the number stored second, while the sentence names
    // them the other way round. An intake shown as 120 and stored as 121 reads "№121: номер №120".
    for (const auto& [shownNo, storedNo] : report.renumberedIntakes)
        messages << QStringLiteral("Квитанция сохранена под номером №%1: номер №%2 тем временем занят на "
                                   "другом рабочем месте.")
                        .arg(cp1251::decode(storedNo), cp1251::decode(shownNo));
    messages << report.messages;
    // Moves the base part out of the report, so the messages have to be copied before this line.
    reg::StoreReport out = std::move(static_cast<reg::StoreReport&>(report));
    out.messages = std::move(messages);
    out.cellsChanged = true;
    return out;
}

reg::Opening ServerStore::open(reg::RegisterGrid grid, reg::RepairRecord&) {
    reg::Opening out;
    // Only a grid without records goes on to the server; an empty register is therefore opened
    // again on each call.
    if (grid.records != 0)
        return out; // loaded once, and kept up to date since
    SyncReport report;
    if (const ServerResult<> opened = m_sync->open(grid, report); !opened) {
        out.retry = QStringLiteral("Нет связи с сервером базы данных.\n%1\n\nПовторить попытку? "
                                   "Отмена — выйти из программы.")
                        .arg(opened.error().message);
        return out;
    }
    // Replaces just the StoreReport part of the answer; opened is set after it, once the sync has
    // succeeded.
    static_cast<reg::StoreReport&>(out) = shown(std::move(report));
    out.opened = true;
    return out;
}

reg::StoreReport ServerStore::save(reg::RegisterGrid grid, reg::RepairRecord&, const reg::RecordSettings& settings) {
    return shown(m_sync->save(grid, settings));
}

Result<std::vector<reg::HistoryLine>> ServerStore::recordHistory(const QString& receipt) {
    // Receipt numbers are kept as Windows-1251 bytes, so the window's text is encoded before it is
    // compared with them.
    ServerResult<std::vector<reg::HistoryLine>> lines = m_sync->link().readHistory(cp1251::encode(receipt), false);
    if (!lines)
        return failure(QStringLiteral("Историю записи не удалось прочитать с сервера. ") + lines.error().message);
    return std::move(*lines);
}

Result<std::vector<reg::DeletedRecord>> ServerStore::deletedRecords() {
    // No receipt is named, because this asks for the removals of the whole register; deletedFrom
    // then makes the list from those lines.
    const ServerResult<std::vector<reg::HistoryLine>> lines = m_sync->link().readHistory({}, true);
    if (!lines)
        return failure(QStringLiteral("Удалённые записи не удалось прочитать с сервера. ") + lines.error().message);
    return reg::deletedFrom(*lines);
}

void ServerStore::restoring(reg::RegisterGrid, const std::string& receipt, const std::string& deletedAs) {
    m_sync->restoring(receipt, deletedAs);
}

int32_t ServerStore::freeReceiptNo(reg::RegisterGrid grid) const {
    // The number is not checked against the server. If another desk takes it first, the record is
    // stored under another one and shown tells the user.
    return grid.nextReceiptNo; // the server gives every receipt a number of its own
}

QString ServerStore::stateText() const {
    return m_sync->stateText();
}

bool ServerStore::warning() const {
    return m_sync->warning();
}

int ServerStore::tickInterval() const {
    return kTickMilliseconds;
}

void ServerStore::heartbeat() {
    m_sync->heartbeat();
}

reg::StoreReport ServerStore::tick(reg::RegisterGrid grid, const reg::RecordSettings& settings) {
    return shown(m_sync->tick(grid, settings));
}

bool ServerStore::waiting() const {
    return m_sync->wantsTick();
}

void ServerStore::setNoticed(const std::function<void()>& noticed) {
    // A callback set while notices already wait is not called for them; the next call comes after
    // takeNotices has emptied the queue.
    m_noticed = noticed;
}

bool ServerStore::takeNotices(reg::RegisterGrid grid, reg::StoreReport& report) {
    if (m_notices.empty())
        return false;
    const std::vector<Notice> notices(m_notices.begin(), m_notices.end());
    // The queue is emptied before the sync reads the server. A notice heard during that read then
    // enters an empty queue and calls m_noticed again, instead of being cleared unread.
    m_notices.clear();
    SyncReport taken;
    m_sync->takeNotices(grid, notices, taken);
    // Read before shown takes the report, and needed after it, since shown sets cellsChanged to
    // true on every report.
    const bool moved = taken.rowsMoved;
    report = shown(std::move(taken));
    // An edit or an intake at the end repaints its own row only.
    report.cellsChanged = moved;
    // Once rows have moved the whole grid is repainted, so a list of single rows has no use.
    if (moved)
        report.rowsWritten.clear();
    return true;
}

int ServerStore::rowOf(reg::RegisterGrid grid, std::string_view receipt) {
    return m_sync->rowOf(grid, receipt);
}

bool ServerStore::hasKept() const {
    return m_sync->hasKept();
}

reg::StoreReport ServerStore::sendKept(reg::RegisterGrid grid, const reg::RecordSettings& settings) {
    return shown(m_sync->sendKept(grid, settings));
}

QString ServerStore::unsentQuestion() const {
    // An empty question means that nothing is waiting to be sent and there is nothing to ask.
    if (!m_sync->hasUnsent())
        return {};
    const QString kept = m_sync->keptInFolder()
                             ? QStringLiteral("Они записаны в папке с базой и будут отправлены при следующем "
                                              "запуске программы.")
                             : QStringLiteral("Записать их в папку с базой не удалось: закрыв программу, вы их "
                                              "потеряете.");
    return QStringLiteral("Изменения не сохранены на сервере. %1\n\nПодождать и попробовать отправить их сейчас? "
                          "Отмена — закрыть программу.")
        .arg(kept);
}

reg::StoreReport ServerStore::sendNow(reg::RegisterGrid grid, const reg::RecordSettings& settings) {
    // When the state is Refused but the link is up, the differences are worked out and sent again
    // by a full save. In other states the heartbeat runs first, and a tick follows only if the
    // sync then wants one; otherwise the report is empty.
    if (m_sync->state() == SyncState::Refused && m_sync->link().isConnected())
        return shown(m_sync->save(grid, settings));
    m_sync->heartbeat();
    return m_sync->wantsTick() ? shown(m_sync->tick(grid, settings)) : reg::StoreReport();
}

namespace {
// Dialog connections have a prefix and a counter of their own, so they cannot share a name with a
// desk's connection that is still open.
QString dialogConnection() {
    static int checks = 0;
    return QStringLiteral("orlakt-dialog-%1").arg(++checks);
}
} // namespace

QString ServerStore::check(const ConnectionSettings& settings) {
    ServerRegister server(settings, dialogConnection());
    // connect also creates or upgrades the tables, so even a check can change the server.
    if (const ServerResult<> connected = server.connect(); !connected)
        return QStringLiteral("Подключиться не удалось. %1").arg(connected.error().message);
    const ServerResult<Snapshot> loaded = server.load();
    return loaded
               ? QStringLiteral("Подключение установлено. Записей в базе на сервере: %1.").arg(loaded->records.size())
               : loaded.error().message;
}

// The evidence in the register's database beside a register file.
static QString databaseBeside(const QString& registerPath) {
    // Only the folder of the path counts: two register files in one folder share one database.
    return QFileInfo(registerPath).dir().filePath(reg::kDatabaseFileName);
}

// Evidence, records and parts move in that order, each as a step of its own. An error in reading
// the evidence ends the move before any record is sent.
Result<int> ServerStore::moveIn(const ConnectionSettings& settings, const QString& registerPath) {
    ServerRegister server(settings, dialogConnection());
    if (const ServerResult<> connected = server.connect(); !connected)
        return failure(connected.error().message);
    // The register's evidence goes first, into an empty register only: put in again over itself,
    // it is the same, so a move that fails after it can be tried again.
    reg::FileEvidenceStore evidenceFile(databaseBeside(registerPath), [] { return QDateTime::currentDateTime(); });
    const Result<reg::EvidenceStore::Everything> evidence = evidenceFile.everything();
    if (!evidence)
        return failure(evidence.error());
    if (!evidence->conditions.empty() || evidence->settings) {
        ServerEvidenceStore evidenceOnServer(settings);
        const Result<bool> empty = evidenceOnServer.registerEmpty();
        if (!empty)
            return failure(empty.error());
        // A register that already holds records gets no evidence, and no error here: the import
        // below refuses it and gives the message.
        if (*empty)
            if (const Result<void> put = evidenceOnServer.putIn(*evidence); !put)
                return failure(put.error());
    }
    ServerResult<int> moved = server.importRegisterFile(registerPath);
    if (!moved)
        return failure(moved.error().message);
    // The parts beside the register go with it.
    parts::FileParts file(QFileInfo(registerPath).dir().filePath(reg::kDatabaseFileName), {});
    ServerParts onServer(settings);
    // The records are already on the server at this point, so the error also tells how many were
    // moved.
    if (const Result<int64_t> partsMoved = onServer.takeFrom(file); !partsMoved)
        return failure(QStringLiteral("Записей перенесено: %1, но запчасти не перенесены. %2")
                           .arg(*moved)
                           .arg(partsMoved.error()));
    return *moved;
}

QString ServerStore::copyOut(const ConnectionSettings& settings, const QString& path) {
    ServerRegister server(settings, dialogConnection());
    // The export runs only after a successful connect; otherwise the connect's failure becomes the
    // result.
    const ServerResult<int> written = server.connect().and_then([&] { return server.exportRegisterFile(path); });
    if (!written)
        return written.error().message;
    QString told =
        QStringLiteral("Записано записей: %1 в файл %2.").arg(*written).arg(QDir::toNativeSeparators(path));
    // With its evidence and its parts in the register's database beside it.
    ServerEvidenceStore evidenceOnServer(settings);
    const Result<reg::EvidenceStore::Everything> evidence = evidenceOnServer.everything();
    // Starts as a success or as the reading error, so that a failed read and a failed write are
    // told by the same sentence below. Neither ends the call, since the register file is already
    // written.
    Result<void> put = evidence ? Result<void>() : Result<void>(failure(evidence.error()));
    if (evidence && (!evidence->conditions.empty() || evidence->settings))
        put = reg::FileEvidenceStore(databaseBeside(path), [] {
                  return QDateTime::currentDateTime();
              }).putIn(*evidence);
    if (!put)
        told += QStringLiteral(" Состояние телефонов не записано: %1").arg(put.error());
    parts::FileParts file(QFileInfo(path).dir().filePath(reg::kDatabaseFileName), {});
    ServerParts partsOnServer(settings);
    const Result<int64_t> partsWritten = partsOnServer.giveTo(file);
    if (!partsWritten)
        told += QStringLiteral(" Запчасти не записаны: %1").arg(partsWritten.error());
    else if (*partsWritten > 0)
        told += QStringLiteral(" Запчастей записано: %1.").arg(*partsWritten);
    // Zero parts add nothing to the text.
    return told;
}

} // namespace srv
