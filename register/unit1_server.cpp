// The main window with its register on a server that several desks share: start-up load, saves
// that send only what changed, other desks' changes, and a lost connection.
#include "register/unit1.h"

#include "core/convert.h"

#include "app/program.h"
#include "intake/unit2.h"
#include "register/deletion.h"
#include "register/unit1_serverside.h"
#include "server/serverregister.h"
#include "server/syncedregister.h"
#include "settings/unit10.h"
#include "settings/unit7.h"
#include "core/apperror.h"
#include "core/cp1251.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <deque>

namespace {
int connections = 0;

// A receipt number as the program reads numbers; 0 when it is none.
int32_t receiptValue(std::string_view receipt) {
    int n = 0;
    return tryStrToInt(receipt, n) ? n : 0;
}
} // namespace

bool TForm1::serverMode() const {
    return m_server != nullptr;
}

void TForm1::startServerMode(const srv::ConnectionSettings& settings) {
    m_server = std::make_unique<ServerSide>();
    m_server->link =
        std::make_unique<srv::ServerRegister>(settings,
                                              QStringLiteral("orlakt-%1-%2").arg(quintptr(this)).arg(++connections));
    connect(m_server->link.get(), &srv::ServerRegister::notified, this, [this](const srv::Notice& n) {
        if (n.own)
            return;
        m_server->notices.push_back(n);
        // Applied from the event loop, so that no handler of this desk is cut in two.
        QTimer::singleShot(0, this, [this] { applyNotices(); });
    });
    ServerLabel->show();
    showServerState();
    // Notices that waited for a dialog to close, and the reconnect after a lost connection.
    ServerTimer->start();
}

void TForm1::showServerState() {
    const srv::ConnectionSettings& s = m_server->link->settings();
    QString text;
    if (m_server->unsaved && !m_server->link->isConnected())
        text = QStringLiteral("Нет связи с сервером: изменения не сохранены");
    else if (m_server->unsaved)
        text = QStringLiteral("Изменения не сохранены на сервере");
    else if (!m_server->link->isConnected())
        text = QStringLiteral("Нет связи с сервером");
    else
        text = QStringLiteral("База на сервере: %1").arg(s.database);
    ServerLabel->setText(text);
    ServerLabel->setAccessibleName(text);
    ServerLabel->setStyleSheet(m_server->link->isConnected() && !m_server->unsaved
                                   ? QString()
                                   : QStringLiteral("color: #c00000; font-weight: bold"));
    ServerLabel->adjustSize();
}

bool TForm1::openFromServer() {
    srv::GridLoad load;
    srv::Carried carried;
    for (;;) {
        srv::Outcome out = m_server->link->connect();
        if (out.ok())
            out = m_server->link->load(load, carried);
        if (out.ok())
            break;
        showServerState();
        const QString question = QStringLiteral("Нет связи с сервером базы данных.\n%1\n\nПовторить попытку? "
                                                "Отмена — выйти из программы.")
                                     .arg(out.message);
        if (!prompts().confirm(isVisible() ? this : nullptr, question)) {
            m_startAbandoned = true;
            return false;
        }
    }
    takeLoad(load, carried);
    // What an earlier run could not send goes once the windows are made.
    const QString path = m_program.dataPath(QLatin1String(srv::kOutboxFileName));
    bool unreadable = false;
    m_server->fromOutbox = srv::readOutbox(path, unreadable);
    m_server->outboxStored = m_server->fromOutbox.has_value();
    if (unreadable) {
        const QString aside = path + QStringLiteral(".unread-") +
                              QDateTime::currentDateTime().toString("yyyy-MM-dd-HH-mm-ss");
        const bool moved = QFile::rename(path, aside);
        prompts()
            .message(isVisible() ? this : nullptr,
                     QStringLiteral("Файл «%1» с изменениями, не отправленными на сервер в прошлый раз, не "
                                    "удалось прочитать. %2")
                         .arg(QLatin1String(srv::kOutboxFileName),
                              moved ? QStringLiteral("Он сохранён под именем «%1».").arg(QFileInfo(aside).fileName())
                                    : QStringLiteral("Он оставлен как есть.")));
        m_server->outboxForeign = m_server->outboxFailed = !moved; // written over, it would be lost
    }
    if (m_server->fromOutbox)
        QTimer::singleShot(0, this, [this] { sendOutbox(); });
    showServerState();
    return true;
}

