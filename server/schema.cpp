// The server's tables: their columns, how their values read, and the steps that create and upgrade them.
#include "core/cp1251.h"
#include "core/platform.h"
#include "server/tables.h"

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
QStringList upgrade(int from, const QString& schema) {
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
    if (from == 1) {
        // Which move of a register file into the server the desks have seen: a notice that the
        // register was replaced is taken only when this changed.
        sql << "alter table orlakt_settings add column moved_in bigint not null default 0";
        // The readings of the record's texts for the administrator's view: NULL where a text does
        // not read as such. Written so that no text makes them fail.
        sql << "create function orlakt_amount(t text) returns numeric language plpgsql immutable parallel safe\n"
               "as $$\n"
               "declare v text := btrim(t, E' \\u00a0\\u202f');\n"
               "begin\n"
               "  if v !~ '^[+-]?([0-9]+|[0-9]{1,3}([ \\u00a0\\u202f][0-9]{3})+)([.,][0-9]+)?$' then\n"
               "    return null;\n"
               "  end if;\n"
               "  return replace(translate(v, E' \\u00a0\\u202f', ''), ',', '.')::numeric;\n"
               "end $$";
        sql << "create function orlakt_day(t text) returns date language plpgsql immutable parallel safe as $$\n"
               "declare\n"
               "  p text[] := regexp_match(btrim(t), '^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4})$');\n"
               "  d int; m int; y int;\n"
               "begin\n"
               "  if p is null then return null; end if;\n"
               "  d := p[1]; m := p[2]; y := p[3];\n"
               "  if m < 1 or m > 12 or y < 1 or d < 1 then return null; end if;\n"
               "  if d > extract(day from make_date(y, m, 1) + interval '1 month' - interval '1 day') then\n"
               "    return null;\n"
               "  end if;\n"
               "  return make_date(y, m, d);\n"
               "end $$";
        sql << "create view orlakt_repairs as select pos,\n"
               "  case when receipt_no ~ '^[0-9]{1,18}$' then receipt_no::bigint end as receipt_no,\n"
               "  client_name, client_phone, phone_model, imei, battery_no, fault,\n"
               "  orlakt_day(date_received) as date_received, orlakt_amount(estimated_price) as estimated_price,\n"
               "  orlakt_day(date_issued) as date_issued, date_issued <> '' as handed_back, readiness, "
               "completeness,\n"
               "  orlakt_amount(repair_cost) as repair_cost, orlakt_amount(price_charged) as price_charged,\n"
               "  receipt_printed, warranty, work_done, version\n"
               "from orlakt_record";
        const std::pair<const char*, const char*> comments[] = {
            {"table orlakt_schema", "Версия таблиц программы Orlakt: одна строка; её меняет только программа."},
            {"column orlakt_schema.version", "Номер версии таблиц."},
            {"table orlakt_record",
             "Журнал ремонтов Orlakt: одна строка на квитанцию, тексты записи в точности как их ввели "
             "(не длиннее 50 знаков). Для отчётов удобнее представление orlakt_repairs."},
            {"column orlakt_record.pos", "Порядок записей в журнале (как строки таблицы в программе)."},
            {"column orlakt_record.receipt_no", "Номер квитанции, текстом; у каждой записи свой."},
            {"column orlakt_record.client_name", "Ф. И. О. клиента."},
            {"column orlakt_record.client_phone", "Телефон клиента."},
            {"column orlakt_record.phone_model", "Модель принятого телефона."},
            {"column orlakt_record.imei", "IMEI телефона."},
            {"column orlakt_record.battery_no", "Номер аккумулятора."},
            {"column orlakt_record.fault", "Неисправность со слов клиента."},
            {"column orlakt_record.date_received", "Дата приёма, текстом дд.мм.гггг."},
            {"column orlakt_record.estimated_price", "Ориентировочная цена ремонта, текстом."},
            {"column orlakt_record.date_issued", "Дата выдачи, текстом дд.мм.гггг; пусто, пока телефон не выдан."},
            {"column orlakt_record.readiness", "Готовность: «-» в ремонте, «OK» готов, «X» без ремонта."},
            {"column orlakt_record.completeness", "Комплектность: что сдано вместе с телефоном."},
            {"column orlakt_record.repair_cost", "Себестоимость ремонта, текстом."},
            {"column orlakt_record.price_charged", "Сумма, полученная с клиента, текстом."},
            {"column orlakt_record.receipt_printed", "Квитанция напечатана: «+» или «-»."},
            {"column orlakt_record.firm_info", "Реквизиты мастерской (одинаковы во всех записях)."},
            {"column orlakt_record.master_name", "Мастер (одинаков во всех записях)."},
            {"column orlakt_record.master_contact", "Контакт мастера (одинаков во всех записях)."},
            {"column orlakt_record.warranty", "Срок гарантии: число и слово («3 месяца»); пусто — без гарантии."},
            {"column orlakt_record.receipt_header", "Заголовок квитанции (одинаков во всех записях)."},
            {"column orlakt_record.work_done", "Выполненная работа."},
            {"column orlakt_record.currency_name", "Название валюты (одинаково во всех записях)."},
            {"column orlakt_record.version",
             "Версия записи: растёт при каждом изменении; по ней рабочее место узнаёт, что запись изменили "
             "на другом."},
            {"table orlakt_settings",
             "Настройки, общие для всех рабочих мест, и счётчик квитанций: одна строка с id = 1."},
            {"column orlakt_settings.id", "Всегда 1."},
            {"column orlakt_settings.firm_info", "Реквизиты мастерской."},
            {"column orlakt_settings.master_name", "Мастер."},
            {"column orlakt_settings.master_contact", "Контакт мастера."},
            {"column orlakt_settings.receipt_header", "Заголовок квитанции."},
            {"column orlakt_settings.currency_name", "Название валюты."},
            {"column orlakt_settings.next_receipt_no", "Номер следующей квитанции."},
            {"column orlakt_settings.moved_in", "Сколько раз в базу переносили файл журнала base.dat."},
            {"view orlakt_repairs",
             "Журнал ремонтов для отчётов: номер квитанции числом, даты датами, суммы числами (десятичная "
             "запятая или точка, пробелы между разрядами); NULL, где текст записи так не читается."},
            {"column orlakt_repairs.pos", "Порядок записей в журнале."},
            {"column orlakt_repairs.receipt_no", "Номер квитанции числом; NULL, если он не число."},
            {"column orlakt_repairs.client_name", "Ф. И. О. клиента."},
            {"column orlakt_repairs.client_phone", "Телефон клиента."},
            {"column orlakt_repairs.phone_model", "Модель телефона."},
            {"column orlakt_repairs.imei", "IMEI телефона."},
            {"column orlakt_repairs.battery_no", "Номер аккумулятора."},
            {"column orlakt_repairs.fault", "Неисправность со слов клиента."},
            {"column orlakt_repairs.date_received", "Дата приёма; NULL, если текст не дата дд.мм.гггг."},
            {"column orlakt_repairs.estimated_price", "Ориентировочная цена; NULL, если текст не число."},
            {"column orlakt_repairs.date_issued", "Дата выдачи; NULL, пока телефон не выдан или текст не дата."},
            {"column orlakt_repairs.handed_back", "Телефон выдан: дата выдачи не пуста (какой бы она ни была)."},
            {"column orlakt_repairs.readiness", "Готовность: «-» в ремонте, «OK» готов, «X» без ремонта."},
            {"column orlakt_repairs.completeness", "Комплектность."},
            {"column orlakt_repairs.repair_cost", "Себестоимость ремонта; NULL, если текст не число."},
            {"column orlakt_repairs.price_charged", "Получено с клиента; NULL, если текст не число."},
            {"column orlakt_repairs.receipt_printed", "Квитанция напечатана: «+» или «-»."},
            {"column orlakt_repairs.warranty", "Срок гарантии текстом."},
            {"column orlakt_repairs.work_done", "Выполненная работа."},
            {"column orlakt_repairs.version", "Версия записи."},
            {"function orlakt_amount(text)", "Сумма из текста записи; NULL, если текст не число."},
            {"function orlakt_day(text)", "Дата из текста дд.мм.гггг; NULL, если это не дата."},
        };
        for (const auto& [what, comment] : comments)
            sql << QStringLiteral("comment on %1 is '%2'")
                       .arg(QLatin1String(what), QString::fromUtf8(comment).replace(QLatin1Char('\''), "''"));
    }
    if (from == 2)
        sql << historyUpgrade();
    if (from == 3)
        sql << trustedHistoryUpgrade(schema);
    return sql;
}

