-- the step from version 0
create sequence orlakt_record_pos
--
create table orlakt_record (
  pos bigint primary key default nextval('orlakt_record_pos'),
  receipt_no text not null default '' check (char_length(receipt_no) <= 50),
  client_name text not null default '' check (char_length(client_name) <= 50),
  client_phone text not null default '' check (char_length(client_phone) <= 50),
  phone_model text not null default '' check (char_length(phone_model) <= 50),
  imei text not null default '' check (char_length(imei) <= 50),
  battery_no text not null default '' check (char_length(battery_no) <= 50),
  fault text not null default '' check (char_length(fault) <= 50),
  date_received text not null default '' check (char_length(date_received) <= 50),
  estimated_price text not null default '' check (char_length(estimated_price) <= 50),
  date_issued text not null default '' check (char_length(date_issued) <= 50),
  readiness text not null default '' check (char_length(readiness) <= 50),
  completeness text not null default '' check (char_length(completeness) <= 50),
  repair_cost text not null default '' check (char_length(repair_cost) <= 50),
  price_charged text not null default '' check (char_length(price_charged) <= 50),
  receipt_printed text not null default '' check (char_length(receipt_printed) <= 50),
  firm_info text not null default '' check (char_length(firm_info) <= 50),
  master_name text not null default '' check (char_length(master_name) <= 50),
  master_contact text not null default '' check (char_length(master_contact) <= 50),
  warranty text not null default '' check (char_length(warranty) <= 50),
  receipt_header text not null default '' check (char_length(receipt_header) <= 50),
  work_done text not null default '' check (char_length(work_done) <= 50),
  currency_name text not null default '' check (char_length(currency_name) <= 50),
  version bigint not null default 1,
  constraint orlakt_record_receipt unique (receipt_no),
  constraint orlakt_record_receipt_given check (receipt_no <> '')
)
--
alter sequence orlakt_record_pos owned by orlakt_record.pos
--
create table orlakt_settings (
  id int primary key check (id = 1),
  firm_info text not null default '' check (char_length(firm_info) <= 50),
  master_name text not null default '' check (char_length(master_name) <= 50),
  master_contact text not null default '' check (char_length(master_contact) <= 50),
  receipt_header text not null default '' check (char_length(receipt_header) <= 50),
  currency_name text not null default '' check (char_length(currency_name) <= 50),
  next_receipt_no int not null default 1
)
--
insert into orlakt_settings (id) values (1)
--
-- the step from version 1
alter table orlakt_settings add column moved_in bigint not null default 0
--
create function orlakt_amount(t text) returns numeric language plpgsql immutable parallel safe
as $$
declare v text := btrim(t, E' \u00a0\u202f');
begin
  if v !~ '^[+-]?([0-9]+|[0-9]{1,3}([ \u00a0\u202f][0-9]{3})+)([.,][0-9]+)?$' then
    return null;
  end if;
  return replace(translate(v, E' \u00a0\u202f', ''), ',', '.')::numeric;
end $$
--
create function orlakt_day(t text) returns date language plpgsql immutable parallel safe as $$
declare
  p text[] := regexp_match(btrim(t), '^([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})$');
  d int; m int; y int;
begin
  if p is null then return null; end if;
  d := p[1]; m := p[2]; y := p[3];
  if m < 1 or m > 12 or y < 1 or d < 1 then return null; end if;
  if d > extract(day from make_date(y, m, 1) + interval '1 month' - interval '1 day') then
    return null;
  end if;
  return make_date(y, m, d);
end $$
--
create view orlakt_repairs as select pos,
  case when receipt_no ~ '^[0-9]{1,18}$' then receipt_no::bigint end as receipt_no,
  client_name, client_phone, phone_model, imei, battery_no, fault,
  orlakt_day(date_received) as date_received, orlakt_amount(estimated_price) as estimated_price,
  orlakt_day(date_issued) as date_issued, date_issued <> '' as handed_back, readiness, completeness,
  orlakt_amount(repair_cost) as repair_cost, orlakt_amount(price_charged) as price_charged,
  receipt_printed, warranty, work_done, version
