// The intake's evidence on a real PostgreSQL server: kept by receipt beside the register, its
// history written by the server itself with a passcode named and never shown; a desk granted as
// the server guide says works on it and cannot empty it, a role that only reads the reports reads
// no passcode, an upgraded server gives the desks their rights; and a register moved in with its
// evidence and written back out with it.
#include "filesupport.h"
#include "register/evidencestore.h"
#include "server/evidencestore.h"
#include "server/serverregister.h"
#include "server/serverstore.h"
#include "server/tables.h"
#include "serverfixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using evidence::Condition;
using namespace srv;

namespace {

const QString kCode = QStringLiteral("2580-pattern");

Change insert(const std::string& receipt) {
    Change ch;
    ch.kind = Change::Insert;
    ch.columns[reg::ReceiptNo] = receipt;
    ch.columns[reg::ClientName] = "Petrov";
    ch.columns[reg::Readiness] = "-";
    return ch;
}

// The guide's `psql -c 'grant ...'` lines for a desk, for this role.
QStringList guideGrants(const QString& role) {
    QFile doc(QStringLiteral(ORLAKT_SERVER_DOC));
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    const QRegularExpression statement(QStringLiteral("-c '(grant [^']*)'"));
    for (auto m = statement.globalMatch(QString::fromUtf8(doc.readAll())); m.hasNext();)
        out << m.next().captured(1).replace(QStringLiteral("desk2"), role);
    return out;
}

// A login role of the test's own, dropped at the end.
struct Role {
    const TestDatabase& db;
    QString name;
    Role(const TestDatabase& d, const QString& suffix) : db(d), name(d.settings.database + suffix) {
        db.exec(QStringLiteral("create role %1 login").arg(name));
    }
    ~Role() {
        db.exec(QStringLiteral("drop owned by %1").arg(name));
        db.exec(QStringLiteral("drop role %1").arg(name));
    }
    ConnectionSettings as() const {
        ConnectionSettings s = db.settings;
        s.user = name;
        return s;
    }
};

QStringList linesOf(ServerRegister& server, const std::string& receipt) {
    std::vector<reg::HistoryLine> lines;
    if (!into(server.readHistory(receipt, false), lines))
        return {QStringLiteral("no history")};
    QStringList out;
    for (const reg::HistoryLine& l : lines)
        if (l.field.startsWith(QStringLiteral("Состояние")) || l.field == QStringLiteral("Код разблокировки"))
            out.prepend(QStringList{l.user, l.action, l.field, l.before, l.after}.join(u'|'));
    return out;
}

} // namespace

// A step of a store that must work, with why it did not.
#define KEPT(step)                                                                                                   \
    do {                                                                                                             \
        const Result<void> done = (step);                                                                            \
        QVERIFY2(done, qPrintable(done ? QString() : done.error()));                                                 \
    } while (0)

class TstServerEvidence : public QObject {
    Q_OBJECT
private slots:
    void keptWithTheServersHistory() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        ServerRegister owner(db.settings, QStringLiteral("evidence-owner"));
        QVERIFY2(owner.connect(), "connect");
        QVERIFY(owner.apply({insert("1")}, std::nullopt));
        Role kassa(db, QStringLiteral("_kassa"));
        for (const QString& grant : guideGrants(kassa.name))
            QVERIFY2(db.exec(grant), qPrintable(grant));

        ServerEvidenceStore desk(kassa.as());
        QCOMPARE(*desk.condition("1"), Condition{});
        const Condition given{{"царапины", "следы \"влаги\", {скобки}"}, "трещина", kCode};
        KEPT(desk.keep("1", given, reg::action::intake));
        QCOMPARE(*desk.condition("1"), given);
        Condition edited = given;
        edited.marks.removeFirst();
        KEPT(desk.keep("1", edited, reg::action::edit));
        KEPT(desk.keep("1", evidence::handedBack(edited), reg::action::edit));
        KEPT(desk.keep("1", evidence::handedBack(edited), reg::action::edit)); // nothing changed
        QCOMPARE(*ServerEvidenceStore(db.settings).condition("1"), evidence::handedBack(edited));
        const QString k = kassa.name;
        QCOMPARE(linesOf(owner, "1"),
                 (QStringList{k + "|прием|Состояние||царапины; следы \"влаги\", {скобки}",
                              k + "|прием|Состояние: примечание||трещина", k + "|прием|Код разблокировки||задан",
                              k + "|изменение|Состояние|царапины; следы \"влаги\", {скобки}|следы \"влаги\", "
                                  "{скобки}",
                              k + "|изменение|Код разблокировки|задан|"}));
        Reader r(db.settings);
        QCOMPARE(r.rows(
                     "select count(*) from orlakt_history where old_value like '%2580%' or new_value like '%2580%'"),
                 QStringList{"0"});
        QCOMPARE(r.rows("select count(*) from orlakt_passcode"), QStringList{"0"});