void readRecord(const QSqlQuery& q, StoredRecord& r) {
    for (int f = 0; f < reg::kFields; ++f)
        r.fields[size_t(f)] = bytes(q.value(f));
    r.version = q.value(reg::kFields).toLongLong();
}


bool readRecordSettings(QSqlQuery& q, RecordSettings& c) {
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

Result<> ServerRegister::ensureSchema() {
    // A lost connection here is told apart by libpq's text, as at the connection's opening.
    const platform::EnglishMessages english;
    QSqlQuery q(m_db);
    if (q.exec("select pg_encoding_to_char(encoding) from pg_database where datname = current_database()") &&
        q.next() && q.value(0).toString() != QLatin1String("UTF8"))
        return ::failure(QStringLiteral("База данных «%1» создана в кодировке %2; нужна UTF8.")
                             .arg(m_settings.database, q.value(0).toString()));
    for (;;) {
        if (!m_db.transaction())
            return ::failure(describeConnectionError(m_db.lastError(), m_settings));
        auto fail = [&](const QSqlQuery& failed) {
            m_db.rollback();
            return ::failure(QStringLiteral("Не удалось подготовить таблицы на сервере: %1")
                                 .arg(failed.lastError().databaseText()));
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
            return ::failure(
                QStringLiteral("Таблицы на сервере созданы более новой версией программы (схема %1).").arg(version));
        }
        if (version == kSchemaVersion) {
            m_db.commit();
            return {};
        }
        // The schema the tables are in, for the statements that name it.
        if (!s.exec("select n.nspname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on "
                    "n.oid = c.relnamespace where c.oid = 'orlakt_schema'::regclass") ||
            !s.next())
            return fail(s);
        const QString schema = s.value(0).toString();
        for (const QString& statement : upgrade(version, schema)) {
            QSqlQuery u(m_db);
            if (!u.exec(statement))
                return fail(u);
        }
        QSqlQuery v(m_db);
        v.prepare(hasRow ? "update orlakt_schema set version = ?" : "insert into orlakt_schema values (?)");
        v.addBindValue(version + 1);
        if (!v.exec())
            return fail(v);
        if (!m_db.commit())
            return ::failure(describeConnectionError(m_db.lastError(), m_settings));
    }
}

} // namespace srv