from orlakt_record
--
comment on table orlakt_schema is 'Версия таблиц программы Orlakt: одна строка; её меняет только программа.'
--
comment on column orlakt_schema.version is 'Номер версии таблиц.'
--
comment on table orlakt_record is 'Журнал ремонтов Orlakt: одна строка на квитанцию, тексты записи в точности как их ввели (не длиннее 50 знаков). Для отчётов удобнее представление orlakt_repairs.'
--
comment on column orlakt_record.pos is 'Порядок записей в журнале (как строки таблицы в программе).'
--
comment on column orlakt_record.receipt_no is 'Номер квитанции, текстом; у каждой записи свой.'
--
comment on column orlakt_record.client_name is 'Ф. И. О. клиента.'
--
comment on column orlakt_record.client_phone is 'Телефон клиента.'
--
comment on column orlakt_record.phone_model is 'Модель принятого телефона.'
--
comment on column orlakt_record.imei is 'IMEI телефона.'
--
comment on column orlakt_record.battery_no is 'Номер аккумулятора.'
--
comment on column orlakt_record.fault is 'Неисправность со слов клиента.'
--
comment on column orlakt_record.date_received is 'Дата приёма, текстом дд.мм.гггг.'
--
comment on column orlakt_record.estimated_price is 'Ориентировочная цена ремонта, текстом.'
--
comment on column orlakt_record.date_issued is 'Дата выдачи, текстом дд.мм.гггг; пусто, пока телефон не выдан.'
--
comment on column orlakt_record.readiness is 'Готовность: «-» в ремонте, «OK» готов, «X» без ремонта.'
--
comment on column orlakt_record.completeness is 'Комплектность: что сдано вместе с телефоном.'
--
comment on column orlakt_record.repair_cost is 'Себестоимость ремонта, текстом.'
--
comment on column orlakt_record.price_charged is 'Сумма, полученная с клиента, текстом.'
--
comment on column orlakt_record.receipt_printed is 'Квитанция напечатана: «+» или «-».'
--
comment on column orlakt_record.firm_info is 'Реквизиты мастерской (одинаковы во всех записях).'
--
comment on column orlakt_record.master_name is 'Мастер (одинаков во всех записях).'
--
comment on column orlakt_record.master_contact is 'Контакт мастера (одинаков во всех записях).'
--
comment on column orlakt_record.warranty is 'Срок гарантии: число и слово («3 месяца»); пусто — без гарантии.'
--
comment on column orlakt_record.receipt_header is 'Заголовок квитанции (одинаков во всех записях).'
--
comment on column orlakt_record.work_done is 'Выполненная работа.'
--
comment on column orlakt_record.currency_name is 'Название валюты (одинаково во всех записях).'
--
comment on column orlakt_record.version is 'Версия записи: растёт при каждом изменении; по ней рабочее место узнаёт, что запись изменили на другом.'
--
comment on table orlakt_settings is 'Настройки, общие для всех рабочих мест, и счётчик квитанций: одна строка с id = 1.'
--
comment on column orlakt_settings.id is 'Всегда 1.'
--
comment on column orlakt_settings.firm_info is 'Реквизиты мастерской.'
--
comment on column orlakt_settings.master_name is 'Мастер.'
--
comment on column orlakt_settings.master_contact is 'Контакт мастера.'
--
comment on column orlakt_settings.receipt_header is 'Заголовок квитанции.'
--
comment on column orlakt_settings.currency_name is 'Название валюты.'
--
comment on column orlakt_settings.next_receipt_no is 'Номер следующей квитанции.'
--
comment on column orlakt_settings.moved_in is 'Сколько раз в базу переносили файл журнала base.dat.'
--
comment on view orlakt_repairs is 'Журнал ремонтов для отчётов: номер квитанции числом, даты датами, суммы числами (десятичная запятая или точка, пробелы между разрядами); NULL, где текст записи так не читается.'
--
comment on column orlakt_repairs.pos is 'Порядок записей в журнале.'
--
comment on column orlakt_repairs.receipt_no is 'Номер квитанции числом; NULL, если он не число.'
--
comment on column orlakt_repairs.client_name is 'Ф. И. О. клиента.'
--
comment on column orlakt_repairs.client_phone is 'Телефон клиента.'
--
comment on column orlakt_repairs.phone_model is 'Модель телефона.'
--
comment on column orlakt_repairs.imei is 'IMEI телефона.'
--
comment on column orlakt_repairs.battery_no is 'Номер аккумулятора.'
--
comment on column orlakt_repairs.fault is 'Неисправность со слов клиента.'
--
comment on column orlakt_repairs.date_received is 'Дата приёма; NULL, если текст не дата дд.мм.гггг.'
--
comment on column orlakt_repairs.estimated_price is 'Ориентировочная цена; NULL, если текст не число.'
--
comment on column orlakt_repairs.date_issued is 'Дата выдачи; NULL, пока телефон не выдан или текст не дата.'
--
comment on column orlakt_repairs.handed_back is 'Телефон выдан: дата выдачи не пуста (какой бы она ни была).'
--
comment on column orlakt_repairs.readiness is 'Готовность: «-» в ремонте, «OK» готов, «X» без ремонта.'
--
comment on column orlakt_repairs.completeness is 'Комплектность.'
--
comment on column orlakt_repairs.repair_cost is 'Себестоимость ремонта; NULL, если текст не число.'
--
comment on column orlakt_repairs.price_charged is 'Получено с клиента; NULL, если текст не число.'
--
comment on column orlakt_repairs.receipt_printed is 'Квитанция напечатана: «+» или «-».'
--
comment on column orlakt_repairs.warranty is 'Срок гарантии текстом.'
--
comment on column orlakt_repairs.work_done is 'Выполненная работа.'
--
comment on column orlakt_repairs.version is 'Версия записи.'
--
comment on function orlakt_amount(text) is 'Сумма из текста записи; NULL, если текст не число.'
--
comment on function orlakt_day(text) is 'Дата из текста дд.мм.гггг; NULL, если это не дата.'
--
-- the step from version 2
create table orlakt_history (
  id bigserial primary key,
  at timestamptz not null default clock_timestamp(),
  db_user text not null default session_user,
  desk text not null default coalesce(current_setting('application_name', true), ''),
  receipt_no text not null default '',
  action text not null check (action in ('insert', 'update', 'delete', 'restore', 'settings')),
  field text not null,
  old_value text not null default '',
  new_value text not null default ''
)
--
create index orlakt_history_receipt on orlakt_history (receipt_no, id)
--
create function orlakt_record_history() returns trigger language plpgsql security definer set search_path = public as $$
declare restored text := coalesce(current_setting('orlakt.restored_from', true), '');
begin
  if tg_op = 'INSERT' then
    if (select count(*) from new_rows) > 1 then
      -- A register file moved in: one line per record, its receipt.
      insert into orlakt_history (receipt_no, action, field, old_value, new_value)
      select n.receipt_no, 'insert', 'receipt_no', '', n.receipt_no from new_rows n;
    else
      insert into orlakt_history (receipt_no, action, field, old_value, new_value)
      select n.receipt_no, case when restored <> '' then 'restore' else 'insert' end, f.c,
             case when f.c = 'receipt_no' and restored <> '' then restored else '' end, f.n
      from new_rows n cross join lateral (values ('receipt_no', '', n.receipt_no), ('client_name', '', n.client_name), ('client_phone', '', n.client_phone), ('phone_model', '', n.phone_model), ('imei', '', n.imei), ('battery_no', '', n.battery_no), ('fault', '', n.fault), ('date_received', '', n.date_received), ('estimated_price', '', n.estimated_price), ('date_issued', '', n.date_issued), ('readiness', '', n.readiness), ('completeness', '', n.completeness), ('repair_cost', '', n.repair_cost), ('price_charged', '', n.price_charged), ('receipt_printed', '', n.receipt_printed), ('warranty', '', n.warranty), ('work_done', '', n.work_done)) f(c, o, n)
      where f.n <> '' or (f.c = 'receipt_no' and restored <> '');
    end if;
  elsif tg_op = 'UPDATE' then
    insert into orlakt_history (receipt_no, action, field, old_value, new_value)
    select n.receipt_no, 'update', f.c, f.o, f.n
    from new_rows n join old_rows o using (pos) cross join lateral (values ('receipt_no', o.receipt_no, n.receipt_no), ('client_name', o.client_name, n.client_name), ('client_phone', o.client_phone, n.client_phone), ('phone_model', o.phone_model, n.phone_model), ('imei', o.imei, n.imei), ('battery_no', o.battery_no, n.battery_no), ('fault', o.fault, n.fault), ('date_received', o.date_received, n.date_received), ('estimated_price', o.estimated_price, n.estimated_price), ('date_issued', o.date_issued, n.date_issued), ('readiness', o.readiness, n.readiness), ('completeness', o.completeness, n.completeness), ('repair_cost', o.repair_cost, n.repair_cost), ('price_charged', o.price_charged, n.price_charged), ('receipt_printed', o.receipt_printed, n.receipt_printed), ('warranty', o.warranty, n.warranty), ('work_done', o.work_done, n.work_done)) f(c, o, n)
    where f.o is distinct from f.n;
  else
    insert into orlakt_history (receipt_no, action, field, old_value, new_value)
    select o.receipt_no, 'delete', f.c, f.o, ''
    from old_rows o cross join lateral (values ('receipt_no', o.receipt_no, ''), ('client_name', o.client_name, ''), ('client_phone', o.client_phone, ''), ('phone_model', o.phone_model, ''), ('imei', o.imei, ''), ('battery_no', o.battery_no, ''), ('fault', o.fault, ''), ('date_received', o.date_received, ''), ('estimated_price', o.estimated_price, ''), ('date_issued', o.date_issued, ''), ('readiness', o.readiness, ''), ('completeness', o.completeness, ''), ('repair_cost', o.repair_cost, ''), ('price_charged', o.price_charged, ''), ('receipt_printed', o.receipt_printed, ''), ('warranty', o.warranty, ''), ('work_done', o.work_done, '')) f(c, o, n)
    where f.o <> '';
  end if;
  return null;
