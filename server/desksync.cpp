// The desk's protocol with the server: saves that send only what changed, a save in doubt, what
// could not be sent kept in the data folder, the reconnect and other desks' changes.
#include "server/desksync.h"

#include "core/convert.h"
#include "core/cp1251.h"
#include "register/deletion.h"
#include "register/search.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace srv {

namespace {
// A receipt number as the program reads numbers; 0 when it is none.
int32_t receiptValue(std::string_view receipt) {
    int n = 0;
    return tryStrToInt(receipt, n) ? n : 0;
}

QString renumberedText(const std::string& shown, const std::string& stored) {
    return QStringLiteral("Квитанция № %1 сохранена на сервере под номером %2: номер %1 тем временем занят на другом "
                          "рабочем месте.")
        .arg(cp1251::decode(shown), cp1251::decode(stored));
}

const QString kPrintAgain = QStringLiteral("\nЕсли квитанция уже напечатана, выберите запись в таблице и напечатайте "
                                           "квитанцию снова: «Действия», «Печать».");

// What the server says of a save whose COMMIT went unanswered.
enum class Verdict { Stored, NotStored, CannotTell, NoConnection };
Verdict askCommitted(ServerRegister& link, const Transaction& transaction) {
    const ServerResult<std::optional<bool>> asked = link.committed(transaction);
    if (!asked)
        return asked.error().status == Status::Lost ? Verdict::NoConnection : Verdict::CannotTell;
    if (!*asked)
        return Verdict::CannotTell;
    return **asked ? Verdict::Stored : Verdict::NotStored;
}

// The receipts a save in doubt touched, as the user is asked to look at them: "№12, №15".
QString receiptsOf(const std::vector<Change>& changes) {
    QStringList receipts;
    for (const Change& change : changes)
        receipts << QStringLiteral("№") + cp1251::decode(change.kind == Change::Insert
                                                             ? change.columns[reg::ReceiptNo]
                                                             : change.receipt);
    return receipts.join(QStringLiteral(", "));
}
} // namespace

DeskSync::DeskSync(const ConnectionSettings& settings, const QString& connectionName, const QString& outboxPath)
    : m_link(std::make_unique<ServerRegister>(settings, connectionName)), m_outboxPath(outboxPath) {}

QString DeskSync::stateText() const {
    const bool unsaved = m_state != SyncState::Synced;
    if (unsaved && !m_link->isConnected())
        return QStringLiteral("Нет связи с сервером: изменения не сохранены");
    if (unsaved)
        return QStringLiteral("Изменения не сохранены на сервере");
    if (!m_link->isConnected())
        return QStringLiteral("Нет связи с сервером");
    return QStringLiteral("База на сервере: %1").arg(m_link->settings().database);
}

bool DeskSync::warning() const {
    return !m_link->isConnected() || m_state != SyncState::Synced;
}

bool DeskSync::wantsTick() const {
    return m_kept || !m_link->isConnected() || m_state == SyncState::Unsent || m_state == SyncState::InDoubt;
}

int DeskSync::rowOf(DeskGrid grid, std::string_view receipt) {
    if (receipt.empty() || !grid.cells.watched())
        return reg::findReceipt(grid.cells, receipt, grid.records);
    auto holds = [&](int row) {
        return row > 0 && row <= grid.records && grid.cells.cell(reg::ReceiptNo, row) == receipt;
    };
    if (const int hint = m_synced.rowHint(receipt); holds(hint))
        return hint;
    // A record not where the synced state saw it, or one it does not know: a row written since the
    // last exchange holds it, or, once no row moved since the places were made, no row does.
    int written = 0;
    for (const auto& [row, before] : grid.cells.touchedRows())
        if ((!written || row < written) && holds(row))
            written = row;
    if (grid.cells.removedRows().size() > m_removalsPlaced)
        m_placesExact = false;
    if (written || !m_synced.knows(receipt) || m_placesExact)
        return written;
    m_synced.placeAll(grid.cells, grid.records);
    m_placesExact = true;
    m_removalsPlaced = grid.cells.removedRows().size();
    const int placed = m_synced.rowHint(receipt);
    return holds(placed) ? placed : 0;
}

void DeskSync::settle(DeskGrid grid) {
    if (grid.cells.removedRows().size() > m_removalsPlaced)
        m_placesExact = false;
    m_synced.settled(grid.cells);
    m_removalsPlaced = 0;
}

