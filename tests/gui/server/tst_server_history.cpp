// The register's history on a real PostgreSQL server: the rows the server itself writes for an
// intake, an edit, a hand-back and a deletion from two desks, a restoration through the same
// transactions as every change, and the roles the desks use failing to change the history.
#include "desk.h"
#include "register/windows/unit1.h"
#include "register/windows/unit13.h"
#include "server/serverregister.h"
#include "serverfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace srv;

namespace {

// Shared by desk() and Session, so the names they build never coincide within a run. Qt replaces
// an existing connection when addDatabase() is given a name already in use, which would cut off a
// session still being used.
int desks = 0;

// Takes the settings by value, so the desk's name goes into a copy and the caller's settings can
// serve the next desk. That name is what the tests later expect as the computer of each history
// line. The register comes back unconnected: CONNECT has to follow before anything is applied or
// read.
std::unique_ptr<ServerRegister> desk(ConnectionSettings s, const QString& name) {
    s.desk = name;
    return std::make_unique<ServerRegister>(s, QStringLiteral("history-desk-%1").arg(++desks));
}

// A macro rather than a function, because QVERIFY2 fails by returning from the function it stands
// in. Inside a helper it would leave only the helper, and the test would go on with an unconnected
// register.
#define CONNECT(d)                                                                                                   \
    do {                                                                                                             \
        const ServerResult<> o = (d)->connect();                                                                     \
        QVERIFY2(o, qPrintable(messageOf(o)));                                                                       \
    } while (0)

// Fills exactly five columns and leaves the rest empty. The tests count on that: an intake of such
// a record gives five history lines, so another column set here changes the expected maps and
// totals below.
Columns record(const std::string& receipt, const char* client) {
    Columns c;
    c[reg::ReceiptNo] = receipt;
    c[reg::ClientName] = w(client);
    c[reg::PhoneModel] = "Nokia 3310";
    c[reg::DateReceived] = "01.03.2025";
    c[reg::Readiness] = "-";
    return c;
}

// The number in the columns is only the one asked for. The server may give another, so a test that
// needs the real number reads it from the Applied answer at the same position as the change.
Change insert(const Columns& c) {
    Change ch;
    ch.kind = Change::Insert;
    ch.columns = c;
    return ch;
}

// The row is found by the receipt in the new columns, so this helper cannot express a change of
// number. The version must be the one last returned for the record; an older one is refused as a
// conflict.
Change update(const Columns& c, qint64 version) {
    Change ch;
    ch.kind = Change::Update;
    ch.columns = c;
    ch.receipt = c[reg::ReceiptNo];
    ch.version = version;
    return ch;
}

Change removal(const std::string& receipt, qint64 version) {
    Change ch;
    ch.kind = Change::Delete;
    ch.receipt = receipt;
    ch.version = version;
    return ch;
}

// field -> "before>after" of one action's lines, and who made them.
struct Done {
    // One entry per field: when an action has several lines for the same field, the last one
    // visited replaces the others. History comes newest first, so the oldest would remain.
    std::map<QString, QString> fields;
    QString user, computer;
};
// With no line of that action the result is empty, and a following fields.at() throws instead of
// comparing against nothing.
Done linesOf(const std::vector<reg::HistoryLine>& lines, const QString& act) {
    Done d;
    for (const reg::HistoryLine& l : lines)
        if (l.action == act) {
            // An empty side means there was no value: an intake gives ">1", an edit
            // "Иванов>Сидоров", a deletion "Сидоров>".
            d.fields[l.field] = l.before + QLatin1Char('>') + l.after;
            d.user = l.user;
            d.computer = l.computer;
        }
    return d;
}

QString field(int f) {
    return reg::historyFieldName(f);
}

// A connection of its own as `user`, for statements the program never makes.
struct Session {
    // A failed open is only recorded in ok, so the caller has to check it before trusting what
    // run() returns. No password is set: the server must let the role in without one.
    Session(const ConnectionSettings& s, const QString& user)
        : name(QStringLiteral("history-session-%1").arg(++desks)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(user);
        ok = db.open();
    }
    // The handle is a temporary that is gone before removeDatabase() runs, since Qt warns about a
    // connection still in use while a QSqlDatabase copy exists. Passing false keeps the lookup
    // from reopening a closed connection just to close it.
    ~Session() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // The server's message, empty when the statement ran.
    QString run(const QString& sql) const {
        // No transaction is opened, so each statement stands by itself and a refused one does not
        // make the next fail. Only errors come back, never rows.
        QSqlQuery q(QSqlDatabase::database(name, false));
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
    QString name;
    bool ok = false;
};

// A login role of the test's own, dropped at the end.
struct Role {
    // Held by reference and used again in the destructor, so the role must be declared after its
    // database and destroyed before it.
    const TestDatabase& db;
    QString name;
    // Roles belong to the whole PostgreSQL server, not to one database, so the database's name in
    // front keeps them apart. The name goes unquoted into the statements and must be a plain
    // lower-case identifier: the server would fold capitals there, but not when connecting.
    Role(const TestDatabase& d, const QString& suffix) : db(d), name(d.settings.database + suffix) {
        db.exec(QStringLiteral("create role %1 login").arg(name));
    }
    // The order matters: PostgreSQL refuses to drop a role that still holds rights. "drop owned"
    // takes back those granted in the current database, after which the role can go.
    ~Role() {
        db.exec(QStringLiteral("drop owned by %1").arg(name));
        db.exec(QStringLiteral("drop role %1").arg(name));
    }
};

} // namespace

// Each test makes its own database, so receipt numbers and line counts can be written as plain
// literals. The first three tests send changes through apply() without a window, the last drives
// two desks' windows; all read the result back with readHistory(). Versions link the steps: each
// later change to a record must carry the version the previous answer gave.
class TstServerHistory : public QObject {
    Q_OBJECT
private slots:
    void intakeEditHandBackAndDeletionFromTwoDesks() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        auto a = desk(db.settings, QStringLiteral("desk1"));
        auto b = desk(db.settings, QStringLiteral("desk2"));
        CONNECT(a);
        CONNECT(b);
        std::vector<Applied> applied;
        Columns c = record("1", "Иванов");
        QVERIFY(into(a->apply({insert(c)}, std::nullopt), applied));
        c[reg::ClientName] = w("Сидоров");
        // Desk b works on the version desk a's intake returned. The argument is read before into()
        // puts the new answer into the same vector, so reusing it is sound as long as the calls
        // stay in this order.
        QVERIFY(into(b->apply({update(c, applied.at(0).version)}, std::nullopt), applied));
        // The client is sent again unchanged, so this second edit must give lines for these four
        // columns only.
        c[reg::DateIssued] = "07.03.2025";
        c[reg::Readiness] = "OK";
        c[reg::Warranty] = w("3 месяца");
        c[reg::ReceiptPrinted] = "+";
        QVERIFY(into(b->apply({update(c, applied.at(0).version)}, std::nullopt), applied));
        QVERIFY(into(a->apply({removal("1", applied.at(0).version)}, std::nullopt), applied));