// Keeps what the server has not confirmed in the data folder, or removes it once the server has all.
void TForm1::keepOutbox() {
    if (m_server->fromOutbox || m_server->outboxForeign)
        return; // the earlier run's changes are not in the grid yet, or the file there is not one: it stays
    srv::Outbox o;
    if (m_server->unsaved || m_server->doubt) {
        srv::Differences d = m_server->synced.differences(StringGrid1->cells(), carriedNow());
        o.pending = std::move(d.changes);
        o.carried = std::move(d.carried);
        o.doubt = m_server->doubt;
        o.unsentIntakes.assign(m_server->unsentIntakes.begin(), m_server->unsentIntakes.end());
    }
    if (o.empty() && !m_server->outboxStored)
        return;
    try {
        srv::storeOutbox(m_program.dataPath(QLatin1String(srv::kOutboxFileName)), o);
        m_server->outboxStored = !o.empty();
        m_server->outboxFailed = false;
    } catch (const AppError& e) {
        m_server->outboxFailed = true;
        prompts().message(this, QStringLiteral("Изменения, не сохранённые на сервере, не удалось записать в папку с "
                                               "базой (%1). Не закрывайте программу, пока связь с сервером не "
                                               "восстановится.")
                                    .arg(e.message()));
    }
}

// The changes an earlier run kept: into the grid against the versions they were made on, then
// sent as a save of this run (a record changed elsewhere meanwhile is refused and told as always).
void TForm1::sendOutbox() {
    if (!m_server || !m_server->fromOutbox || dialogOpen())
        return;
    srv::ServerRegister& link = *m_server->link;
    if (!link.isConnected() && !link.connect().ok()) {
        showServerState();
        return;
    }
    srv::Outbox o = std::move(*m_server->fromOutbox);
    m_server->fromOutbox.reset();
    std::vector<srv::Change> pending = o.pending;
    std::optional<srv::Carried> carried = o.carried;
    const std::set<std::string> unsent(o.unsentIntakes.begin(), o.unsentIntakes.end());
    QStringList told;
    if (o.doubt) {
        std::optional<bool> took;
        if (link.committed(o.doubt->transaction, took).status == srv::Status::Lost) {
            m_server->fromOutbox = std::move(o);
            showServerState();
            return;
        }
        if (took && *took) {
            pending = srv::pendingAfterTaken(o);
            if (carried && o.doubt->carried && *carried == *o.doubt->carried)
                carried.reset();
            for (size_t i = 0; i < o.doubt->changes.size() && i < o.doubt->applied.size(); ++i) {
                const srv::Change& c = o.doubt->changes[i];
                const std::string& stored = o.doubt->applied[i].receipt;
                if (c.kind == srv::Change::Insert && c.columns[reg::ReceiptNo] != stored &&
                    unsent.count(c.columns[reg::ReceiptNo]))
                    told << QStringLiteral("Квитанция № %1 сохранена на сервере под номером %2: номер %1 тем "
                                           "временем занят на другом рабочем месте.")
                                .arg(cp1251::decode(c.columns[reg::ReceiptNo]), cp1251::decode(stored));
            }
        } else if (!took) {
            // The server cannot tell: the grid shows what it holds, and the receipts to look at are named.
            QStringList receipts;
            for (const srv::Change& change : o.doubt->changes)
                receipts << QStringLiteral("№") + cp1251::decode(change.kind == srv::Change::Insert
                                                                     ? change.columns[reg::ReceiptNo]
                                                                     : change.receipt);
            pending.clear();
            carried.reset();
            prompts().message(this, QStringLiteral("Изменения, не отправленные на сервер в прошлый раз, не "
                                                   "отправлены: сервер не может сказать, сохранил ли он последнее "
                                                   "из них. Таблица показывает то, что сохранено на сервере: "
                                                   "проверьте квитанции %1.")
                                        .arg(receipts.join(QStringLiteral(", "))));
        }
    }
    CellStore& cells = StringGrid1->cells();
    for (const srv::Change& c : pending) {
        std::string_view texts[reg::kColumns];
        for (int k = 0; k < reg::kColumns; ++k)
            texts[k] = c.columns[size_t(k)];
        if (c.kind == srv::Change::Insert) {
            cells.setRow(++RecordCount, texts);
            const std::string& shown = c.columns[reg::ReceiptNo];
            if (unsent.count(shown))
                m_server->unsentIntakes.insert(shown);
            if (const int32_t n = receiptValue(shown); n > 0 && n >= NextReceiptNo)
                NextReceiptNo = n + 1;
        } else if (c.kind == srv::Change::Update) {
            int row = rowOfReceipt(c.receipt);
            if (row <= 0)
                row = ++RecordCount; // deleted elsewhere meanwhile: the server says so
            texts[reg::ReceiptNo] = c.receipt;
            cells.setRow(row, texts);
            m_server->synced.assume(c.receipt, c.version);
        } else if (const int row = rowOfReceipt(c.receipt); row > 0) {
            m_server->synced.assume(c.receipt, c.version);
            reg::removeRecord(cells, row);
            --RecordCount;
        }
    }
    if (carried) {
        FirmInfo = carried->firmInfo;
        MasterName = carried->masterName;
        MasterContact = carried->masterContact;
        RecordBuffer.setField(reg::ReceiptHeaderField, carried->receiptHeader);
        RecordBuffer.setField(reg::CurrencyNameField, carried->currencyName);
        const QString currency = cp1251::decode(carried->currencyName);
        m_program.form10().Edit1->setText(currency);
        m_program.form2().Label11->setText(currency);
        m_program.form7().Edit4->setText(cp1251::decode(carried->receiptHeader));
    }
    rc();
    StringGrid1->cellsReset();
    if (!told.isEmpty())
        prompts().message(this, told.join(QLatin1Char('\n')) +
                                    QStringLiteral("\nЕсли квитанция уже напечатана, выберите запись в таблице и "
                                                   "напечатайте квитанцию снова: «Действия», «Печать»."));
    m_server->unsaved = true;
    m_server->resend = true;
    saveToServer();
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (m_server && (m_server->unsaved || m_server->doubt || m_server->fromOutbox)) {
        const QString kept = m_server->outboxFailed
                                 ? QStringLiteral("Записать их в папку с базой не удалось: закрыв программу, вы их "
                                                  "потеряете.")
                                 : QStringLiteral("Они записаны в папке с базой и будут отправлены при следующем "
                                                  "запуске программы.");
        if (prompts().confirm(this, QStringLiteral("Изменения не сохранены на сервере. %1\n\nПодождать и "
                                                   "попробовать отправить их сейчас? Отмена — закрыть программу.")
                                        .arg(kept))) {
            if (m_server->fromOutbox)
                sendOutbox();
            else if (!m_server->link->isConnected() || m_server->resend || m_server->doubt)
                ServerTimerTimer();
            else
                saveToServer();
            if (m_server->unsaved || m_server->doubt || m_server->fromOutbox) {
                event->ignore();
                return;
            }
        }
    }
    QMainWindow::closeEvent(event);
}

