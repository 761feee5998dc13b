// The server's tables as an administrator queries them, on a real PostgreSQL server: the view that
// reads the record's texts as numbers and dates, the comments, the upgrade of a database made by the
// previous schema, and the two reports of the server documentation run as they stand there.
#include "filesupport.h"
#include "server/serverregister.h"
#include "server/tables.h"
#include "serverfixture.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace srv;

namespace {

// Doubles every single quote and wraps the text, so O'Neil becomes 'O''Neil' in the statement.
// QString(text) makes a copy because replace() changes the string it is called on.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// A record put straight into the table: receipt and the given columns, the rest empty.
bool put(const TestDatabase& db, const QString& receipt, const QList<std::pair<QString, QString>>& columns) {
    // Both lists grow in step, so the nth name keeps the nth value. Names go in as they are and
    // must be plain column names; only values are quoted.
    QString names = QStringLiteral("receipt_no"), values = quoted(receipt);
    for (const auto& [name, value] : columns) {
        names += QStringLiteral(", ") + name;
        values += QStringLiteral(", ") + quoted(value);
    }
    // The two-argument arg() fills both places in one pass. With chained calls, a "%2" standing
    // inside a value would be taken for a placeholder.
    return db.exec(QStringLiteral("insert into orlakt_record (%1) values (%2)").arg(names, values));
}

// Counts back from the machine's current date and writes day first with leading zeros, a form the
// view reads as a date: 2 days before 1 March 2025 gives "27.02.2025".
QString daysAgo(int days) {
    return QDate::currentDate().addDays(-days).toString(QStringLiteral("dd.MM.yyyy"));
}

// Connecting is what creates the tables, so a register is made for that alone and is gone on
// return. Call this before put() on a fresh database; false means the connection was refused.
bool makeTables(const TestDatabase& db) {
    ServerRegister d(db.settings, QStringLiteral("tables-maker"));
    return d.connect().has_value();
}

} // namespace

// The readings, the comments and the index are checked in one shared database made by
// initTestCase(). The tests that sum, upgrade or run reports make their own, because their results
// depend on exactly which records are there. Records go in through put() as plain SQL and come
// back through a Reader, which gives each row as one string with "|" between columns, "NULL" for
// no value and "ERROR" at the start of a failed query's answer.
class TstServerTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readings_data();
    void readings();
    void sortsAndSums();
    void commentsOnEverything();
    void upgradeFromTheFirstSchema();
    void reportsOfTheDocumentation();
    void removalsReadThroughTheirIndex();

private:
    std::unique_ptr<TestDatabase> m_db; // the readings' cases, one record each
    // Stays null when there is no server, so a test must pass SKIP_WITHOUT(*m_db) before it
    // touches the reader.
    std::unique_ptr<Reader> m_reader;
    // Numbers the receipts of the readings, "case 1", "case 2" and so on, so that a lookup by
    // receipt finds one record.
    int m_case = 0;
};

void TstServerTables::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    // Having no server is not a failure here: the tests that need one look at the same flag and
    // skip.
    if (!m_db->ok)
        return;
    QVERIFY(makeTables(*m_db));
    m_reader = std::make_unique<Reader>(m_db->settings);
    QVERIFY(m_reader->ok);
}

// The reader goes before the database it is connected to, the reverse of the order in which they
// were made.
void TstServerTables::cleanupTestCase() {
    m_reader.reset();
    m_db.reset();
}