        std::vector<reg::HistoryLine> lines;
        QVERIFY(into(b->readHistory("1", false), lines));
        QCOMPARE(lines.front().action, reg::action::removal); // newest first
        const Done intake = linesOf(lines, reg::action::intake);
        QCOMPARE(intake.computer, QStringLiteral("desk1"));
        QCOMPARE(intake.user, db.settings.user);
        // The whole map is compared, which also shows that columns left empty at the intake get no
        // line.
        QCOMPARE(intake.fields, (std::map<QString, QString>{{field(reg::ReceiptNo), ">1"},
                                                            {field(reg::ClientName), ">Иванов"},
                                                            {field(reg::PhoneModel), ">Nokia 3310"},
                                                            {field(reg::DateReceived), ">01.03.2025"},
                                                            {field(reg::Readiness), ">-"}}));
        // Gathered by hand because linesOf() keeps one line per field. Here a field written twice
        // would show up as two pairs, such as "a>b b>c ", and fail the comparison.
        std::map<QString, QString> edits;
        for (const reg::HistoryLine& l : lines)
            if (l.action == reg::action::edit) {
                QCOMPARE(l.computer, QStringLiteral("desk2"));
                edits[l.field] += l.before + QLatin1Char('>') + l.after + QLatin1Char(' ');
            }
        QCOMPARE(edits, (std::map<QString, QString>{{field(reg::ClientName), "Иванов>Сидоров "},
                                                    {field(reg::DateIssued), ">07.03.2025 "},
                                                    {field(reg::Readiness), "->OK "},
                                                    {field(reg::WarrantyField), ">3 месяца "},
                                                    {field(reg::ReceiptPrinted), ">+ "}}));
        const Done gone = linesOf(lines, reg::action::removal);
        QCOMPARE(gone.computer, QStringLiteral("desk1"));
        QCOMPARE(gone.fields.at(field(reg::ClientName)), QStringLiteral("Сидоров>"));
        QCOMPARE(gone.fields.at(field(reg::DateIssued)), QStringLiteral("07.03.2025>"));
        // One line for each column filled at that moment: the five of the intake plus the date
        // issued, the warranty and the printed mark. Readiness was already counted and only
        // changed its value.
        QCOMPARE(int(gone.fields.size()), 8);
        // A date and time to the second take 19 characters with the T between them, and an offset
        // such as +03:00 takes 6 more, 25 in all.
        for (const reg::HistoryLine& l : lines)
            QVERIFY2(l.time.contains(QLatin1Char('T')) && l.time.size() == 25, qPrintable(l.time));

