// The server's tables: their columns, how their values read, and the steps that create and upgrade them.
#include "server/tables.h"

#include "core/cp1251.h"

#include <QSqlError>

namespace srv {
namespace tables {

QString fieldList() {
    QString out;
    for (const char* c : kFieldColumns)
        out += (out.isEmpty() ? "" : ", ") + QLatin1String(c);
    return out;
}

QString text(std::string_view bytes) {
    return cp1251::decode(bytes);
}
std::string bytes(const QVariant& v) {
    return cp1251::encode(v.toString());
}


// Each upgrade takes the schema from version i to i + 1, in one transaction.
QStringList upgrade(int from) {
    QStringList sql;
    if (from == 0) {
        QString columns;
        for (int f = 0; f < reg::kFields; ++f) {
            const QString c = QLatin1String(kFieldColumns[size_t(f)]);
            columns += QStringLiteral("  %1 text not null default '' check (char_length(%1) <= 50),\n").arg(c);
        }
        sql << "create sequence orlakt_record_pos";
        sql << "create table orlakt_record (\n"
               "  pos bigint primary key default nextval('orlakt_record_pos'),\n" +
                   columns +
                   "  version bigint not null default 1,\n"
                   "  constraint orlakt_record_receipt unique (receipt_no),\n"
                   "  constraint orlakt_record_receipt_given check (receipt_no <> '')\n"
                   ")";
        sql << "alter sequence orlakt_record_pos owned by orlakt_record.pos";
        sql << "create table orlakt_settings (\n"
               "  id int primary key check (id = 1),\n"
               "  firm_info text not null default '' check (char_length(firm_info) <= 50),\n"
               "  master_name text not null default '' check (char_length(master_name) <= 50),\n"
               "  master_contact text not null default '' check (char_length(master_contact) <= 50),\n"
               "  receipt_header text not null default '' check (char_length(receipt_header) <= 50),\n"
               "  currency_name text not null default '' check (char_length(currency_name) <= 50),\n"
               "  next_receipt_no int not null default 1\n"
               ")";
        sql << "insert into orlakt_settings (id) values (1)";
    }
    return sql;
}

void readRecord(const QSqlQuery& q, StoredRecord& r) {
    for (int f = 0; f < reg::kFields; ++f)
        r.fields[size_t(f)] = bytes(q.value(f));
    r.version = q.value(reg::kFields).toLongLong();
}


bool readCarried(QSqlQuery& q, Carried& c) {
    if (!q.exec("select firm_info, master_name, master_contact, receipt_header, currency_name, "
                "next_receipt_no from orlakt_settings where id = 1"))
        return false;
    if (!q.next())
        return true;
    c.firmInfo = bytes(q.value(0));
    c.masterName = bytes(q.value(1));
    c.masterContact = bytes(q.value(2));
    c.receiptHeader = bytes(q.value(3));
    c.currencyName = bytes(q.value(4));
    c.nextReceiptNo = q.value(5).toInt();
    if (c.nextReceiptNo == 0)
        c.nextReceiptNo = 1;
    return true;
}

} // namespace tables

using namespace tables;

int schemaVersion() {
    return kSchemaVersion;
}

bool ServerRegister::ensureSchema(QString& why) {
    QSqlQuery q(m_db);
    if (q.exec("select pg_encoding_to_char(encoding) from pg_database where datname = current_database()") &&
        q.next() && q.value(0).toString() != QLatin1String("UTF8")) {
        why = QStringLiteral("База данных «%1» создана в кодировке %2; нужна UTF8.")
                  .arg(m_settings.database, q.value(0).toString());
        return false;
    }
    for (;;) {
        if (!m_db.transaction()) {
            why = describeConnectionError(m_db.lastError(), m_settings);
            return false;
        }
        auto fail = [&](const QSqlQuery& failed) {
            why = QStringLiteral("Не удалось подготовить таблицы на сервере: %1")
                      .arg(failed.lastError().databaseText());
            m_db.rollback();
            return false;
        };
        QSqlQuery lock(m_db);
        lock.prepare("select pg_advisory_xact_lock(?)");
        lock.addBindValue(kSchemaLock);
        if (!lock.exec())
            return fail(lock);
        QSqlQuery s(m_db);
        if (!s.exec("select to_regclass('orlakt_schema') is null") || !s.next())
            return fail(s);
        if (s.value(0).toBool() && !s.exec("create table orlakt_schema (version int not null)"))
            return fail(s);
        int version = 0;
        if (!s.exec("select version from orlakt_schema"))
            return fail(s);
        const bool hasRow = s.next();
        if (hasRow)
            version = s.value(0).toInt();
        if (version > kSchemaVersion) {
            m_db.rollback();
            why = QStringLiteral("Таблицы на сервере созданы более новой версией программы (схема %1).").arg(version);
            return false;
        }
        if (version == kSchemaVersion) {
            m_db.commit();
            return true;
        }
        for (const QString& statement : upgrade(version)) {
            QSqlQuery u(m_db);
            if (!u.exec(statement))
                return fail(u);
        }
        QSqlQuery v(m_db);
        v.prepare(hasRow ? "update orlakt_schema set version = ?" : "insert into orlakt_schema values (?)");
        v.addBindValue(version + 1);
        if (!v.exec())
            return fail(v);
        if (!m_db.commit()) {
            why = describeConnectionError(m_db.lastError(), m_settings);
            return false;
        }
    }
}

} // namespace srv
