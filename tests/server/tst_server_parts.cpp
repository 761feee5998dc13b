// The parts on the server: two desks taking the last one at once (one gets it, the other is told
// what is left), the stock kept by the server as the sum of the movements whoever writes, the parts'
// changes in the register's history, a record's parts on its deletion and restoration, and the
// parts moving in with a "base.dat" and back out with it.
#include "filesupport.h"
#include "parts/partsfile.h"
#include "server/partsstore.h"
#include "server/serverregister.h"
#include "server/serverstore.h"
#include "server/tables.h"
#include "serverfixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <latch>
#include <thread>

using namespace srv;
using parts::Cause;
using parts::Kind;

namespace {

// Connecting a ServerRegister is what creates the tables, or brings those of an earlier schema up
// to date. The register goes away on return; the tables stay.
bool makeTables(const TestDatabase& db) {
    ServerRegister owner(db.settings, QStringLiteral("parts-owner"));
    return owner.connect().has_value();
}

// Reads the whole list afresh through the store and picks out the part. An unknown id gives -1,
// which matches none of the stock values the tests expect, so a missing part fails the comparison.
int64_t onHand(ServerParts& store, int64_t id) {
    const std::vector<parts::Part> list = store.parts().value();
    for (const parts::Part& p : list)
        if (p.id == id)
            return p.onHand;
    return -1;
}

// A connection of the test's own that holds a part's row locked until it lets go.
struct RowHold {
    QSqlDatabase db;
    // The lock is taken in the constructor and kept by the open transaction, so it outlives the
    // local query. The connection has a fixed name, so only one RowHold can exist at a time.
    explicit RowHold(const ConnectionSettings& s, int64_t part) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("parts-hold"));
        (void)openConnection(db, s);
        // Must come before the select: outside a transaction the row lock would end with the
        // statement itself.
        db.transaction();
        QSqlQuery q(db);
        q.prepare("select 1 from orlakt_part where id = ? for update");
        q.addBindValue(qlonglong(part));
        q.exec();
    }
    // Nothing was changed, so the commit only ends the transaction and with it the lock.
    void letGo() { db.commit(); }
    ~RowHold() {
        db.close();
        // The member has to give up its handle before the name is removed; Qt warns about a
        // connection still in use otherwise.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("parts-hold"));
    }
};

// A login role of the test's own, dropped at the end with everything it made.
struct Role {
    // Kept by reference, so a Role must be declared after its TestDatabase: it is then destroyed
    // first, while the database can still run the drops.
    const TestDatabase& db;
    QString name;
    // Roles belong to the whole PostgreSQL server, not to one database, so the name is built from
    // the database's name to keep it distinct.
    Role(const TestDatabase& d, const QString& suffix) : db(d), name(d.settings.database + suffix) {
        db.exec(QStringLiteral("create role %1 login").arg(name));
    }
    ~Role() {
        // This also revokes the rights granted to the role in this database. It has to come first,
        // as the server refuses to drop a role that still owns something or holds rights.
        db.exec(QStringLiteral("drop owned by %1 cascade").arg(name));
        db.exec(QStringLiteral("drop role %1").arg(name));
    }
    Role(const Role&) = delete;
    Role& operator=(const Role&) = delete;
};

// The grants the server guide has the administrator run for a desk, for this role.
QStringList guideGrants(const QString& role) {
    // The path is set by the build. A guide that can't be opened gives an empty list, which the
    // caller catches by checking how many grants it got.
    QFile doc(QStringLiteral(ORLAKT_SERVER_DOC));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // Takes each statement passed as -c '...' that begins with "grant", up to the next single
    // quote; it may run over several lines. The guide's example role "desk2" is then replaced, so
    // "grant select on t to desk2" ends in the test's role.
    const QRegularExpression statement(QStringLiteral("-c '(grant [^']*)'"));
    for (auto m = statement.globalMatch(QString::fromUtf8(doc.readAll())); m.hasNext();)
        out << m.next().captured(1).replace(QStringLiteral("desk2"), role);
    return out;
}

} // namespace