end $$
--
create trigger orlakt_record_inserted after insert on orlakt_record referencing new table as new_rows for each statement execute function orlakt_record_history()
--
create trigger orlakt_record_updated after update on orlakt_record referencing old table as old_rows new table as new_rows for each statement execute function orlakt_record_history()
--
create trigger orlakt_record_deleted after delete on orlakt_record referencing old table as old_rows for each statement execute function orlakt_record_history()
--
create function orlakt_settings_history() returns trigger language plpgsql security definer set search_path = public as $$
declare restored text := coalesce(current_setting('orlakt.restored_from', true), '');
begin
  insert into orlakt_history (action, field, old_value, new_value)
  select 'settings', f.c, f.o, f.n from (values
    ('firm_info', old.firm_info, new.firm_info),
    ('master_name', old.master_name, new.master_name),
    ('master_contact', old.master_contact, new.master_contact),
    ('receipt_header', old.receipt_header, new.receipt_header),
    ('currency_name', old.currency_name, new.currency_name),
    ('next_receipt_no', old.next_receipt_no::text, new.next_receipt_no::text)) f(c, o, n)
  where f.o is distinct from f.n;
  return null;
end $$
--
create trigger orlakt_settings_changed after update on orlakt_settings for each row execute function orlakt_settings_history()
--
create function orlakt_history_kept() returns trigger language plpgsql as $$
begin
  raise exception 'the history of the register is never changed or deleted' using errcode = '42501';
