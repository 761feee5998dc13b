// The parts' tables on the server: the parts, their movements (kept for ever), the stock kept as
// the movements' sum by the server itself, the parts' changes in the register's history, and the
// rights of the desks that work on the register.
#include "server/tables.h"

namespace srv::tables {

namespace {

// Makes an SQL string literal by doubling each apostrophe: it's becomes 'it''s'. "comment on"
// takes no bound values, so the text has to stand in the statement itself. replace() works in
// place, hence the copy of the const argument.
QString quotedText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Same scheme for a name: a"b becomes "a""b". The quotes also keep upper-case letters, which
// PostgreSQL would otherwise fold to lower case, so the name must be given exactly as the schema
// was created.
QString schemaIdentifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// Runs nothing itself: it returns the statements in the order they must be executed, since each
// function needs its tables and each trigger its function. Statements without %1 find their tables
// through the connection's search_path, which must therefore lead to this schema. The function
// bodies set a search_path of their own without it, so they spell the schema out. The register's
// own tables orlakt_record and orlakt_history must exist beforehand.
QStringList partsUpgrade(const QString& schemaName) {
    const QString s = schemaIdentifier(schemaName);
    QStringList sql;
    // The check on on_hand is the last guard of the stock: with 2 in stock a movement of -3 would
    // give -1, so the update fails and the movement that caused it fails too. bigserial also
    // creates orlakt_part_id_seq, the sequence named in the grants below.
    sql << "create table orlakt_part (\n"
           "  id bigserial primary key,\n"
           "  name text not null check (name <> '' and char_length(name) <= 200),\n"
           "  article text not null default '' check (char_length(article) <= 100),\n"
           "  price numeric(12, 2) not null default 0 check (price >= 0),\n"
           "  minimum integer not null default 0 check (minimum >= 0),\n"
           "  on_hand integer not null default 0 check (on_hand >= 0)\n"
           ")";
    sql << "create index orlakt_part_name on orlakt_part (name)";
    // The check on quantity ties its sign to the kind by comparing two truth values. For 'used'
    // with -2 both sides are false and the row passes; with 2 the sides differ and it is refused,
    // and zero is refused for every kind. A use or a return must name a receipt, while an arrival
    // or a write-off may leave it empty. The second argument of current_setting yields null
    // instead of an error when the setting is missing.
    sql << "create table orlakt_part_movement (\n"
           "  id bigserial primary key,\n"
           "  part bigint not null references orlakt_part (id),\n"
           "  at timestamptz not null default clock_timestamp(),\n"
           "  db_user text not null default session_user,\n"
           "  desk text not null default coalesce(current_setting('application_name', true), ''),\n"
           "  kind text not null check (kind in ('received', 'used', 'returned', 'written_off')),\n"
           "  quantity integer not null check (quantity <> 0 and (quantity > 0) = (kind in ('received', "
           "'returned'))),\n"
           "  price numeric(12, 2) not null default 0 check (price >= 0),\n"
           "  receipt_no text not null default '' check (char_length(receipt_no) <= 50 and (receipt_no <> '' or "
           "kind not in ('used', 'returned'))),\n"
           "  note text not null default '' check (char_length(note) <= 200),\n"
           "  cause text not null default '' check (cause in ('', 'deleted', 'restored'))\n"
           ")";
    // Serves the history of one part: with id as the second column, its movements can be read in
    // order, newest first as well, without a sort.
    sql << "create index orlakt_part_movement_part on orlakt_part_movement (part, id)";
    // Leaves out movements without a receipt, such as plain arrivals, so the index holds just the
    // rows that a search by receipt can be after.
    sql << "create index orlakt_part_movement_receipt on orlakt_part_movement (receipt_no, id) where receipt_no <> "
           "''";
    // A movement changes its part's stock in its own statement, as the tables' owner: the desks
    // have no right to change a stock, and its check refuses one below zero. Who made a movement,
    // where and when is the server's word, except for the owner moving a register in.
    sql << QStringLiteral(
               "create function %1.orlakt_part_movement_made() returns trigger language plpgsql security definer "
               "set search_path = pg_catalog, pg_temp as $$\n"
               "begin\n"
               "  if not pg_has_role(session_user, (select c.relowner from pg_class c where c.oid = tg_relid), "
               "'MEMBER') then\n"
               "    new.at := clock_timestamp();\n"
               "    new.db_user := session_user;\n"
               "    new.desk := coalesce(current_setting('application_name', true), '');\n"
               "  end if;\n"
               "  update %1.orlakt_part set on_hand = on_hand + new.quantity where id = new.part;\n"
               "  return new;\n"
               "end $$")
               .arg(s);
    // It has to fire before the insert, because only then do the values set in new reach the
    // stored row. The function runs with its owner's rights, yet session_user still names the
    // login that connected, so the membership test and db_user speak of the real user. A part that
    // does not exist matches no row in the update and is then refused by the foreign key.
    sql << QStringLiteral("create trigger orlakt_part_movement_made before insert on %1.orlakt_part_movement for "
                          "each row execute function %1.orlakt_part_movement_made()")
               .arg(s);
    // Nobody, the owner included, changes a stock but through a movement, deletes a part or
    // changes or deletes a movement.
    sql << QStringLiteral(
               "create function %1.orlakt_part_kept() returns trigger language plpgsql "
               "set search_path = pg_catalog, pg_temp as $$\n"
               "begin\n"
               "  if tg_table_name = 'orlakt_part' and tg_op = 'INSERT' then\n"
               "    new.on_hand := 0;\n"
               "    return new;\n"
               "  end if;\n"
               "  if tg_table_name = 'orlakt_part' and tg_op = 'UPDATE' then\n"
               "    if new.id is distinct from old.id or (new.on_hand is distinct from old.on_hand and "
               "pg_trigger_depth() < 2) then\n"
               "      raise exception 'the stock of a part changes only by its movements' using errcode = '42501';\n"
               "    end if;\n"
               "    return new;\n"
               "  end if;\n"
               "  raise exception 'parts and their movements are never deleted, movements never changed' using "
               "errcode = '42501';\n"
               "end $$")
               .arg(s);
    // One function serves several triggers and tells them apart by table and operation. A direct
    // update of on_hand runs it at trigger depth 1 and is refused; the update made by
    // orlakt_part_movement_made arrives at depth 2 and passes. An inserted part gets a stock of 0
    // whatever the statement asked for, so the sum of its movements holds from the first row. A
    // delete matches neither branch and reaches the final exception.
    sql << QStringLiteral("create trigger orlakt_part_kept before insert or update or delete on %1.orlakt_part for "
                          "each row execute function %1.orlakt_part_kept()")
               .arg(s);
    // Here neither branch of the function applies, so each row touched by an update or a delete
    // raises the exception. Inserts are left out, as they are the regular way to change a stock.
    sql << QStringLiteral("create trigger orlakt_part_movement_kept before update or delete on "
                          "%1.orlakt_part_movement for each row execute function %1.orlakt_part_kept()")
               .arg(s);
    // Row triggers do not fire on truncate, so without these two a table could be emptied past the
    // rules above. The operation matches no branch of orlakt_part_kept and ends in its exception.
    // Both markers are filled by one arg() call, so a marker-like piece within the schema's name
    // is not filled in again.
    for (const char* table : {"orlakt_part", "orlakt_part_movement"})
        sql << QStringLiteral("create trigger %2_not_emptied before truncate on %1.%2 for each statement "
                              "execute function %1.orlakt_part_kept()")
                   .arg(s, QLatin1String(table));
    // A record deleted gives its parts back in the deletion's own transaction, whichever desk deletes
    // it and however late its deletion reaches the server (a desk's outbox).
    sql << QStringLiteral(
               "create function %1.orlakt_record_parts_back() returns trigger language plpgsql security definer "
               "set search_path = pg_catalog, pg_temp as $$\n"
               "begin\n"
               "  insert into %1.orlakt_part_movement (part, kind, quantity, price, receipt_no, note, cause)\n"
               "  select m.part, 'returned', -sum(m.quantity), (select u.price from %1.orlakt_part_movement u\n"
               "         where u.receipt_no = m.receipt_no and u.part = m.part and u.kind = 'used' order by u.id "
               "desc "
               "limit 1),\n"
               "         m.receipt_no, 'Запись №' || m.receipt_no || ' удалена', 'deleted'\n"
               "  from %1.orlakt_part_movement m join old_rows o on o.receipt_no = m.receipt_no\n"
               "  group by m.part, m.receipt_no having -sum(m.quantity) > 0\n"
               "  order by min(m.id);\n"
               "  return null;\n"
               "end $$")
               .arg(s);
    // Fires once for a whole delete statement, with the removed records in old_rows; such a table
    // is available only to an after trigger. Per receipt and part the movements are summed: 3 used
    // and 1 returned give -2, so 2 go back at the price of the latest use. The sum is then 0, and
    // the having clause keeps a later deletion under that number from returning them twice. The
    // inserted rows pass through orlakt_part_movement_made, which raises the stock.
    sql << QStringLiteral("create trigger orlakt_record_parts_back after delete on %1.orlakt_record referencing old "
                          "table as old_rows for each statement execute function %1.orlakt_record_parts_back()")
               .arg(s);
    // A part's name, article, price and minimum as they were and became, in the register's history.
    sql << "alter table orlakt_history drop constraint orlakt_history_action_check";
    // A check's expression cannot be altered in place, hence the drop before it. Adding it tests
    // the rows already in the history, so the earlier actions must stay in the list. Without
    // 'part' here, the history trigger below would make each insert of a part fail.
    sql << "alter table orlakt_history add constraint orlakt_history_action_check check (action in ('insert', "
           "'update', 'delete', 'restore', 'settings', 'part'))";
    // Pairs the old and new value of four columns and writes one row for each pair that differs. A
    // price going from 100.00 to 120.00 on part 7 leaves a single row with the field
    // orlakt_part[7].price. On an insert the old values are null, and "is distinct from" counts
    // null as different, so four rows appear with an empty old value; "<>" would drop them.
    // QString::arg leaves %s alone, as it fills numbered markers only.
    sql << QStringLiteral(
               "create function %1.orlakt_part_history() returns trigger language plpgsql security definer "
               "set search_path = pg_catalog, pg_temp as $$\n"
               "begin\n"
               "  insert into %1.orlakt_history (action, field, old_value, new_value)\n"
               "  select 'part', format('orlakt_part[%s].%s', new.id, f.c), coalesce(f.o, ''), f.n from (values\n"
               "    ('name', case when tg_op = 'UPDATE' then old.name end, new.name),\n"
               "    ('article', case when tg_op = 'UPDATE' then old.article end, new.article),\n"
               "    ('price', case when tg_op = 'UPDATE' then old.price::text end, new.price::text),\n"
               "    ('minimum', case when tg_op = 'UPDATE' then old.minimum::text end, new.minimum::text)) f(c, o, "
               "n)\n"
               "  where f.o is distinct from f.n;\n"
               "  return null;\n"
               "end $$")
               .arg(s);
    // The column list keeps stock changes out of the history: the update made for a movement sets
    // on_hand alone and does not fire this trigger.
    sql << QStringLiteral("create trigger orlakt_part_changed after insert or update of name, article, price, "
                          "minimum on %1.orlakt_part for each row execute function %1.orlakt_part_history()")
               .arg(s);
    // The roles that work on the register work on the parts: read them, add them, change their
    // name, article, price and minimum (never the stock), and add movements.
    sql << "do $$\n"
           "declare r record;\n"
           "begin\n"
           "  for r in select distinct grantee from information_schema.role_table_grants\n"
           "           where table_name = 'orlakt_record' and privilege_type = 'INSERT'\n"
           "             and grantee not in ('PUBLIC', current_user) loop\n"
           "    execute format('grant select, insert on orlakt_part, orlakt_part_movement to %I', r.grantee);\n"
           "    execute format('grant update (name, article, price, minimum) on orlakt_part to %I', r.grantee);\n"
           "    execute format('grant usage on sequence orlakt_part_id_seq, orlakt_part_movement_id_seq to %I', "
           "r.grantee);\n"
           "  end loop;\n"
           "end $$";
    // Each pair holds the object as it follows "comment on" and its description. The two entries
    // for orlakt_history replace whatever descriptions those columns had, so they list the older
    // actions and fields along with the new ones.
    const std::pair<const char*, const char*> comments[] = {
        {"table orlakt_part", "Запчасти на складе мастерской: одна строка на запчасть. Удалить запчасть нельзя."},
        {"column orlakt_part.id", "Номер запчасти."},
        {"column orlakt_part.name", "Наименование."},
        {"column orlakt_part.article", "Артикул (может быть пустым)."},
        {"column orlakt_part.price", "Цена за штуку, рублей."},
        {"column orlakt_part.minimum", "Минимальный остаток: меньше него — пора заказывать."},
        {"column orlakt_part.on_hand",
         "Остаток на складе, штук: всегда сумма движений запчасти; меняет его только сервер при каждом движении, "
         "меньше нуля не бывает."},
        {"table orlakt_part_movement",
         "Движения запчастей: приход, расход на ремонт, возврат, списание. Строки не меняются и не удаляются."},
        {"column orlakt_part_movement.id", "Порядок движений."},
        {"column orlakt_part_movement.part", "Запчасть (orlakt_part.id)."},
        {"column orlakt_part_movement.at", "Когда сделано движение."},
        {"column orlakt_part_movement.db_user", "Пользователь базы данных, сделавший движение."},
        {"column orlakt_part_movement.desk", "Рабочее место (application_name соединения)."},
        {"column orlakt_part_movement.kind",
         "received — приход, used — в ремонт, returned — возврат из ремонта, written_off — списание."},
        {"column orlakt_part_movement.quantity", "Штук: больше нуля — на склад, меньше — со склада."},
        {"column orlakt_part_movement.price", "Цена за штуку, рублей."},
        {"column orlakt_part_movement.receipt_no", "Номер квитанции ремонта (orlakt_record.receipt_no)."},
        {"column orlakt_part_movement.note", "Примечание."},
        {"column orlakt_history.action",
         "insert — приём, update — изменение, delete — удаление, restore — восстановление, settings — "
         "настройки, part — запчасть (orlakt_part)."},
        {"column orlakt_history.field",
         "Изменённое поле (столбец orlakt_record или orlakt_settings; для запчасти orlakt_part[номер].столбец)."},
        {"column orlakt_part_movement.cause",
         "Пусто — движение пользователя; deleted — запись удалена, запчасти вернулись на склад; restored — "
         "запись восстановлена, запчасти снова в ремонте."},
    };
    // The object goes in as it stands, being fixed SQL text, while the description must be quoted.
    // It is read as UTF-8 because it holds Cyrillic, which a Latin-1 reading would garble.
    for (const auto& [what, comment] : comments)
        sql << QStringLiteral("comment on %1 is %2").arg(QLatin1String(what), quotedText(QString::fromUtf8(comment)));
    return sql;
}

} // namespace srv::tables
