// What a desk's own role can do on a real PostgreSQL server, granted what the server guide gives it,
// when it talks to the server itself rather than through the program: every change it makes has its
// lines in the real history, whatever objects of its own it puts in the way; it cannot move a
// sequence; and the history tells only what its functions can trust.
#include "filesupport.h"
#include "server/serverregister.h"
#include "server/tables.h"
#include "serverfixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <libpq-fe.h>

using namespace srv;

namespace {

// A session of its own as `user`, plain libpq.
class Session {
public:
    Session(const ConnectionSettings& s, const QString& user, const QString& application = {}) {
        const QByteArray host = s.host.toUtf8(), db = s.database.toUtf8(), u = user.toUtf8(),
                         app = application.toUtf8();
        const char* keys[] = {"host", "dbname", "user", "application_name", nullptr};
        const char* values[] = {host.constData(), db.constData(), u.constData(),
                                application.isEmpty() ? nullptr : app.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
    }
    ~Session() { PQfinish(m_conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    bool ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
    // The server's message, empty when the statement ran.
    QString run(const QString& sql) {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        QString error = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                            ? QString()
                            : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        return error;
    }
    // Each row's values joined by "|"; the error as the one row "ERROR ..." when it fails.
    QStringList rows(const QString& sql) {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        QStringList out;
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            out << QStringLiteral("ERROR ") + QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
            QStringList values;
            for (int c = 0; c < PQnfields(r); ++c)
                values << QString::fromUtf8(PQgetvalue(r, i, c));
            out << values.join(QLatin1Char('|'));
        }
        PQclear(r);
        return out;
    }

private:
    PGconn* m_conn = nullptr;
};

// A login role of the test's own, dropped at the end with everything it made.
struct Role {
    const TestDatabase& db;
    QString name;
    Role(const TestDatabase& d, const QString& suffix) : db(d), name(d.settings.database + suffix) {
        db.exec(QStringLiteral("create role %1 login").arg(name));
    }
    ~Role() {
        db.exec(QStringLiteral("drop owned by %1 cascade").arg(name));
        db.exec(QStringLiteral("drop role %1").arg(name));
    }
    Role(const Role&) = delete;
    Role& operator=(const Role&) = delete;
};

// The statements the server guide has the administrator run for a desk (its `psql -c '...'`
// lines), for this role on this database.
QStringList guideGrants(const QString& role, const QString& database) {
    QFile doc(QStringLiteral(ORLAKT_SERVER_DOC));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(doc.readAll());
    QStringList out;
    const QRegularExpression statement(QStringLiteral("-c '((grant|revoke) [^']*)'"));
    for (auto m = statement.globalMatch(text); m.hasNext();)
        out << m.next()
                   .captured(1)
                   .replace(QStringLiteral("desk2"), role)
                   .replace(QStringLiteral("database orlakt"), QStringLiteral("database ") + database);
    return out;
}

bool makeTables(const TestDatabase& db) {
    ServerRegister owner(db.settings, QStringLiteral("rights-owner"));
    return owner.connect().has_value();
}

// The history's lines as "user action field old>new", oldest first, as the owner reads them.
QStringList historyOf(const TestDatabase& db) {
    Session owner(db.settings, db.settings.user);
    return owner.rows("select db_user || ' ' || action || ' ' || field || ' ' || old_value || '>' || new_value "
                      "from public.orlakt_history order by id");
}

int desks = 0;
std::unique_ptr<ServerRegister> deskAs(const TestDatabase& db, const QString& user, const QString& computer = {}) {
    ConnectionSettings s = db.settings;
    s.user = user;
    s.desk = computer;
    return std::make_unique<ServerRegister>(s, QStringLiteral("rights-desk-%1").arg(++desks));
}

Change intake(const std::string& shown, const char* client) {
    Change c;
    c.kind = Change::Insert;
    c.columns[reg::ReceiptNo] = shown;
    c.columns[reg::ClientName] = client;
    return c;
}

} // namespace

class TstServerRights : public QObject {
    Q_OBJECT
private slots:
    void objectsInTheWayReachNoHistory_data();
    void objectsInTheWayReachNoHistory();
    void sequencesStayWhereTheServerPutThem_data();
    void sequencesStayWhereTheServerPutThem();
    void historyTellsWhatItCanTrust();
    void noChangePastTheHistory();
    void guideRightsAreEnoughForADesk();
};

void TstServerRights::objectsInTheWayReachNoHistory_data() {
    QTest::addColumn<QString>("where"); // where the desk's own objects are
    QTest::newRow("a temporary table") << "pg_temp";
    QTest::newRow("a schema of the desk's own, first in its path") << "own";
    QTest::newRow("the tables' schema, where the desk was let create") << "public";
}

// A desk's role puts a table named as the history, and a function and an operator that the history's
// functions use, in its path; then it takes records in, edits and deletes one, and changes the
// settings. Every line goes into the real history, none into its table, and its function and
// operator are never called.
void TstServerRights::objectsInTheWayReachNoHistory() {
    QFETCH(QString, where);
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    Role desk(db, QStringLiteral("_desk"));
    for (const QString& grant : guideGrants(desk.name, db.settings.database))
        QVERIFY2(db.exec(grant), qPrintable(grant));
    // What the attack needs beyond the guide's rights: an administrator's mistake or an old database.
    if (where == "own")
        QVERIFY(db.exec(QStringLiteral("grant create on database %1 to %2").arg(db.settings.database, desk.name)));
    if (where == "public")
        QVERIFY(db.exec(QStringLiteral("grant create on schema public to %1").arg(desk.name)));
    if (where == "pg_temp") {
        // The guide takes the right from the desks; a shop that did not follow it still has it.
        Session guided(db.settings, desk.name);
        QVERIFY(guided.run("create temporary table t (x int)").contains(QStringLiteral("permission denied")));
        QVERIFY(db.exec(QStringLiteral("grant temporary on database %1 to %2").arg(db.settings.database, desk.name)));
    }

    Session as(db.settings, desk.name);
    QVERIFY(as.ok());
    const QString schema = where == "own" ? desk.name : where;
    if (where == "own")
        QCOMPARE(as.run(QStringLiteral("create schema %1").arg(desk.name)), QString());
    // Its table, named as the history where it can be, where its functions and operator write when
    // they are called.
    const QString caught = QStringLiteral("%1.%2").arg(schema, where == "public" ? "caught" : "orlakt_history");
    QCOMPARE(as.run(QStringLiteral("create %1 table %2 (id bigserial, at timestamptz default now(), db_user text "
                                   "default session_user, desk text default '', receipt_no text default '', "
                                   "action text, field text, old_value text default '', new_value text "
                                   "default '')")
                        .arg(where == "pg_temp" ? "temporary" : "", caught)),
             QString());
    for (const QString& sql :
         {QStringLiteral("create function %1.current_setting(text, boolean) returns text language sql as "
                         "$$ insert into %2 (action, field) values ('caught', 'current_setting'); "
                         "select '1'::text $$"),
          QStringLiteral("create function %1.pg_has_role(name, oid, text) returns boolean language sql as "
                         "$$ insert into %2 (action, field) values ('caught', 'pg_has_role'); select true $$"),
          QStringLiteral("create function %1.differs(text, text) returns boolean language sql as "
                         "$$ insert into %2 (action, field) values ('caught', '<>'); select false $$"),
          QStringLiteral("create operator %1.<> (function = %1.differs, leftarg = text, rightarg = text)")})
        QCOMPARE(as.run(sql.arg(schema, caught)), QString());
    QCOMPARE(as.run(QStringLiteral("set search_path = %1, pg_catalog, public").arg(schema)), QString());

    for (const char* sql : {"insert into orlakt_record (receipt_no, client_name) values ('50', 'a'), ('51', 'b')",
                            "update orlakt_record set client_name = 'c' where receipt_no = '50'",
                            "delete from orlakt_record where receipt_no = '51'",
                            "update orlakt_settings set firm_info = 'x' where id = 1"})
        QCOMPARE(as.run(QString::fromLatin1(sql)), QString());
    const QString u = desk.name;
    QCOMPARE(historyOf(db),
             (QStringList{u + " insert receipt_no >50", u + " insert client_name >a", u + " insert receipt_no >51",
                          u + " insert client_name >b", u + " update client_name a>c", u + " delete receipt_no 51>",
                          u + " delete client_name b>", u + " settings firm_info >x"}));
    QCOMPARE(as.rows(QStringLiteral("select count(*) from %1").arg(caught)), QStringList{"0"});
}

void TstServerRights::sequencesStayWhereTheServerPutThem_data() {
    QTest::addColumn<bool>("oldGrants"); // the rights an earlier guide gave, on a database its schema made
    QTest::newRow("granted as the guide says") << false;
    QTest::newRow("granted as before, then upgraded") << true;
}

// A desk cannot move a sequence: the history's key and the records' places stay the server's, and
// another desk's changes go through afterwards. Its own intake still takes a place.
void TstServerRights::sequencesStayWhereTheServerPutThem() {
    QFETCH(bool, oldGrants);
    TestDatabase db;
    SKIP_WITHOUT(db);
    Role desk(db, QStringLiteral("_seq"));
    if (oldGrants) {
        QVERIFY(db.exec("create table orlakt_schema (version int not null)"));
        for (int from = 0; from < 3; ++from)
            for (const QString& statement : tables::upgrade(from))
                QVERIFY2(db.exec(statement), qPrintable(statement));
        QVERIFY(db.exec("insert into orlakt_schema values (3)"));
        for (const QString& grant :
             {QStringLiteral("grant select, insert, update, delete on orlakt_record, orlakt_settings to %1"),
              QStringLiteral("grant select on orlakt_history, orlakt_schema, orlakt_repairs to %1"),
              QStringLiteral("grant usage, update on all sequences in schema public to %1")})
            QVERIFY(db.exec(grant.arg(desk.name)));
        {
            Session before(db.settings, desk.name);
            QCOMPARE(before.run("select setval('orlakt_history_id_seq', 1, false)"), QString()); // as it was
        }
        QVERIFY(db.exec("select setval('orlakt_history_id_seq', 1)"));
        QVERIFY(makeTables(db)); // the owner's desk upgrades it
    } else {
        QVERIFY(makeTables(db));
        for (const QString& grant : guideGrants(desk.name, db.settings.database))
            QVERIFY2(db.exec(grant), qPrintable(grant));
    }
    auto other = deskAs(db, db.settings.user);
    auto mine = deskAs(db, desk.name);
    QVERIFY(other->connect().has_value());
    QVERIFY(mine->connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(other->apply({intake("1", "first")}, std::nullopt), applied));

    Session as(db.settings, desk.name);
    QVERIFY(as.ok());
    for (const char* sql :
         {"select setval('orlakt_history_id_seq', 1, false)",
          "select setval('orlakt_history_id_seq', 9223372036854775807)", "select nextval('orlakt_history_id_seq')",
          "select setval('orlakt_record_pos', 1, false)", "select setval('orlakt_record_pos', 9223372036854775807)",
          "alter sequence orlakt_record_pos restart"})
        QVERIFY2(!as.run(QString::fromLatin1(sql)).isEmpty(), sql);
    QVERIFY(into(mine->apply({intake("2", "second")}, std::nullopt), applied));
    QVERIFY(into(other->apply({intake("3", "third")}, std::nullopt), applied));
    Snapshot s;
    QVERIFY(into(other->load(), s));
    QCOMPARE(int(s.records.size()), 3);
    QCOMPARE(s.records[1].fields[reg::ClientName], std::string("second"));
}

// A restoration the history holds no deletion for, or one whose values differ from the deleted
// record's, is written as an intake; the user is the session's own whatever the desk sets; every
// field of every record of a desk's insert of many has its line; the computer's name is the desk's
// to give.
void TstServerRights::historyTellsWhatItCanTrust() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    Role desk(db, QStringLiteral("_claims"));
    Role other(db, QStringLiteral("_other"));
    for (const QString& grant : guideGrants(desk.name, db.settings.database))
        QVERIFY2(db.exec(grant), qPrintable(grant));
    auto program = deskAs(db, desk.name, QStringLiteral("kassa1"));
    QVERIFY(program->connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(program->apply({intake("7", w("Иванов").c_str())}, std::nullopt), applied));
    Change gone;
    gone.kind = Change::Delete;
    gone.receipt = "7";
    gone.version = applied.at(0).version;
    QVERIFY(into(program->apply({gone}, std::nullopt), applied));