// Each row names a column, the text typed into it and what the view should read there. Text that
// does not fit must give NULL and not an error, since one bad record would otherwise stop a query
// over the whole table.
void TstServerTables::readings_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read");
    // Both characters look like an ordinary blank in an editor, so they are given by code.
    const QString nbsp = QString(QChar(0x00a0)), narrow = QString(QChar(0x202f));
    QTest::newRow("amount, whole") << "price_charged"
                                   << "900"
                                   << "900";
    QTest::newRow("amount, blank between thousands") << "price_charged"
                                                     << "12 000"
                                                     << "12000";
    // "+" binds tighter than "<<", so the five pieces make one cell. The two kinds of blank are
    // mixed within one amount on purpose of the case: each must be dropped for 1250000 to come
    // out.
    QTest::newRow("amount, no-break blanks") << "repair_cost"
                                             << "1" + nbsp + "250" + narrow + "000"
                                             << "1250000";
    // The comma becomes a point and the last zero stays, because the value is compared as text and
    // a numeric keeps its scale.
    QTest::newRow("amount, decimal comma") << "estimated_price"
                                           << "12 000,50"
                                           << "12000.50";
    QTest::newRow("amount, decimal point") << "repair_cost"
                                           << "199.9"
                                           << "199.9";
    QTest::newRow("amount, signed, blanks around") << "price_charged"
                                                   << " -300 "
                                                   << "-300";
    // A blank counts as a separator only before a full group of three digits, so "1 20" is not
    // read as 120.
    QTest::newRow("amount, groups not of three") << "price_charged"
                                                 << "1 20"
                                                 << "NULL";
    // A comma is only ever the decimal mark, so a thousands comma followed by a decimal point has
    // no reading.
    QTest::newRow("amount, two marks") << "price_charged"
                                       << "12,000.50"
                                       << "NULL";
    QTest::newRow("amount, with currency") << "price_charged"
                                           << "500 руб."
                                           << "NULL";
    // A bare cast to numeric in PostgreSQL would take this as 100000; the view is stricter.
    QTest::newRow("amount, exponent") << "price_charged"
                                      << "1e5"
                                      << "NULL";
    QTest::newRow("amount, mark without digits") << "price_charged"
                                                 << "500,"
                                                 << "NULL";
    // Nothing typed is NULL and not 0, so count() and avg() pass over it.
    QTest::newRow("amount, empty") << "price_charged"
                                   << ""
                                   << "NULL";
    // The day comes first: this is 7 March, not 3 July.
    QTest::newRow("date, as written") << "date_received"
                                      << "07.03.2025"
                                      << "2025-03-07";
    QTest::newRow("date, without leading zeros") << "date_issued"
                                                 << "7.3.2025"
                                                 << "2025-03-07";
    QTest::newRow("date, leap day") << "date_issued"
                                    << "29.02.2024"
                                    << "2024-02-29";
    // The same day as in the row above but in a year that is not a leap year, so the form is right
    // and only the calendar refuses it.
    QTest::newRow("date, no such leap day") << "date_issued"
                                            << "29.02.2025"
                                            << "NULL";
    QTest::newRow("date, 31st of a short month") << "date_received"
                                                 << "31.04.2025"
                                                 << "NULL";
    QTest::newRow("date, month 13") << "date_received"
                                    << "01.13.2025"
                                    << "NULL";
    QTest::newRow("date, day 0") << "date_received"
                                 << "00.01.2025"
                                 << "NULL";
    QTest::newRow("date, year 0") << "date_received"
                                  << "01.01.0000"
                                  << "NULL";
    QTest::newRow("date, ISO order") << "date_received"
                                     << "2025-03-07"
                                     << "NULL";
    // The year is not completed to 2025; four digits are needed.
    QTest::newRow("date, two-digit year") << "date_received"
                                          << "07.03.25"
                                          << "NULL";
    QTest::newRow("date, empty") << "date_issued"
                                 << ""
                                 << "NULL";
    QTest::newRow("receipt, digits") << "receipt_no"
                                     << "9"
                                     << "9";
    // The zeros are lost, so "0012" and "12" read alike. The number is good for sorting but does
    // not identify a record.
    QTest::newRow("receipt, leading zeros") << "receipt_no"
                                            << "0012"
                                            << "12";
    QTest::newRow("receipt, not a number") << "receipt_no"
                                           << "12a"
                                           << "NULL";
    // Unlike an amount, a receipt takes no sign.
    QTest::newRow("receipt, signed") << "receipt_no"
                                     << "-4"
                                     << "NULL";
}

