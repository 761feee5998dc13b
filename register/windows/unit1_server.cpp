// The main window with its register on a server that several desks share: the wiring of the
// desk's sync (server/desksync.h) to the grid, the questions and the line above the grid.
#include "app/program.h"
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "register/windows/unit1.h"
#include "register/windows/unit1_serverside.h"
#include "server/desksync.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {
// Keeps the grid and the shared server in step through one DeskSync object. Changes made here go
// out by saveToServer, the timer's tick or sendKept; other desks' changes arrive as notices, which
// are queued and then applied together. Most steps fill a report that takeReport puts into the
// window, then refresh the state line. Notices, ticks and kept changes wait while a dialog is
// open. startServerMode has to run first, because several methods use m_server without checking
// it.
int connections = 0;
// How long the notices that come close together are gathered, in milliseconds.
constexpr int kNoticeGathering = 100;
} // namespace

bool TForm1::serverMode() const {
    return m_server != nullptr;
}

void TForm1::startServerMode(const srv::ConnectionSettings& settings) {
    m_server = std::make_unique<ServerSide>();
    // The connection name joins the window's address with a counter that grows at each start, so a
    // later window that happens to get the same address still has a name of its own.
    m_server->sync =
        std::make_unique<srv::DeskSync>(settings,
                                        QStringLiteral("orlakt-%1-%2").arg(quintptr(this)).arg(++connections),
                                        m_program.dataPath(QLatin1String(srv::kOutboxFileName)));
    connect(&m_server->sync->link(), &srv::ServerRegister::notified, this, [this](const srv::Notice& n) {
        if (n.own)
            return;
        // Applied from the event loop, so that no handler of this desk is cut in two, a moment
        // later: all that came by then are answered at once, by one read of the server.
        if (m_server->notices.empty())
            QTimer::singleShot(kNoticeGathering, this, [this] { applyNotices(); });
        // Queued after the emptiness test above, so only the first notice of a batch starts the
        // timer: with notices at 0, 40 and 90 ms, one call at about 100 ms takes all three. If a
        // dialog is open at that moment, the queue stays filled, no further single shot is
        // started, and ServerTimer's handler picks the notices up later.
        m_server->notices.push_back(n);
    });
    ServerLabel->show();
    showServerState();
    // Notices that waited for a dialog to close, and the reconnect after a lost connection.
    ServerTimer->start();
}

srv::DeskGrid TForm1::deskGrid() {
    return srv::DeskGrid{StringGrid1->cells(), RecordCount, NextReceiptNo};
}

void TForm1::showServerState() {
    const srv::DeskSync& sync = *m_server->sync;
    const QString text = sync.stateText();
    ServerLabel->setText(text);
    ServerLabel->setAccessibleName(text);
    ServerLabel->setStyleSheet(sync.warning() ? QStringLiteral("color: #c00000; font-weight: bold") : QString());
    ServerLabel->adjustSize();
}

void TForm1::takeReport(const srv::SyncReport& report) {
    if (const auto& c = report.loaded) {
        FirmInfo = c->firmInfo;
        MasterName = c->masterName;
        MasterContact = c->masterContact;
        RecordBuffer.setField(reg::ReceiptHeaderField, c->receiptHeader);
        RecordBuffer.setField(reg::CurrencyNameField, c->currencyName);
    }
    // Unlike the loaded values above, these also go into the dialogs that show the currency and
    // the receipt heading. They come second, so they win when a report carries both.
    if (const auto& c = report.settings) {
        FirmInfo = c->firmInfo;
        MasterName = c->masterName;
        MasterContact = c->masterContact;
        RecordBuffer.setField(reg::ReceiptHeaderField, c->receiptHeader);
        RecordBuffer.setField(reg::CurrencyNameField, c->currencyName);
        const QString currency = cp1251::decode(c->currencyName);
        m_program.form10().Edit1->setText(currency);
        m_program.form2().Label11->setText(currency);
        m_program.form7().Edit4->setText(cp1251::decode(c->receiptHeader));
    }
    // The grid is brought up to date before any message opens, so the user reads the messages over
    // the current rows.
    if (report.rowsChanged)
        rc();
    StringGrid1->cellsReset();
    // Before the receipt can be printed: the number on it is the one the server gave.
    for (const auto& [shown, stored] : report.renumberedIntakes)
        prompts().message(this, QStringLiteral("Квитанция сохранена под номером №%1: номер №%2 тем временем занят на "
                                               "другом рабочем месте.")
                                    .arg(cp1251::decode(stored), cp1251::decode(shown)));
    for (const QString& m : report.messages)
        prompts().message(this, m);
}

