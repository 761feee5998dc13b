// The evidence's tables on the server and their reading and writing.
#include "server/evidencestore.h"

#include "register/history.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {
namespace tables {

namespace {

// Quotes text as an SQL string by doubling each single quote, so it's ready becomes 'it''s ready'.
// COMMENT ON takes no bound values, so its text has to be written into the statement itself.
QString literal(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Doubles any double quote inside the name. The surrounding quotes keep the schema's letter case
// and let it hold characters a bare name could not.
QString identifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

// Translates the field names that the history triggers below write. The three strings must stay
// equal to those in the trigger functions; any other column gives a null string.
QString evidenceFieldName(const QString& column) {
    if (column == QLatin1String("condition_marks"))
        return evidence::marksField();
    if (column == QLatin1String("condition_note"))
        return evidence::noteField();
    if (column == QLatin1String("passcode"))
        return evidence::passcodeField();
    return {};
}

// Returns the statements in the order they must run: tables, the settings row, trigger functions,
// the triggers that call them, then rights and descriptions. Tables are created unqualified, so
// the caller's search path decides their schema, while functions and triggers name it through %1.
QStringList evidenceUpgrade(const QString& schemaName) {
    const QString s = identifier(schemaName);
    QStringList sql;
    // A record with no marks and no note has no row here: write() deletes the row instead of
    // storing an empty one.
    sql << "create table orlakt_condition (\n"
           "  receipt_no text primary key check (receipt_no <> ''),\n"
           "  marks text[] not null default '{}',\n"
           "  note text not null default ''\n"
           ")";
    // The check refuses an empty passcode, so taking a passcode away has to be a delete, as
    // write() does it.
    sql << "create table orlakt_passcode (\n"
           "  receipt_no text primary key check (receipt_no <> ''),\n"
           "  passcode text not null check (passcode <> '')\n"
           ")";
    // The primary key together with the check on id allows one row at most. Only marks may be
    // NULL, which is kept apart from an empty list.
    sql << "create table orlakt_act_settings (\n"
           "  id int primary key check (id = 1),\n"
           "  act text not null default 'off' check (act in ('off', 'after', 'below')),\n"
           "  hand_back text not null default 'off' check (hand_back in ('off', 'after', 'below')),\n"
           "  marks text[],\n"
           "  terms text[] not null default '{}',\n"
           "  hand_back_terms text[] not null default '{}'\n"
           ")";
    // keepActSettings() only updates the row with id 1, so without this insert its settings would
    // go nowhere and no error would tell.
    sql << "insert into orlakt_act_settings (id) values (1)";
    // The lines go into the register's history, written by the tables' owner as the record's are; a
    // passcode's line says only whether one is given. Which action a change is (an intake's or an
    // edit's) the desk says for its transaction; anything else is an edit.
    const QString head = QStringLiteral("returns trigger language plpgsql security definer "
                                        "set search_path = pg_catalog, pg_temp as $$\n"
                                        "declare\n"
                                        "  act text := case when current_setting('orlakt.evidence_action', true) = "
                                        "'insert' and tg_op = 'INSERT' then 'insert' else 'update' end;\n");
    // One history line for each field that differs. Going from marks a and b to a alone with the
    // same note writes one line, 'a; b' to 'a'. On an insert the old side is null and on a delete
    // the new one, and coalesce turns either into ''. These functions search only pg_catalog and
    // pg_temp, so the history table must carry its schema.
    sql << QStringLiteral("create function %1.orlakt_condition_history() %2"
                          "begin\n"
                          "  insert into %1.orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                          "  select coalesce(new.receipt_no, old.receipt_no), act, f.c, f.o, f.n from (values\n"
                          "    ('condition_marks', coalesce(array_to_string(old.marks, '; '), ''),\n"
                          "                        coalesce(array_to_string(new.marks, '; '), '')),\n"
                          "    ('condition_note', coalesce(old.note, ''), coalesce(new.note, ''))) f(c, o, n)\n"
                          "  where f.o <> f.n;\n"
                          "  return null;\n"
                          "end $$")
               .arg(s, head);
    // The two variables continue the declare section that head opened. A new passcode gives '' to
    // 'задан', a removed one 'задан' to '', a changed one 'задан' to 'изменён'. An update that
    // leaves it the same keeps both words equal and writes nothing.
    sql << QStringLiteral("create function %1.orlakt_passcode_history() %2"
                          "  was text := case when old.passcode is null then '' else 'задан' end;\n"
                          "  now text := case when new.passcode is null then '' else 'задан' end;\n"
                          "begin\n"
                          "  if tg_op = 'UPDATE' and old.passcode is distinct from new.passcode then\n"
                          "    now := 'изменён';\n"
                          "  end if;\n"
                          "  if was <> now then\n"
                          "    insert into %1.orlakt_history (receipt_no, action, field, old_value, new_value)\n"
                          "    values (coalesce(new.receipt_no, old.receipt_no), act, 'passcode', was, now);\n"
                          "  end if;\n"
                          "  return null;\n"
                          "end $$")
               .arg(s, head);
    // Trigger and function names are built from the table's name, so a table added to this list
    // needs a function called after it with _history at the end.
    for (const char* table : {"orlakt_condition", "orlakt_passcode"}) {
        const QString t = QLatin1String(table);
        sql << QStringLiteral("create trigger %2_changed after insert or update or delete on %1.%2 for each row "
                              "execute function %1.%2_history()")
                   .arg(s, t);
        // TRUNCATE fires no row triggers, so rows could vanish without a history line; this
        // statement trigger stands in its way. The function it calls must already exist in the
        // schema when this runs.
        sql << QStringLiteral("create trigger %2_not_emptied before truncate on %1.%2 for each statement "
                              "execute function %1.orlakt_register_kept()")
                   .arg(s, t);
    }
    // Public loses its rights first, then the block below grants them role by role to whoever may
    // insert into orlakt_record at this moment. A role given that right later gets nothing from
    // here. The settings get no insert or delete, since their single row is only ever updated.
    sql << "revoke all on orlakt_condition, orlakt_passcode, orlakt_act_settings from public";
    // The roles that work on the register work on its evidence; no other role reads a passcode.
    sql << "do $$\n"
           "declare r record;\n"
           "begin\n"
           "  for r in select distinct grantee from information_schema.role_table_grants\n"
           "           where table_name = 'orlakt_record' and privilege_type = 'INSERT'\n"
           "             and grantee not in ('PUBLIC', current_user) loop\n"
           "    execute format('grant select, insert, update, delete on orlakt_condition, orlakt_passcode to %I', "
           "r.grantee);\n"
           "    execute format('grant select, update on orlakt_act_settings to %I', r.grantee);\n"
           "  end loop;\n"
           "end $$";
    // The first text of each pair goes into COMMENT ON as it stands, so it must be valid SQL; the
    // second is quoted by literal().
    const std::pair<const char*, const char*> comments[] = {
        {"table orlakt_condition",
         "Состояние телефона при приёме: отметки из списка мастерской и примечание; строка на квитанцию."},
        {"column orlakt_condition.receipt_no", "Номер квитанции записи orlakt_record."},
        {"column orlakt_condition.marks", "Отмеченные при приёме признаки (царапины, следы влаги...)."},
        {"column orlakt_condition.note", "Примечание о состоянии."},
        {"table orlakt_passcode",
         "Код разблокировки или графический ключ, если клиент его сообщил; строка удаляется при выдаче "
         "телефона. В историю попадает только «задан», никогда сам код."},
        {"column orlakt_passcode.receipt_no", "Номер квитанции записи orlakt_record."},
        {"column orlakt_passcode.passcode", "Код или ключ (точки 1-9 по порядку)."},
        {"table orlakt_act_settings", "Настройки акта приёма, общие для всех рабочих мест: одна строка с id = 1."},
        {"column orlakt_act_settings.id", "Всегда 1."},
        {"column orlakt_act_settings.act",
         "Акт приёма: off — не печатать, after — отдельным листом после квитанции, below — под квитанцией."},
        {"column orlakt_act_settings.hand_back",
         "Подпись при выдаче: off — нет, after — отдельным листом после талона, below — под талоном."},
        {"column orlakt_act_settings.marks", "Список отметок состояния; NULL — список программы."},
        {"column orlakt_act_settings.terms", "Условия приёма над подписью клиента, по строкам."},
        {"column orlakt_act_settings.hand_back_terms", "Текст над подписью при выдаче, по строкам."},
    };
    // Both values go to one arg() call, which fills the places in a single pass, so a percent sign
    // in a description is not taken for a place.
    for (const auto& [what, comment] : comments)
        sql << QStringLiteral("comment on %1 is %2").arg(QLatin1String(what), literal(QString::fromUtf8(comment)));
    return sql;
}

} // namespace tables

namespace {

// Qt replaces a connection when another is added under the same name, so each store gets a number
// of its own.
QString connectionName() {
    static int made = 0;
    return QStringLiteral("orlakt-evidence-%1").arg(++made);
}

// Takes the array text apart character by character. For {a,"b c"} the braces go first, then the
// comma ends a, and the quoted part gives b c with its space. A NULL column arrives as empty text
// and gives an empty list.
QStringList listOf(const QVariant& v) {
    // Qt's driver gives an array as its text, "{a,\"b c\"}".
    QString t = v.toString();
    QStringList out;
    if (t.size() < 2)
        return out;
    t = t.mid(1, t.size() - 2);
    QString item;
    // any records that an item has begun even if it holds no characters: {""} gives one empty
    // item, {} gives none.
    bool quoted = false, any = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (quoted) {
            // A backslash inside quotes takes the next character as it is, so an escaped quote
            // does not end the item.
            if (c == QLatin1Char('\\') && i + 1 < t.size())
                item += t[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                item += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            // Only a comma outside quotes gets here; one inside a quoted item was added to it
            // above.
            out << item;
            item.clear();
            any = false;
        } else {
            item += c;
            any = true;
        }
    }
    // No comma follows the last item, so it is added here.
    if (any || !item.isEmpty())
        out << item;
    return out;
}

// A text bound as a value: never NULL, which the driver makes of an empty one.
QString value(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// A list as an array's text, each item quoted.
QString arrayText(const QStringList& items) {
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled too. The item a"b becomes "a\"b", which listOf() reads
    // back as a"b. Quoting every item also keeps commas, empty items and the word NULL as plain
    // text.
    QStringList quoted;
    for (const QString& i : items)
        quoted << QLatin1Char('"') +
                      QString(i)
                          .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                          .replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                      QLatin1Char('"');
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// Nothing is connected yet: the first operation that calls connected() does that.
ServerEvidenceStore::ServerEvidenceStore(const ConnectionSettings& settings)
    : m_settings(settings), m_name(connectionName()) {}

ServerEvidenceStore::~ServerEvidenceStore() {
    if (m_db.isValid())
        m_db.close();
    // Qt wants no handle left on a connection when it is removed, so the member is emptied first.
    // The name is unknown to Qt if the store never connected.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

// Every operation that may be the first to need the server starts here. An open connection is used
// as it is, a recent failure is repeated from memory, and otherwise the connection is opened,
// again if need be.
Result<void> ServerEvidenceStore::connected() {
    if (m_db.isValid() && m_db.isOpen())
        return {};
    const auto now = std::chrono::steady_clock::now();
    // After a failed attempt the same text is returned for 30 seconds, so that a desk does not
    // wait for an unreachable server at each call: a call 10 seconds later gets the old answer,
    // one at 30 seconds tries again. The steady clock is unaffected by changes to the system time.
    if (m_failedAt && now - *m_failedAt < std::chrono::seconds(30))
        return failure(m_failure);
    // The handle is made once. After failed() closes it, it stays valid and is only opened again.
    if (!m_db.isValid()) {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            return failure(missingDriverText());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    }
    Result<void> opened = openConnection(m_db, m_settings);
    if (opened) {
        m_failedAt.reset();
    } else {
        m_failedAt = now;
        m_failure = opened.error();
    }
    return opened;
}

// Besides making the text to show, this closes a lost connection, so the next connected() opens a
// new one. That attempt is not held back, because m_failedAt is set only when opening fails.
QString ServerEvidenceStore::failed(const QSqlError& error) {
    // The server names what it refused by its SQLSTATE; a lost connection has none, or class 08.
    const QString state = error.nativeErrorCode();
    if (!m_db.isOpen() || error.type() == QSqlError::ConnectionError || state.isEmpty() ||
        state.startsWith(QLatin1String("08"))) {
        m_db.close();
        return describeConnectionError(error, m_settings);
    }
    return QStringLiteral("Сервер не принял изменение: %1").arg(error.databaseText());
}

Result<evidence::Condition> ServerEvidenceStore::condition(const QString& receipt) {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    evidence::Condition out;
    QSqlQuery q(m_db);
    // The receipt itself is the one-row source of the joins, so a row comes back even when neither
    // table knows it. The missing columns are NULL and turn into no marks and empty texts.
    q.prepare(QStringLiteral("select c.marks, c.note, p.passcode from (select ?::text as receipt_no) r "
                             "left join orlakt_condition c using (receipt_no) "
                             "left join orlakt_passcode p using (receipt_no)"));
    q.addBindValue(value(receipt));
    if (!q.exec() || !q.next())
        return failure(failed(q.lastError()));
    out.marks = listOf(q.value(0));
    out.note = q.value(1).toString();
    out.passcode = q.value(2).toString();
    return out;
}

// Runs two statements and neither opens nor rolls back a transaction; keep() and putIn() do that
// around it, so that marks and passcode change together. Empty evidence is written as a delete.
Result<void> ServerEvidenceStore::write(const QString& receipt, const evidence::Condition& c) {
    QSqlQuery q(m_db);
    if (c.marks.isEmpty() && c.note.isEmpty()) {
        q.prepare(QStringLiteral("delete from orlakt_condition where receipt_no = ?"));
        q.addBindValue(value(receipt));
    } else {
        // The closing condition skips the update when nothing differs, so storing the same
        // evidence again changes no row and fires no row trigger.
        q.prepare(
            QStringLiteral("insert into orlakt_condition (receipt_no, marks, note) values (?, ?::text[], ?) "
                           "on conflict (receipt_no) do update set marks = excluded.marks, note = excluded.note "
                           "where (orlakt_condition.marks, orlakt_condition.note) is distinct from "
                           "(excluded.marks, excluded.note)"));
        q.addBindValue(value(receipt));
        // The list is bound as text, and the cast in the statement makes it an array.
        q.addBindValue(arrayText(c.marks));
        q.addBindValue(value(c.note));
    }
    if (!q.exec())
        return failure(failed(q.lastError()));
    QSqlQuery p(m_db);
    if (c.passcode.isEmpty()) {
        p.prepare(QStringLiteral("delete from orlakt_passcode where receipt_no = ?"));
        p.addBindValue(value(receipt));
    } else {
        p.prepare(QStringLiteral("insert into orlakt_passcode (receipt_no, passcode) values (?, ?) on conflict "
                                 "(receipt_no) do update set passcode = excluded.passcode "
                                 "where orlakt_passcode.passcode is distinct from excluded.passcode"));
        p.addBindValue(value(receipt));
        // Not empty in this branch, so it cannot be bound as NULL and needs no value().
        p.addBindValue(c.passcode);
    }
    if (!p.exec())
        return failure(failed(p.lastError()));
    return {};
}

Result<void> ServerEvidenceStore::keep(const QString& receipt, const evidence::Condition& condition,
                                       const QString& action) {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    if (!m_db.transaction())
        return failure(failed(m_db.lastError()));
    // The reason is passed in as finished text, so the error has been read before the rollback can
    // replace it.
    auto undo = [&](const QString& why) {
        m_db.rollback();
        return failure(why);
    };
    QSqlQuery a(m_db);
    // The last argument limits the setting to this transaction, so it must come after
    // transaction() and before the first write. The history triggers read it there, and it cannot
    // leak into a later change on this connection.
    a.prepare(QStringLiteral("select set_config('orlakt.evidence_action', ?, true)"));
    a.addBindValue(action == reg::action::intake ? QStringLiteral("insert") : QStringLiteral("update"));
    if (!a.exec())
        return undo(failed(a.lastError()));
    if (action == reg::action::intake) {
        // Whatever an earlier record of the number left goes first.
        for (const char* table : {"orlakt_condition", "orlakt_passcode"}) {
            // The delete also decides how history names the change: with the old row gone, write()
            // inserts and the trigger records 'insert'. Over a leftover row it would update, which
            // the trigger records as 'update'.
            QSqlQuery d(m_db);
            d.prepare(QStringLiteral("delete from %1 where receipt_no = ?").arg(QLatin1String(table)));
            d.addBindValue(value(receipt));
            if (!d.exec())
                return undo(failed(d.lastError()));
        }
    }
    if (Result<void> w = write(receipt, condition); !w)
        return undo(w.error());
    if (!m_db.commit())
        return undo(failed(m_db.lastError()));
    return {};
}

Result<evidence::ActSettings> ServerEvidenceStore::actSettings() {
    // Once read or saved, the settings are answered from memory without asking the server, so a
    // change made at another desk does not show while m_act is held.
    if (m_act)
        return *m_act;
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    evidence::ActSettings s;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select act, hand_back, marks, terms, hand_back_terms from orlakt_act_settings "
                               "where id = 1")))
        return failure(failed(q.lastError()));
    if (q.next()) {
        s.act = evidence::placeOf(q.value(0).toString());
        s.handBack = evidence::placeOf(q.value(1).toString());
        // NULL leaves the list that ActSettings starts with, while an empty array replaces it with
        // an empty list.
        if (!q.value(2).isNull())
            s.marks = listOf(q.value(2));
        s.terms = listOf(q.value(3));
        s.handBackTerms = listOf(q.value(4));
    }
    m_act = s;
    return s;
}

Result<void> ServerEvidenceStore::keepActSettings(const evidence::ActSettings& s) {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("update orlakt_act_settings set act = ?, hand_back = ?, marks = ?::text[], "
                             "terms = ?::text[], hand_back_terms = ?::text[] where id = 1"));
    q.addBindValue(evidence::placeName(s.act));
    q.addBindValue(evidence::placeName(s.handBack));
    q.addBindValue(arrayText(s.marks));
    q.addBindValue(arrayText(s.terms));
    q.addBindValue(arrayText(s.handBackTerms));
    if (!q.exec())
        return failure(failed(q.lastError()));
    // Remembered only once the server has accepted the update; after a failure actSettings() goes
    // on giving the earlier values.
    m_act = s;
    return {};
}

Result<reg::EvidenceStore::Everything> ServerEvidenceStore::everything() {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    Everything all;
    QSqlQuery q(m_db);
    // Must be set before exec(). The rows are read once from first to last, so Qt need not keep
    // them for going back.
    q.setForwardOnly(true);
    // The full join also brings receipts that have only a passcode or only a condition; the absent
    // half reads as empty.
    if (!q.exec(QStringLiteral("select receipt_no, c.marks, c.note, p.passcode from orlakt_condition c "
                               "full join orlakt_passcode p using (receipt_no) order by receipt_no")))
        return failure(failed(q.lastError()));
    while (q.next())
        all.conditions.push_back(
            {q.value(0).toString(),
             evidence::Condition{listOf(q.value(1)), q.value(2).toString(), q.value(3).toString()}});
    Result<evidence::ActSettings> s = actSettings();
    if (!s)
        return failure(s.error());
    // Settings equal to the defaults are left out, and putIn() then leaves the receiving store's
    // settings alone.
    if (!(*s == evidence::ActSettings{}))
        all.settings = std::move(*s);
    return all;
}

Result<bool> ServerEvidenceStore::registerEmpty() {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    QSqlQuery q(m_db);
    // Looks at the register's records, not at the evidence, and can stop at the first one found
    // instead of counting them.
    if (!q.exec(QStringLiteral("select not exists (select 1 from orlakt_record)")) || !q.next())
        return failure(failed(q.lastError()));
    return q.value(0).toBool();
}

// All conditions go in as one transaction, so one failed write undoes them all. No evidence action
// is set here, so the history records these lines as 'update'.
Result<void> ServerEvidenceStore::putIn(const Everything& all) {
    if (Result<void> c = connected(); !c)
        return failure(c.error());
    if (!m_db.transaction())
        return failure(failed(m_db.lastError()));
    for (const reg::KeptCondition& k : all.conditions)
        if (Result<void> w = write(k.receipt, k.condition); !w) {
            m_db.rollback();
            return w;
        }
    if (!m_db.commit()) {
        const QString why = failed(m_db.lastError());
        m_db.rollback();
        return failure(why);
    }
    // The settings follow in a statement of their own after the commit. If that fails, the error
    // is returned while the conditions stay stored; putting the same ones in again changes no
    // rows.
    if (all.settings)
        return keepActSettings(*all.settings);
    return {};
}

} // namespace srv