        // The settings every record carries, and the receipt counter.
        RecordSettings recordSettings;
        // Read first and changed in one place, so the other settings go back with the values the
        // server already has. The apply() below carries no record changes at all, only these
        // settings.
        QVERIFY(into(a->fetchRecordSettings(), recordSettings));
        recordSettings.firmInfo = w("ООО Ремонт");
        QVERIFY(into(a->apply({}, recordSettings), applied));
        QVERIFY(into(a->readHistory({}, false), lines));
        const Done settings = linesOf(lines, reg::action::settings);
        QCOMPARE(settings.fields.at(field(reg::FirmInfoField)), QStringLiteral(">ООО Ремонт"));
        QCOMPARE(settings.fields.at(field(reg::kCounterField)), QStringLiteral("1>2")); // the intake moved it
    }

    // A restoration is an ordinary insert with restoredFrom set. It keeps the old number if that
    // is free and gets a new one if not, and its receipt line reads "old>new".
    void restorationGoesThroughTheSameTransactions() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        auto a = desk(db.settings, QStringLiteral("desk1"));
        auto b = desk(db.settings, QStringLiteral("desk2"));
        CONNECT(a);
        CONNECT(b);
        std::vector<Applied> applied;
        QVERIFY(
            into(a->apply({insert(record("1", "Иванов")), insert(record("2", "Петров"))}, std::nullopt), applied));
        const qint64 version2 = applied.at(1).version;
        QVERIFY(into(a->apply({removal("1", applied.at(0).version), removal("2", version2)}, std::nullopt), applied));
        // Number 2 is taken again meanwhile: the other desk brought the record back first.
        Change first = insert(record("2", "Петров"));
        first.restoredFrom = "2";
        QVERIFY(into(b->apply({first}, std::nullopt), applied));
        QCOMPARE(applied.at(0).receipt, std::string("2")); // below the counter, since it is free

        std::vector<reg::HistoryLine> removals;
        // With true the intakes are left out, and a restoration counts as a single line although
        // its record has five columns.
        QVERIFY(into(a->readHistory({}, true), removals));
        QCOMPARE(int(removals.size()), 11); // five fields of each of the two records, one restoration
        // Both records were deleted, but number 2 has come back since, so only number 1 is still
        // to be restored.
        QCOMPARE(int(reg::deletedFrom(removals).size()), 1);
        Change back1 = insert(record("1", "Иванов"));
        back1.restoredFrom = "1";
        // Desk b's copy already holds number 2, so this one must be stored under another. The new
        // number is not pinned down, only that it is neither 1 nor 2.
        Change back2 = insert(record("2", "Петров"));
        back2.restoredFrom = "2";
        Change plain = insert(record("9", "Орлов"));
        // Two restorations and a plain intake go in one transaction, to show that the mark of one
        // change does not spill over onto the next.
        QVERIFY(into(a->apply({back1, back2, plain}, std::nullopt), applied));
        QCOMPARE(applied.at(0).receipt, std::string("1"));
        const std::string renumbered = applied.at(1).receipt;
        QVERIFY(renumbered != "2" && renumbered != "1");

        std::vector<reg::HistoryLine> lines;
        QVERIFY(into(b->readHistory("1", false), lines));
        // Brought back under its own number, the record still gets a receipt line, with both sides
        // equal.
        QCOMPARE(linesOf(lines, reg::action::restoral).fields.at(field(reg::ReceiptNo)), QStringLiteral("1>1"));
        QVERIFY(into(b->readHistory(renumbered, false), lines));
        const Done moved = linesOf(lines, reg::action::restoral);
        QCOMPARE(moved.fields.at(field(reg::ReceiptNo)), QStringLiteral("2>") + QString::fromStdString(renumbered));
        QCOMPARE(moved.fields.at(field(reg::ClientName)), QStringLiteral(">Петров"));
        // The intake asked for 9, but the history is looked up under the number the server really
        // gave.
        QVERIFY(into(b->readHistory(applied.at(2).receipt, false), lines));
        QCOMPARE(lines.front().action, reg::action::intake); // the mark stays with its own insert
        QVERIFY(into(a->readHistory({}, true), removals));
        QCOMPARE(int(reg::deletedFrom(removals).size()), 0);