    Session as(db.settings, desk.name, QStringLiteral("any name"));
    QVERIFY(as.ok());
    // Who the change is by cannot be chosen: no other role, no other session user.
    QVERIFY(!as.run(QStringLiteral("set role %1").arg(other.name)).isEmpty());
    QVERIFY(!as.run(QStringLiteral("set session authorization %1").arg(other.name)).isEmpty());
    for (const char* sql :
         {"set orlakt.restored_from = '777'",                                      // never deleted
          "insert into orlakt_record (receipt_no, client_name) values ('8', 'a')", // a claim of no deletion
          "set orlakt.restored_from = '7'",
          "insert into orlakt_record (receipt_no, client_name) values ('9', 'Петров')", // not what was deleted
          "insert into orlakt_record (receipt_no, client_name, fault) values ('10', 'Иванов', 'x')",
          "insert into orlakt_record (receipt_no, client_name, fault) values ('11', 'b', 'x'), ('12', 'c', 'y')",
          "reset orlakt.restored_from"})
        QCOMPARE(as.run(QString::fromUtf8(sql)), QString());
    // The program's own restoration, which the history backs.
    Change back = intake("7", w("Иванов").c_str());
    back.restoredFrom = "7";
    QVERIFY(into(program->apply({back}, std::nullopt), applied));

