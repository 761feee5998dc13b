// The parts in stock in file mode: amounts and quantities as typed, the movements between what a
// repair used and what it uses now, and the parts' tables in "orlakt.db": the stock the sum of the
// movements, never below zero, a refused step leaving nothing done, a record's parts back on its
// deletion and out again on its restoration, and a folder without parts left without a database.
#include "core/sqlite.h"
#include "parts/partsfile.h"
#include "register/journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using parts::Cause;
using parts::FileParts;
using parts::Kind;
using parts::Move;
using parts::UsedPart;

// QTest hands table values over as QVariant, so QTest::addColumn and QFETCH need these types
// declared to the meta-object system first.
Q_DECLARE_METATYPE(std::optional<int64_t>)
Q_DECLARE_METATYPE(std::vector<UsedPart>)

namespace {

// The clock given to the store stands still at this moment, so a movement's time can be compared
// with a fixed text.
const QDateTime kNow(QDate(2025, 3, 7), QTime(14, 5, 9));

// A store over a database path in a temporary directory of its own. The order of the fields
// matters: each initializer uses the field above it, and on destruction the store goes before the
// directory holding its database.
struct Folder {
    QTemporaryDir dir;
    QString db = dir.filePath(QStringLiteral("orlakt.db"));
    FileParts store{db, [] { return kNow; }};
    // A part with `stock` received.
    int64_t part(const QString& name, int64_t price, int64_t stock, int64_t minimum = 0) {
        // The part starts with no stock. What is received comes in through the movement below, so
        // that the stock has a movement behind it from the start.
        const Result<int64_t> id = store.addPart({0, name, QStringLiteral("A-") + name, price, minimum, 0});
        // QVERIFY returns without a value and so cannot stand in a function that returns an id;
        // qFatal ends the whole test program instead.
        if (!id)
            qFatal("%s", qPrintable(id.error()));
        // With a stock of 0 no movement is made, and the part stays at the zero it began with.
        if (stock > 0 && !store.move({{*id, Kind::Received, stock, price, {}, {}, Cause::User}}))
            qFatal("no stock");
        return *id;
    }
    // Looks the part up in the full list the store gives. An unknown id gives -1, which no real
    // stock can be, so it fails a comparison even with 0.
    int64_t onHand(int64_t id) {
        const std::vector<parts::Part> list = store.parts().value();
        for (const parts::Part& p : list)
            if (p.id == id)
                return p.onHand;
        return -1;
    }
    // Every part's stock against the sum of its movements, read past the store.
    bool stockIsTheSum() {
        // A connection of its own sees what has been committed to the file, not what the store may
        // still hold in memory.
        sql::Database d = sql::Database::open(db, sql::Database::Open::Existing).value();
        // Counts the parts that disagree with their movements. The sum over no rows is NULL, and a
        // comparison with NULL is never true, so without coalesce a part with stock but no
        // movement would go unnoticed.
        sql::Statement st = d.prepare("SELECT count(*) FROM parts p WHERE on_hand <> (SELECT coalesce(sum(quantity), "
                                      "0) FROM part_movements m WHERE m.part = p.id)")
                                .value();
        return st.step().value() && st.integer(0) == 0;
    }
};

// Turns a list into one line, such as "Дисплей x2 @160000", so that a failed comparison prints
// readable text. The order of the list is kept and so is checked too.
QString shown(const std::vector<UsedPart>& used) {
    QStringList out;
    for (const UsedPart& u : used)
        out << QStringLiteral("%1 x%2 @%3").arg(u.name).arg(u.quantity).arg(u.price);
    return out.join(QStringLiteral(", "));
}

// The same for movements, with the kind's key first and the part by its id: "returned 1 x2 @100"
// is two pieces of part 1 coming back at a price of 100.
QString shown(const std::vector<Move>& moves) {
    QStringList out;
    for (const Move& m : moves)
        out << QStringLiteral("%1 %2 x%3 @%4").arg(parts::kindKey(m.kind)).arg(m.part).arg(m.quantity).arg(m.price);
    return out.join(QStringLiteral(", "));
}

} // namespace