void TForm1::takeLoad(srv::GridLoad& load, const srv::Carried& c) {
    CellStore fresh(reg::kColumns);
    for (int col = 0; col < reg::kColumns; ++col)
        fresh.setCell(col, 0, StringGrid1->cell(col, 0));
    RecordCount = int32_t(load.records());
    load.finish(fresh, 1, m_server->synced, c);
    StringGrid1->cells() = std::move(fresh);
    StringGrid1->cellsReset();
    FirmInfo = c.firmInfo;
    MasterName = c.masterName;
    MasterContact = c.masterContact;
    RecordBuffer.setField(reg::ReceiptHeaderField, c.receiptHeader);
    RecordBuffer.setField(reg::CurrencyNameField, c.currencyName);
    NextReceiptNo = std::max(NextReceiptNo, c.nextReceiptNo);
}

srv::Carried TForm1::carriedNow() const {
    srv::Carried c;
    c.firmInfo = FirmInfo;
    c.masterName = MasterName;
    c.masterContact = MasterContact;
    c.receiptHeader = std::string(RecordBuffer.field(reg::ReceiptHeaderField));
    c.currencyName = cp1251::encode(m_program.form10().Edit1->text());
    c.nextReceiptNo = NextReceiptNo;
    return c;
}

void TForm1::takeApplied(const std::vector<srv::Change>& changes, const std::vector<srv::Applied>& applied) {
    QStringList renumbered;
    for (size_t i = 0; i < changes.size(); ++i) {
        const srv::Change& change = changes[i];
        m_server->synced.taken(change, applied[i]);
        if (change.kind != srv::Change::Insert)
            continue;
        // Another desk took the number shown: the record and its receipt carry the one it got.
        const std::string& shown = change.columns[reg::ReceiptNo];
        int row = change.row;
        if (row <= 0 || row > RecordCount || StringGrid1->cell(reg::ReceiptNo, row) != shown)
            row = rowOfReceipt(shown);
        if (row > 0 && shown != applied[i].receipt) {
            StringGrid1->setCell(reg::ReceiptNo, row, applied[i].receipt);
            // A receipt printed while the intake waited for the server shows the old number.
            if (m_server->unsentIntakes.count(shown))
                renumbered << QStringLiteral("Квитанция № %1 сохранена на сервере под номером %2: номер %1 тем "
                                             "временем занят на другом рабочем месте.")
                                  .arg(cp1251::decode(shown), cp1251::decode(applied[i].receipt));
        }
        m_server->unsentIntakes.erase(shown);
        if (const int32_t n = receiptValue(applied[i].receipt); n > 0 && n >= NextReceiptNo)
            NextReceiptNo = n + 1;
    }
    if (!renumbered.isEmpty())
        prompts().message(this, renumbered.join(QLatin1Char('\n')) +
                                    QStringLiteral("\nЕсли квитанция уже напечатана, выберите запись в таблице и "
                                                   "напечатайте квитанцию снова: «Действия», «Печать»."));
}

