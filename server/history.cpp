// The register's history on the server: the table the server's own triggers write, that the
// desks may read and nothing more, and its reading.
#include "server/evidencestore.h"
#include "server/serverregister.h"
#include "server/tables.h"

#include <QSqlError>

namespace srv {
namespace tables {

namespace {

// Builds, as lists of SQL statements, the history that the register's database keeps of itself,
// and reads that history back. The field table is turned into lists of column name, old value and
// new value, which the trigger functions compare to write one history line per differing column.
// The three upgrade steps only return text for a caller to execute, and they go in order:
// trustedHistoryUpgrade and settingsVersionUpgrade drop or replace triggers and functions that
// historyUpgrade makes. A restoration reaches the insert trigger through a transaction setting
// made by markRestored. readHistory turns the stored action and column names into the ones shown.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

// Makes one row per column, so that a trigger can unfold a record into lines. An empty alias gives
// '' for that side: with no `before` and `after` as n, the column receipt_no becomes
// ('receipt_no', '', n.receipt_no), which suits an insert. The caller's SQL adds the alias f(c, o,
// n) after the closing parenthesis.
QString columnPairs(const QString& before, const QString& after, reg::FieldTable table) {
    QStringList pairs;
    for (int f = 0; f < int(table.size()); ++f) {
        // The copies of the settings that a record carries stay out of its history: a change of
        // the settings gets its lines from the trigger on orlakt_settings, not once more from each
        // record.
        if (reg::isRecordSetting(f, table))
            continue;
        const QString c = QLatin1String(table[size_t(f)].sqlName);
        pairs << QStringLiteral("('%1', %2, %3)")
                     .arg(c, before.isEmpty() ? QStringLiteral("''") : before + QLatin1Char('.') + c,
                          after.isEmpty() ? QStringLiteral("''") : after + QLatin1Char('.') + c);
    }
    return QStringLiteral("(values ") + pairs.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Gives the rows and the closing parenthesis but not the opening "(values", which the calling
// statement must write itself. The rows name old and new directly, so the text works only inside a
// trigger that runs for each row.
QString settingsPairs(reg::FieldTable table) {
    QString out;
    for (const int f : reg::recordSettingFields(table))
        out += QStringLiteral("    ('%1', old.%1, new.%1),\n").arg(QLatin1String(table[size_t(f)].sqlName));
    // The counter comes last, without a comma after it, which also keeps the list valid SQL if no
    // other field was added. It is cast because a column of a values list has one type, and the
    // other rows hold texts.
    return out + QStringLiteral("    ('%1', old.%1::text, new.%1::text))").arg(QLatin1String(reg::kCounterSqlName));
}

QStringList historyUpgrade() {
    QStringList sql;
    // The defaults fill in who, where and when, so the trigger functions name only what changed.
    // session_user is the login: current_user would be the tables' owner inside a security definer
    // function. clock_timestamp() is the moment of the line itself, where now() would be the start
    // of the transaction. An application_name that is not set gives an empty desk, not a null.
    sql << "create table orlakt_history (\n"
           "  id bigserial primary key,\n"
           "  at timestamptz not null default clock_timestamp(),\n"
           "  db_user text not null default session_user,\n"
           "  desk text not null default coalesce(current_setting('application_name', true), ''),\n"
           "  receipt_no text not null default '',\n"
           "  action text not null check (action in ('insert', 'update', 'delete', 'restore', 'settings')),\n"
           "  field text not null,\n"
           "  old_value text not null default '',\n"
           "  new_value text not null default ''\n"
           ")";
    // Serves readHistory for one receipt: the lines are found by number and come in the order of
    // their id without a sort.
    sql << "create index orlakt_history_receipt on orlakt_history (receipt_no, id)";
    // Written only by these functions, which run as the tables' owner: the desks need no right to
    // write the history, and get none.
    const QString head = "returns trigger language plpgsql security definer set search_path = public as $$\n"
                         "declare restored text := coalesce(current_setting('orlakt.restored_from', true), '');\n"
                         "begin\n";
    // One function for three events, told apart by tg_op. An insert or a deletion leaves out empty
    // values; an update writes only the columns that differ, and finds the old row of a record by
    // pos, so pos must stay the same through an update. A restored record's receipt line holds the
    // number it was deleted under: 17 coming back as 20 gives 'restore', old value 17, new value
    // 20. The null returned has no effect, as these triggers run after the change.
    const QString record =
        QStringLiteral("create function orlakt_record_history() %1"
                       "  if tg_op = 'INSERT' then\n"
                       "    if (select count(*) from new_rows) > 1 then\n"
                       "      -- A register file moved in: one line per record, its receipt.\n"
                       "      insert into orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                       "      select n.receipt_no, 'insert', 'receipt_no', '', n.receipt_no from new_rows n;\n"
                       "    else\n"
                       "      insert into orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                       "      select n.receipt_no, case when restored <> '' then 'restore' else 'insert' end, f.c,\n"
                       "             case when f.c = 'receipt_no' and restored <> '' then restored else '' end, f.n\n"
                       "      from new_rows n cross join lateral %2 f(c, o, n)\n"
                       "      where f.n <> '' or (f.c = 'receipt_no' and restored <> '');\n"
                       "    end if;\n"
                       "  elsif tg_op = 'UPDATE' then\n"
                       "    insert into orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                       "    select n.receipt_no, 'update', f.c, f.o, f.n\n"
                       "    from new_rows n join old_rows o using (pos) cross join lateral %3 f(c, o, n)\n"
                       "    where f.o is distinct from f.n;\n"
                       "  else\n"
                       "    insert into orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                       "    select o.receipt_no, 'delete', f.c, f.o, ''\n"
                       "    from old_rows o cross join lateral %4 f(c, o, n)\n"
                       "    where f.o <> '';\n"
                       "  end if;\n"
                       "  return null;\n"
                       "end $$")
            .arg(head, columnPairs({}, QStringLiteral("n")), columnPairs(QStringLiteral("o"), QStringLiteral("n")),
                 columnPairs(QStringLiteral("o"), {}));
    sql << record;
    // Three triggers rather than one, because PostgreSQL allows the tables of old and new rows
    // only on a trigger of a single event. An insert has no old rows and a deletion no new ones,
    // so each trigger names just what its branch of the function reads. Both names must stay as
    // the function has them.
    sql << "create trigger orlakt_record_inserted after insert on orlakt_record referencing new table as new_rows "
           "for each statement execute function orlakt_record_history()";
    sql << "create trigger orlakt_record_updated after update on orlakt_record referencing old table as old_rows "
           "new table as new_rows for each statement execute function orlakt_record_history()";
    sql << "create trigger orlakt_record_deleted after delete on orlakt_record referencing old table as old_rows "
           "for each statement execute function orlakt_record_history()";
    // The "(values" is opened here and closed by settingsPairs. The receipt number is left to its
    // default, the empty text, which is how a line of the settings differs from a line of a
    // record.
    sql << QStringLiteral("create function orlakt_settings_history() %1"
                          "  insert into orlakt_history (action, field, old_value, new_value)\n"
                          "  select 'settings', f.c, f.o, f.n from (values\n"
                          "%2 f(c, o, n)\n"
                          "  where f.o is distinct from f.n;\n"
                          "  return null;\n"
                          "end $$")
               .arg(head, settingsPairs());
    sql << "create trigger orlakt_settings_changed after update on orlakt_settings for each row "
           "execute function orlakt_settings_history()";
    // Not even a role that was given every right on every table changes or empties it.
    sql << "create function orlakt_history_kept() returns trigger language plpgsql as $$\n"
           "begin\n"
           "  raise exception 'the history of the register is never changed or deleted' using errcode = '42501';\n"
           "end $$";
    // Raising an exception before the change undoes the whole statement. The code 42501 is
    // PostgreSQL's own for insufficient privilege, so a client sees the same kind of error as for
    // a missing right.
    sql << "create trigger orlakt_history_kept before update or delete on orlakt_history for each row "
           "execute function orlakt_history_kept()";
    // A truncate fires no row triggers, so the trigger above would not notice it; it needs one of
    // its own, and PostgreSQL allows that only for each statement.
    sql << "create trigger orlakt_history_not_emptied before truncate on orlakt_history for each statement "
           "execute function orlakt_history_kept()";
    // The triggers go on writing after this, since their functions insert with the rights of the
    // owner and not of the role that made the change.
    sql << "revoke all on orlakt_history from public";
    // The roles that work on the register may read its history.
    sql << "do $$\n"
           "declare r record;\n"
           "begin\n"
           "  for r in select distinct grantee from information_schema.role_table_grants\n"
           "           where table_name = 'orlakt_record' and grantee not in ('PUBLIC', current_user) loop\n"
           "    execute format('grant select on orlakt_history to %I', r.grantee);\n"
           "  end loop;\n"
           "end $$";
    const std::pair<const char*, const char*> comments[] = {
        {"table orlakt_history",
         "История журнала ремонтов: строка на каждое изменённое поле каждой записи и настроек. Пишет её сам "
         "сервер (триггеры); изменить или удалить её строки нельзя."},
        {"column orlakt_history.id", "Порядок строк истории."},
        {"column orlakt_history.at", "Когда изменение сделано."},
        {"column orlakt_history.db_user", "Пользователь базы данных, сделавший изменение."},
        {"column orlakt_history.desk", "Рабочее место (имя компьютера, application_name соединения)."},
        {"column orlakt_history.receipt_no", "Номер квитанции записи; пусто для настроек."},
        {"column orlakt_history.action",
         "insert — приём, update — изменение, delete — удаление, restore — восстановление, settings — "
         "настройки."},
        {"column orlakt_history.field", "Изменённое поле (столбец orlakt_record или orlakt_settings)."},
        {"column orlakt_history.old_value", "Значение до изменения."},
        {"column orlakt_history.new_value", "Значение после изменения."},
    };
    // The text is written into the statement as a quoted literal because COMMENT takes no bound
    // parameters. quoted() doubles an apostrophe inside it, which would otherwise end the literal
    // early.
    for (const auto& [what, comment] : comments)
        sql << QStringLiteral("comment on %1 is %2").arg(QLatin1String(what), quoted(QString::fromUtf8(comment)));
    return sql;
}

namespace {

// Quotes a name so that capitals, spaces and quotes in it survive: my"desk becomes "my""desk".
// This is for names; quoted() is for values, and the two are not interchangeable.
QString identifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// Replacing a function in place keeps the triggers that already call it, so those on orlakt_record
// are not made again here. The last statement sets the rights on the sequences in two passes:
// first everything is taken from each grantee but the owner, then usage of orlakt_record_pos is
// given to the roles that may insert into orlakt_record. In the other order the grant would be
// taken away again.
QStringList trustedHistoryUpgrade(const QString& schemaName) {
    const QString s = identifier(schemaName);
    QStringList sql;
    // The functions that write the history run as the tables' owner whoever changes the tables. They
    // name each object of theirs with its schema and look up no other name but the system's
    // (pg_temp last, where no function or operator is ever looked for), so that no session puts a
    // table, function or operator of its own in the place of one of theirs.
    const QString head = QStringLiteral("returns trigger language plpgsql security definer "
                                        "set search_path = pg_catalog, pg_temp as $$\n");
    // The name with its schema is needed in the function bodies, since their search path no longer
    // holds the register's schema and a bare orlakt_history would not be found.
    const QString history = s + QStringLiteral(".orlakt_history");
    // `claimed` is what the session says it restores; `restored` is filled only once the history
    // bears it out, and only for a single record. Each value of the record that is not empty must
    // stand among the deletion lines of the claimed receipt; the receipt number itself is left
    // out, as a record may come back under another one. Several records inserted by a role outside
    // the owner's get their full lines, not the short form. session_user is asked because
    // current_user is the owner here.
    sql << QStringLiteral(
               "create or replace function %1.orlakt_record_history() %2"
               "declare\n"
               "  claimed text := coalesce(current_setting('orlakt.restored_from', true), '');\n"
               "  restored text := '';\n"
               "  inserted bigint;\n"
               "begin\n"
               "  if tg_op = 'INSERT' then\n"
               "    inserted := (select count(*) from new_rows);\n"
               "    if inserted > 1 and pg_has_role(session_user, (select c.relowner from pg_class c where c.oid = "
               "tg_relid), 'MEMBER') then\n"
               "      -- A register file moved in by the tables' owner, who may change these triggers anyway:\n"
               "      -- one line per record, its receipt.\n"
               "      insert into %3 (receipt_no, action, field, old_value, new_value)\n"
               "      select n.receipt_no, 'insert', 'receipt_no', '', n.receipt_no from new_rows n;\n"
               "      return null;\n"
               "    end if;\n"
               "    -- A restoration only where the history holds a deletion of that receipt with every value\n"
               "    -- the record comes back with; any other claim is an intake.\n"
               "    if claimed <> '' and inserted = 1 and exists (select 1 from %3 h where h.receipt_no = claimed\n"
               "        and h.action = 'delete' and h.field = 'receipt_no')\n"
               "      and not exists (select 1 from new_rows n cross join lateral %4 f(c, o, n)\n"
               "        where f.c <> 'receipt_no' and f.n <> '' and not exists (select 1 from %3 h\n"
               "          where h.receipt_no = claimed and h.action = 'delete' and h.field = f.c and h.old_value = "
               "f.n)) then\n"
               "      restored := claimed;\n"
               "    end if;\n"
               "    insert into %3 (receipt_no, action, field, old_value, new_value)\n"
               "    select n.receipt_no, case when restored <> '' then 'restore' else 'insert' end, f.c,\n"
               "           case when f.c = 'receipt_no' and restored <> '' then restored else '' end, f.n\n"
               "    from new_rows n cross join lateral %4 f(c, o, n)\n"
               "    where f.n <> '' or (f.c = 'receipt_no' and restored <> '');\n"
               "  elsif tg_op = 'UPDATE' then\n"
               "    insert into %3 (receipt_no, action, field, old_value, new_value)\n"
               "    select n.receipt_no, 'update', f.c, f.o, f.n\n"
               "    from new_rows n join old_rows o using (pos) cross join lateral %5 f(c, o, n)\n"
               "    where f.o is distinct from f.n;\n"
               "  else\n"
               "    insert into %3 (receipt_no, action, field, old_value, new_value)\n"
               "    select o.receipt_no, 'delete', f.c, f.o, ''\n"
               "    from old_rows o cross join lateral %6 f(c, o, n)\n"
               "    where f.o <> '';\n"
               "  end if;\n"
               "  return null;\n"
               "end $$")
               .arg(s, head, history, columnPairs({}, QStringLiteral("n")),
                    columnPairs(QStringLiteral("o"), QStringLiteral("n")), columnPairs(QStringLiteral("o"), {}));
    // The settings' row made or removed has its lines too.
    sql << QStringLiteral("create or replace function %1.orlakt_settings_history() %2"
                          "begin\n"
                          "  insert into %3 (action, field, old_value, new_value)\n"
                          "  select 'settings', f.c, coalesce(f.o, ''), coalesce(f.n, '') from (values\n"
                          "%4 f(c, o, n)\n"
                          "  where coalesce(f.o, '') <> coalesce(f.n, '');\n"
                          "  return null;\n"
                          "end $$")
               .arg(s, head, history, settingsPairs());
    // The list of events belongs to the trigger, so the one that ran on updates alone has to go
    // before its name can be used again with more events.
    sql << QStringLiteral("drop trigger orlakt_settings_changed on %1.orlakt_settings").arg(s);
    // For a new row the old values read as null, and for a removed row the new ones do; the
    // function turns both into empty texts. A setting that is empty on both sides therefore gives
    // no line, and the history's columns, which are not null, are always filled.
    sql << QStringLiteral("create trigger orlakt_settings_changed after insert or update or delete on "
                          "%1.orlakt_settings for each row execute function %1.orlakt_settings_history()")
               .arg(s);
    // What would change the register past its history: emptying a table at once (no trigger of a
    // deletion runs), or moving a record to another place (an update is matched to its record by it).
    sql << QStringLiteral(
               "create function %1.orlakt_register_kept() returns trigger language plpgsql "
               "set search_path = pg_catalog, pg_temp as $$\n"
               "begin\n"
               "  if tg_op = 'TRUNCATE' then\n"
               "    raise exception 'the register is never emptied at once: its records are deleted with their "
               "history' using errcode = '42501';\n"
               "  end if;\n"
               "  raise exception 'the place of a record in the register is never changed' using errcode = '42501';\n"
               "end $$")
               .arg(s);
    // Gives orlakt_record_not_emptied and orlakt_settings_not_emptied. Both call the one function,
    // which tells by tg_op whether it was a truncate or, from the trigger below, a change of
    // place.
    for (const char* table : {"orlakt_record", "orlakt_settings"})
        sql << QStringLiteral("create trigger %2_not_emptied before truncate on %1.%2 for each statement "
                              "execute function %1.orlakt_register_kept()")
                   .arg(s, QLatin1String(table));
    // The condition lets through an update that names pos but sets the value it already has; only
    // a real move raises the exception.
    sql << QStringLiteral("create trigger orlakt_record_place_kept before update of pos on %1.orlakt_record for each "
                          "row when (old.pos is distinct from new.pos) execute function %1.orlakt_register_kept()")
               .arg(s);
    // A desk's intake takes the record's place from its sequence (usage); nobody but the owner moves
    // a sequence (update, setval), and the history's is the owner's own: a desk that could move them
    // could make every other desk's change fail on a key already taken.
    sql << QStringLiteral(
               "do $$\n"
               "declare\n"
               "  s text := %1;\n"
               "  r record;\n"
               "begin\n"
               "  for r in select distinct case when a.grantee = 0 then 'public' else a.grantee::regrole::text end "
               "as role\n"
               "           from pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a\n"
               "           where c.oid in (format('%I.orlakt_record_pos', s)::regclass,\n"
               "                           format('%I.orlakt_history_id_seq', s)::regclass)\n"
               "             and a.grantee <> c.relowner loop\n"
               "    execute format('revoke all on sequence %I.orlakt_record_pos, %I.orlakt_history_id_seq from %s', "
               "s, s, r.role);\n"
               "  end loop;\n"
               "  for r in select distinct case when a.grantee = 0 then 'public' else a.grantee::regrole::text end "
               "as role\n"
               "           from pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a\n"
               "           where c.oid = format('%I.orlakt_record', s)::regclass and a.privilege_type = 'INSERT'\n"
               "             and a.grantee <> c.relowner loop\n"
               "    execute format('grant usage on sequence %I.orlakt_record_pos to %s', s, r.role);\n"
               "  end loop;\n"
               "end $$")
               .arg(QLatin1Char('\'') + QString(schemaName).replace(QLatin1Char('\''), QStringLiteral("''")) +
                    QLatin1Char('\''));
    return sql;
}

// ---- The step from version 4: settings that cost one row, history that costs only what it writes ----

QStringList settingsVersionUpgrade(const QString& schemaName) {
    const QString s = identifier(schemaName);
    QStringList sql;
    // Every record carries the settings, as every record of a register file does. A change of the
    // settings moves their version on; a record's copies count only while they were made at the
    // version the settings have (see recordFields), so no record is rewritten for it. Both columns
    // get their default from the catalogue: no row of a large register is written by the upgrade.
    sql << QStringLiteral("alter table %1.orlakt_settings add column settings_version bigint not null default 0")
               .arg(s);
    // Both versions start at 0, so right after the upgrade the copies in each record count as
    // current, and they go on doing so until the settings' version first moves.
    sql << QStringLiteral("alter table %1.orlakt_record add column settings_version bigint not null default 0")
               .arg(s);
    sql << QStringLiteral("comment on column %1.orlakt_settings.settings_version is %2")
               .arg(s, quoted(QString::fromUtf8("Версия настроек: растёт при каждом их сохранении.")));
    // For example, a record whose copies were made at version 3 while the settings stand at 4 is
    // read with the texts of orlakt_settings; its own copies may stay outdated without harm to
    // what is read.
    sql << QStringLiteral("comment on column %1.orlakt_record.settings_version is %2")
               .arg(s, quoted(QString::fromUtf8(
                           "Версия настроек, с которой сделаны их копии в записи (firm_info ... currency_name); "
                           "если она не равна orlakt_settings.settings_version, запись несёт настройки из "
                           "orlakt_settings.")));
    // An update's lines per record, old and new side by side: the trigger runs only for a record one
    // of whose own texts changed, so an update of anything else (the copies of the settings, the
    // version) costs no call and no join of the statement's rows.
    QStringList own;
    // Leaves out the same kind of column as columnPairs does. The trigger's condition and the
    // function's lines must cover the same columns: one missing here would change without a line
    // in the history.
    for (int f = 0; f < reg::kFields; ++f)
        if (!reg::isRecordSetting(f))
            own << QLatin1String(reg::kFieldTable[size_t(f)].sqlName);
    // Reads old and new of the one row, so it needs neither the statement's tables nor pos to
    // match them. It takes over from the update branch of orlakt_record_history, which no trigger
    // reaches once the next two statements have run.
    sql << QStringLiteral("create function %1.orlakt_record_update_history() returns trigger language plpgsql "
                          "security definer set search_path = pg_catalog, pg_temp as $$\n"
                          "begin\n"
                          "  insert into %1.orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                          "  select new.receipt_no, 'update', f.c, f.o, f.n from %2 f(c, o, n)\n"
                          "  where f.o is distinct from f.n;\n"
                          "  return null;\n"
                          "end $$")
               .arg(s, columnPairs(QStringLiteral("old"), QStringLiteral("new")));
    // The name is used again just below, and two triggers of one name cannot stand on a table.
    // With both in place each edit would also be written twice.
    sql << QStringLiteral("drop trigger orlakt_record_updated on %1.orlakt_record").arg(s);
    // The separators carry the row's name into the list: for columns a and b the condition reads
    // (old.a, old.b) is distinct from (new.a, new.b). PostgreSQL checks it as each row is updated
    // and queues no trigger call where it is false. "is distinct from" treats two nulls as equal,
    // where <> would give null.
    sql << QStringLiteral("create trigger orlakt_record_updated after update on %1.orlakt_record for each row "
                          "when ((old.%2) is distinct from (new.%3)) execute function "
                          "%1.orlakt_record_update_history()")
               .arg(s, own.join(QStringLiteral(", old.")), own.join(QStringLiteral(", new.")));
    // "Удалённые записи" reads the deletions and restorations only, in order.
    sql << QStringLiteral("create index orlakt_history_removals on %1.orlakt_history (id) where %2")
               .arg(s, QLatin1String(kRemovalLines));
    return sql;
}

} // namespace tables

using namespace tables;

namespace {

// The table's check admits five actions, four of which are tested here, so what falls through to
// the end is 'settings'. A sixth action added to the check needs its own branch, or it would show
// as a change of settings.
QString actionName(const QString& action) {
    if (action == QLatin1String("insert"))
        return reg::action::intake;
    if (action == QLatin1String("update"))
        return reg::action::edit;
    if (action == QLatin1String("delete"))
        return reg::action::removal;
    if (action == QLatin1String("restore"))
        return reg::action::restoral;
    return reg::action::settings;
}

// Tries the counter, then the record's fields, then the evidence's columns, and takes the first
// that knows the name. The stored lines keep the column names of the database; the shown names are
// worked out at each reading, so they can change without touching the history.
QString fieldName(const QString& column) {
    if (column == QLatin1String(reg::kCounterSqlName))
        return reg::historyFieldName(reg::kCounterField);
    for (int f = 0; f < reg::kFields; ++f)
        if (column == fieldColumn(f))
            return reg::historyFieldName(f);
    if (QString evidence = evidenceFieldName(column); !evidence.isEmpty())
        return evidence;
    // A column that none of them knows is shown under its own name, so its line is not lost.
    return column;
}

} // namespace

// With removalsOnly the receipt is ignored and the lines of all records come oldest first;
// otherwise those of one receipt come newest first. A receipt without history gives an empty list,
// not a failure.
ServerResult<std::vector<reg::HistoryLine>> ServerRegister::readHistory(const std::string& receipt,
                                                                        bool removalsOnly) {
    QSqlQuery q(m_db);
    // Has to be set before the query runs. The rows are read once from first to last, so Qt need
    // not keep them for going back.
    q.setForwardOnly(true);
    // The order of the columns here is the order of the q.value() numbers below; change both
    // together. The T is in quotes so that to_char copies it as a letter.
    const QString select = "select to_char(at, 'YYYY-MM-DD\"T\"HH24:MI:SSOF'), db_user, desk, receipt_no, action, "
                           "field, old_value, new_value from orlakt_history ";
    if (removalsOnly) {
        // The condition is the same constant that the index orlakt_history_removals is built with.
        // PostgreSQL uses such a partial index only when the query's condition implies the index's
        // own, so the two must not drift apart.
        q.prepare(select + "where " + kRemovalLines + " order by id");
    } else {
        q.prepare(select + "where receipt_no = ? order by id desc");
        q.addBindValue(text(receipt));
    }
    if (!q.exec())
        return failure(q.lastError());
    std::vector<reg::HistoryLine> lines;
    while (q.next()) {
        QString time = q.value(0).toString();
        // The date and time take 19 characters and a whole-hour offset 3, which makes 22. An
        // offset with minutes, such as +05:30, makes 25 and is left as it is.
        if (time.size() == 22) // "+03" as "+03:00"
            time += QStringLiteral(":00");
        lines.push_back(reg::HistoryLine{time, q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                                         actionName(q.value(4).toString()), fieldName(q.value(5).toString()),
                                         q.value(6).toString(), q.value(7).toString()});
    }
    return lines;
}

// Must be called inside the transaction that inserts the record, and before the insert: the value
// lasts until that transaction ends, and the insert trigger reads it from there. Outside a
// transaction it would be gone once this statement is done, and the record would enter the history
// as a plain intake. On failure the error is left in m_lastError for the caller.
bool ServerRegister::markRestored(const std::string& receiptWhenDeleted) {
    QSqlQuery q(m_db);
    q.prepare("select set_config('orlakt.restored_from', ?, true)");
    q.addBindValue(text(receiptWhenDeleted));
    if (!q.exec()) {
        m_lastError = q.lastError();
        return false;
    }
    return true;
}

} // namespace srv
