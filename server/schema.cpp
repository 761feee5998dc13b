// The server's tables: their columns, how their values read, and the steps that create and upgrade them.
#include "core/cp1251.h"
#include "core/platform.h"
#include "server/evidencestore.h"
#include "server/tables.h"

#include <QSqlError>

namespace srv {
namespace tables {

// Turns the register's field table into SQL: column lists, the tables, the report view, and the
// steps that bring a server's schema up to date. ensureSchema() drives the steps: under a lock it
// reads the stored version, runs the statements upgrade() gives for it, stores the next version
// and goes round until kSchemaVersion is reached. Column lists and readers agree by position
// alone: recordFields() goes with readRecord(), settingsColumns() with settingsValues() and
// readRecordSettings(), so an order changed in one has to change in the other.
QString fieldList() {
    QString out;
    for (int f = 0; f < reg::kFields; ++f)
        out += (out.isEmpty() ? "" : ", ") + fieldColumn(f);
    return out;
}

// Needs the aliases r (the record) and s (the settings) in the from clause. A settings field reads
// the record's own text while both carry the same settings_version, and the text of s once they
// differ: a record at 4 beside an s at 5 reads s, beside an s at 4 its own. Where s has no
// version, the coalesce compares r with itself and the record's own text is kept.
QString recordFields() {
    QString out;
    for (int f = 0; f < reg::kFields; ++f) {
        const QString c = fieldColumn(f);
        out += f ? QStringLiteral(", ") : QString();
        out += reg::isRecordSetting(f) ? QStringLiteral("case when r.settings_version = coalesce(s.settings_version, "
                                                        "r.settings_version) then r.%1 else s.%1 end")
                                             .arg(c)
                                       : QStringLiteral("r.") + c;
    }
    return out;
}

// Each %1 in the pattern becomes the column's name, so "%1 = ?" gives "a = ?, b = ?" for an
// update. The pattern is copied for each field because replace() changes the string it is called
// on.
QString settingsColumns(const QString& pattern) {
    QStringList out;
    for (const int f : reg::recordSettingFields())
        out << QString(pattern).replace(QStringLiteral("%1"), fieldColumn(f));
    return out.join(QStringLiteral(", "));
}

// In the order of settingsColumns(), so that the nth value meets the nth placeholder. Each is cut
// to the field first, as the table's check refuses a text of more than 50 characters.
QStringList settingsValues(const RecordSettings& settings) {
    QStringList out;
    for (const int f : reg::recordSettingFields())
        out << text(reg::cutToField(reg::settingOf(settings, f)));
    return out;
}

namespace {

QString sqlName(const reg::FieldSpec& f) {
    return QLatin1String(f.sqlName);
}

// A text column of the register: at most a field's 50 characters, never null.
QString textColumn(const QString& name) {
    // char_length counts characters, not bytes: 50 Cyrillic letters fit, though they take 100
    // bytes in UTF-8.
    return QStringLiteral("  %1 text not null default '' check (char_length(%1) <= 50)").arg(name);
}

// "comment on <what> is '<text>'", the text quoted.
QString commentOn(const QString& what, const char* comment) {
    // COMMENT takes no bound values, so the text has to be quoted here. Both places are filled by
    // one arg() call, so a %1 inside the comment's text would stay as it is.
    return QStringLiteral("comment on %1 is '%2'")
        .arg(what, QString::fromUtf8(comment).replace(QLatin1Char('\''), QStringLiteral("''")));
}

// A column of the report view: the record's text as it reads.
QString viewColumn(const reg::FieldSpec& f) {
    QString c = sqlName(f);
    switch (f.reading) {
    case reg::Reading::Receipt:
        // At most 18 digits, since a bigint ends within 19 and one overflowing cast would fail the
        // whole select. The cast is reached only where the pattern matches: "0012" reads 12, "12a"
        // and an empty text read NULL.
        return QStringLiteral("case when %1 ~ '^[0-9]{1,18}$' then %1::bigint end as %1").arg(c);
    case reg::Reading::Amount:
        // "1 234,50" reads 1234.50; "12 34" reads NULL, as each group after a space must have
        // three digits.
        return QStringLiteral("orlakt_amount(%1) as %1").arg(c);
    case reg::Reading::Day:
        return QStringLiteral("orlakt_day(%1) as %1").arg(c);
    case reg::Reading::Text:
        break;
    }
    return c;
}

// The table's columns, each as its field, in column order.
std::vector<const reg::FieldSpec*> columnsOf(reg::FieldTable table) {
    // Each field lands in the slot of its column number. The numbers must run from 0 without a
    // gap: an unfilled slot stays null, and repairsView() and schemaComments() dereference each
    // one.
    std::vector<const reg::FieldSpec*> out(size_t(reg::columnCount(table)), nullptr);
    for (const reg::FieldSpec& f : table)
        if (f.column != reg::kNoColumn && f.column < int(out.size()))
            out[size_t(f.column)] = &f;
    return out;
}

} // namespace

// The sequence must exist before this runs, as the default of pos names it. The name
// orlakt_record_receipt has to stay: importRegisterFile() looks for it in the server's error text
// to recognise a repeated receipt number.
QString recordTable(reg::FieldTable table) {
    QString columns;
    for (const reg::FieldSpec& f : table)
        columns += textColumn(sqlName(f)) + QStringLiteral(",\n");
    return "create table orlakt_record (\n"
           "  pos bigint primary key default nextval('orlakt_record_pos'),\n" +
           columns +
           "  version bigint not null default 1,\n"
           "  constraint orlakt_record_receipt unique (receipt_no),\n"
           "  constraint orlakt_record_receipt_given check (receipt_no <> '')\n"
           ")";
}

// The primary key together with the check on id allows one row at most. Each other column has a
// default, so inserting the id alone makes a complete row.
QString settingsTable(reg::FieldTable table) {
    QString columns;
    for (const int f : reg::recordSettingFields(table))
        columns += textColumn(sqlName(table[size_t(f)])) + QStringLiteral(",\n");
    return "create table orlakt_settings (\n"
           "  id int primary key check (id = 1),\n" +
           columns + "  " + QLatin1String(reg::kCounterSqlName) +
           " int not null default 1\n"
           ")";
}

// Calls orlakt_amount and orlakt_day through viewColumn(), so both functions must be created
// first. A field's extra column, an SQL expression of its own, follows directly behind the field.
QString repairsView(reg::FieldTable table) {
    QString columns;
    for (const reg::FieldSpec* f : columnsOf(table)) {
        columns += QStringLiteral("  ") + viewColumn(*f) + QStringLiteral(",\n");
        if (f->viewExtra)
            columns +=
                QStringLiteral("  %1 as %2,\n").arg(QLatin1String(f->viewExtra), QLatin1String(f->viewExtraName));
    }
    return "create view orlakt_repairs as select pos,\n" + columns +
           "  version\n"
           "from orlakt_record";
}

// Names the view, both functions and the column moved_in, so it can run only once all of them
// exist; a comment on a missing object is an error and would undo the upgrade.
QStringList schemaComments(reg::FieldTable table) {
    QStringList sql;
    auto column = [](const char* of, const QString& name) {
        return QStringLiteral("column %1.%2").arg(QLatin1String(of), name);
    };
    sql << commentOn(QStringLiteral("table orlakt_schema"),
                     "Версия таблиц программы Orlakt: одна строка; её меняет только программа.");
    sql << commentOn(QStringLiteral("column orlakt_schema.version"), "Номер версии таблиц.");
    sql << commentOn(QStringLiteral("table orlakt_record"),
                     "Журнал ремонтов Orlakt: одна строка на квитанцию, тексты записи в точности как их ввели "
                     "(не длиннее 50 знаков). Для отчётов удобнее представление orlakt_repairs.");
    sql << commentOn(QStringLiteral("column orlakt_record.pos"),
                     "Порядок записей в журнале (как строки таблицы в программе).");
    for (const reg::FieldSpec& f : table)
        sql << commentOn(column("orlakt_record", sqlName(f)), f.comment);
    sql << commentOn(QStringLiteral("column orlakt_record.version"),
                     "Версия записи: растёт при каждом изменении; по ней рабочее место узнаёт, что запись изменили "
                     "на другом.");
    sql << commentOn(QStringLiteral("table orlakt_settings"),
                     "Настройки, общие для всех рабочих мест, и счётчик квитанций: одна строка с id = 1.");
    sql << commentOn(QStringLiteral("column orlakt_settings.id"), "Всегда 1.");
    for (const int f : reg::recordSettingFields(table))
        sql << commentOn(column("orlakt_settings", sqlName(table[size_t(f)])), table[size_t(f)].settingsComment);
    sql << commentOn(column("orlakt_settings", QLatin1String(reg::kCounterSqlName)), "Номер следующей квитанции.");
    sql << commentOn(QStringLiteral("column orlakt_settings.moved_in"),
                     "Сколько раз в базу переносили файл журнала base.dat.");
    sql << commentOn(QStringLiteral("view orlakt_repairs"),
                     "Журнал ремонтов для отчётов: номер квитанции числом, даты датами, суммы числами (десятичная "
                     "запятая или точка, пробелы между разрядами); NULL, где текст записи так не читается.");
    sql << commentOn(QStringLiteral("column orlakt_repairs.pos"), "Порядок записей в журнале.");
    for (const reg::FieldSpec* f : columnsOf(table)) {
        sql << commentOn(column("orlakt_repairs", sqlName(*f)), f->viewComment);
        if (f->viewExtra)
            sql << commentOn(column("orlakt_repairs", QLatin1String(f->viewExtraName)), f->viewExtraComment);
    }
    sql << commentOn(QStringLiteral("column orlakt_repairs.version"), "Версия записи.");
    sql << commentOn(QStringLiteral("function orlakt_amount(text)"),
                     "Сумма из текста записи; NULL, если текст не число.");
    sql << commentOn(QStringLiteral("function orlakt_day(text)"),
                     "Дата из текста дд.мм.гггг; NULL, если это не дата.");
    return sql;
}

QString text(std::string_view bytes) {
    return cp1251::decode(bytes);
}
// The way back from text(). An SQL NULL comes out as an empty string.
std::string bytes(const QVariant& v) {
    return cp1251::encode(v.toString());
}


// The shop's print settings: one row, whether the receipt and the warranty card carry the receipt
// number as a barcode. Desks read it and change it, as they do orlakt_settings.
QStringList printSettingsUpgrade() {
    const QString table = "create table orlakt_print_settings (\n"
                          "  id int primary key check (id = 1),\n"
                          "  page_barcode boolean not null default false\n"
                          ")";
    // The row is inserted here because desks only update it: ServerPrintSettings::setPageBarcode()
    // reports a failure when no row with id = 1 was changed.
    return {
        table,
        "insert into orlakt_print_settings (id) values (1)",
        commentOn(QStringLiteral("table orlakt_print_settings"),
                  "Настройки печати, общие для всех рабочих мест: одна строка с id = 1."),
        commentOn(QStringLiteral("column orlakt_print_settings.id"), "Всегда 1."),
        commentOn(QStringLiteral("column orlakt_print_settings.page_barcode"),
                  "Печатать номер квитанции штрихкодом (Code 128) на квитанции и гарантийном талоне."),
    };
}

// Each upgrade takes the schema from version i to i + 1, in one transaction.
QStringList upgrade(int from, const QString& schema) {
    // A step that has run on a database is not run there again, so an edit to it reaches only
    // databases still below that version. Step 0 builds its tables from the field table as it
    // stands now; a field added there needs a further step for databases that already exist.
    QStringList sql;
    if (from == 0) {
        // The sequence comes first for the default of pos, and gets its owner once the table is
        // there; from then on it is dropped together with the column.
        sql << "create sequence orlakt_record_pos";
        sql << recordTable();
        sql << "alter sequence orlakt_record_pos owned by orlakt_record.pos";
        sql << settingsTable();
        // The one row that later statements read and update with "where id = 1".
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
        // make_date raises an error on a day that does not exist, which would fail a whole report,
        // so the day is checked first against the month's last: the first of the month plus a
        // month less a day. For February 2024 that is 29, so 29.02.2024 is a date and 29.02.2023
        // gives NULL.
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
        // After the functions it calls and before the comments that name it.
        sql << repairsView();
        sql << schemaComments();
    }
    if (from == 2)
        sql << historyUpgrade();
    if (from == 3)
        sql << trustedHistoryUpgrade(schema);
    if (from == 4)
        sql << printSettingsUpgrade();
    if (from == 5)
        sql << evidenceUpgrade(schema);
    if (from == 6)
        sql << partsUpgrade(schema);
    if (from == 7)
        sql << settingsVersionUpgrade(schema);
    // A version without a branch above gives an empty list, and ensureSchema() would still store
    // the next number; raising kSchemaVersion therefore needs a branch here.
    return sql;
}

// The query must stand on a row and select the fields in order, then the version. Further columns
// may follow, as fetchChanged() has them.
void readRecord(const QSqlQuery& q, StoredRecord& r) {
    for (int f = 0; f < reg::kFields; ++f)
        r.fields[size_t(f)] = bytes(q.value(f));
    r.version = q.value(reg::kFields).toLongLong();
}


// False means that the query failed, and its error is left in q for the caller. A missing row is
// no failure: c then keeps the values it came with.
bool readRecordSettings(QSqlQuery& q, RecordSettings& c) {
    if (!q.exec("select " + settingsColumns() + ", " + QLatin1String(reg::kCounterSqlName) +
                " from orlakt_settings where id = 1"))
        return false;
    if (!q.next())
        return true;
    const std::vector<int> fields = reg::recordSettingFields();
    for (size_t i = 0; i < fields.size(); ++i)
        reg::setSetting(c, fields[i], bytes(q.value(int(i))));
    // The counter is selected behind the settings, so with three of them it is column 3.
    c.nextReceiptNo = q.value(int(fields.size())).toInt();
    if (c.nextReceiptNo == 0)
        c.nextReceiptNo = 1;
    return true;
}

} // namespace tables

using namespace tables;

int schemaVersion() {
    return kSchemaVersion;
}

// Each pass is one transaction that raises the schema by one version. A start broken off midway
// leaves the last finished version, and the next connection goes on from there.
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
        // The rollback also gives the lock back. The failed query keeps its own error, so it can
        // still be read afterwards.
        auto fail = [&](const QSqlQuery& failed) {
            m_db.rollback();
            return ::failure(QStringLiteral("Не удалось подготовить таблицы на сервере: %1")
                                 .arg(failed.lastError().databaseText()));
        };
        // Taken before the version is read: of two desks starting at once, the second waits here
        // and then sees the version the first has stored. The lock ends with the transaction, so
        // each pass takes it anew.
        QSqlQuery lock(m_db);
        lock.prepare("select pg_advisory_xact_lock(?)");
        lock.addBindValue(kSchemaLock);
        if (!lock.exec())
            return fail(lock);
        QSqlQuery s(m_db);
        // to_regclass gives NULL for a missing table, where selecting from it would raise an error
        // and abort the transaction.
        if (!s.exec("select to_regclass('orlakt_schema') is null") || !s.next())
            return fail(s);
        if (s.value(0).toBool() && !s.exec("create table orlakt_schema (version int not null)"))
            return fail(s);
        // Stays 0 for a table just made or without a row; hasRow later chooses between insert and
        // update.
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
        // Nothing was changed in this pass; the commit ends the transaction and with it the lock.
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
        // PostgreSQL rolls back table changes too, so a statement that fails undoes the whole
        // step.
        for (const QString& statement : upgrade(version, schema)) {
            QSqlQuery u(m_db);
            if (!u.exec(statement))
                return fail(u);
        }
        // Stored in the same transaction as the step's statements, so that the number and the
        // tables cannot part.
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
