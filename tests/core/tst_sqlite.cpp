// The SQLite wrapper on real files: a database it makes is its owner's only whatever the umask,
// and so are the journals SQLite makes beside it; values bound are stored as they are, whatever
// they hold; a failure is a Result with the reason; a transaction not committed leaves nothing.
#include "core/sqlite.h"
#include "filesupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {


// For the opens a test needs but is not about. QVERIFY ends a test by a bare return, which a
// function returning a Database cannot do, so a failure here stops the whole run through qFatal
// with the reason printed.
sql::Database openOrFail(const QString& path, sql::Database::Open how = sql::Database::Open::Create) {
    Result<sql::Database> db = sql::Database::open(path, how);
    if (!db)
        qFatal("cannot open %s: %s", qPrintable(path), qPrintable(db.error()));
    return std::move(*db);
}

} // namespace

// Qt Test calls each private slot as a test, and one whose name ends in _data supplies the rows
// for its namesake. Each test makes its own temporary folder, declared before the databases in it,
// so that they are closed before the folder is removed.
class TestSqlite : public QObject {
    Q_OBJECT
private slots:
    // The masks are octal. A file asked for with mode 0666 would come out 0644 under 022 and 0666
    // under 0, so the 0600 expected below cannot come from the umask in the first three rows.
    void filesAreTheOwnersOnly_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<QString>("journalMode");
        QTest::newRow("usual umask, rollback journal") << 022 << "DELETE";
        QTest::newRow("no umask, rollback journal") << 0 << "DELETE";
        QTest::newRow("no umask, write-ahead log") << 0 << "WAL";
        QTest::newRow("strict umask, write-ahead log") << 077 << "WAL";
    }
    void filesAreTheOwnersOnly() {
        QFETCH(int, umask);
        QFETCH(QString, journalMode);
        // Stands before the first open because a umask acts only at the moment a file is created.
        const Umask mask{mode_t(umask)};
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        sql::Database db = openOrFail(path);
        QCOMPARE(modeOf(path), mode_t(0600));
        // WAL mode is recorded in the database file, so the second connection below uses it
        // without asking; DELETE is SQLite's default.
        QVERIFY(db.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journalMode).toUtf8().constData()));
        QVERIFY(db.exec("CREATE TABLE t (v TEXT)"));
        // A second connection holds a write open, so that its journal files are there to look at.
        sql::Database writer = openOrFail(path, sql::Database::Open::Existing);
        Result<sql::Transaction> t = sql::Transaction::begin(writer);
        QVERIFY(t);
        // The insert gives SQLite something to journal. The files are looked at before the commit,
        // since in DELETE mode the commit removes the journal.
        QVERIFY(writer.exec("INSERT INTO t VALUES ('private')"));
        const QStringList journals = journalMode == "WAL" ? QStringList{"orlakt.db-wal", "orlakt.db-shm"}
                                                          : QStringList{"orlakt.db-journal"};
        for (const QString& name : journals) {
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
            QCOMPARE(modeOf(dir.filePath(name)), mode_t(0600));
        }
        QVERIFY(t->commit());
        QCOMPARE(modeOf(path), mode_t(0600));
    }

    void aFileThereKeepsItsMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("shared.db");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The mode is set by chmod because the umask does not touch it. The file is empty, which
        // SQLite takes for a new database, so the table can still be made in it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        sql::Database db = openOrFail(path);
        QVERIFY(db.exec("CREATE TABLE t (v TEXT)"));
        QCOMPARE(modeOf(path), mode_t(0640));
    }

    void valuesAreStoredAsTheyAre() {
        QTemporaryDir dir;
        sql::Database db = openOrFail(dir.filePath("v.db"));
        QVERIFY(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, n INTEGER)"));
        // In turn: text outside ASCII, a quote that would end an SQL literal, double quotes with a
        // line break, a null QString, and text that looks like parameters.
        const QStringList texts{QStringLiteral("Иванов; И."), QStringLiteral("'); DROP TABLE t; --"),
                                QStringLiteral("\"quoted\"\nsecond line"), QString(), QStringLiteral("?1 :name")};
        Result<sql::Statement> insert = db.prepare("INSERT INTO t (v, n) VALUES (?1, ?2)");
        QVERIFY(insert);
        for (int i = 0; i < int(texts.size()); ++i) {
            // SQLite accepts new values only on a statement reset since its last step; on the
            // first pass this changes nothing.
            insert->reset();
            // The numbers start at -3000000000, below the 32-bit minimum of -2147483648, so an
            // integer narrowed on the way in or out would show.
            insert->bind(1, texts[i]).bind(2, int64_t(i) - 3'000'000'000);
            QVERIFY(insert->run());
            QCOMPARE(db.lastInsertId(), int64_t(i + 1));
        }
        insert->reset();
        insert->bindNull(1).bind(2, int64_t(7));
        QVERIFY(insert->run());
        Result<sql::Statement> all = db.prepare("SELECT v, n FROM t ORDER BY id");
        QVERIFY(all);
        for (int i = 0; i < int(texts.size()); ++i) {
            // Comparing with Result<bool>(true) tells a row from both the end of the rows (false)
            // and a failure.
            QCOMPARE(all->step(), Result<bool>(true));
            QVERIFY(!all->isNull(0)); // an empty text is a text, not NULL
            QCOMPARE(all->text(0), texts[i].isNull() ? QString("") : texts[i]);
            QCOMPARE(all->integer(1), int64_t(i) - 3'000'000'000);
        }
        QCOMPARE(all->step(), Result<bool>(true));
        QVERIFY(all->isNull(0));
        QCOMPARE(all->step(), Result<bool>(false));
    }

    void failuresSayWhy() {
        QTemporaryDir dir;
        // A folder in the way of the file.
        QVERIFY(QDir(dir.path()).mkdir("folder.db"));
        QVERIFY(!sql::Database::open(dir.filePath("folder.db"), sql::Database::Open::Create));
        // No file, and none to be made.
        const Result<sql::Database> missing = sql::Database::open(dir.filePath("none.db"),
                                                                  sql::Database::Open::Existing);
        QVERIFY(!missing);
        QVERIFY(!missing.error().isEmpty());
        // A refused open must not leave an empty file behind, which a later open would take for a
        // database.
        QVERIFY(!QFile::exists(dir.filePath("none.db")));
        // A file that is no database fails at its first read.
        QFile other(dir.filePath("other.db"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        // The content matters: a file of no bytes would pass as an empty database.
        other.write(QByteArray(4096, 'x'));
        other.close();
        sql::Database db = openOrFail(dir.filePath("other.db"));
        const Result<void> read = db.exec("SELECT * FROM sqlite_schema");
        QVERIFY(!read);
        QVERIFY2(read.error().contains(QStringLiteral("not a database")), qPrintable(read.error()));
        // A statement that does not parse, a value bound to no place, a constraint broken.
        sql::Database good = openOrFail(dir.filePath("good.db"));
        QVERIFY(good.exec("CREATE TABLE t (v TEXT NOT NULL)"));
        // SQLite looks up table names while compiling, so the unknown table is reported by
        // prepare, before anything runs.
        QVERIFY(!good.prepare("INSERT INTO nowhere VALUES (1)"));
        Result<sql::Statement> insert = good.prepare("INSERT INTO t VALUES (?1)");
        QVERIFY(insert);
        insert->bind(2, QStringLiteral("x"));
        QVERIFY(!insert->run());
        insert->reset();
        insert->bindNull(1);
        const Result<void> broken = insert->run();
        QVERIFY(!broken);
        QVERIFY2(broken.error().contains(QStringLiteral("NOT NULL")), qPrintable(broken.error()));
    }

    void transactionNotCommittedLeavesNothing() {
        QTemporaryDir dir;
        sql::Database db = openOrFail(dir.filePath("t.db"));
        QVERIFY(db.exec("CREATE TABLE t (v TEXT)"));
        {
            // Lives only to the end of this block, and is destroyed there without a commit. The
            // next begin on the same connection also shows that it has ended, as SQLite refuses a
            // transaction inside another.
            Result<sql::Transaction> t = sql::Transaction::begin(db);
            QVERIFY(t);
            QVERIFY(db.exec("INSERT INTO t VALUES ('gone')"));
        }
        {
            Result<sql::Transaction> t = sql::Transaction::begin(db);
            QVERIFY(t);
            QVERIFY(db.exec("INSERT INTO t VALUES ('kept')"));
            QVERIFY(t->commit());
        }
        Result<sql::Statement> all = db.prepare("SELECT v FROM t");
        QVERIFY(all);
        QCOMPARE(all->step(), Result<bool>(true));
        QCOMPARE(all->text(0), QStringLiteral("kept"));
        // Reading on to the end is what shows that 'gone' is not there as a second row.
        QCOMPARE(all->step(), Result<bool>(false));
        // A second writer waits for the first one's end instead of writing through it.
        sql::Database other = openOrFail(dir.filePath("t.db"), sql::Database::Open::Existing);
        Result<sql::Transaction> first = sql::Transaction::begin(db);
        QVERIFY(first);
        // In milliseconds and for this connection alone; it keeps the refusal below quick.
        QVERIFY(other.exec("PRAGMA busy_timeout = 50"));
        // The first transaction has written nothing yet, so this fails only if begin takes the
        // write lock at once. A plain deferred BEGIN takes no lock and would succeed here.
        QVERIFY(!sql::Transaction::begin(other));
        QVERIFY(first->commit());
        QVERIFY(sql::Transaction::begin(other));
    }
};

QTEST_MAIN(TestSqlite)
#include "tst_sqlite.moc"
