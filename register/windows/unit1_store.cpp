// The main window and its register's store (register/registerstore.h): the grid and the record
// settings it is handed, what its steps report shown, and, for a register other desks share, the
// line above the grid, the timer's ticks, other desks' changes and the question at closing.
#include "app/program.h"
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "register/registerstore.h"
#include "register/search.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "toolkit/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {
// How long the notices that come close together are gathered, in milliseconds.
constexpr int kNoticeGathering = 100;
} // namespace

reg::RegisterGrid TForm1::grid() {
    return reg::RegisterGrid{StringGrid1->cells(), RecordCount, NextReceiptNo};
}

reg::RecordSettings TForm1::settingsNow() const {
    reg::RecordSettings c;
    c.firmInfo = FirmInfo;
    c.masterName = MasterName;
    c.masterContact = MasterContact;
    c.receiptHeader = std::string(RecordBuffer.field(reg::ReceiptHeaderField));
    c.currencyName = cp1251::encode(m_program.form10().Edit1->text());
    c.nextReceiptNo = NextReceiptNo;
    return c;
}

void TForm1::startStore() {
    // Other desks' changes are taken from the event loop, so that no handler of this desk is cut
    // in two, a moment later: all that came by then at once.
    m_store.setNoticed([this] { QTimer::singleShot(kNoticeGathering, this, [this] { applyNotices(); }); });
    // Notices that waited for a dialog to close, and the reconnect after a lost connection.
    if (const int interval = m_store.tickInterval()) {
        ServerTimer->setInterval(interval);
        ServerTimer->start();
    }
    showStoreState();
}

void TForm1::applyRecordSettings(const reg::RecordSettings& c, bool dialogsToo) {
    FirmInfo = c.firmInfo;
    MasterName = c.masterName;
    MasterContact = c.masterContact;
    // A field that says it already is left as it is stored.
    for (const int f : {reg::ReceiptHeaderField, reg::CurrencyNameField})
        if (const std::string_view text = reg::cutToField(reg::settingOf(c, f)); RecordBuffer.field(f) != text)
            RecordBuffer.setField(f, text);
    if (dialogsToo)
        showInDialogs(c.currencyName, c.receiptHeader);
}

void TForm1::showInDialogs(std::string_view currency, std::string_view receiptHeader) {
    const QString shown = cp1251::decode(currency);
    m_program.form10().Edit1->setText(shown);
    m_program.form2().Label11->setText(shown);
    m_program.form7().Edit4->setText(cp1251::decode(receiptHeader));
}

void TForm1::takeReport(const reg::StoreReport& report) {
    takeReport(report, this);
}

void TForm1::takeReport(const reg::StoreReport& report, QWidget* parent) {
    if (report.loaded)
        applyRecordSettings(*report.loaded, false);
    if (report.settings)
        applyRecordSettings(*report.settings, true);
    if (report.rowsChanged)
        rc();
    if (report.cellsChanged)
        StringGrid1->cellsReset();
    else
        for (const int row : report.rowsWritten)
            StringGrid1->rowChanged(row);
    for (const QString& m : report.messages)
        prompts().message(parent, m);
}

void TForm1::showStoreState() {
    const QString text = m_store.stateText();
    ServerLabel->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    ServerLabel->setText(text);
    ServerLabel->setAccessibleName(text);
    ServerLabel->setStyleSheet(m_store.warning() ? QStringLiteral("color: #c00000; font-weight: bold") : QString());
    ServerLabel->adjustSize();
}

void TForm1::sendKept() {
    if (!m_store.hasKept() || dialogOpen())
        return;
    takeReport(m_store.sendKept(grid(), settingsNow()));
    showStoreState();
}

int32_t TForm1::freeReceiptNo() {
    return m_store.freeReceiptNo(grid());
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (const QString question = m_store.unsentQuestion(); !question.isEmpty() && prompts().confirm(this, question)) {
        takeReport(m_store.sendNow(grid(), settingsNow()));
        if (!m_store.waiting())
            applyNotices();
        showStoreState();
        if (!m_store.unsentQuestion().isEmpty()) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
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
    if (dialogOpen())
        return;
    const std::string current(StringGrid1->cell(reg::ReceiptNo, CurrentRow));
    reg::StoreReport report;
    if (!m_store.takeNotices(grid(), report))
        return;
    takeReport(report);
    // The current record stays the same receipt, wherever its row is now.
    if (!current.empty() && StringGrid1->cell(reg::ReceiptNo, CurrentRow) != current)
        if (const int row = m_store.rowOf(grid(), current); row > 0 && row != CurrentRow) {
            CurrentRow = row;
            StringGrid1->setRow(row);
        }
}

void TForm1::ServerTimerTimer() {
    m_store.heartbeat();
    if (m_store.waiting() && !dialogOpen())
        takeReport(m_store.tick(grid(), settingsNow()));
    if (!m_store.waiting())
        applyNotices();
    showStoreState();
}