// The register as the server has it, into the grid under its header row.
ServerResult<> DeskSync::loadGrid(DeskGrid grid, SyncReport& report) {
    GridLoad load;
    ServerResult<RecordSettings> loaded = m_link->load(load);
    if (!loaded)
        return tl::unexpected(std::move(loaded.error()));
    const RecordSettings& recordSettings = *loaded;
    CellStore fresh(reg::kColumns);
    for (int c = 0; c < reg::kColumns; ++c)
        fresh.setCell(c, 0, grid.cells.cell(c, 0));
    grid.records = int32_t(load.records());
    load.finish(fresh, 1, m_synced, recordSettings);
    grid.cells = std::move(fresh);
    m_placesExact = true;
    m_removalsPlaced = 0;
    grid.nextReceiptNo = std::max(grid.nextReceiptNo, recordSettings.nextReceiptNo);
    report.loaded = recordSettings;
    report.rowsChanged = true;
    return {};
}

ServerResult<> DeskSync::open(DeskGrid grid, SyncReport& report) {
    if (ServerResult<> connected = m_link->connect(); !connected)
        return connected;
    if (ServerResult<> loaded = loadGrid(grid, report); !loaded)
        return loaded;

    Result<std::optional<Outbox>> kept = readOutbox(m_outboxPath);
    m_kept = kept ? *kept : std::nullopt;
    m_outboxStored = m_kept.has_value();
    if (!kept) {
        const QString aside = m_outboxPath + QStringLiteral(".unread-") +
                              QDateTime::currentDateTime().toString("yyyy-MM-dd-HH-mm-ss");
        const bool moved = QFile::rename(m_outboxPath, aside);
        report.messages
            << QStringLiteral("Файл «%1» с изменениями, не отправленными на сервер в прошлый раз, не "
                              "удалось прочитать. %2")
                   .arg(QFileInfo(m_outboxPath).fileName(),
                        moved ? QStringLiteral("Он сохранён под именем «%1».").arg(QFileInfo(aside).fileName())
                              : QStringLiteral("Он оставлен как есть."));
        m_outboxForeign = m_outboxFailed = !moved; // written over, it would be lost
    }
    return {};
}

// Keeps what the server has not confirmed in the data folder, or removes it once the server has all.
void DeskSync::keep(DeskGrid grid, const RecordSettings& recordSettings, SyncReport& report) {
    if (m_kept || m_outboxForeign)
        return; // the earlier run's changes are not in the grid yet, or the file there is not one: it stays
    Outbox o;
    if (m_state != SyncState::Synced) {
        Differences d = m_synced.differences(grid.cells, recordSettings);
        o.pending = std::move(d.changes);
        o.recordSettings = std::move(d.recordSettings);
        o.doubt = m_doubt;
        o.unsentIntakes.assign(m_unsentIntakes.begin(), m_unsentIntakes.end());
    }
    if (o.empty() && !m_outboxStored)
        return;
    if (Result<void> stored = storeOutbox(m_outboxPath, o); stored) {
        m_outboxStored = !o.empty();
        m_outboxFailed = false;
    } else {
        m_outboxFailed = true;
        report.messages << QStringLiteral("Изменения, не сохранённые на сервере, не удалось записать в папку с "
                                          "базой (%1). Не закрывайте программу, пока связь с сервером не "
                                          "восстановится.")
                               .arg(stored.error());
    }
}

Result<> DeskSync::keepInDoubt(const Differences& sent, const Stored& ready) {
    // With no file in the folder a kill after the COMMIT leaves nothing to send again; an earlier
    // run's file lists no change of this save until it is in the grid.
    if (!m_outboxStored || m_kept || m_outboxForeign)
        return {};
    Outbox o;
    o.pending = sent.changes;
    o.recordSettings = sent.recordSettings;
    o.doubt = Outbox::Doubt{sent.changes, ready.applied, sent.recordSettings, ready.transaction};
    o.unsentIntakes.assign(m_unsentIntakes.begin(), m_unsentIntakes.end());
    if (Result<void> stored = storeOutbox(m_outboxPath, o); !stored)
        // The file as it is would send the changes again after a kill: nothing is committed.
        return ::failure(QStringLiteral("Изменения, не сохранённые на сервере, не удалось записать в папку с "
                                        "базой (%1), и они не отправлены: иначе сервер мог бы получить их "
                                        "дважды.")
                             .arg(stored.error()));
    return {};
}

