// The intake's evidence below the windows: what a change writes into the history (a passcode only
// ever as given), the act's lines, and its tables in "orlakt.db": kept by receipt, its lines in the
// journal, a register's database of the earlier version brought up, nothing made where nothing is
// kept, and a passcode cleared at hand-back gone from the file's bytes.
#include "core/sqlite.h"
#include "intake/evidence.h"
#include "printing/act.h"
#include "register/evidencestore.h"
#include "register/history.h"
#include "register/journal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using evidence::Change;
using evidence::Condition;

namespace {

// The stores below are given this moment as their clock, so the time written into the journal can
// be compared exactly instead of with the running clock.
const QDateTime kWhen(QDate(2025, 3, 7), QTime(14, 5, 9));

// Flattens a layout to plain text, one string line per printed line. The pieces of a line are
// joined with nothing between them, then simplified() trims the ends and makes each run of
// whitespace one space, so padding is not compared. A blank printed line stays as an empty entry
// and shows up as two line breaks in a row.
QString texts(const printing::Layout& layout) {
    QStringList out;
    for (const printing::Line& l : layout.lines) {
        QString line;
        for (const printing::Piece& p : l.pieces)
            line += p.text;
        out << line.simplified();
    }
    return out.join(u'\n');
}

// Wraps the bare lines in an otherwise default layout, so that both kinds of printed output are
// flattened by the same rules.
QString texts(const std::vector<printing::Line>& lines) {
    printing::Layout l;
    l.lines = lines;
    return texts(l);
}

// The journal's lines of one receipt, oldest first, as "action|field|before|after".
QStringList journalOf(const QString& db, const QString& receipt) {
    QStringList out;
    // The history comes newest first, so putting each line at the front turns it into the order in
    // which things happened.
    for (const reg::HistoryLine& l : reg::recordHistory(db, receipt))
        out.prepend(QStringList{l.action, l.field, l.before, l.after}.join(u'|'));
    return out;
}

} // namespace

// The data table's columns hold their values through Qt's meta-type system, which has to know
// Condition. The macro specializes a Qt template, so it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Condition)