// Qt Test runs a slot once for each row of the slot named like it with "_data" added; QFETCH reads
// that row's columns.
class TstServerParts : public QObject {
    Q_OBJECT
private slots:
    // Both desks wait on the part while a third holds it, so that both ask for the last one at once.
    void twoDesksTakeTheLastOne_data() {
        // Chooses the way the part is taken: setUsed for a repair, or a move of kind WrittenOff.
        // Both must keep to the same rule about the last one.
        QTest::addColumn<bool>("repair");
        QTest::newRow("used on two repairs") << true;
        QTest::newRow("written off at two desks") << false;
    }
    void twoDesksTakeTheLastOne() {
        QFETCH(bool, repair);
        TestDatabase db;
        SKIP_WITHOUT(db);
        QVERIFY(makeTables(db));
        ServerParts store(db.settings);
        // The fields are id (0 for a new part), name, article, price in hundredths and minimum,
        // then the stock; 150000 is 1500.00.
        const Result<int64_t> made = store.addPart({0, QStringLiteral("Дисплей"), {}, 150000, 0, 0});
        QVERIFY2(made, qPrintable(made ? QString() : made.error()));
        const int64_t id = *made;
        QVERIFY(store.move({{id, Kind::Received, 1, 150000, {}, {}, Cause::User}}).has_value());
        // Locked before either thread starts, so neither desk can take the part early.
        RowHold hold(db.settings, id);
        std::latch ready(2);
        // Each thread writes only its own element, and both are read after the joins, so no mutex
        // is needed.
        Result<void> got[2];
        std::thread desks[2];
        for (int d = 0; d < 2; ++d)
            desks[d] = std::thread([&, d] {
                // Each thread makes its own store from its own copy of the settings: a Qt SQL
                // connection may be used only in the thread that created it.
                ConnectionSettings s = db.settings;
                s.desk = QStringLiteral("desk%1").arg(d + 1);
                ServerParts desk(s);
                (void)desk.parts(); // connected before the race
                // Counted down once the desk's first read is done, so the time it takes to connect
                // is no part of the race.
                ready.count_down();
                got[d] = repair ? desk.setUsed(QString::number(d + 1), {{id, {}, 1, 150000}})
                                : desk.move({{id, Kind::WrittenOff, 1, 0, {}, {}, Cause::User}});
            });
        ready.wait();
        Reader r(db.settings);
        // Polls until the server shows two sessions of this database waiting on a lock. Letting go
        // earlier could let one desk finish before the other had asked, and the test would no
        // longer show them competing.
        QTRY_COMPARE(r.rows("select count(*) from pg_stat_activity where wait_event_type = 'Lock' and datname = "
                            "current_database()"),
                     QStringList{"2"});
        hold.letGo();
        for (std::thread& t : desks)
            t.join();
        // Exactly one succeeds: a sum of 2 would mean the same part was taken twice, 0 that
        // neither desk got it.
        QCOMPARE(int(got[0].has_value()) + int(got[1].has_value()), 1);
        // The loser's message. It says 0 on hand, so the stock it reports is the one left by the
        // winner, not the 1 that was there when it began to wait.
        const QString told = got[0] ? got[1].error() : got[0].error();
        QCOMPARE(told, QStringLiteral("На складе не хватает запчасти «Дисплей»: есть 0, нужно 1."));
        QCOMPARE(onHand(store, id), int64_t(0));
        // The receipt and the winner's taking; the refused desk leaves no movement.
        QCOMPARE(r.rows("select kind, quantity, desk from orlakt_part_movement order by id").size(), 2);
        // Counts the parts whose stock differs from their movements' sum, here 1 - 1 = 0. A part
        // with no movements has a null sum and is not counted.
        QCOMPARE(r.rows("select count(*) from orlakt_part p where on_hand <> (select sum(quantity) from "
                        "orlakt_part_movement m where m.part = p.id)"),
                 QStringList{"0"});
    }