end $$
--
create trigger orlakt_history_kept before update or delete on orlakt_history for each row execute function orlakt_history_kept()
--
create trigger orlakt_history_not_emptied before truncate on orlakt_history for each statement execute function orlakt_history_kept()
--
revoke all on orlakt_history from public
--
do $$
declare r record;
begin
  for r in select distinct grantee from information_schema.role_table_grants
           where table_name = 'orlakt_record' and grantee not in ('PUBLIC', current_user) loop
    execute format('grant select on orlakt_history to %I', r.grantee);
  end loop;
end $$
--
comment on table orlakt_history is 'История журнала ремонтов: строка на каждое изменённое поле каждой записи и настроек. Пишет её сам сервер (триггеры); изменить или удалить её строки нельзя.'
--
comment on column orlakt_history.id is 'Порядок строк истории.'
--
comment on column orlakt_history.at is 'Когда изменение сделано.'
--
comment on column orlakt_history.db_user is 'Пользователь базы данных, сделавший изменение.'
--
comment on column orlakt_history.desk is 'Рабочее место (имя компьютера, application_name соединения).'
--
comment on column orlakt_history.receipt_no is 'Номер квитанции записи; пусто для настроек.'
--
comment on column orlakt_history.action is 'insert — приём, update — изменение, delete — удаление, restore — восстановление, settings — настройки.'
--
comment on column orlakt_history.field is 'Изменённое поле (столбец orlakt_record или orlakt_settings).'
--
comment on column orlakt_history.old_value is 'Значение до изменения.'
--
comment on column orlakt_history.new_value is 'Значение после изменения.'
--
-- the step from version 3
create or replace function "public".orlakt_record_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  claimed text := coalesce(current_setting('orlakt.restored_from', true), '');
  restored text := '';
  inserted bigint;
begin
  if tg_op = 'INSERT' then
    inserted := (select count(*) from new_rows);
    if inserted > 1 and pg_has_role(session_user, (select c.relowner from pg_class c where c.oid = tg_relid), 'MEMBER') then
      -- A register file moved in by the tables' owner, who may change these triggers anyway:
      -- one line per record, its receipt.
      insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
      select n.receipt_no, 'insert', 'receipt_no', '', n.receipt_no from new_rows n;
      return null;
    end if;
    -- A restoration only where the history holds a deletion of that receipt with every value
    -- the record comes back with; any other claim is an intake.
    if claimed <> '' and inserted = 1 and exists (select 1 from "public".orlakt_history h where h.receipt_no = claimed
        and h.action = 'delete' and h.field = 'receipt_no')
      and not exists (select 1 from new_rows n cross join lateral (values ('receipt_no', '', n.receipt_no), ('client_name', '', n.client_name), ('client_phone', '', n.client_phone), ('phone_model', '', n.phone_model), ('imei', '', n.imei), ('battery_no', '', n.battery_no), ('fault', '', n.fault), ('date_received', '', n.date_received), ('estimated_price', '', n.estimated_price), ('date_issued', '', n.date_issued), ('readiness', '', n.readiness), ('completeness', '', n.completeness), ('repair_cost', '', n.repair_cost), ('price_charged', '', n.price_charged), ('receipt_printed', '', n.receipt_printed), ('warranty', '', n.warranty), ('work_done', '', n.work_done)) f(c, o, n)
        where f.c <> 'receipt_no' and f.n <> '' and not exists (select 1 from "public".orlakt_history h
          where h.receipt_no = claimed and h.action = 'delete' and h.field = f.c and h.old_value = f.n)) then
      restored := claimed;
    end if;
    insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
    select n.receipt_no, case when restored <> '' then 'restore' else 'insert' end, f.c,
           case when f.c = 'receipt_no' and restored <> '' then restored else '' end, f.n
    from new_rows n cross join lateral (values ('receipt_no', '', n.receipt_no), ('client_name', '', n.client_name), ('client_phone', '', n.client_phone), ('phone_model', '', n.phone_model), ('imei', '', n.imei), ('battery_no', '', n.battery_no), ('fault', '', n.fault), ('date_received', '', n.date_received), ('estimated_price', '', n.estimated_price), ('date_issued', '', n.date_issued), ('readiness', '', n.readiness), ('completeness', '', n.completeness), ('repair_cost', '', n.repair_cost), ('price_charged', '', n.price_charged), ('receipt_printed', '', n.receipt_printed), ('warranty', '', n.warranty), ('work_done', '', n.work_done)) f(c, o, n)
    where f.n <> '' or (f.c = 'receipt_no' and restored <> '');
  elsif tg_op = 'UPDATE' then
    insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
    select n.receipt_no, 'update', f.c, f.o, f.n
    from new_rows n join old_rows o using (pos) cross join lateral (values ('receipt_no', o.receipt_no, n.receipt_no), ('client_name', o.client_name, n.client_name), ('client_phone', o.client_phone, n.client_phone), ('phone_model', o.phone_model, n.phone_model), ('imei', o.imei, n.imei), ('battery_no', o.battery_no, n.battery_no), ('fault', o.fault, n.fault), ('date_received', o.date_received, n.date_received), ('estimated_price', o.estimated_price, n.estimated_price), ('date_issued', o.date_issued, n.date_issued), ('readiness', o.readiness, n.readiness), ('completeness', o.completeness, n.completeness), ('repair_cost', o.repair_cost, n.repair_cost), ('price_charged', o.price_charged, n.price_charged), ('receipt_printed', o.receipt_printed, n.receipt_printed), ('warranty', o.warranty, n.warranty), ('work_done', o.work_done, n.work_done)) f(c, o, n)
    where f.o is distinct from f.n;
  else
    insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
    select o.receipt_no, 'delete', f.c, f.o, ''
    from old_rows o cross join lateral (values ('receipt_no', o.receipt_no, ''), ('client_name', o.client_name, ''), ('client_phone', o.client_phone, ''), ('phone_model', o.phone_model, ''), ('imei', o.imei, ''), ('battery_no', o.battery_no, ''), ('fault', o.fault, ''), ('date_received', o.date_received, ''), ('estimated_price', o.estimated_price, ''), ('date_issued', o.date_issued, ''), ('readiness', o.readiness, ''), ('completeness', o.completeness, ''), ('repair_cost', o.repair_cost, ''), ('price_charged', o.price_charged, ''), ('receipt_printed', o.receipt_printed, ''), ('warranty', o.warranty, ''), ('work_done', o.work_done, '')) f(c, o, n)
    where f.o <> '';
  end if;
  return null;