    Session owner(db.settings, db.settings.user);
    const QStringList lines = owner.rows(
        "select receipt_no || ' ' || action || ' ' || field || ' ' || old_value || '>' || new_value || ' ' || "
        "db_user || ' ' || desk from orlakt_history where action <> 'settings' and receipt_no <> '7' order by id");
    const QString by = QStringLiteral(" %1 any name").arg(desk.name);
    QCOMPARE(lines,
             (QStringList{"8 insert receipt_no >8" + by, "8 insert client_name >a" + by,
                          "9 insert receipt_no >9" + by, "9 insert client_name >Петров" + by,
                          "10 insert receipt_no >10" + by, "10 insert client_name >Иванов" + by,
                          "10 insert fault >x" + by, "11 insert receipt_no >11" + by, "11 insert client_name >b" + by,
                          "11 insert fault >x" + by, "12 insert receipt_no >12" + by, "12 insert client_name >c" + by,
                          "12 insert fault >y" + by}));
    QCOMPARE(owner.rows("select action || ' ' || field || ' ' || old_value || '>' || new_value || ' ' || desk from "
                        "orlakt_history where receipt_no = '7' and action = 'restore' order by id"),
             (QStringList{"restore receipt_no 7>7 kassa1", "restore client_name >Иванов kassa1"}));
}

// Nothing empties a table at once or moves a record to another place, the ways past the history's
// lines; the settings' row removed and made again has its lines.
void TstServerRights::noChangePastTheHistory() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    Role lavish(db, QStringLiteral("_lavish"));
    QVERIFY(db.exec(QStringLiteral("grant all privileges on all tables in schema public to %1").arg(lavish.name)));
    QVERIFY(db.exec(QStringLiteral("grant all privileges on all sequences in schema public to %1").arg(lavish.name)));
    QVERIFY(db.exec("insert into orlakt_record (receipt_no, client_name) values ('1', 'a')"));
    Session as(db.settings, lavish.name);
    QVERIFY(as.ok());
    for (const char* sql : {"truncate orlakt_record", "truncate orlakt_settings", "truncate orlakt_record cascade",
                            "update orlakt_record set pos = pos + 100, client_name = 'hidden'"})
        QVERIFY2(as.run(QString::fromLatin1(sql)).contains(QStringLiteral("never")), sql);
    QCOMPARE(as.run("update orlakt_record set pos = pos, client_name = 'seen'"), QString());
    QCOMPARE(as.run("delete from orlakt_settings"), QString());
    QCOMPARE(as.run("insert into orlakt_settings (id, firm_info) values (1, 'new')"), QString());
    const QString u = lavish.name;
    QStringList lines = historyOf(db);
    lines.erase(lines.begin(), lines.begin() + 2); // the owner's intake
    QCOMPARE(lines, (QStringList{u + " update client_name a>seen", u + " settings next_receipt_no 1>",
                                 u + " settings firm_info >new", u + " settings next_receipt_no >1"}));
}