    // Past the program, the server itself keeps the stock the sum of the movements.
    void theServerKeepsTheStock() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QVERIFY(makeTables(db));
        ServerParts store(db.settings);
        // 20050 is a price of 200.50 and 2 the minimum, as the history rows below show them.
        const int64_t id = store.addPart({0, QStringLiteral("Шлейф"), QStringLiteral("S-1"), 20050, 2, 0}).value();
        QVERIFY(store.move({{id, Kind::Received, 3, 20050, {}, {}, Cause::User}}).has_value());
        const QString part = QString::number(id);
        // Plain SQL that goes round ServerParts; each statement must fail. The written-off one
        // asks for 4 of the 3 on hand, which would leave -1.
        for (const QString& refused :
             {QStringLiteral("update orlakt_part set on_hand = 9 where id = %1").arg(part),
              QStringLiteral("insert into orlakt_part_movement (part, kind, quantity) values (%1, 'written_off', "
                             "-4)")
                  .arg(part),
              QStringLiteral("update orlakt_part_movement set quantity = 9"),
              QStringLiteral("delete from orlakt_part_movement"), QStringLiteral("delete from orlakt_part"),
              QStringLiteral("truncate orlakt_part_movement")})
            QVERIFY2(!db.exec(refused), qPrintable(refused));
        // A new part starts with nothing, whatever it claims.
        QVERIFY(db.exec("insert into orlakt_part (name, on_hand) values ('Винт', 50)"));
        Reader r(db.settings);
        // The stock is still 3 after all the refused statements, and the 50 claimed for the new
        // part has become 0.
        QCOMPARE(r.rows("select name, on_hand from orlakt_part order by id"), (QStringList{"Шлейф|3", "Винт|0"}));
        // Its changes are in the register's history.
        QVERIFY(
            store.changePart({id, QStringLiteral("Шлейф дисплея"), QStringLiteral("S-1"), 21000, 2, 0}).has_value());
        // A new part gives one row per field with an empty old value. The change adds rows only
        // for what differs: name and price do, while article and minimum were passed unchanged.
        QCOMPARE(r.rows(QStringLiteral("select field, old_value, new_value from orlakt_history where action = "
                                       "'part' and field like 'orlakt_part[%1]%' order by id")
                            .arg(part)),
                 (QStringList{QStringLiteral("orlakt_part[%1].name||Шлейф").arg(part),
                              QStringLiteral("orlakt_part[%1].article||S-1").arg(part),
                              QStringLiteral("orlakt_part[%1].price||200.50").arg(part),
                              QStringLiteral("orlakt_part[%1].minimum||2").arg(part),
                              QStringLiteral("orlakt_part[%1].name|Шлейф|Шлейф дисплея").arg(part),
                              QStringLiteral("orlakt_part[%1].price|200.50|210.00").arg(part)}));
        // Only the receipt of 3 is there: changing a part's details makes no movement.
        const std::vector<parts::Movement> moves = store.movements(id).value();
        QCOMPARE(int(moves.size()), 1);
        QCOMPARE(moves[0].quantity, int64_t(3));
        QCOMPARE(moves[0].price, int64_t(20050));
        QCOMPARE(moves[0].user, db.settings.user);
        QVERIFY2(moves[0].time.size() == 25, qPrintable(moves[0].time));
    }

    // A desk with the guide's rights, or one the upgrade found working on the register, works on
    // the parts; the stock stays out of its reach.
    void aDesksRights_data() {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("granted as the guide says") << false;
        QTest::newRow("granted by the upgrade") << true;
    }
    void aDesksRights() {
        QFETCH(bool, upgraded);
        TestDatabase db;
        SKIP_WITHOUT(db);
        Role desk(db, QStringLiteral("_parts_desk"));
        if (upgraded) {
            // A server of the version before the parts, with a desk that takes phones in.
            QVERIFY(db.exec("create table orlakt_schema (version int not null)"));
            // Each step takes the schema from one version to the next, so 0 to 3 build version 4,
            // which is then recorded by hand as the version the upgrade starts from.
            for (int from = 0; from < 4; ++from)
                for (const QString& statement : tables::upgrade(from))
                    QVERIFY2(db.exec(statement), qPrintable(statement.left(80)));
            QVERIFY(db.exec("insert into orlakt_schema values (4)"));
            // The desk gets rights on the register's tables only. They must be in place before
            // makeTables runs, since the upgrade goes by them when it gives the desk its rights on
            // the parts.
            QVERIFY(db.exec(
                QStringLiteral("grant select, insert, update, delete on orlakt_record to %1").arg(desk.name)));
            QVERIFY(db.exec(QStringLiteral("grant select on orlakt_schema, orlakt_history to %1").arg(desk.name)));
            QVERIFY(makeTables(db));
        } else {
            // The tables come first here, since a grant needs the table it names to exist.
            QVERIFY(makeTables(db));
            const QStringList grants = guideGrants(desk.name);
            // Without this, an unreadable guide or a changed way of writing its commands would
            // leave the loop with nothing to run, and the failure would show up only later as a
            // missing right.
            QVERIFY(grants.size() >= 7);
            for (const QString& grant : grants)
                QVERIFY2(db.exec(grant), qPrintable(grant));
        }
        // Same server and database, but logged in as the desk's role. The user and the desk name
        // come back below as a movement's user and computer.
        ConnectionSettings s = db.settings;
        s.user = desk.name;
        s.desk = QStringLiteral("kassa-2");
        ServerParts store(s);
        const Result<int64_t> made = store.addPart({0, QStringLiteral("Дисплей"), {}, 150000, 1, 0});
        QVERIFY2(made, qPrintable(made ? QString() : made.error()));
        QVERIFY(store.move({{*made, Kind::Received, 2, 0, {}, {}, Cause::User}}).has_value());
        QVERIFY(store.setUsed(QStringLiteral("5"), {{*made, {}, 1, 150000}}).has_value());
        QVERIFY(store.changePart({*made, QStringLiteral("Дисплей А"), {}, 150000, 1, 0}).has_value());
        // 2 received less 1 used on repair 5. The desk could change the stock this way, through
        // movements, though it may not write on_hand itself.
        QCOMPARE(onHand(store, *made), int64_t(1));
        const std::vector<parts::Movement> moves = store.movements(*made).value();
        QCOMPARE(moves[0].user, desk.name);
        QCOMPARE(moves[0].computer, QStringLiteral("kassa-2"));
        // Past the program, as that desk's user.
        ConnectionSettings raw = s;
        // A second connection as the same role, without ServerParts. The query lives in the inner
        // block so that it is gone before the connection is reset and its name removed.
        QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("parts-raw"));
        {
            QVERIFY(openConnection(conn, raw).has_value());
            QSqlQuery q(conn);
            QVERIFY(!q.exec(QStringLiteral("update orlakt_part set on_hand = 50 where id = %1").arg(*made)));
            // The wording shows that the statement failed for want of a right, not because of some
            // other rule on the table.
            QVERIFY(q.lastError().databaseText().contains(QStringLiteral("permission denied")));
            QVERIFY(!q.exec("delete from orlakt_part_movement"));
            // Setting the sequence back would make the server hand out part numbers that are
            // already taken.
            QVERIFY(!q.exec("select setval('orlakt_part_id_seq', 1)"));
            // A movement that claims another time and author gets the server's.
            QVERIFY(
                q.exec(QStringLiteral("insert into orlakt_part_movement (part, kind, quantity, db_user, at) values "
                                      "(%1, 'received', 1, 'someone', '2001-01-01')")
                           .arg(*made)));
            // The highest id is the row just inserted; it must carry the login role and the
            // present time instead of the values given.
            QVERIFY(
                q.exec("select db_user, extract(year from at) from orlakt_part_movement order by id desc limit 1"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), desk.name);
            QVERIFY(q.value(1).toInt() > 2001);
            conn.close();
        }
        conn = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("parts-raw"));
        // 1 before, plus the 1 received by plain SQL: the stock follows a movement whichever way
        // it was written.
        QCOMPARE(onHand(store, *made), int64_t(2));
    }

    void aRecordsPartsOnItsDeletionAndRestoration() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QVERIFY(makeTables(db));
        ServerParts store(db.settings);
        const int64_t a = store.addPart({0, QStringLiteral("Дисплей"), {}, 150000, 0, 0}).value();
        const int64_t b = store.addPart({0, QStringLiteral("Шлейф"), {}, 20000, 0, 0}).value();
        QVERIFY(store
                    .move({{a, Kind::Received, 2, 0, {}, {}, Cause::User},
                           {b, Kind::Received, 1, 0, {}, {}, Cause::User}})
                    .has_value());
        // Only 7 and 8 get rows. The receipt numbers 9 and 12 used below have none, so using parts
        // does not depend on the record being there.
        QVERIFY(db.exec("insert into orlakt_record (receipt_no) values ('7'), ('8')"));
        // Leaves 1 of a and 0 of b. The price of 160000 differs from the part's own 150000 on
        // purpose, so that later checks can tell which of the two was kept.
        QVERIFY(store.setUsed(QStringLiteral("7"), {{a, {}, 1, 160000}, {b, {}, 1, 20000}}).has_value());
        QVERIFY(!store.setUsed(QStringLiteral("7"), {{a, {}, 5, 160000}}));
        // The refused call changed nothing: its list named only a, yet both parts are still on
        // record 7.
        QCOMPARE(store.usedOn(QStringLiteral("7")).value().size(), size_t(2));
        // Deleted by any program, late or not: the server gives the parts back in the same
        // transaction; the desk's own word of it changes nothing more.
        QVERIFY(db.exec("delete from orlakt_record where receipt_no = '7'"));
        QCOMPARE(onHand(store, a), int64_t(2));
        QCOMPARE(onHand(store, b), int64_t(1));
        // The deletion has already given the parts back, so this must find nothing left to return;
        // a second return would make a's stock 3.
        QVERIFY(store.recordDeleted(QStringLiteral("7")).has_value());
        QCOMPARE(onHand(store, a), int64_t(2));
        // Newest first, so the first entry is the return. It carries the repair's price, not the
        // part's own.
        const std::vector<parts::Movement> returned = store.movements(a).value();
        QCOMPARE(returned[0].kind, Kind::Returned);
        QCOMPARE(returned[0].price, int64_t(160000));
        QCOMPARE(returned[0].note, parts::deletedNote(QStringLiteral("7")));
        QCOMPARE(returned[0].cause, Cause::RecordDeleted);
        // Another record's deletion gives back its own parts only.
        QVERIFY(store.setUsed(QStringLiteral("8"), {{a, {}, 1, 150000}}).has_value());
        QCOMPARE(onHand(store, a), int64_t(1));
        QVERIFY(db.exec("delete from orlakt_record where receipt_no = '8'"));
        QCOMPARE(onHand(store, a), int64_t(2));
        // Takes the last b, so that restoring record 7 finds a on hand but not b.
        QVERIFY(store.setUsed(QStringLiteral("9"), {{b, {}, 1, 20000}}).has_value());
        // The record comes back under a new number, 12. A shortage does not fail the call: what is
        // on hand is taken, and each part that is short is told in the returned list.
        const QStringList told = store.recordRestored(QStringLiteral("7"), QStringLiteral("12")).value();
        QCOMPARE(told, QStringList{"На складе не хватает запчасти «Шлейф»: есть 0, нужно 1."});
        const std::vector<parts::UsedPart> back = store.usedOn(QStringLiteral("12")).value();
        QCOMPARE(int(back.size()), 1);
        QCOMPARE(back[0].quantity, int64_t(1));
        QCOMPARE(back[0].price, int64_t(160000));
        // 2 less the 1 taken again for record 12.
        QCOMPARE(onHand(store, a), int64_t(1));
        // Once brought back, not again.
        QVERIFY(store.recordRestored(QStringLiteral("7"), QStringLiteral("12")).value().isEmpty());
        QCOMPARE(onHand(store, a), int64_t(1));
    }

    // "Перенести base.dat на сервер" takes the parts beside it; "Сохранить копию как base.dat..."
    // puts them beside the copy.
    void partsMoveInAndBack() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QTemporaryDir from, back;
        QFile reg(from.filePath("base.dat"));
        QVERIFY(reg.open(QIODevice::WriteOnly));
        reg.write(fileOf({1, 2}, 3));
        reg.close();
        // The parts' database lies in the same folder as base.dat. moveIn is given only the path
        // of base.dat and finds the parts from there.
        parts::FileParts file(from.filePath("orlakt.db"), {});
        const int64_t a = file.addPart({0, QStringLiteral("Дисплей"), QStringLiteral("D"), 150050, 2, 0}).value();
        const int64_t b = file.addPart({0, QStringLiteral("Винт"), {}, 500, 0, 0}).value();
        QVERIFY(file.move({{a, Kind::Received, 3, 0, {}, {}, Cause::User},
                           {b, Kind::Received, 10, 0, {}, {}, Cause::User}})
                    .has_value());
        QVERIFY(file.setUsed(QStringLiteral("2"), {{a, {}, 1, 160000}}).has_value());
        // The value is the number of records moved, not of parts. The checks after it use a and b
        // as they are, so the parts must keep their ids on the server.
        QCOMPARE(ServerStore::moveIn(db.settings, from.filePath("base.dat")).value(), 2);
        ServerParts store(db.settings);
        QCOMPARE(onHand(store, a), int64_t(2));
        QCOMPARE(onHand(store, b), int64_t(10));
        QCOMPARE(store.usedOn(QStringLiteral("2")).value()[0].price, int64_t(160000));
        const std::vector<parts::Movement> before = file.allMovements().value();
        // The server lists the newest movement first and the file the oldest, so both are the
        // first receipt of a. Its time must be the original one, not that of the move.
        QCOMPARE(store.movements(a).value().back().time, before[0].time);
        // A part made on the server after the move takes the next number.
        const int64_t c = store.addPart({0, QStringLiteral("Стекло"), {}, 100, 0, 0}).value();
        // The parts came in with their own ids, so the server's numbering has to go on past them;
        // otherwise a new part would be given a number already in use.
        QVERIFY(c > b);

        // The result is a text for the user whether or not all was written, so the test goes by
        // its wording. The 3 parts are the two moved in and the one added since.
        const QString told = ServerStore::copyOut(db.settings, back.filePath("base.dat"));
        QVERIFY2(told.endsWith(QStringLiteral(" Запчастей записано: 3.")), qPrintable(told));
        parts::FileParts copy(back.filePath("orlakt.db"), {});
        const std::vector<parts::Part> list = copy.parts().value();
        QCOMPARE(int(list.size()), 3);
        // Listed by name, not by id: b comes before a here.
        QCOMPARE(list[0].name, QStringLiteral("Винт"));
        QCOMPARE(list[0].onHand, int64_t(10));
        QCOMPARE(list[1].name, QStringLiteral("Дисплей"));
        QCOMPARE(list[1].onHand, int64_t(2));
        QCOMPARE(list[1].price, int64_t(150050));
        const std::vector<parts::Movement> after = copy.allMovements().value();
        // The part added on the server has no movements, so the count is still three: two receipts
        // and one use.
        QCOMPARE(after.size(), before.size());
        // Compared place by place, so the order of the movements has to survive both moves as
        // well.
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].kind, before[i].kind);
            QCOMPARE(after[i].quantity, before[i].quantity);
            QCOMPARE(after[i].receipt, before[i].receipt);
        }
        // Into a folder whose database has parts already: the register is written, the parts are not.
        const QString again = ServerStore::copyOut(db.settings, back.filePath("base.dat"));
        QVERIFY2(again.contains(QStringLiteral("Запчасти не записаны")), qPrintable(again));
        // Read anew from the database: still 3, not 6, so the second copy added nothing to the
        // parts there.
        QCOMPARE(int(copy.parts().value().size()), 3);
    }
};

// Needs no display, but does create the application object that Qt's SQL drivers need.
QTEST_GUILESS_MAIN(TstServerParts)
#include "tst_server_parts.moc"