end $$
--
create or replace function "public".orlakt_settings_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  insert into "public".orlakt_history (action, field, old_value, new_value)
  select 'settings', f.c, coalesce(f.o, ''), coalesce(f.n, '') from (values
    ('firm_info', old.firm_info, new.firm_info),
    ('master_name', old.master_name, new.master_name),
    ('master_contact', old.master_contact, new.master_contact),
    ('receipt_header', old.receipt_header, new.receipt_header),
    ('currency_name', old.currency_name, new.currency_name),
    ('next_receipt_no', old.next_receipt_no::text, new.next_receipt_no::text)) f(c, o, n)
  where coalesce(f.o, '') <> coalesce(f.n, '');
  return null;
end $$
--
drop trigger orlakt_settings_changed on "public".orlakt_settings
--
create trigger orlakt_settings_changed after insert or update or delete on "public".orlakt_settings for each row execute function "public".orlakt_settings_history()
--
create function "public".orlakt_register_kept() returns trigger language plpgsql set search_path = pg_catalog, pg_temp as $$
begin
  if tg_op = 'TRUNCATE' then
    raise exception 'the register is never emptied at once: its records are deleted with their history' using errcode = '42501';
  end if;
  raise exception 'the place of a record in the register is never changed' using errcode = '42501';
end $$
--
create trigger orlakt_record_not_emptied before truncate on "public".orlakt_record for each statement execute function "public".orlakt_register_kept()
--
create trigger orlakt_settings_not_emptied before truncate on "public".orlakt_settings for each statement execute function "public".orlakt_register_kept()
--
create trigger orlakt_record_place_kept before update of pos on "public".orlakt_record for each row when (old.pos is distinct from new.pos) execute function "public".orlakt_register_kept()
--
do $$
declare
  s text := 'public';
  r record;
begin
  for r in select distinct case when a.grantee = 0 then 'public' else a.grantee::regrole::text end as role
           from pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a
           where c.oid in (format('%I.orlakt_record_pos', s)::regclass,
                           format('%I.orlakt_history_id_seq', s)::regclass)
             and a.grantee <> c.relowner loop
    execute format('revoke all on sequence %I.orlakt_record_pos, %I.orlakt_history_id_seq from %s', s, s, r.role);
  end loop;
  for r in select distinct case when a.grantee = 0 then 'public' else a.grantee::regrole::text end as role
           from pg_catalog.pg_class c, pg_catalog.aclexplode(c.relacl) a
           where c.oid = format('%I.orlakt_record', s)::regclass and a.privilege_type = 'INSERT'
             and a.grantee <> c.relowner loop
    execute format('grant usage on sequence %I.orlakt_record_pos to %s', s, r.role);
  end loop;