bool TForm1::openFromServer() {
    srv::SyncReport report;
    // Repeats until the register opens or the user declines another try; declining sets
    // m_startAbandoned, which tells this outcome apart for the caller.
    for (;;) {
        const srv::ServerResult<> opened = m_server->sync->open(deskGrid(), report);
        if (opened)
            break;
        showServerState();
        const QString question = QStringLiteral("Нет связи с сервером базы данных.\n%1\n\nПовторить попытку? "
                                                "Отмена — выйти из программы.")
                                     .arg(opened.error().message);
        // Before the window is first shown it cannot serve as the visible parent, so the question
        // then stands alone.
        if (!prompts().confirm(isVisible() ? this : nullptr, question)) {
            m_startAbandoned = true;
            return false;
        }
    }
    // The settings dialogs are made after this window: only the register's own state here.
    report.settings.reset();
    if (report.rowsChanged)
        rc();
    StringGrid1->cellsReset();
    if (report.loaded) {
        const srv::RecordSettings& c = *report.loaded;
        FirmInfo = c.firmInfo;
        MasterName = c.masterName;
        MasterContact = c.masterContact;
        RecordBuffer.setField(reg::ReceiptHeaderField, c.receiptHeader);
        RecordBuffer.setField(reg::CurrencyNameField, c.currencyName);
    }
    for (const QString& m : report.messages)
        prompts().message(isVisible() ? this : nullptr, m);
    // What an earlier run could not send goes once the windows are made.
    if (m_server->sync->hasKept())
        QTimer::singleShot(0, this, [this] { sendKept(); });
    showServerState();
    return true;
}

void TForm1::sendKept() {
    // Checked again here because the call is queued at start-up: by the time it runs, a dialog may
    // be open or nothing may be left to send.
    if (!m_server || !m_server->sync->hasKept() || dialogOpen())
        return;
    takeReport(m_server->sync->sendKept(deskGrid(), settingsNow()));
    showServerState();
}

srv::RecordSettings TForm1::settingsNow() const {
    srv::RecordSettings c;
    c.firmInfo = FirmInfo;
    c.masterName = MasterName;
    c.masterContact = MasterContact;
    c.receiptHeader = std::string(RecordBuffer.field(reg::ReceiptHeaderField));
    // The currency is read from the settings dialog's field, not from RecordBuffer, so the text
    // now in that field is what gets sent.
    c.currencyName = cp1251::encode(m_program.form10().Edit1->text());
    c.nextReceiptNo = NextReceiptNo;
    return c;
}

void TForm1::saveToServer() {
    takeReport(m_server->sync->save(deskGrid(), settingsNow()));
    showServerState();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Without unsent changes the window closes at once. Otherwise the user may have them sent now,
    // and the text says whether they would survive closing, which depends on whether they could be
    // written to the folder.
    if (m_server && m_server->sync->hasUnsent()) {
        const QString kept = m_server->sync->keptInFolder()
                                 ? QStringLiteral("Они записаны в папке с базой и будут отправлены при следующем "
                                                  "запуске программы.")
                                 : QStringLiteral("Записать их в папку с базой не удалось: закрыв программу, вы их "
                                                  "потеряете.");
        if (prompts().confirm(this, QStringLiteral("Изменения не сохранены на сервере. %1\n\nПодождать и "
                                                   "попробовать отправить их сейчас? Отмена — закрыть программу.")
                                        .arg(kept))) {
            // A refused save on a live connection is sent again as a full save; in other states
            // the timer's step is run by hand, without waiting for its next turn.
            if (m_server->sync->state() == srv::SyncState::Refused && m_server->sync->link().isConnected())
                saveToServer();
            else
                ServerTimerTimer();
            // Still unsent after the attempt: the window stays open, and closing again asks again.
            // Declining the attempt skips this test and closes.
            if (m_server->sync->hasUnsent()) {
                event->ignore();
                return;
            }
        }
    }
    QMainWindow::closeEvent(event);
}

bool TForm1::dialogOpen() const {
    if (QApplication::activeModalWidget())
        return true;
    // The check above finds only an active modal dialog. This loop also counts visible non-modal
    // windows whose parent is this one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && w->isVisible() && w->isWindow() && (w->parentWidget() == this || w->isModal()))
            return true;
    return false;
}

void TForm1::applyNotices() {
    if (!m_server || m_server->notices.empty() || dialogOpen())
        return;
    // Copied into a string of its own, because the cell's text may change or move while the
    // notices are applied.
    const std::string current(StringGrid1->cell(reg::ReceiptNo, CurrentRow));
    srv::SyncReport report;
    const std::vector<srv::Notice> notices(m_server->notices.begin(), m_server->notices.end());
    // Emptied before the work starts, so a notice that arrives while a message is showing goes
    // into a new batch and is not lost.
    m_server->notices.clear();
    m_server->sync->takeNotices(deskGrid(), notices, report);
    takeReport(report);
    // The current record stays the same receipt, wherever its row is now.
    if (!current.empty())
        if (const int row = srv::DeskSync::rowOf(deskGrid(), current); row > 0 && row != CurrentRow) {
            // If receipt 120 was on row 8 and another desk removed row 3, it is now on row 7, and
            // both the current row and the selection follow it. A receipt no longer found gives no
            // positive row, and CurrentRow stays as it was.
            CurrentRow = row;
            StringGrid1->setRow(row);
        }
}

void TForm1::ServerTimerTimer() {
    if (!m_server)
        return;
    srv::DeskSync& sync = *m_server->sync;
    sync.heartbeat();
    if (sync.wantsTick() && !dialogOpen())
        takeReport(sync.tick(deskGrid(), settingsNow()));
    // Asked again because the tick may have settled what was pending. While a tick is still
    // wanted, for instance because a dialog held it back, the notices stay queued.
    if (!sync.wantsTick())
        applyNotices();
    showServerState();
}