void DeskSync::takeApplied(DeskGrid grid, const std::vector<Change>& changes, const std::vector<Applied>& applied,
                           SyncReport& report) {
    QStringList renumbered;
    for (size_t i = 0; i < changes.size(); ++i) {
        const Change& change = changes[i];
        m_synced.markApplied(change, applied[i]);
        if (change.kind != Change::Insert)
            continue;
        // Another desk took the number shown: the record and its receipt carry the one it got.
        const std::string& shown = change.columns[reg::ReceiptNo];
        int row = change.row;
        if (row <= 0 || row > grid.records || grid.cells.cell(reg::ReceiptNo, row) != shown)
            row = rowOf(grid, shown);
        m_synced.place(applied[i].receipt, row);
        if (row > 0 && shown != applied[i].receipt) {
            grid.cells.setCell(reg::ReceiptNo, row, applied[i].receipt);
            report.renumberedRows.push_back(row);
            // A receipt printed while the intake waited for the server shows the old number.
            if (m_unsentIntakes.count(shown))
                renumbered << renumberedText(shown, applied[i].receipt);
            else
                report.renumberedIntakes.emplace_back(shown, applied[i].receipt);
        }
        m_unsentIntakes.erase(shown);
        if (const int32_t n = receiptValue(applied[i].receipt); n > 0 && n >= grid.nextReceiptNo)
            grid.nextReceiptNo = n + 1;
    }
    if (!renumbered.isEmpty())
        report.messages << renumbered.join(QLatin1Char('\n')) + kPrintAgain;
}

// The connection is back after a save whose COMMIT went unanswered: the server tells whether it
// committed it. Stays in doubt only while the connection is gone again.
void DeskSync::settleDoubt(DeskGrid grid, const RecordSettings& recordSettings, SyncReport& report) {
    const Verdict verdict = askCommitted(*m_link, m_doubt->transaction);
    if (verdict == Verdict::NoConnection)
        return;
    if (verdict == Verdict::Stored) {
        const Outbox::Doubt doubt = *m_doubt;
        takeApplied(grid, doubt.changes, doubt.applied, report);
        if (doubt.recordSettings)
            m_synced.markRecordSettingsApplied(*doubt.recordSettings);
        m_doubt.reset();
        m_state = m_synced.differences(grid.cells, recordSettings).empty() ? SyncState::Synced : SyncState::Unsent;
        keep(grid, recordSettings, report);
        report.messages << QStringLiteral(
            "Связь с сервером восстановлена. Последнее изменение сохранено на сервере.");
    } else if (verdict == Verdict::NotStored) {
        // Not stored: the grid still holds it, and it goes as a change that never reached the server.
        m_doubt.reset();
        m_state = SyncState::Unsent;
        keep(grid, recordSettings, report);
        report.messages << QStringLiteral("Связь с сервером восстановлена. Последнее изменение сервер не "
                                          "сохранил; оно отправлено снова.");
    } else {
        // The server cannot tell: what it holds is shown, and the receipts to look at are named.
        const QString receipts = receiptsOf(m_doubt->changes);
        reloadAll(grid, report);
        if (!m_link->isConnected())
            return;
        m_doubt.reset();
        m_state = SyncState::Synced;
        keep(grid, recordSettings, report);
        report.messages << QStringLiteral("Связь с сервером восстановлена. Таблица показывает то, что сохранено "
                                          "на сервере: проверьте последнее изменение (квитанции %1).")
                               .arg(receipts);
    }
}