end $$
--
-- the step from version 4
create table orlakt_print_settings (
  id int primary key check (id = 1),
  page_barcode boolean not null default false
)
--
insert into orlakt_print_settings (id) values (1)
--
comment on table orlakt_print_settings is 'Настройки печати, общие для всех рабочих мест: одна строка с id = 1.'
--
comment on column orlakt_print_settings.id is 'Всегда 1.'
--
comment on column orlakt_print_settings.page_barcode is 'Печатать номер квитанции штрихкодом (Code 128) на квитанции и гарантийном талоне.'
--
-- the step from version 5
create table orlakt_condition (
  receipt_no text primary key check (receipt_no <> ''),
  marks text[] not null default '{}',
  note text not null default ''
)
--
create table orlakt_passcode (
  receipt_no text primary key check (receipt_no <> ''),
  passcode text not null check (passcode <> '')
)
--
create table orlakt_act_settings (
  id int primary key check (id = 1),
  act text not null default 'off' check (act in ('off', 'after', 'below')),
  hand_back text not null default 'off' check (hand_back in ('off', 'after', 'below')),
  marks text[],
  terms text[] not null default '{}',
  hand_back_terms text[] not null default '{}'
)
--
insert into orlakt_act_settings (id) values (1)
--
create function "public".orlakt_condition_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  act text := case when current_setting('orlakt.evidence_action', true) = 'insert' and tg_op = 'INSERT' then 'insert' else 'update' end;
begin
  insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
  select coalesce(new.receipt_no, old.receipt_no), act, f.c, f.o, f.n from (values
    ('condition_marks', coalesce(array_to_string(old.marks, '; '), ''),
                        coalesce(array_to_string(new.marks, '; '), '')),
    ('condition_note', coalesce(old.note, ''), coalesce(new.note, ''))) f(c, o, n)
  where f.o <> f.n;
  return null;
end $$
--
create function "public".orlakt_passcode_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  act text := case when current_setting('orlakt.evidence_action', true) = 'insert' and tg_op = 'INSERT' then 'insert' else 'update' end;
  was text := case when old.passcode is null then '' else 'задан' end;
  now text := case when new.passcode is null then '' else 'задан' end;
begin
  if tg_op = 'UPDATE' and old.passcode is distinct from new.passcode then
    now := 'изменён';
  end if;
  if was <> now then
    insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
    values (coalesce(new.receipt_no, old.receipt_no), act, 'passcode', was, now);
  end if;
  return null;
end $$
--
create trigger orlakt_condition_changed after insert or update or delete on "public".orlakt_condition for each row execute function "public".orlakt_condition_history()
--
create trigger orlakt_condition_not_emptied before truncate on "public".orlakt_condition for each statement execute function "public".orlakt_register_kept()
--
create trigger orlakt_passcode_changed after insert or update or delete on "public".orlakt_passcode for each row execute function "public".orlakt_passcode_history()
--
create trigger orlakt_passcode_not_emptied before truncate on "public".orlakt_passcode for each statement execute function "public".orlakt_register_kept()
--
revoke all on orlakt_condition, orlakt_passcode, orlakt_act_settings from public
--
do $$
declare r record;
begin
  for r in select distinct grantee from information_schema.role_table_grants
           where table_name = 'orlakt_record' and privilege_type = 'INSERT'
             and grantee not in ('PUBLIC', current_user) loop
    execute format('grant select, insert, update, delete on orlakt_condition, orlakt_passcode to %I', r.grantee);
    execute format('grant select, update on orlakt_act_settings to %I', r.grantee);
  end loop;
end $$
--
comment on table orlakt_condition is 'Состояние телефона при приёме: отметки из списка мастерской и примечание; строка на квитанцию.'
--
comment on column orlakt_condition.receipt_no is 'Номер квитанции записи orlakt_record.'
--
comment on column orlakt_condition.marks is 'Отмеченные при приёме признаки (царапины, следы влаги...).'
--
comment on column orlakt_condition.note is 'Примечание о состоянии.'
--
comment on table orlakt_passcode is 'Код разблокировки или графический ключ, если клиент его сообщил; строка удаляется при выдаче телефона. В историю попадает только «задан», никогда сам код.'
--
comment on column orlakt_passcode.receipt_no is 'Номер квитанции записи orlakt_record.'
--
comment on column orlakt_passcode.passcode is 'Код или ключ (точки 1-9 по порядку).'
--
comment on table orlakt_act_settings is 'Настройки акта приёма, общие для всех рабочих мест: одна строка с id = 1.'
--
comment on column orlakt_act_settings.id is 'Всегда 1.'
--
comment on column orlakt_act_settings.act is 'Акт приёма: off — не печатать, after — отдельным листом после квитанции, below — под квитанцией.'
--
comment on column orlakt_act_settings.hand_back is 'Подпись при выдаче: off — нет, after — отдельным листом после талона, below — под талоном.'
--
comment on column orlakt_act_settings.marks is 'Список отметок состояния; NULL — список программы.'
--
comment on column orlakt_act_settings.terms is 'Условия приёма над подписью клиента, по строкам.'
--
comment on column orlakt_act_settings.hand_back_terms is 'Текст над подписью при выдаче, по строкам.'
--
-- the step from version 6
create table orlakt_part (
  id bigserial primary key,
  name text not null check (name <> '' and char_length(name) <= 200),
  article text not null default '' check (char_length(article) <= 100),
  price numeric(12, 2) not null default 0 check (price >= 0),
  minimum integer not null default 0 check (minimum >= 0),
  on_hand integer not null default 0 check (on_hand >= 0)
)
--
create index orlakt_part_name on orlakt_part (name)
--
create table orlakt_part_movement (
  id bigserial primary key,
  part bigint not null references orlakt_part (id),
  at timestamptz not null default clock_timestamp(),
  db_user text not null default session_user,
  desk text not null default coalesce(current_setting('application_name', true), ''),
  kind text not null check (kind in ('received', 'used', 'returned', 'written_off')),
  quantity integer not null check (quantity <> 0 and (quantity > 0) = (kind in ('received', 'returned'))),
  price numeric(12, 2) not null default 0 check (price >= 0),
  receipt_no text not null default '' check (char_length(receipt_no) <= 50 and (receipt_no <> '' or kind not in ('used', 'returned'))),
  note text not null default '' check (char_length(note) <= 200),
  cause text not null default '' check (cause in ('', 'deleted', 'restored'))
)
--
create index orlakt_part_movement_part on orlakt_part_movement (part, id)
--
create index orlakt_part_movement_receipt on orlakt_part_movement (receipt_no, id) where receipt_no <> ''
--
create function "public".orlakt_part_movement_made() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  if not pg_has_role(session_user, (select c.relowner from pg_class c where c.oid = tg_relid), 'MEMBER') then
    new.at := clock_timestamp();
    new.db_user := session_user;
    new.desk := coalesce(current_setting('application_name', true), '');
  end if;
  update "public".orlakt_part set on_hand = on_hand + new.quantity where id = new.part;
  return new;