// The connection is back after a save whose COMMIT went unanswered: the server tells whether it
// took it. Stays in doubt only while the connection is gone again.
void TForm1::settleDoubt() {
    std::optional<bool> took;
    if (m_server->link->committed(m_server->doubt->transaction, took).status == srv::Status::Lost)
        return;
    if (took && *took) {
        const ServerSide::Doubt& doubt = *m_server->doubt;
        takeApplied(doubt.changes, doubt.applied);
        if (doubt.carried)
            m_server->synced.takenCarried(*doubt.carried);
        m_server->doubt.reset();
        m_server->unsaved = m_server->resend;
        keepOutbox();
        prompts().message(this, QStringLiteral("Связь с сервером восстановлена. Последнее изменение сохранено на "
                                               "сервере."));
    } else if (took) {
        // Not stored: the grid still holds it, and it goes as a change that never reached the server.
        m_server->doubt.reset();
        m_server->resend = true;
        keepOutbox();
        prompts().message(this, QStringLiteral("Связь с сервером восстановлена. Последнее изменение сервер не "
                                               "сохранил; оно отправлено снова."));
    } else {
        // The server cannot tell: what it holds is shown, and the receipts to look at are named.
        QStringList receipts;
        for (const srv::Change& change : m_server->doubt->changes)
            receipts << QStringLiteral("№") + cp1251::decode(change.kind == srv::Change::Insert
                                                                 ? change.columns[reg::ReceiptNo]
                                                                 : change.receipt);
        reloadAll();
        if (!m_server->link->isConnected())
            return;
        m_server->doubt.reset();
        m_server->unsaved = m_server->resend = false;
        keepOutbox();
        prompts().message(this, QStringLiteral("Связь с сервером восстановлена. Таблица показывает то, что "
                                               "сохранено на сервере: проверьте последнее изменение (квитанции %1).")
                                    .arg(receipts.join(QStringLiteral(", "))));
    }
}