// Each test that needs a database makes its own Folder, so no stock carries over from one test or
// data row to the next.
class TestParts : public QObject {
    Q_OBJECT
private slots:
    // Amounts are whole kopecks, so "1250" is 1250 * 100 = 125000. An empty optional in the second
    // column means the text must be refused.
    void moneyAsTyped_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<int64_t>>("kopecks");
        QTest::newRow("whole") << "1250" << std::optional<int64_t>(125000);
        // A single digit after the mark counts tens of kopecks: "1250,5" is 125000 + 50, not
        // 125000 + 5.
        QTest::newRow("comma") << "1250,5" << std::optional<int64_t>(125050);
        QTest::newRow("point") << "1250.05" << std::optional<int64_t>(125005);
        QTest::newRow("blank between thousands") << "1 250,50" << std::optional<int64_t>(125050);
        // The escape takes exactly four hex digits, so the literal reads as 12, a no-break space
        // and 000.
        QTest::newRow("no-break space") << QStringLiteral("12\u00a0000") << std::optional<int64_t>(1200000);
        QTest::newRow("blanks around") << " 7 " << std::optional<int64_t>(700);
        QTest::newRow("zero") << "0" << std::optional<int64_t>(0);
        QTest::newRow("negative") << "-5" << std::optional<int64_t>();
        // A third decimal is refused, neither rounded to a kopeck nor taken for a thousands group.
        QTest::newRow("three decimals") << "1,005" << std::optional<int64_t>();
        QTest::newRow("words") << "сто" << std::optional<int64_t>();
        QTest::newRow("empty") << "" << std::optional<int64_t>();
        QTest::newRow("groups misplaced") << "12 50" << std::optional<int64_t>();
        // This would be 99999999999 kopecks, which int64_t holds with ease: the limit is
        // readMoney's own and not an overflow.
        QTest::newRow("too large") << "999999999,99" << std::optional<int64_t>();
    }
    void moneyAsTyped() {
        QFETCH(QString, typed);
        QFETCH(std::optional<int64_t>, kopecks);
        QCOMPARE(parts::readMoney(typed), kopecks);
        // What moneyText shows must read back as the same amount, whatever form was typed:
        // "1250.05" gives 125005, and its text must give 125005 again. A refused text has no
        // amount to show.
        if (kopecks)
            QCOMPARE(parts::readMoney(parts::moneyText(*kopecks)), kopecks);
    }

    void moneyAsShown() {
        QCOMPARE(parts::moneyText(125000), QStringLiteral("1250"));
        QCOMPARE(parts::moneyText(125050), QStringLiteral("1250,50"));
        // Kopecks take two digits and the rubles at least one, so 5 kopecks is "0,05" and cannot
        // be mistaken for fifty.
        QCOMPARE(parts::moneyText(5), QStringLiteral("0,05"));
        QCOMPARE(parts::readQuantity(QStringLiteral("3")), std::optional<int64_t>(3));
        // Zero is refused by default, as a quantity to move must be at least one; passing false as
        // the second argument lets it through, as the next line checks.
        QCOMPARE(parts::readQuantity(QStringLiteral("0")), std::optional<int64_t>());
        QCOMPARE(parts::readQuantity(QStringLiteral("0"), false), std::optional<int64_t>(0));
        QCOMPARE(parts::readQuantity(QStringLiteral("2,5")), std::optional<int64_t>());
        QCOMPARE(parts::readQuantity(QStringLiteral("-1")), std::optional<int64_t>());
    }

    void movesBetweenWhatWasAndIs_data() {
        QTest::addColumn<std::vector<UsedPart>>("before");
        QTest::addColumn<std::vector<UsedPart>>("after");
        QTest::addColumn<QString>("moves");
        using V = std::vector<UsedPart>;
        QTest::newRow("first use") << V{} << V{{1, "a", 2, 100}} << "used 1 x2 @100";
        QTest::newRow("unchanged") << V{{1, "a", 2, 100}} << V{{1, "a", 2, 100}} << "";
        // The difference alone moves: 3 now less 2 before is 1 used. Taking all 3 again would
        // count the first two twice.
        QTest::newRow("one more") << V{{1, "a", 2, 100}} << V{{1, "a", 3, 100}} << "used 1 x1 @100";
        QTest::newRow("one fewer") << V{{1, "a", 2, 100}} << V{{1, "a", 1, 100}} << "returned 1 x1 @100";
        QTest::newRow("taken off") << V{{1, "a", 2, 100}} << V{} << "returned 1 x2 @100";
        // The stock does not change here, but the price belongs to the movement. So both pieces
        // come back at the old price and go out again at the new one.
        QTest::newRow("new price") << V{{1, "a", 2, 100}} << V{{1, "a", 2, 150}}
                                   << "returned 1 x2 @100, used 1 x2 @150";
        // Returns first, so that what comes back is there for what is taken.
        QTest::newRow("one for another")
            << V{{2, "b", 1, 50}} << V{{1, "a", 1, 100}} << "returned 2 x1 @50, used 1 x1 @100";
        // Two lines of one part become a single movement: the quantities add up, 1 + 2 = 3, and
        // the later line's price of 120 stands for all of them.
        QTest::newRow("listed twice") << V{} << V{{1, "a", 1, 100}, {1, "a", 2, 120}} << "used 1 x3 @120";
    }
    void movesBetweenWhatWasAndIs() {
        QFETCH(std::vector<UsedPart>, before);
        QFETCH(std::vector<UsedPart>, after);
        QFETCH(QString, moves);
        const std::vector<Move> m = parts::movesBetween(before, after, QStringLiteral("7"));
        QCOMPARE(shown(m), moves);
        for (const Move& one : m)
            QCOMPARE(one.receipt, QStringLiteral("7"));
        // The cost is the sum of quantity times price over the lines: 2 * 150 + 3 * 10 = 330.
        QCOMPARE(parts::costOf({{1, "a", 2, 150}, {2, "b", 3, 10}}), int64_t(330));
    }

    void aFolderWithoutPartsGetsNoDatabase() {
        Folder f;
        // Reading where there is no database gives an empty list, not an error. Folder's part() is
        // not called in this test, since adding a part would create the file.
        QVERIFY(f.store.parts().value().empty());
        QVERIFY(f.store.usedOn(QStringLiteral("5")).value().empty());
        QVERIFY(f.store.recordDeleted(QStringLiteral("5")).has_value());
        QVERIFY(f.store.recordRestored(QStringLiteral("5"), QStringLiteral("5")).value().isEmpty());
        QVERIFY(!QFile::exists(f.db));
    }

    // A journal of the version before the parts: its lines stay, the tables come beside them.
    void anEarlierJournalGetsTheTables() {
        Folder f;
        {
            // The inner block closes this connection before the store opens the same file.
            sql::Database d = sql::Database::open(f.db, sql::Database::Open::Create).value();
            QVERIFY(d.exec("CREATE TABLE history (id INTEGER PRIMARY KEY, receipt TEXT); INSERT INTO history "
                           "(receipt) VALUES ('9'); PRAGMA user_version = 1;")
                        .has_value());
        }
        // Adding the first part is what brings the older database up to date; the checks below
        // then read the file past the store.
        const int64_t a = f.part(QStringLiteral("Дисплей"), 150000, 2);
        QCOMPARE(f.onHand(a), int64_t(2));
        sql::Database d = sql::Database::open(f.db, sql::Database::Open::Existing).value();
        sql::Statement v = d.prepare("PRAGMA user_version").value();
        QVERIFY(v.step().value());
        QCOMPARE(v.integer(0), int64_t(4)); // the latest
        sql::Statement h = d.prepare("SELECT receipt FROM history").value();
        QVERIFY(h.step().value());
        QCOMPARE(h.text(0), QStringLiteral("9"));
    }

    void stockIsTheSumAndNeverBelowZero() {
        Folder f;
        const int64_t a = f.part(QStringLiteral("Дисплей"), 150000, 3);
        const int64_t b = f.part(QStringLiteral("Шлейф"), 20000, 1);
        // The quantity is given as a positive number and the kind decides its direction: 3 - 1 = 2
        // on hand, and the movement is stored as -1.
        QVERIFY(f.store.move({{a, Kind::WrittenOff, 1, 0, {}, QStringLiteral("брак"), Cause::User}}).has_value());
        QCOMPARE(f.onHand(a), int64_t(2));
        // Of two movements, the second refused: neither is made.
        const Result<void> refused = f.store.move(
            {{a, Kind::WrittenOff, 1, 0, {}, {}, Cause::User}, {b, Kind::WrittenOff, 2, 0, {}, {}, Cause::User}});
        // The first movement alone would pass, 2 - 1 = 1, but the second asks for 2 cables of 1.
        // The first has to be undone with it, so the display still stands at 2 below.
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("На складе не хватает запчасти «Шлейф»: есть 1, нужно 2."));
        QCOMPARE(f.onHand(a), int64_t(2));
        QCOMPARE(f.onHand(b), int64_t(1));
        QVERIFY(f.stockIsTheSum());
        // Past the store, the database itself refuses a stock below zero and a changed movement.
        sql::Database d = sql::Database::open(f.db, sql::Database::Open::Existing).value();
        // Written directly in SQL, where the quantity carries its own sign: -5 against a stock of
        // 1 would leave -4.
        sql::Statement raw = d.prepare("INSERT INTO part_movements (part, time, user, computer, kind, quantity) "
                                       "VALUES (?1, '', '', '', 'written_off', -5)")
                                 .value();
        raw.bind(1, b);
        QVERIFY(!raw.run());
        // Movements can be added but not changed or removed, not even in plain SQL; otherwise the
        // stock would lose the sum that explains it.
        QVERIFY(!d.exec("UPDATE part_movements SET quantity = 9").has_value());
        QVERIFY(!d.exec("DELETE FROM part_movements").has_value());
        QCOMPARE(f.onHand(b), int64_t(1));
        // The list comes newest first and holds the receipt and the one write-off that succeeded;
        // the refused pair left no row.
        const std::vector<parts::Movement> moves = f.store.movements(a).value();
        QCOMPARE(int(moves.size()), 2);
        QCOMPARE(moves[0].kind, Kind::WrittenOff);
        QCOMPARE(moves[0].quantity, int64_t(-1));
        QCOMPARE(moves[0].note, QStringLiteral("брак"));
        QVERIFY2(moves[0].time.startsWith(QLatin1String("2025-03-07T14:05:09")), qPrintable(moves[0].time));
        QCOMPARE(moves[1].kind, Kind::Received);
    }

    void aRepairsPartsSetAndChanged() {
        Folder f;
        const int64_t a = f.part(QStringLiteral("Дисплей"), 150000, 3);
        const int64_t b = f.part(QStringLiteral("Шлейф"), 20000, 1);
        // The names are left empty, and usedOn gives them back from the parts themselves. The
        // price of 160000 is the repair's own and differs from the part's 150000.
        QVERIFY(f.store.setUsed(QStringLiteral("7"), {{a, {}, 2, 160000}, {b, {}, 1, 20000}}).has_value());
        QCOMPARE(shown(f.store.usedOn(QStringLiteral("7")).value()),
                 QStringLiteral("Дисплей x2 @160000, Шлейф x1 @20000"));
        QCOMPARE(f.onHand(a), int64_t(1));
        QCOMPARE(f.onHand(b), int64_t(0));
        // More than the stock holds: refused, the repair keeps what it had.
        QVERIFY(!f.store.setUsed(QStringLiteral("7"), {{a, {}, 4, 160000}}));
        // Two displays are already on the repair, so asking for 4 needs 2 more, and there is 1.
        QCOMPARE(f.onHand(a), int64_t(1));
        QCOMPARE(shown(f.store.usedOn(QStringLiteral("7")).value()),
                 QStringLiteral("Дисплей x2 @160000, Шлейф x1 @20000"));
        // The cable given back, one display more.
        QVERIFY(f.store.setUsed(QStringLiteral("7"), {{a, {}, 3, 160000}}).has_value());
        QCOMPARE(shown(f.store.usedOn(QStringLiteral("7")).value()), QStringLiteral("Дисплей x3 @160000"));
        // From 2 to 3 displays takes the last one, 1 - 1 = 0, while the cable left out of the list
        // returns to stock.
        QCOMPARE(f.onHand(a), int64_t(0));
        QCOMPARE(f.onHand(b), int64_t(1));
        QVERIFY(f.store.usedOn(QStringLiteral("8")).value().empty());
        QVERIFY(f.stockIsTheSum());
    }

    void aDeletedRecordGivesItsPartsBackAndTakesThemOnItsReturn_data() {
        // The number the record comes back under, how many displays another repair takes in
        // between, and the message expected; an empty message means all parts were there.
        QTest::addColumn<QString>("backAs");
        QTest::addColumn<int64_t>("soldMeanwhile");
        QTest::addColumn<QString>("told");
        QTest::newRow("under its number") << "7" << int64_t(0) << "";
        QTest::newRow("under another number") << "12" << int64_t(0) << "";
        QTest::newRow("a display sold meanwhile")
            << "7" << int64_t(2) << "На складе не хватает запчасти «Дисплей»: есть 1, нужно 2.";
    }
    void aDeletedRecordGivesItsPartsBackAndTakesThemOnItsReturn() {
        QFETCH(QString, backAs);
        QFETCH(int64_t, soldMeanwhile);
        QFETCH(QString, told);
        Folder f;
        const int64_t a = f.part(QStringLiteral("Дисплей"), 150000, 3);
        const int64_t b = f.part(QStringLiteral("Шлейф"), 20000, 2);
        QVERIFY(f.store.setUsed(QStringLiteral("7"), {{a, {}, 2, 160000}, {b, {}, 1, 20000}}).has_value());
        QVERIFY(f.store.recordDeleted(QStringLiteral("7")).has_value());
        // All that the repair used has come back: 1 + 2 = 3 displays and 1 + 1 = 2 cables.
        QCOMPARE(f.onHand(a), int64_t(3));
        QCOMPARE(f.onHand(b), int64_t(2));
        QVERIFY(f.store.usedOn(QStringLiteral("7")).value().empty());
        if (soldMeanwhile > 0)
            QVERIFY(f.store.setUsed(QStringLiteral("9"), {{a, {}, soldMeanwhile, 150000}}).has_value());
        // Unlike move and setUsed, a restoration is not all or nothing. A part that is short gives
        // a message and is left out, while the others are taken, and the call itself succeeds.
        const QStringList messages = f.store.recordRestored(QStringLiteral("7"), backAs).value();
        QCOMPARE(messages.join(u'\n'), told);
        QCOMPARE(shown(f.store.usedOn(backAs).value()), soldMeanwhile > 0
                                                            ? QStringLiteral("Шлейф x1 @20000")
                                                            : QStringLiteral("Дисплей x2 @160000, Шлейф x1 @20000"));
        // Brought back once: a second word of it takes nothing more.
        QVERIFY(f.store.recordRestored(QStringLiteral("7"), backAs).value().isEmpty());
        QCOMPARE(f.onHand(b), int64_t(1));
        // Newest first again. Both notes name the number the record was deleted under, 7, even
        // when it came back as 12.
        QCOMPARE(f.store.movements(b).value()[0].note, QStringLiteral("Восстановлена запись №7"));
        QCOMPARE(f.store.movements(b).value()[1].note, QStringLiteral("Запись №7 удалена"));
        // Deleted again: back again.
        QVERIFY(f.store.recordDeleted(backAs).has_value());
        QCOMPARE(f.onHand(b), int64_t(2));
        QVERIFY(f.stockIsTheSum());
    }

    // The way between the files and a server: every part and movement, as they were.
    void takeAllIntoAnEmptyDatabaseOnly() {
        Folder from, to;
        const int64_t a = from.part(QStringLiteral("Дисплей"), 150000, 3, 2);
        QVERIFY(from.store.setUsed(QStringLiteral("7"), {{a, {}, 2, 160000}}).has_value());
        const std::vector<parts::Part> list = from.store.parts().value();
        const std::vector<parts::Movement> moves = from.store.allMovements().value();
        // The result counts the parts taken, not the movements. Ids are kept, so the id from the
        // first folder finds the same part in the second one below.
        QCOMPARE(to.store.takeAll(list, moves).value(), int64_t(1));
        QCOMPARE(to.onHand(a), int64_t(1));
        QCOMPARE(to.store.parts().value()[0].minimum, int64_t(2));
        // The stock is 3 - 2 = 1 against a minimum of 2.
        QVERIFY(to.store.parts().value()[0].belowMinimum());
        QCOMPARE(shown(to.store.usedOn(QStringLiteral("7")).value()), QStringLiteral("Дисплей x2 @160000"));
        QCOMPARE(to.store.allMovements().value().size(), moves.size());
        // The second database now has parts, so the same lists are refused; the line below checks
        // that its stock was not added to.
        QVERIFY(!to.store.takeAll(list, moves));
        QCOMPARE(to.onHand(a), int64_t(1));
    }
};

// Runs the tests under QCoreApplication, with no display needed. The moc include has to follow the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(TestParts)
#include "tst_parts.moc"