end $$
--
create trigger orlakt_part_movement_made before insert on "public".orlakt_part_movement for each row execute function "public".orlakt_part_movement_made()
--
create function "public".orlakt_part_kept() returns trigger language plpgsql set search_path = pg_catalog, pg_temp as $$
begin
  if tg_table_name = 'orlakt_part' and tg_op = 'INSERT' then
    new.on_hand := 0;
    return new;
  end if;
  if tg_table_name = 'orlakt_part' and tg_op = 'UPDATE' then
    if new.id is distinct from old.id or (new.on_hand is distinct from old.on_hand and pg_trigger_depth() < 2) then
      raise exception 'the stock of a part changes only by its movements' using errcode = '42501';
    end if;
    return new;
  end if;
  raise exception 'parts and their movements are never deleted, movements never changed' using errcode = '42501';
end $$
--
create trigger orlakt_part_kept before insert or update or delete on "public".orlakt_part for each row execute function "public".orlakt_part_kept()
--
create trigger orlakt_part_movement_kept before update or delete on "public".orlakt_part_movement for each row execute function "public".orlakt_part_kept()
--
create trigger orlakt_part_not_emptied before truncate on "public".orlakt_part for each statement execute function "public".orlakt_part_kept()
--
create trigger orlakt_part_movement_not_emptied before truncate on "public".orlakt_part_movement for each statement execute function "public".orlakt_part_kept()
--
create function "public".orlakt_record_parts_back() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  insert into "public".orlakt_part_movement (part, kind, quantity, price, receipt_no, note, cause)
  select m.part, 'returned', -sum(m.quantity), (select u.price from "public".orlakt_part_movement u
         where u.receipt_no = m.receipt_no and u.part = m.part and u.kind = 'used' order by u.id desc limit 1),
         m.receipt_no, 'Запись №' || m.receipt_no || ' удалена', 'deleted'
  from "public".orlakt_part_movement m join old_rows o on o.receipt_no = m.receipt_no
  group by m.part, m.receipt_no having -sum(m.quantity) > 0
  order by min(m.id);
  return null;
end $$
--
create trigger orlakt_record_parts_back after delete on "public".orlakt_record referencing old table as old_rows for each statement execute function "public".orlakt_record_parts_back()
--
alter table orlakt_history drop constraint orlakt_history_action_check
--
alter table orlakt_history add constraint orlakt_history_action_check check (action in ('insert', 'update', 'delete', 'restore', 'settings', 'part'))
--
create function "public".orlakt_part_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  insert into "public".orlakt_history (action, field, old_value, new_value)
  select 'part', format('orlakt_part[%s].%s', new.id, f.c), coalesce(f.o, ''), f.n from (values
    ('name', case when tg_op = 'UPDATE' then old.name end, new.name),
    ('article', case when tg_op = 'UPDATE' then old.article end, new.article),
    ('price', case when tg_op = 'UPDATE' then old.price::text end, new.price::text),
    ('minimum', case when tg_op = 'UPDATE' then old.minimum::text end, new.minimum::text)) f(c, o, n)
  where f.o is distinct from f.n;
  return null;
end $$
--
create trigger orlakt_part_changed after insert or update of name, article, price, minimum on "public".orlakt_part for each row execute function "public".orlakt_part_history()
--
do $$
declare r record;
begin
  for r in select distinct grantee from information_schema.role_table_grants
           where table_name = 'orlakt_record' and privilege_type = 'INSERT'
             and grantee not in ('PUBLIC', current_user) loop
    execute format('grant select, insert on orlakt_part, orlakt_part_movement to %I', r.grantee);
    execute format('grant update (name, article, price, minimum) on orlakt_part to %I', r.grantee);
    execute format('grant usage on sequence orlakt_part_id_seq, orlakt_part_movement_id_seq to %I', r.grantee);
  end loop;