void TForm1::saveToServer() {
    srv::Differences d = m_server->synced.differences(StringGrid1->cells(), carriedNow());
    if (d.empty()) {
        m_server->synced.settled(StringGrid1->cells());
        m_server->unsaved = false;
        if (!m_server->doubt)
            keepOutbox();
        showServerState();
        return;
    }
    srv::ServerRegister& link = *m_server->link;
    srv::Outcome out;
    if (!link.isConnected()) {
        out = link.connect();
        // Nothing was sent: the change waits in the grid and goes once the server is back.
        if (!out.ok())
            out = {srv::Status::Lost, QStringLiteral("Связь с сервером базы потеряна. ") + out.message, {}, false};
    }
    if (out.ok() && m_server->doubt) {
        // What the save in doubt did decides what this one sends.
        settleDoubt();
        if (m_server->doubt)
            out = {srv::Status::Lost, QStringLiteral("Связь с сервером базы потеряна."), {}, false};
        else
            d = m_server->synced.differences(StringGrid1->cells(), carriedNow());
        if (out.ok() && d.empty()) {
            m_server->synced.settled(StringGrid1->cells());
            m_server->unsaved = m_server->resend = false;
            keepOutbox();
            showServerState();
            return;
        }
    }
    std::vector<srv::Applied> applied;
    // A record brought back goes as an intake that the server's history names a restoration.
    for (srv::Change& change : d.changes)
        if (const auto back = m_restored.find(change.columns[reg::ReceiptNo]);
            change.kind == srv::Change::Insert && back != m_restored.end())
            change.restoredFrom = back->second;
    if (out.ok())
        out = link.apply(d.changes, d.carried, applied);
    switch (out.status) {
    case srv::Status::Ok:
        m_restored.clear();
        takeApplied(d.changes, applied);
        if (d.carried)
            m_server->synced.takenCarried(*d.carried);
        m_server->synced.settled(StringGrid1->cells());
        m_server->unsaved = m_server->resend = false;
        keepOutbox();
        break;
    case srv::Status::Conflict:
    case srv::Status::Gone:
        prompts().message(this, out.message);
        reloadRecord(out.receipt);
        keepOutbox(); // what is left of it goes with the next save
        break;
    case srv::Status::Lost:
        m_server->unsaved = true;
        for (const srv::Change& change : d.changes)
            if (change.kind == srv::Change::Insert)
                m_server->unsentIntakes.insert(change.columns[reg::ReceiptNo]);
        if (out.mayHaveCommitted) {
            // Sending it again could store an intake twice: once back, the server is asked whether it took it.
            m_server->doubt = ServerSide::Doubt{d.changes, applied, d.carried, out.transaction};
            m_server->resend = false;
            keepOutbox();
            prompts().message(this, out.message + QStringLiteral(" Когда связь восстановится, таблица покажет то, "
                                                                 "что сохранено на сервере."));
        } else {
            m_server->resend = true;
            keepOutbox();
            prompts().message(this, out.message + QStringLiteral(" Изменения не сохранены на сервере; они будут "
                                                                 "отправлены, когда связь восстановится."));
        }
        break;
    default:
        // Refused for good: sending it again by itself would only be refused again; the next save tries.
        m_server->unsaved = true;
        m_server->resend = false;
        keepOutbox();
        prompts().message(this, out.message + QStringLiteral(" Изменения не сохранены на сервере."));
        break;
    }
    showServerState();
}

int TForm1::rowOfReceipt(const std::string& receipt) const {
    for (int row = 1; row <= RecordCount; ++row)
        if (StringGrid1->cell(reg::ReceiptNo, row) == receipt)
            return row;
    return 0;
}

void TForm1::putRecord(int row, const srv::StoredRecord& record) {
    std::string_view texts[reg::kColumns];
    for (int c = 0; c < reg::kColumns; ++c)
        texts[c] = record.fields[size_t(reg::fieldOfColumn(c))];
    StringGrid1->cells().setRow(row, texts);
    m_server->synced.remember(record);
}

void TForm1::reloadRecord(const std::string& receipt) {
    std::optional<srv::StoredRecord> record;
    if (!m_server->link->fetch(receipt, record).ok())
        return;
    const int row = rowOfReceipt(receipt);
    if (record && row > 0) {
        putRecord(row, *record);
    } else if (record) {
        // Deleted here, kept there: the whole register again, so that the record is back in its place.
        reloadAll();
        return;
    } else if (row > 0) {
        reg::removeRecord(StringGrid1->cells(), row);
        --RecordCount;
        m_server->synced.forget(receipt);
        rc();
    } else {
        m_server->synced.forget(receipt);
    }
    StringGrid1->cellsReset();
}