        evidence::ActSettings s;
        s.act = evidence::Place::Below;
        s.terms = {"первая", "", "третья"};
        KEPT(desk.keepActSettings(s));
        QCOMPARE(*ServerEvidenceStore(db.settings).actSettings(), s);
        QCOMPARE(ServerEvidenceStore(db.settings).actSettings()->marks, evidence::defaultMarks());
    }

    // The desk cannot pass the history by; a role that reads the reports reads no passcode.
    void rights() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        {
            ServerRegister owner(db.settings, QStringLiteral("evidence-rights"));
            QVERIFY(owner.connect());
        }
        Role kassa(db, QStringLiteral("_kassa"));
        Role reports(db, QStringLiteral("_reports"));
        for (const QString& grant : guideGrants(kassa.name))
            QVERIFY2(db.exec(grant), qPrintable(grant));
        QVERIFY(db.exec(QStringLiteral("grant select on orlakt_repairs to %1").arg(reports.name)));
        KEPT(ServerEvidenceStore(kassa.as()).keep("9", Condition{{}, {}, kCode}, reg::action::intake));
        Reader desk(kassa.as());
        for (const char* sql :
             {"truncate orlakt_passcode", "truncate orlakt_condition", "update orlakt_history set new_value = 'x'",
              "alter table orlakt_passcode disable trigger orlakt_passcode_changed"})
            QVERIFY2(desk.rows(QString::fromLatin1(sql)).value(0).startsWith(QStringLiteral("ERROR")), sql);
        Reader reader(reports.as());
        QVERIFY(reader.rows("select passcode from orlakt_passcode").value(0).startsWith(QStringLiteral("ERROR")));
        QVERIFY(reader.rows("select * from orlakt_condition").value(0).startsWith(QStringLiteral("ERROR")));
        QVERIFY(!ServerEvidenceStore(reports.as()).condition("9"));
    }

    // A server of the version before, whose desk had its rights on the register: the upgrade gives
    // it the evidence's too, and the register's records stay.
    void upgradeGivesTheDesksTheirRights() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QVERIFY(db.exec("create table orlakt_schema (version int not null)"));
        for (int from = 0; from < 4; ++from)
            for (const QString& statement : tables::upgrade(from, QStringLiteral("public")))
                QVERIFY2(db.exec(statement), qPrintable(statement.left(80)));
        QVERIFY(db.exec("insert into orlakt_schema values (4)"));
        Role kassa(db, QStringLiteral("_kassa"));
        QVERIFY(
            db.exec(QStringLiteral("grant select, insert, update, delete on orlakt_record to %1").arg(kassa.name)));
        QVERIFY(db.exec("insert into orlakt_record (receipt_no) values ('3')"));
        ServerRegister owner(db.settings, QStringLiteral("evidence-upgrade"));
        QVERIFY(owner.connect());
        Reader r(db.settings);
        QCOMPARE(r.rows("select version from orlakt_schema"), QStringList{QString::number(tables::kSchemaVersion)});
        QCOMPARE(r.rows("select receipt_no from orlakt_record"), QStringList{"3"});
        ServerEvidenceStore desk(kassa.as());
        KEPT(desk.keep("3", Condition{{"вмятины"}, {}, kCode}, reg::action::edit));
        QCOMPARE(desk.condition("3")->passcode, kCode);
    }

    // "Перенести base.dat на сервер" takes the evidence in "orlakt.db" beside it; the copy back
    // writes it beside the copy. A database that holds records takes none.
    void movedInAndBack() {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QTemporaryDir here, back;
        QFile file(here.filePath("base.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordBytes(fieldsOf(registerRow("1", "Иванов")), 3) +
                   recordBytes(fieldsOf(registerRow("2", "Петров")), 3));
        file.close();
        const Condition one{{"царапины"}, "n", kCode};
        const Condition two{{}, "без крышки", {}};
        {
            reg::FileEvidenceStore local(here.filePath("orlakt.db"), [] { return QDateTime::currentDateTime(); });
            KEPT(local.keep("1", one, reg::action::intake));
            KEPT(local.keep("2", two, reg::action::intake));
            evidence::ActSettings s;
            s.handBack = evidence::Place::After;
            KEPT(local.keepActSettings(s));
        }
        const Result<int> moved = ServerStore::moveIn(db.settings, here.filePath("base.dat"));
        QVERIFY2(moved, qPrintable(moved ? QString() : moved.error()));
        QCOMPARE(*moved, 2);
        ServerEvidenceStore server(db.settings);
        QCOMPARE(*server.condition("1"), one);
        QCOMPARE(*server.condition("2"), two);
        QCOMPARE(server.actSettings()->handBack, evidence::Place::After);

        KEPT(server.keep("2", Condition{{"вмятины"}, {}, {}}, reg::action::edit));
        const QString told = ServerStore::copyOut(db.settings, back.filePath("base.dat"));
        QVERIFY2(told.startsWith(QStringLiteral("Записано записей: 2")) &&
                     !told.contains(QStringLiteral("не записано")),
                 qPrintable(told));
        reg::FileEvidenceStore copy(back.filePath("orlakt.db"), [] { return QDateTime::currentDateTime(); });
        QCOMPARE(*copy.condition("1"), one);
        QCOMPARE(*copy.condition("2"), (Condition{{"вмятины"}, {}, {}}));
        QCOMPARE(copy.actSettings()->handBack, evidence::Place::After);

        // Into a register that holds records, neither the records nor their evidence go.
        {
            reg::FileEvidenceStore local(here.filePath("orlakt.db"), [] { return QDateTime::currentDateTime(); });
            KEPT(local.keep("1", Condition{{"другое"}, {}, {}}, reg::action::edit));
        }
        QVERIFY(!ServerStore::moveIn(db.settings, here.filePath("base.dat")));
        QCOMPARE(*ServerEvidenceStore(db.settings).condition("1"), one);
    }
};

QTEST_GUILESS_MAIN(TstServerEvidence)
#include "tst_server_evidence.moc"