void TstServerTables::readings() {
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, read);
    SKIP_WITHOUT(*m_db);
    // When the receipt itself is under test, its text is the receipt; otherwise the counter
    // supplies one, and it moves on only then.
    const QString receipt = column == "receipt_no" ? text : QStringLiteral("case %1").arg(++m_case);
    QList<std::pair<QString, QString>> columns;
    // put() already names receipt_no, and an insert that names a column twice is an error.
    if (column != "receipt_no")
        columns << std::pair{column, text};
    QVERIFY(put(*m_db, receipt, columns));
    // The record is found by its text in the table and joined by pos, because the view reads a
    // receipt such as "case 1" as NULL. The cast to text lets numbers and dates be compared with
    // the row's string.
    const QStringList got = m_reader->rows(
        QStringLiteral("select v.%1::text from orlakt_repairs v join orlakt_record r using (pos) "
                       "where r.receipt_no = %2")
            .arg(column, quoted(receipt)));
    // Comparing whole lists also checks that exactly one row came back.
    QCOMPARE(got, QStringList{read});
    // The text itself stays as it was typed.
    QCOMPARE(m_reader->rows(
                 QStringLiteral("select %1 from orlakt_record where receipt_no = %2").arg(column, quoted(receipt))),
             QStringList{text});
}

// What the text columns cannot do, the view does: receipts in number order, amounts summed.
void TstServerTables::sortsAndSums() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    QVERIFY(put(db, "9", {{"price_charged", "12 000"}}));
    QVERIFY(put(db, "10", {{"price_charged", "900,50"}}));
    QVERIFY(put(db, "100", {{"price_charged", "договорная"}}));
    Reader r(db.settings);
    QVERIFY(r.ok);
    // As text, "10" and "100" come before "9", because the first characters decide.
    QCOMPARE(r.rows("select receipt_no from orlakt_record order by receipt_no"), (QStringList{"10", "100", "9"}));
    QCOMPARE(r.rows("select receipt_no from orlakt_repairs order by receipt_no"), (QStringList{"9", "10", "100"}));
    // The plain cast fails on texts such as "12 000", and the failure arrives as the first row of
    // the answer.
    QVERIFY(r.rows("select sum(price_charged::numeric) from orlakt_record").first().startsWith("ERROR"));
    // 12000 + 900.50 = 12900.50, shown without the last zero as there is no cast to text here.
    // "договорная" reads as NULL, so the sum passes over it and the count is 2, not 3.
    QCOMPARE(r.rows("select sum(price_charged), count(price_charged) from orlakt_repairs"), QStringList{"12900.5|2"});
}

void TstServerTables::commentsOnEverything() {
    SKIP_WITHOUT(*m_db);
    const QString relations = QStringLiteral("'orlakt_schema', 'orlakt_record', 'orlakt_settings', 'orlakt_repairs'");
    // The count of 4 also fails when a relation is missing; the query for columns below would find
    // nothing to complain of in that case.
    QCOMPARE(m_reader->rows(QStringLiteral("select count(*) from pg_class where relname in (%1) and "
                                           "coalesce(obj_description(oid, 'pg_class'), '') <> ''")
                                .arg(relations)),
             QStringList{"4"});
    // Returns the names of the columns and not their number, so that a failure says which ones
    // lack a comment. System columns have attnum below 1, and dropped ones stay in the catalogue,
    // so both are left out.
    const QStringList uncommented = m_reader->rows(
        QStringLiteral("select c.relname || '.' || a.attname from pg_attribute a join pg_class c on "
                       "c.oid = a.attrelid where c.relname in (%1) and a.attnum > 0 and not "
                       "a.attisdropped and coalesce(col_description(c.oid, a.attnum), '') = ''")
            .arg(relations));
    QVERIFY2(uncommented.isEmpty(), qPrintable(uncommented.join(", ")));
    // A column added to the view or taken from it means changing this number too.
    QCOMPARE(m_reader->rows("select count(*) from pg_attribute a join pg_class c on c.oid = a.attrelid where "
                            "c.relname = 'orlakt_repairs' and a.attnum > 0"),
             QStringList{"20"});
}