        // Many records in one statement (a register file moved in): one line each, its receipt.
        QVERIFY(db.exec("insert into orlakt_record (receipt_no, client_name) select g::text, 'x' from "
                        "generate_series(100, 102) g"));
        // The statement also set client_name to 'x', and no line for it is expected here, unlike
        // with a desk's own intake.
        QVERIFY(into(b->readHistory("101", false), lines));
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines.front().field, field(reg::ReceiptNo));
        QCOMPARE(lines.front().after, QStringLiteral("101"));

        // A restoration of a record changed meanwhile is refused like any stale change.
        Columns stale = record(renumbered, "Петров");
        stale[reg::Fault] = "x";
        // The vector still holds the answer to the batch of three, so at(1) is the renumbered
        // record. This update moves its version on, which leaves version 1 behind. Another apply()
        // into the vector before this point would break the lookup.
        QVERIFY(into(b->apply({update(stale, applied.at(1).version)}, std::nullopt), applied));
        // The columns are the same ones desk b has just stored, so the refusal can come only from
        // the version.
        const ServerResult<Stored> refused = a->apply({update(stale, 1)}, std::nullopt);
        QVERIFY(!refused);
        QCOMPARE(refused.error().status, Status::Conflict);
    }

    void desksRolesCannotChangeTheHistory() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        {
            auto owner = desk(db.settings, QStringLiteral("owner"));
            CONNECT(owner); // creates the tables
        }
        // A desk's role as the server's guide grants it, and one given every right on every table.
        Role kassa(db, QStringLiteral("_kassa"));
        Role lavish(db, QStringLiteral("_lavish"));
        // The desk's role gets no insert right on orlakt_history, yet its intake below must leave
        // lines there.
        for (const QString& grant :
             {QStringLiteral("grant select, insert, update, delete on orlakt_record, orlakt_settings to %1"),
              QStringLiteral("grant select on orlakt_history, orlakt_schema, orlakt_repairs to %1"),
              QStringLiteral("grant usage, update on all sequences in schema public to %1")})
            QVERIFY(db.exec(grant.arg(kassa.name)));
        // "On all tables" covers only the tables that exist when it runs, so the owner has to have
        // connected before this.
        QVERIFY(
            db.exec(QStringLiteral("grant all privileges on all tables in schema public to %1").arg(lavish.name)));
        QVERIFY(
            db.exec(QStringLiteral("grant all privileges on all sequences in schema public to %1").arg(lavish.name)));

        ConnectionSettings s = db.settings;
        s.user = kassa.name;
        auto k = desk(s, QStringLiteral("kassa"));
        CONNECT(k);
        std::vector<Applied> applied;
        QVERIFY(into(k->apply({insert(record("1", "Иванов"))}, std::nullopt), applied));
        std::vector<reg::HistoryLine> lines;
        QVERIFY(into(k->readHistory("1", false), lines));
        // The line names the role that connected, not the owner of the tables.
        QCOMPARE(lines.front().user, kassa.name);
        QCOMPARE(lines.front().computer, QStringLiteral("kassa"));

        for (const Role* role : {&kassa, &lavish}) {
            Session as(db.settings, role->name);
            QVERIFY(as.ok);
            // Reading has to work first: it shows the session is sound, so the errors below are
            // refusals and not a broken connection.
            QCOMPARE(as.run("select count(*) from orlakt_history"), QString());
            for (const char* sql :
                 {"update orlakt_history set new_value = 'x'", "delete from orlakt_history",
                  "truncate orlakt_history", "insert into orlakt_history (action, field) values ('update', 'x')"}) {
                // Run for this role, the insert would add a seventh line and upset the count of
                // six checked at the end.
                if (role == &lavish && QByteArray(sql).startsWith("insert"))
                    continue; // a role given every right may add lines; it cannot change or remove one
                const QString error = as.run(QString::fromLatin1(sql));
                QVERIFY2(!error.isEmpty(), sql);
            }
            // PostgreSQL lets only a table's owner, or a superuser, alter it; "all privileges"
            // does not include that.
            QCOMPARE(as.run("alter table orlakt_history disable trigger orlakt_history_kept").isEmpty(), false);
        }
        // Since run() returns errors and no rows, the two checks of the table's contents are "do"
        // blocks that raise an exception when the condition is not met. An empty string then means
        // the check passed.
        Session owner(db.settings, db.settings.user);
        // Every column of the table says what it holds.
        QCOMPARE(owner.run(
                     "do $$ begin if exists (select 1 from pg_attribute a join pg_class c on c.oid = a.attrelid "
                     "where c.relname = 'orlakt_history' and a.attnum > 0 and not a.attisdropped and "
                     "coalesce(col_description(c.oid, a.attnum), '') = '') then raise exception 'bare'; "
                     "end if; end $$"),
                 QString());
        QCOMPARE(owner.run("do $$ begin if (select count(*) from orlakt_history) <> 6 then raise exception "
                           "'changed'; end if; end $$"),
                 QString()); // the intake's five lines and the counter's, as they were
        QVERIFY(!owner.run("delete from orlakt_history").isEmpty()); // not even the owner, by the program's means
    }

    void deletedRecordComesBackThroughTheWindow() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        Desk one(db.settings);
        one.begin();
        one.intake(QStringLiteral("Иванов"));
        one.intake(QStringLiteral("Петров"));
        Desk two(db.settings);
        two.begin();
        QCOMPARE(two.main().RecordCount, 2);
        two.main().StringGrid1->setRow(1);
        // The answer has to be set before the click, because the question is asked while the click
        // is still being handled.
        two.prompts.answerConfirm(true);
        two.main().BitBtn1->click();
        QCOMPARE(two.main().RecordCount, 1);
        QTRY_COMPARE(one.main().RecordCount, 1); // the other desk's deletion reached this one

        QStringList listed, history;
        bool restoredShown = false;
        // Set before N23 is triggered, since the dialog is worked from inside that call. The
        // locals are captured by reference and hold their values once trigger() returns. The cast
        // is unchecked and relies on N23 opening a TForm13.
        one.prompts.answerExec([&](QDialog* dlg) {
            auto& d = static_cast<TForm13&>(*dlg);
            for (int r = 0; r < d.Table1->rowCount(); ++r)
                listed << d.Table1->item(r, 0)->text() + QLatin1Char(' ') + d.Table1->item(r, 3)->text();
            QTest::mouseClick(d.Button2, Qt::LeftButton); // its history
            // The same table now shows history lines instead of deleted records: column 2 is the
            // action and column 3 the field, where column 3 held the client a moment ago.
            for (int r = 0; r < d.Table1->rowCount(); ++r)
                history << d.Table1->item(r, 2)->text() + QLatin1Char(' ') + d.Table1->item(r, 3)->text();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Read straight after the restoration: the newest line comes first, so row 0 must
            // already be the restoral.
            restoredShown = d.Table1->item(0, 2)->text() == reg::action::restoral;
        });
        one.main().N23->trigger();
        QCOMPARE(listed, QStringList{QStringLiteral("1 Иванов")});
        QVERIFY(history.contains(QStringLiteral("удаление Ф.И.О.")));
        QVERIFY(history.contains(QStringLiteral("прием Ф.И.О.")));
        QVERIFY(restoredShown);
        QCOMPARE(one.prompts.messages(), QStringList{QStringLiteral("Запись №1 восстановлена в конце реестра.")});
        // At the end of this desk's register, on the server, and in the server's history.
        TForm1& m = one.main();
        QTRY_COMPARE(m.RecordCount, 2);
        // The record keeps number 1 but not its place: row 1 is now receipt 2, and the restored
        // one follows it.
        QCOMPARE(m.StringGrid1->cell(reg::ReceiptNo, 2), std::string_view("1"));
        QCOMPARE(m.StringGrid1->cell(reg::ClientName, 2), std::string_view(w("Иванов")));
        auto check = desk(db.settings, QStringLiteral("check"));
        CONNECT(check);
        std::vector<reg::HistoryLine> lines;
        QVERIFY(into(check->readHistory("1", false), lines));
        QCOMPARE(lines.front().action, reg::action::restoral);
        QVERIFY(into(check->readHistory({}, true), lines));
        QVERIFY(reg::deletedFrom(lines).empty());
        one.leaveAnswers();
        two.leaveAnswers();
    }
};

QTEST_MAIN(TstServerHistory)
#include "tst_server_history.moc"