end $$
--
comment on table orlakt_part is 'Запчасти на складе мастерской: одна строка на запчасть. Удалить запчасть нельзя.'
--
comment on column orlakt_part.id is 'Номер запчасти.'
--
comment on column orlakt_part.name is 'Наименование.'
--
comment on column orlakt_part.article is 'Артикул (может быть пустым).'
--
comment on column orlakt_part.price is 'Цена за штуку, рублей.'
--
comment on column orlakt_part.minimum is 'Минимальный остаток: меньше него — пора заказывать.'
--
comment on column orlakt_part.on_hand is 'Остаток на складе, штук: всегда сумма движений запчасти; меняет его только сервер при каждом движении, меньше нуля не бывает.'
--
comment on table orlakt_part_movement is 'Движения запчастей: приход, расход на ремонт, возврат, списание. Строки не меняются и не удаляются.'
--
comment on column orlakt_part_movement.id is 'Порядок движений.'
--
comment on column orlakt_part_movement.part is 'Запчасть (orlakt_part.id).'
--
comment on column orlakt_part_movement.at is 'Когда сделано движение.'
--
comment on column orlakt_part_movement.db_user is 'Пользователь базы данных, сделавший движение.'
--
comment on column orlakt_part_movement.desk is 'Рабочее место (application_name соединения).'
--
comment on column orlakt_part_movement.kind is 'received — приход, used — в ремонт, returned — возврат из ремонта, written_off — списание.'
--
comment on column orlakt_part_movement.quantity is 'Штук: больше нуля — на склад, меньше — со склада.'
--
comment on column orlakt_part_movement.price is 'Цена за штуку, рублей.'
--
comment on column orlakt_part_movement.receipt_no is 'Номер квитанции ремонта (orlakt_record.receipt_no).'
--
comment on column orlakt_part_movement.note is 'Примечание.'
--
comment on column orlakt_history.action is 'insert — приём, update — изменение, delete — удаление, restore — восстановление, settings — настройки, part — запчасть (orlakt_part).'
--
comment on column orlakt_history.field is 'Изменённое поле (столбец orlakt_record или orlakt_settings; для запчасти orlakt_part[номер].столбец).'
--
comment on column orlakt_part_movement.cause is 'Пусто — движение пользователя; deleted — запись удалена, запчасти вернулись на склад; restored — запись восстановлена, запчасти снова в ремонте.'
--
-- the step from version 7
alter table "public".orlakt_settings add column settings_version bigint not null default 0
--
alter table "public".orlakt_record add column settings_version bigint not null default 0
--
comment on column "public".orlakt_settings.settings_version is 'Версия настроек: растёт при каждом их сохранении.'
--
comment on column "public".orlakt_record.settings_version is 'Версия настроек, с которой сделаны их копии в записи (firm_info ... currency_name); если она не равна orlakt_settings.settings_version, запись несёт настройки из orlakt_settings.'
--
create function "public".orlakt_record_update_history() returns trigger language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  insert into "public".orlakt_history (receipt_no, action, field, old_value, new_value)
  select new.receipt_no, 'update', f.c, f.o, f.n from (values ('receipt_no', old.receipt_no, new.receipt_no), ('client_name', old.client_name, new.client_name), ('client_phone', old.client_phone, new.client_phone), ('phone_model', old.phone_model, new.phone_model), ('imei', old.imei, new.imei), ('battery_no', old.battery_no, new.battery_no), ('fault', old.fault, new.fault), ('date_received', old.date_received, new.date_received), ('estimated_price', old.estimated_price, new.estimated_price), ('date_issued', old.date_issued, new.date_issued), ('readiness', old.readiness, new.readiness), ('completeness', old.completeness, new.completeness), ('repair_cost', old.repair_cost, new.repair_cost), ('price_charged', old.price_charged, new.price_charged), ('receipt_printed', old.receipt_printed, new.receipt_printed), ('warranty', old.warranty, new.warranty), ('work_done', old.work_done, new.work_done)) f(c, o, n)
  where f.o is distinct from f.n;
  return null;
end $$
--
drop trigger orlakt_record_updated on "public".orlakt_record
--
create trigger orlakt_record_updated after update on "public".orlakt_record for each row when ((old.receipt_no, old.client_name, old.client_phone, old.phone_model, old.imei, old.battery_no, old.fault, old.date_received, old.estimated_price, old.date_issued, old.readiness, old.completeness, old.repair_cost, old.price_charged, old.receipt_printed, old.warranty, old.work_done) is distinct from (new.receipt_no, new.client_name, new.client_phone, new.phone_model, new.imei, new.battery_no, new.fault, new.date_received, new.estimated_price, new.date_issued, new.readiness, new.completeness, new.repair_cost, new.price_charged, new.receipt_printed, new.warranty, new.work_done)) execute function "public".orlakt_record_update_history()
--
create index orlakt_history_removals on "public".orlakt_history (id) where action = 'delete' or (action = 'restore' and field = 'receipt_no')
--