class TestEvidence : public QObject {
    Q_OBJECT
private slots:
    // The braces of a Condition hold the marks, the note and the passcode, in that order. An
    // expected line reads "field|before|after", with nothing between or after the bars where that
    // side was empty. Several marks make one line, joined by "; ".
    void changesNameThePasscodeOnly_data() {
        QTest::addColumn<Condition>("before");
        QTest::addColumn<Condition>("after");
        QTest::addColumn<QStringList>("lines");
        const Condition none;
        QTest::newRow("nothing") << none << none << QStringList{};
        QTest::newRow("marks") << none << Condition{{"царапины", "следы влаги"}, {}, {}}
                               << QStringList{"Состояние||царапины; следы влаги"};
        QTest::newRow("note") << Condition{{}, "трещина", {}} << Condition{{}, "две трещины", {}}
                              << QStringList{"Состояние: примечание|трещина|две трещины"};
        QTest::newRow("code given") << none << Condition{{}, {}, "1-2-3-6-9"}
                                    << QStringList{"Код разблокировки||задан"};
        // Both sides have a code, and the codes differ: the line has to say that it changed
        // without showing 1234 or 4321.
        QTest::newRow("code changed") << Condition{{}, {}, "1234"} << Condition{{}, {}, "4321"}
                                      << QStringList{"Код разблокировки|задан|изменён"};
        // The marks are equal on both sides and so give no line; the cleared code alone gives one,
        // with its after side empty.
        QTest::newRow("code cleared") << Condition{{"вмятины"}, {}, "1234"} << Condition{{"вмятины"}, {}, {}}
                                      << QStringList{"Код разблокировки|задан|"};
    }
    void changesNameThePasscodeOnly() {
        QFETCH(Condition, before);
        QFETCH(Condition, after);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const Change& c : evidence::changes(before, after)) {
            got << QStringList{c.field, c.before, c.after}.join(u'|');
            // Both codes are looked for on both sides of each change. An empty code is skipped
            // because every string contains the empty string, and the check would fail for
            // nothing.
            for (const QString& code : {before.passcode, after.passcode})
                if (!code.isEmpty())
                    QVERIFY(!c.before.contains(code) && !c.after.contains(code));
        }
        QCOMPARE(got, lines);
    }

    void marksOfTheSettingsList() {
        // Five lines give three marks: the spaces around the first are trimmed, the empty line is
        // dropped, and the third repeats the first once trimmed. A tab inside a mark becomes a
        // space, and the snowman comes back as "?" while "ё" is kept.
        QCOMPARE(evidence::marksOfLines({" царапины ", "", "царапины", "скол\tкорпуса", "ёлка ☃"}),
                 (QStringList{"царапины", "скол корпуса", "ёлка ?"}));
        // A place survives being turned into its name and back; a name that stands for no place is
        // read as Off.
        QCOMPARE(evidence::placeOf(evidence::placeName(evidence::Place::Below)), evidence::Place::Below);
        QCOMPARE(evidence::placeOf(QStringLiteral("sideways")), evidence::Place::Off);
    }

    // The act tells the condition and that a code was given, never the code.
    void actLayouts() {
        printing::ActData d;
        d.receiptNo = "17";
        d.date = "01.03.2025";
        d.clientName = "Petrov";
        d.phoneModel = "Nokia 3310";
        d.imei = "353535353535353";
        d.condition = Condition{{"царапины", "разбит экран"}, "скол у камеры", "2580"};
        d.terms = {"Клиент согласен с описанием.", "Мастерская не отвечает за данные."};
        const QString act = texts(printing::actLayout(d));
        QCOMPARE(act, QStringLiteral("\nАкт приёма к квитанции №17 от 01.03.2025г.\nФ.И.О.: Petrov\n"
                                     "Модель телефона: Nokia 3310\nIMEI: 353535353535353\n"
                                     "Внешний вид и состояние: царапины; разбит экран\nПримечание: скол у камеры\n"
                                     "Код разблокировки: сообщён клиентом\n\nКлиент согласен с описанием.\n"
                                     "Мастерская не отвечает за данные.\n\nПодпись клиента____________\n"
                                     "Подпись мастера____________"));
        // No other field filled in above contains the digits 2580, so finding them here could only
        // mean that the passcode was printed.
        QVERIFY(!act.contains(QStringLiteral("2580")));
        d.condition = {};
        // An empty first line leaves out the terms altogether: the line under it does not appear
        // in the text expected below. The condition, emptied as well, is printed as "без
        // замечаний", with no lines for a note or a code.
        d.terms = {QString(), QStringLiteral("under an empty first line")};
        QCOMPARE(texts(printing::actBelowReceipt(d)),
                 QStringLiteral("Акт приёма\nВнешний вид и состояние: без замечаний\n\nПодпись клиента____________"));
        d.date = "05.03.2025";
        d.terms = {QStringLiteral("Телефон получил.")};
        // The condition is still the empty one set above, and the date is now that of the
        // hand-back. Only the end of the text is compared, so the heading above the date is left
        // open.
        QVERIFY(
            texts(printing::handBackLayout(d))
                .endsWith(QStringLiteral("Дата выдачи: 05.03.2025г.\nФ.И.О.: Petrov\nМодель телефона: Nokia 3310\n"
                                         "IMEI: 353535353535353\nСостояние при приёме: без замечаний\n\n"
                                         "Телефон получил.\n\nПодпись клиента____________")));
        QCOMPARE(texts(printing::handBackBelowCard(d)),
                 QStringLiteral("\nТелефон получил.\n\nПодпись клиента____________"));
    }

    // Kept by receipt, each change with its lines in the same journal; reading a folder without a
    // database makes none.
    void keptWithItsHistory() {
        QTemporaryDir dir;
        const QString db = dir.filePath("orlakt.db");
        reg::FileEvidenceStore store(db, [] { return kWhen; });
        QCOMPARE(*store.condition("1"), Condition{});
        QCOMPARE(*store.actSettings(), evidence::ActSettings{});
        // Keeping an empty condition where none is kept changes nothing. It succeeds, and together
        // with the two reads above it must leave the folder without a database.
        QVERIFY(store.keep("1", Condition{}, reg::action::intake));
        QVERIFY(!QFile::exists(db));

        const Condition given{{"следы влаги"}, "не включается после воды", "1-5-9"};
        QVERIFY(store.keep("1", given, reg::action::intake));
        QVERIFY(store.keep("2", Condition{{"вмятины"}, {}, {}}, reg::action::intake));
        Condition edited = given;
        edited.note = "после воды";
        QVERIFY(store.keep("1", edited, reg::action::edit));
        QVERIFY(store.keep("1", evidence::handedBack(edited), reg::action::edit));
        QVERIFY(store.keep("1", evidence::handedBack(edited), reg::action::edit)); // no change, no line

        // A second store on the same file shows that the condition was written there and is not
        // just remembered by the first store.
        reg::FileEvidenceStore again(db, [] { return kWhen; });
        QCOMPARE(*again.condition("1"), evidence::handedBack(edited));
        QCOMPARE(again.condition("2")->marks, QStringList{"вмятины"});
        // The intake gives three lines, for marks, note and code; the edited note gives one and
        // the hand-back one for the code. The repeated hand-back adds none, and the line of
        // receipt 2 stays out.
        QCOMPARE(journalOf(db, "1"),
                 (QStringList{"прием|Состояние||следы влаги", "прием|Состояние: примечание||не включается после воды",
                              "прием|Код разблокировки||задан",
                              "изменение|Состояние: примечание|не включается после воды|после воды",
                              "изменение|Код разблокировки|задан|"}));
        // With the newest line first, the last one is the oldest, here the first line of the
        // intake.
        const reg::HistoryLine first = reg::recordHistory(db, "1").back();
        QCOMPARE(first.time, reg::historyTime(kWhen));

        evidence::ActSettings s;
        s.act = evidence::Place::After;
        s.marks = {"сколы"};
        // The empty line in the middle has to come back too, so the terms keep their line
        // positions.
        s.terms = {"строка 1", "", "строка 3"};
        QVERIFY(again.keepActSettings(s));
        QCOMPARE(*reg::FileEvidenceStore(db, [] { return kWhen; }).actSettings(), s);
    }

    // A passcode is kept until hand-back; then it is gone from the database file itself, and it
    // never was in its history.
    void clearedPasscodeLeavesNoBytes() {
        QTemporaryDir dir;
        const QString db = dir.filePath("orlakt.db");
        // The code is plain ASCII, so its bytes are the same here as in UTF-8 text in the
        // database, and a search of the raw file can find it.
        const QByteArray code = "7391-secret-pattern";
        {
            reg::FileEvidenceStore store(db, [] { return kWhen; });
            QVERIFY(store.keep("5", Condition{{}, {}, QString::fromLatin1(code)}, reg::action::intake));
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The code must be found while it is kept; otherwise not finding it after the
            // hand-back would prove nothing.
            QVERIFY(f.readAll().contains(code));
            QVERIFY(store.keep("5", Condition{}, reg::action::edit));
        }
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // SQLite by default may leave deleted content in the file until the space is used again,
        // so an emptied field alone would not pass this check.
        QVERIFY(!f.readAll().contains(code));
        // A rollback journal holds pages as they were before a change, so one left behind could
        // still contain the code.
        QVERIFY(!QFile::exists(db + "-journal"));
        QCOMPARE(journalOf(db, "5"),
                 (QStringList{"прием|Код разблокировки||задан", "изменение|Код разблокировки|задан|"}));
    }

    // A database of the version before (the history's tables only, with lines) takes the evidence's
    // tables beside its lines, which stay.
    void earlierDatabaseIsBroughtUp() {
        QTemporaryDir dir;
        const QString db = dir.filePath("orlakt.db");
        {
            // This connection lives in a block of its own, so it is closed before the store opens
            // the same file.
            Result<sql::Database> d = sql::Database::open(db, sql::Database::Open::Create);
            QVERIFY(d);
            // The row in saves goes in before the history line that refers to it. The user_version
            // of 1 set at the end marks the older tables, and the test's last check expects 4
            // after the store has worked on the file.
            QVERIFY(d->exec("CREATE TABLE saves (id INTEGER PRIMARY KEY, state TEXT NOT NULL CHECK (state IN "
                            "('pending', 'done', 'not done')), time TEXT NOT NULL, register_before TEXT, "
                            "register_after TEXT);"
                            "CREATE INDEX saves_pending ON saves (id) WHERE state = 'pending';"
                            "CREATE TABLE history (id INTEGER PRIMARY KEY, save INTEGER NOT NULL REFERENCES saves "
                            "(id), time TEXT NOT NULL, user TEXT NOT NULL, computer TEXT NOT NULL, receipt TEXT NOT "
                            "NULL, action TEXT NOT NULL, field TEXT NOT NULL, before TEXT NOT NULL, after TEXT NOT "
                            "NULL);"
                            "CREATE INDEX history_receipt ON history (receipt);"
                            "CREATE INDEX history_action ON history (action);"
                            "CREATE TABLE history_imports (save INTEGER PRIMARY KEY REFERENCES saves (id), file TEXT "
                            "NOT NULL, file_identity TEXT NOT NULL, lines INTEGER NOT NULL, damaged INTEGER NOT "
                            "NULL);"
                            "INSERT INTO saves VALUES (1, 'done', 't', NULL, NULL);"
                            "INSERT INTO history VALUES (1, 1, 't', 'anna', 'desk1', '3', 'изменение', 'Ф.И.О.', "
                            "'а', 'б');"
                            "PRAGMA application_id = 1330793547; PRAGMA user_version = 1;"));
        }
        reg::FileEvidenceStore store(db, [] { return kWhen; });
        QCOMPARE(*store.condition("3"), Condition{});
        QVERIFY(store.keep("3", Condition{{"царапины"}, {}, {}}, reg::action::edit));
        // The old line comes first and unchanged, followed by the one the store has just written.
        QCOMPARE(journalOf(db, "3"), (QStringList{"изменение|Ф.И.О.|а|б", "изменение|Состояние||царапины"}));
        Result<sql::Database> d = sql::Database::open(db, sql::Database::Open::Existing);
        QVERIFY(d);
        Result<sql::Statement> v = d->prepare("PRAGMA user_version");
        QVERIFY(v && *v->step());
        QCOMPARE(v->integer(0), int64_t(4)); // the latest
    }

    // Everything a register's evidence is, out of one database and into another, as a register
    // moves to the server and back.
    void movesWhole() {
        QTemporaryDir dir;
        reg::FileEvidenceStore from(dir.filePath("a.db"), [] { return kWhen; });
        QVERIFY(from.keep("1", Condition{{"вмятины"}, "n", "0000"}, reg::action::intake));
        // A receipt with nothing but a passcode is also evidence and has to be among the two
        // conditions counted below.
        QVERIFY(from.keep("2", Condition{{}, {}, "1111"}, reg::action::intake));
        evidence::ActSettings s;
        s.handBack = evidence::Place::Below;
        QVERIFY(from.keepActSettings(s));
        const Result<reg::EvidenceStore::Everything> all = from.everything();
        QVERIFY(all);
        QCOMPARE(int(all->conditions.size()), 2);
        reg::FileEvidenceStore to(dir.filePath("b.db"), [] { return kWhen; });
        QVERIFY(to.putIn(*all));
        // The passcode arrives as it was given, along with the marks and the note, since it is
        // still needed until the phone is handed back.
        QCOMPARE(*to.condition("1"), (Condition{{"вмятины"}, "n", "0000"}));
        QCOMPARE(to.condition("2")->passcode, QStringLiteral("1111"));
        QCOMPARE(to.actSettings()->handBack, evidence::Place::Below);
    }
};

// The guiless main creates no GUI application, so the test runs without a display; the act's
// layouts are compared as text and never drawn.
QTEST_GUILESS_MAIN(TestEvidence)
#include "tst_evidence.moc"