// A database the first schema made, with its records: the program upgrades it in place, the records
// untouched, and the view reads them.
void TstServerTables::upgradeFromTheFirstSchema() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    // The statements that lead from version 0 are run by hand, without ServerRegister, which would
    // go straight to the newest schema.
    for (const QString& statement : tables::upgrade(0))
        QVERIFY2(db.exec(statement), qPrintable(statement));
    // The version table has to say 1 before the program connects, as this is what marks the
    // database as an old one.
    QVERIFY(db.exec("create table orlakt_schema (version int not null)"));
    QVERIFY(db.exec("insert into orlakt_schema values (1)"));
    // Put in before the upgrade, so that every later step has to carry an existing record along.
    QVERIFY(put(db, "7", {{"client_name", "Иванов"}, {"price_charged", "12 000"}, {"date_issued", "05.03.2025"}}));

    ServerRegister d(db.settings, QStringLiteral("upgrading-desk"));
    // The upgrade happens inside connect(); nothing else is called for it.
    const ServerResult<> o = d.connect();
    QVERIFY2(o, qPrintable(messageOf(o)));
    Reader r(db.settings);
    QVERIFY(r.ok);
    QCOMPARE(r.rows("select version from orlakt_schema"), QStringList{QString::number(schemaVersion())});
    // The line above compares the database with the program; this one pins the program's own
    // number, so a new schema version must be entered here.
    QCOMPARE(schemaVersion(), 8);
    // handed_back is no column that was filled in: it comes out true for this record, which has a
    // date of issue.
    QCOMPARE(r.rows("select receipt_no, client_name, price_charged, date_issued, handed_back from orlakt_repairs"),
             QStringList{"7|Иванов|12000|2025-03-05|true"});
    Snapshot s;
    QVERIFY(into(d.load(), s));
    QCOMPARE(int(s.records.size()), 1);
    // The program still gets the text as typed, where the view gave 12000, and the record's
    // version is still 1, so the upgrade did not count as a change to it.
    QCOMPARE(s.records[0].fields[reg::PriceCharged], std::string("12 000"));
    QCOMPARE(s.records[0].version, qint64(1));
}