// Everything a desk does works with the rights the guide gives it: moving a register file in, the
// load, an intake, an edit, a deletion, the settings, the history and a copy as "base.dat".
void TstServerRights::guideRightsAreEnoughForADesk() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    Role desk(db, QStringLiteral("_all"));
    for (const QString& grant : guideGrants(desk.name, db.settings.database))
        QVERIFY2(db.exec(grant), qPrintable(grant));
    QTemporaryDir dir;
    QFile f(dir.filePath("base.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(recordBytes(fieldsOf(registerRow("1", "Иванов")), 3) +
            recordBytes(fieldsOf(registerRow("2", "Петров")), 3));
    f.close();
    auto d = deskAs(db, desk.name, QStringLiteral("kassa2"));
    const ServerResult<> connected = d->connect();
    QVERIFY2(connected, qPrintable(messageOf(connected)));
    int moved = 0;
    const ServerResult<int> move = d->importRegisterFile(f.fileName());
    QVERIFY2(into(ServerResult<int>(move), moved), qPrintable(messageOf(move)));
    QCOMPARE(moved, 2);
    Snapshot s;
    QVERIFY(into(d->load(), s));
    QCOMPARE(int(s.records.size()), 2);
    QCOMPARE(s.records[1].fields[reg::ClientName], w("Петров"));
    std::vector<Applied> applied;
    QVERIFY(into(d->apply({intake("3", "third")}, std::nullopt), applied));
    QCOMPARE(applied.at(0).receipt, std::string("3"));
    Change edit = intake("1", "edited");
    edit.kind = Change::Update;
    edit.receipt = "1";
    edit.version = s.records[0].version;
    Change gone;
    gone.kind = Change::Delete;
    gone.receipt = "2";
    gone.version = s.records[1].version;
    RecordSettings settings = s.recordSettings;
    settings.firmInfo = "firm";
    const ServerResult<Stored> saved = d->apply({edit, gone}, settings);
    QVERIFY2(saved, qPrintable(messageOf(saved)));
    std::vector<reg::HistoryLine> lines;
    QVERIFY(into(d->readHistory("2", false), lines));
    QCOMPARE(lines.front().action, reg::action::removal);
    QCOMPARE(lines.front().user, desk.name);
    int written = 0;
    QVERIFY(into(d->exportRegisterFile(dir.filePath("copy.dat")), written));
    QCOMPARE(written, 2);
    // Moved in by a desk's user, rather than the owner, every field of every record has its lines.
    QVERIFY(into(d->readHistory("1", false), lines));
    QStringList fields;
    for (const reg::HistoryLine& l : lines)
        if (l.action == reg::action::intake)
            fields << l.field + QLatin1Char('=') + l.after;
    QVERIFY2(fields.contains(reg::historyFieldName(reg::ClientName) + QStringLiteral("=Иванов")),
             qPrintable(fields.join(", ")));
}

QTEST_GUILESS_MAIN(TstServerRights)
#include "tst_server_rights.moc"
