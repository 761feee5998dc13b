// The shop's print settings on the server.
#include "server/printsettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

ServerPrintSettings::ServerPrintSettings(ConnectionSettings settings, QString dataDir)
    : CodeSettings(std::move(dataDir)), m_settings(std::move(settings)),
      m_name(QStringLiteral("print-settings-%1").arg(quintptr(this))) {}

ServerPrintSettings::~ServerPrintSettings() {
    if (!m_made)
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

Result<> ServerPrintSettings::connected() {
    // Made when first asked for: a desk that prints no page makes no second connection. Named by
    // the object, so that two desks in one process (the tests') keep one each.
    if (!m_made) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_made = true;
    }
    if (m_db.isOpen()) {
        QSqlQuery probe(m_db);
        if (probe.exec(QStringLiteral("select 1")))
            return {};
        m_db.close();
    }
    return openConnection(m_db, m_settings);
}

Result<bool> ServerPrintSettings::readPageBarcode() {
    if (Result<> c = connected(); !c)
        return failure(c.error());
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select page_barcode from orlakt_print_settings where id = 1")))
        return failure(describeConnectionError(q.lastError(), m_settings));
    m_last = q.next() && q.value(0).toBool();
    return m_last;
}

Result<bool> ServerPrintSettings::pageBarcode() {
    // A page is printed either way: with what was read last where the server does not answer.
    return readPageBarcode().value_or(m_last);
}

Result<void> ServerPrintSettings::setPageBarcode(bool on) {
    const auto notSaved = [](const QString& why) {
        return failure(QStringLiteral("Настройка штрихкода не сохранена на сервере: %1").arg(why));
    };
    if (Result<> c = connected(); !c)
        return notSaved(c.error());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("update orlakt_print_settings set page_barcode = ? where id = 1"));
    q.addBindValue(on);
    if (!q.exec())
        return notSaved(describeConnectionError(q.lastError(), m_settings));
    if (q.numRowsAffected() != 1)
        return notSaved(QStringLiteral("на сервере нет строки настроек печати"));
    m_last = on;
    return {};
}

Result<void> movePrintSettingsIn(const ConnectionSettings& settings, const QString& dataDir) {
    printing::FileCodeSettings folder(dataDir);
    const Result<bool> on = folder.pageBarcode();
    if (!on)
        return failure(on.error());
    if (!*on)
        return {}; // the server's table starts with the barcode off
    ServerPrintSettings server(settings, dataDir);
    return server.setPageBarcode(true);
}

Result<void> copyPrintSettingsOut(const ConnectionSettings& settings, const QString& folder) {
    ServerPrintSettings server(settings, folder);
    const Result<bool> on = server.readPageBarcode();
    if (!on)
        return failure(QStringLiteral("Настройка штрихкода не скопирована: %1").arg(on.error()));
    printing::FileCodeSettings copy(folder);
    const Result<bool> there = copy.pageBarcode();
    if (there && *there == *on)
        return {};
    return copy.setPageBarcode(*on);
}

} // namespace srv