SyncReport DeskSync::save(DeskGrid grid, const RecordSettings& recordSettings) {
    SyncReport report;
    Differences d = m_synced.differences(grid.cells, recordSettings);
    if (d.empty() && m_state != SyncState::InDoubt) {
        settle(grid);
        m_state = SyncState::Synced;
        keep(grid, recordSettings, report);
        return report;
    }
    ServerResult<Stored> out;
    if (!m_link->isConnected()) {
        // Nothing was sent: the change waits in the grid and goes once the server is back.
        if (ServerResult<> connected = m_link->connect(); !connected)
            out = serverFailure(Status::Lost,
                                QStringLiteral("Связь с сервером базы потеряна. ") + connected.error().message);
    }
    if (out && m_state == SyncState::InDoubt) {
        // What the save in doubt did decides what this one sends.
        settleDoubt(grid, recordSettings, report);
        if (m_doubt)
            out = serverFailure(Status::Lost, QStringLiteral("Связь с сервером базы потеряна."));
        else
            d = m_synced.differences(grid.cells, recordSettings);
        if (out && d.empty()) {
            settle(grid);
            m_state = SyncState::Synced;
            keep(grid, recordSettings, report);
            return report;
        }
    }
    for (Change& change : d.changes)
        if (const auto back = m_restoring.find(change.columns[reg::ReceiptNo]);
            change.kind == Change::Insert && back != m_restoring.end())
            change.restoredFrom = back->second;
    if (out)
        out = m_link->apply(d.changes, d.recordSettings, [&](const Stored& ready) { return keepInDoubt(d, ready); });
    if (out) {
        m_restoring.clear();
        takeApplied(grid, d.changes, out->applied, report);
        if (d.recordSettings)
            m_synced.markRecordSettingsApplied(*d.recordSettings);
        settle(grid);
        m_state = SyncState::Synced;
        keep(grid, recordSettings, report);
        return report;
    }
    const Failure& failed = out.error();
    // Not on the server yet: their receipts may be printed before it takes them.
    for (const Change& change : d.changes)
        if (change.kind == Change::Insert)
            m_unsentIntakes.insert(change.columns[reg::ReceiptNo]);
    switch (failed.status) {
    case Status::Conflict:
    case Status::Gone:
        report.messages << failed.message;
        reloadRecord(grid, failed.receipt, report);
        keep(grid, recordSettings, report); // what is left of it goes with the next save
        break;
    case Status::Lost:
        if (failed.mayHaveCommitted) {
            // Sending it again could store an intake twice: once back, the server is asked whether it was committed.
            m_doubt = Outbox::Doubt{d.changes, failed.applied, d.recordSettings, failed.transaction};
            m_state = SyncState::InDoubt;
            keep(grid, recordSettings, report);
            report.messages << failed.message + QStringLiteral(" Когда связь восстановится, таблица покажет то, что "
                                                               "сохранено на сервере.");
        } else {
            if (m_state != SyncState::InDoubt)
                m_state = SyncState::Unsent;
            keep(grid, recordSettings, report);
            report.messages << failed.message + QStringLiteral(" Изменения не сохранены на сервере; они будут "
                                                               "отправлены, когда связь восстановится.");
        }
        break;
    default:
        // Refused for good: sending it again by itself would only be refused again; the next save tries.
        m_state = SyncState::Refused;
        keep(grid, recordSettings, report);
        report.messages << failed.message + QStringLiteral(" Изменения не сохранены на сервере.");
        break;
    }
    return report;
}

void DeskSync::putRecord(DeskGrid grid, int row, const StoredRecord& record) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = record.fields[size_t(reg::fieldOfColumn(c))];
    grid.cells.setRow(row, texts);
    m_synced.remember(record, row);
}

void DeskSync::reloadRecord(DeskGrid grid, const std::string& receipt, SyncReport& report) {
    const ServerResult<std::optional<StoredRecord>> fetched = m_link->fetch(receipt);
    if (!fetched)
        return;
    const std::optional<StoredRecord>& record = *fetched;
    const int row = rowOf(grid, receipt);
    if (record && row > 0) {
        putRecord(grid, row, *record);
    } else if (record) {
        // Deleted here, kept there: the whole register again, so that the record is back in its place.
        reloadAll(grid, report);
    } else if (row > 0) {
        reg::removeRecord(grid.cells, row);
        --grid.records;
        m_synced.forget(receipt);
        report.rowsChanged = true;
    } else {
        m_synced.forget(receipt);
    }
}

void DeskSync::reloadAll(DeskGrid grid, SyncReport& report) {
    if (loadGrid(grid, report))
        m_unsentIntakes.clear(); // the grid is the server's now
}

void DeskSync::heartbeat() {
    // A connection that died while nothing was sent shows as lost within two seconds.
    if (++m_ticks % 4 == 0 && m_link->isConnected())
        m_link->probe();
}