void TForm1::reloadAll() {
    srv::GridLoad load;
    srv::Carried carried;
    if (!m_server->link->load(load, carried).ok())
        return;
    takeLoad(load, carried);
    m_server->unsentIntakes.clear(); // the grid is the server's now
    rc();
}

bool TForm1::dialogOpen() const {
    if (QApplication::activeModalWidget())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow() && (w->parentWidget() == this || w->isModal()))
            return true;
    return false;
}

void TForm1::applyNotices() {
    if (!m_server || m_server->notices.empty() || dialogOpen())
        return;
    const std::string current(StringGrid1->cell(reg::ReceiptNo, CurrentRow));
    const int rowsBefore = RecordCount;
    while (!m_server->notices.empty()) {
        const srv::Notice n = m_server->notices.front();
        m_server->notices.pop_front();
        switch (n.kind) {
        case srv::Notice::Inserted:
        case srv::Notice::Updated:
        case srv::Notice::Deleted: {
            const int row = rowOfReceipt(n.receipt);
            // A row with a change of this desk that has not reached the server stays as it is: the
            // next save tells the user and shows what the other desk stored.
            if (row > 0 && StringGrid1->cells().cell(reg::ReceiptNo, row) == n.receipt &&
                m_server->synced.rowDiffers(StringGrid1->cells(), row))
                break;
            std::optional<srv::StoredRecord> record;
            if (!m_server->link->fetch(n.receipt, record).ok())
                break;
            if (record && row > 0) {
                putRecord(row, *record);
            } else if (record) {
                putRecord(RecordCount + 1, *record);
                ++RecordCount;
                if (const int32_t v = receiptValue(n.receipt); v >= NextReceiptNo)
                    NextReceiptNo = v + 1;
            } else if (row > 0) {
                reg::removeRecord(StringGrid1->cells(), row);
                --RecordCount;
                m_server->synced.forget(n.receipt);
            }
            break;
        }
        case srv::Notice::Settings: {
            srv::Carried c;
            if (!m_server->link->fetchCarried(c).ok())
                break;
            FirmInfo = c.firmInfo;
            MasterName = c.masterName;
            MasterContact = c.masterContact;
            RecordBuffer.setField(reg::ReceiptHeaderField, c.receiptHeader);
            RecordBuffer.setField(reg::CurrencyNameField, c.currencyName);
            const QString currency = cp1251::decode(c.currencyName);
            m_program.form10().Edit1->setText(currency);
            m_program.form2().Label11->setText(currency);
            m_program.form7().Edit4->setText(cp1251::decode(c.receiptHeader));
            m_server->synced.takenCarried(c);
            break;
        }
        case srv::Notice::Everything:
            m_server->notices.clear();
            reloadAll();
            break;
        }
    }
    if (RecordCount != rowsBefore)
        rc();
    StringGrid1->cellsReset();
    // The current record stays the same receipt, wherever its row is now.
    if (!current.empty())
        if (const int row = rowOfReceipt(current); row > 0 && row != CurrentRow) {
            CurrentRow = row;
            StringGrid1->setRow(row);
        }
}

void TForm1::ServerTimerTimer() {
    if (!m_server)
        return;
    srv::ServerRegister& link = *m_server->link;
    // A connection that died while nothing was sent shows as lost within two seconds.
    if (++m_server->ticks % 4 == 0 && link.isConnected() && !link.probe())
        showServerState();
    if (m_server->fromOutbox) {
        sendOutbox();
        return;
    }
    if (link.isConnected() && !m_server->resend && !m_server->doubt) {
        applyNotices();
        return;
    }
    if (dialogOpen())
        return;
    if (!link.isConnected() && !link.connect().ok()) {
        showServerState();
        return;
    }
    // Back: whether a save in doubt was stored, then what this desk could not send; then the register
    // as the server has it, with whatever the other desks did meanwhile (a change the server refused
    // stays in the grid).
    if (m_server->doubt)
        settleDoubt();
    if (m_server->resend && !m_server->doubt)
        saveToServer();
    if (link.isConnected() && !m_server->resend && !m_server->doubt && !m_server->unsaved)
        reloadAll();
    showServerState();
}