void TstServerTables::reportsOfTheDocumentation() {
    QFile doc(QStringLiteral(ORLAKT_SERVER_DOC));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(doc.readAll());
    QStringList reports;
    // The lazy ".*?" ends at the nearest closing fence; a greedy one would run from the first
    // report to the end of the last. The option lets the dot cross line ends.
    const QRegularExpression block(QStringLiteral("```sql\\n(.*?)```"),
                                   QRegularExpression::DotMatchesEverythingOption);
    for (auto m = block.globalMatch(text); m.hasNext();)
        reports << m.next().captured(1);
    // The reports are used below by position, so their order in the document matters. This check
    // stands before the skip and needs no server.
    QCOMPARE(reports.size(), 2);

    TestDatabase db;
    SKIP_WITHOUT(db);
    QVERIFY(makeTables(db));
    using C = QList<std::pair<QString, QString>>;
    // Handed back in 2025: two in January, one in February with a cost that is no number; one in
    // December 2024; one in January 2026.
    QVERIFY(put(db, "1", C{{"date_issued", "10.01.2025"}, {"repair_cost", "200"}, {"price_charged", "900"}}));
    QVERIFY(put(db, "2", C{{"date_issued", "31.01.2025"}, {"repair_cost", "1 000"}, {"price_charged", "2 500,50"}}));
    QVERIFY(put(db, "3", C{{"date_issued", "01.02.2025"}, {"repair_cost", "—"}, {"price_charged", "700"}}));
    QVERIFY(put(db, "4", C{{"date_issued", "31.12.2024"}, {"repair_cost", "1"}, {"price_charged", "5"}}));
    QVERIFY(put(db, "5", C{{"date_issued", "01.01.2026"}, {"repair_cost", "1"}, {"price_charged", "5"}}));
    // Month, number, costs, charges, difference. January: 200 + 1000 = 1200 and 900 + 2500.50 =
    // 3400.50, which leaves 2200.50. February: the dash adds 0 to the costs, so 700 - 0 = 700.
    // Records 4 and 5 lie one day outside the year on either side.
    QCOMPARE(Reader(db.settings).rows(reports[0]), (QStringList{"1|2|1200|3400.5|2200.5", "2|1|0|700|700"}));

    // In the shop: in repair 40 and 31 days; 30 days is not longer than 30; ready ones and handed-back
    // ones are not in repair.
    QVERIFY(put(db, "20", C{{"date_received", daysAgo(31)}, {"readiness", "-"}, {"client_name", "Петров"}}));
    QVERIFY(put(db, "21", C{{"date_received", daysAgo(30)}, {"readiness", "-"}}));
    QVERIFY(put(db, "22", C{{"date_received", daysAgo(40)}, {"readiness", "-"}, {"client_name", "Сидоров"}}));
    QVERIFY(put(db, "23", C{{"date_received", daysAgo(45)}, {"readiness", "OK"}}));
    // "xx" is no date, yet the record is left out although it is the oldest: any text in
    // date_issued counts as handed back.
    QVERIFY(put(db, "24", C{{"date_received", daysAgo(60)}, {"readiness", "-"}, {"date_issued", "xx"}}));
    // An arrival that cannot be read as a date gives no number of days, so the record does not
    // appear.
    QVERIFY(put(db, "25", C{{"date_received", "давно"}, {"readiness", "-"}}));
    const QStringList waiting = Reader(db.settings).rows(reports[1]);
    QCOMPARE(waiting.size(), 2);
    // The longest wait comes first, though record 20 was put in before 22. Only the ends of the
    // row are compared, the columns between them being left open.
    QVERIFY2(waiting[0].startsWith("22|Сидоров|") && waiting[0].endsWith("|40"), qPrintable(waiting[0]));
    QVERIFY2(waiting[1].startsWith("20|Петров|") && waiting[1].endsWith("|31"), qPrintable(waiting[1]));
}

// "Удалённые записи" asks for the deletions and restorations only: an index holds just those lines,
// so that the window does not read the whole history.
void TstServerTables::removalsReadThroughTheirIndex() {
    SKIP_WITHOUT(*m_db);
    // On a table this small the planner would prefer to read it whole. Switching that off makes it
    // take an index if one fits. The last argument, false, makes the setting last for the session
    // and not just for one transaction.
    QCOMPARE(m_reader->rows("select set_config('enable_seqscan', 'off', false)"), QStringList{"off"});
    // The condition is the program's own constant: PostgreSQL uses a partial index only when the
    // query's condition implies the index's, so a differently worded one could miss it.
    const QStringList plan = m_reader->rows(
        QStringLiteral("explain select id from orlakt_history where %1 order by id")
            .arg(QLatin1String(tables::kRemovalLines)));
    // The reader is shared, so the setting is put back before the plan is judged and a failure
    // below cannot leave it changed.
    QVERIFY(m_reader->rows("select set_config('enable_seqscan', 'on', false)") == QStringList{"on"});
    QVERIFY2(plan.join(' ').contains(QLatin1String("orlakt_history_removals")), qPrintable(plan.join('\n')));
}

QTEST_GUILESS_MAIN(TstServerTables)
#include "tst_server_tables.moc"