SyncReport DeskSync::tick(DeskGrid grid, const RecordSettings& recordSettings) {
    SyncReport report;
    if (m_kept)
        return sendKept(grid, recordSettings);
    if (m_link->isConnected() && m_state != SyncState::Unsent && m_state != SyncState::InDoubt)
        return report;
    if (!m_link->isConnected() && !m_link->connect())
        return report;
    // Back: whether a save in doubt was stored, then what this desk could not send; then the register
    // as the server has it, with whatever the other desks did meanwhile (a change the server refused
    // stays in the grid).
    if (m_state == SyncState::InDoubt)
        settleDoubt(grid, recordSettings, report);
    if (m_state == SyncState::Unsent) {
        SyncReport saved = save(grid, recordSettings);
        report.messages << saved.messages;
        report.renumberedRows.insert(report.renumberedRows.end(), saved.renumberedRows.begin(),
                                     saved.renumberedRows.end());
        report.renumberedIntakes.insert(report.renumberedIntakes.end(), saved.renumberedIntakes.begin(),
                                        saved.renumberedIntakes.end());
        if (saved.loaded)
            report.loaded = saved.loaded;
        report.rowsChanged = report.rowsChanged || saved.rowsChanged;
    }
    if (m_link->isConnected() && m_state == SyncState::Synced)
        reloadAll(grid, report);
    return report;
}

// The changes an earlier run kept: into the grid against the versions they were made on, then
// sent as a save of this run (a record changed elsewhere meanwhile is refused and told as always).
SyncReport DeskSync::sendKept(DeskGrid grid, const RecordSettings& now) {
    SyncReport report;
    if (!m_kept)
        return report;
    if (!m_link->isConnected() && !m_link->connect())
        return report;
    Outbox o = std::move(*m_kept);
    m_kept.reset();
    std::vector<Change> pending = o.pending;
    std::optional<RecordSettings> recordSettings = o.recordSettings;
    const std::set<std::string> unsent(o.unsentIntakes.begin(), o.unsentIntakes.end());
    QStringList told;
    if (o.doubt) {
        const Verdict verdict = askCommitted(*m_link, o.doubt->transaction);
        if (verdict == Verdict::NoConnection) {
            m_kept = std::move(o);
            return report;
        }
        if (verdict == Verdict::Stored) {
            pending = pendingAfterApplied(o);
            if (recordSettings && o.doubt->recordSettings && *recordSettings == *o.doubt->recordSettings)
                recordSettings.reset();
            for (size_t i = 0; i < o.doubt->changes.size() && i < o.doubt->applied.size(); ++i) {
                const Change& c = o.doubt->changes[i];
                const std::string& stored = o.doubt->applied[i].receipt;
                if (c.kind == Change::Insert && c.columns[reg::ReceiptNo] != stored &&
                    unsent.count(c.columns[reg::ReceiptNo]))
                    told << renumberedText(c.columns[reg::ReceiptNo], stored);
            }
        } else if (verdict == Verdict::CannotTell) {
            // The server cannot tell: the grid shows what it holds, and the receipts to look at are named.
            const QString receipts = receiptsOf(o.doubt->changes);
            pending.clear();
            recordSettings.reset();
            report.messages << QStringLiteral("Изменения, не отправленные на сервер в прошлый раз, не отправлены: "
                                              "сервер не может сказать, сохранил ли он последнее из них. Таблица "
                                              "показывает то, что сохранено на сервере: проверьте квитанции %1.")
                                   .arg(receipts);
        }
    }
    for (const Change& c : pending) {
        std::string_view texts[reg::kColumns];
        for (int k = 0; k < reg::kColumns; ++k)
            texts[k] = c.columns[size_t(k)];
        if (c.kind == Change::Insert) {
            grid.cells.setRow(++grid.records, texts);
            const std::string& shown = c.columns[reg::ReceiptNo];
            if (unsent.count(shown))
                m_unsentIntakes.insert(shown);
            if (const int32_t n = receiptValue(shown); n > 0 && n >= grid.nextReceiptNo)
                grid.nextReceiptNo = n + 1;
        } else if (c.kind == Change::Update) {
            int row = rowOf(grid, c.receipt);
            if (row <= 0)
                row = ++grid.records; // deleted elsewhere meanwhile: the server says so
            texts[reg::ReceiptNo] = c.receipt;
            grid.cells.setRow(row, texts);
            m_synced.assume(c.receipt, c.version);
        } else if (const int row = rowOf(grid, c.receipt); row > 0) {
            m_synced.assume(c.receipt, c.version);
            reg::removeRecord(grid.cells, row);
            --grid.records;
        }
    }
    report.rowsChanged = true;
    if (recordSettings)
        report.settings = recordSettings;
    if (!told.isEmpty())
        report.messages << told.join(QLatin1Char('\n')) + kPrintAgain;
    m_state = SyncState::Unsent;
    SyncReport saved = save(grid, recordSettings ? *recordSettings : now);
    report.messages << saved.messages;
    report.renumberedRows = saved.renumberedRows;
    report.renumberedIntakes = saved.renumberedIntakes;
    if (saved.loaded)
        report.loaded = saved.loaded;
    return report;
}

void DeskSync::insertRecord(DeskGrid grid, int row, const StoredRecord& record) {
    for (int r = grid.records; r >= row; --r) {
        grid.cells.moveRow(r, r + 1);
        if (const std::string_view moved = grid.cells.cell(reg::ReceiptNo, r + 1); m_synced.rowHint(moved) == r)
            m_synced.place(moved, r + 1);
    }
    putRecord(grid, row, record);
    ++grid.records;
}

void DeskSync::takeNotices(DeskGrid grid, const std::vector<Notice>& notices, SyncReport& report) {
    std::vector<std::string> receipts;
    std::set<std::string_view> named;
    bool settings = false;
    for (const Notice& n : notices) {
        if (n.kind == Notice::Everything) {
            reloadAll(grid, report);
            report.rowsMoved = true;
            return;
        }
        if (n.kind == Notice::Settings)
            settings = true;
        else if (named.insert(n.receipt).second)
            receipts.push_back(n.receipt);
    }
    const ServerResult<Changed> fetched = m_link->fetchChanged(receipts, settings);
    if (!fetched)
        return;
    // A grid that held the synced state holds it again afterwards: the rows written here need not
    // be looked at by the next save, nor by a search for a row.
    const bool settled = m_state == SyncState::Synced && !m_kept && grid.cells.touchedRows().empty() &&
                         grid.cells.removedKeys().empty();
    const Changed& changed = *fetched;
    std::set<std::string_view> held;
    for (size_t i = 0; i < changed.records.size(); ++i) {
        const StoredRecord& record = changed.records[i];
        held.insert(record.receipt());
        const int row = rowOf(grid, record.receipt());
        // A row with a change of this desk that has not reached the server stays as it is: the
        // next save tells the user and shows what the other desk stored.
        if (row > 0 && m_synced.rowDiffers(grid.cells, row))
            continue;
        if (row > 0) {
            putRecord(grid, row, record);
            report.rowsWritten.push_back(row);
            continue;
        }
        // Where the server keeps it: after the record before it, when this desk shows that one.
        const std::string& before = changed.before[i];
        const int after = before.empty() ? 0 : rowOf(grid, before);
        const int at = after > 0 || before.empty() ? after + 1 : grid.records + 1;
        report.rowsMoved = report.rowsMoved || at <= grid.records;
        insertRecord(grid, at, record);
        report.rowsWritten.push_back(at);
        report.rowsChanged = true;
        if (const int32_t v = receiptValue(record.receipt()); v >= grid.nextReceiptNo)
            grid.nextReceiptNo = v + 1;
    }
    // Named and gone from the server: a record this desk knows leaves the grid. One it never had
    // from the server is left alone without a look at the grid, so that names of records nobody
    // holds cost nothing here.
    for (const std::string& receipt : receipts) {
        if (held.count(receipt) || !m_synced.knows(receipt))
            continue;
        if (const int row = rowOf(grid, receipt); row > 0) {
            if (m_synced.rowDiffers(grid.cells, row))
                continue;
            reg::removeRecord(grid.cells, row);
            --grid.records;
            report.rowsChanged = true;
            report.rowsMoved = true;
        }
        m_synced.forget(receipt);
    }
    if (changed.recordSettings) {
        m_synced.markRecordSettingsApplied(*changed.recordSettings);
        report.settings = changed.recordSettings;
    }
    if (settled)
        settle(grid);
}

} // namespace srv
