// The history journal's own files: its rows stored as they are; an old "history.csv" read in once
// from bytes built by hand, a damaged line costing only itself; the database and what is kept of the old file being their
// owner's only; nothing made by reading a folder without a journal; a save left pending judged
// by the register that is there; and a deletion's lines taken from the very record deleted.
#include "core/cellstore.h"
#include "core/sqlite.h"
#include "filesupport.h"
#include "register/deletion.h"
#include "register/history.h"
#include "register/journal.h"
#include "register/registerfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kNames =
    QStringLiteral("Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n").toUtf8();

// A line as earlier versions wrote it: anna at desk1 changed `field` of `receipt`.
QByteArray line(int minute, const char* receipt, const char* field, const char* before, const char* after,
                const char* end = "\n") {
    return QStringLiteral("2025-03-07T10:%1:00+03:00;anna;desk1;%2;изменение;%3;%4;%5")
               .arg(minute, 2, 10, QLatin1Char('0'))
               .arg(QString::fromUtf8(receipt), QString::fromUtf8(field), QString::fromUtf8(before),
                    QString::fromUtf8(after))
               .toUtf8() +
           end;
}

QString shown(const reg::HistoryLine& l) {
    return QStringList{l.receipt, l.field, l.before, l.after}.join(u'|');
}

QStringList shownLines(const std::vector<reg::HistoryLine>& lines) {
    QStringList out;
    for (const reg::HistoryLine& l : lines)
        out << shown(l);
    return out;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}


// What the database noted of the old file it read in: lines and damaged places.
std::pair<int64_t, int64_t> importNoted(const QString& path) {
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return {-1, -1};
    Result<sql::Statement> st = db->prepare("SELECT sum(lines), sum(damaged) FROM history_imports");
    if (!st || !st->step().value_or(false))
        return {-1, -1};
    return {st->integer(0), st->integer(1)};
}

reg::HistoryLine lineOf(const char* receipt) {
    return {"2025-03-07T14:05:09+03:00", "anna", "desk1", receipt, reg::action::edit, "Цена", "1", "2"};
}

} // namespace

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void oldJournalIsReadIn_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("damaged");
        const QByteArray head = kBom + kNames;
        const QByteArray l1 = line(0, "1", "Цена", "100", "200"), l3 = line(3, "3", "Цена", "300", "400"),
                         l4 = line(4, "4", "Цена", "4", "5"), l5 = line(5, "5", "IMEI", "", "35"),
                         l6 = line(6, "6", "Цена", "6", "7"), l7 = line(7, "7", "Цена", "7", "8");
        const QString s1 = "1|Цена|100|200", s3 = "3|Цена|300|400", s4 = "4|Цена|4|5", s5 = "5|IMEI||35",
                      s6 = "6|Цена|6|7", s7 = "7|Цена|7|8";
        QTest::newRow("whole lines") << head + l1 + l3 << QStringList{s1, s3} << 0;
        QTest::newRow("an unclosed quote hides no later line")
            << head + l1 + line(2, "9", "Ф.И.О.", "\"Иванов", "x") + l3 + l4 + l5 + l6 + l7
            << QStringList{s1, s3, s4, s5, s6, s7} << 1;
        QTest::newRow("a quote cut short, the next line appended behind it")
            << head + l1 + QByteArray("2025-03-07T10:02:00+03:00;anna;desk1;9;изменение;Ф.И.О.;\"Ива") + l3 + l4
            << QStringList{s1, s3, s4} << 1;
        QTest::newRow("a line cut short runs into no other")
            << head + l1 + line(2, "9", "Цена", "1", "", "").chopped(1) + l3 + l4 << QStringList{s1, s3, s4} << 1;
        QTest::newRow("cut short at a field's end")
            << head + l1 + QByteArray("2025-03-07T10:02:00+03:00;anna;desk1;9;изменение;") + l3 << QStringList{s1, s3}
            << 1;
        QTest::newRow("cut short within its time")
            << head + l1 + QByteArray("2025-03-0") + l3 << QStringList{s1, s3} << 1;
        QTest::newRow("line breaks of CR LF")
            << kBom + kNames.chopped(1) + "\r\n" + l1.chopped(1) + "\r\n" + l3.chopped(1) + "\r\n"
            << QStringList{s1, s3} << 0;
        QTest::newRow("column names without a byte-order mark") << kNames + l1 << QStringList{s1} << 0;
        QTest::newRow("no column names") << l1 + l3 << QStringList{s1, s3} << 0;
        QTest::newRow("a line of nine fields gives its first eight")
            << head + l1.chopped(1) + ";more\n" + l3 << QStringList{s1, s3} << 0;
        QTest::newRow("a line of fewer fields is left out")
            << head + QByteArray("2025-03-07T10:02:00+03:00;anna;desk1;9\n") + l3 << QStringList{s3} << 1;
        QTest::newRow("a line break in quotes stays in its text")
            << head + line(1, "1", "Ф.И.О.", "\"a\nb;\"\"c\"\"\"", "'=d") << QStringList{"1|Ф.И.О.|a\nb;\"c\"|=d"}
            << 0;
        QTest::newRow("apostrophes taken off once")
            << head + line(1, "1", "Цена", "''x", "'-") << QStringList{"1|Цена|'x|-"} << 0;
        QTest::newRow("text after a closing quote")
            << head + line(1, "1", "Ф.И.О.", "\"a\"b", "c") + l3 << QStringList{s3} << 1;
        QTest::newRow("the last line without its line break") << head + l1 + l3.chopped(1) << QStringList{s1} << 1;
        QTest::newRow("only the column names") << head << QStringList{} << 0;
        QTest::newRow("an empty file") << QByteArray() << QStringList{} << 0;
    }
    void oldJournalIsReadIn() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(int, damaged);
        QTemporaryDir dir;
        writeBytes(dir.filePath("history.csv"), bytes);
        const QString path = dir.filePath("orlakt.db");
        QCOMPARE(shownLines(reg::readHistory(path)), lines);
        QCOMPARE(importNoted(path), std::make_pair(int64_t(lines.size()), int64_t(damaged)));
        // Every line under its own receipt.
        for (const QString& l : lines)
            QCOMPARE(shownLines(reg::recordHistory(path, l.section(u'|', 0, 0))), QStringList{l});
    }

    // Read piece by piece: lines across the pieces' ends, and damaged ones among them.
    void largeOldJournalIsReadWhole() {
        QTemporaryDir dir;
        QByteArray bytes = kBom + kNames;
        QStringList want;
        const QByteArray value(60, 'v');
        for (int i = 1; i <= 120000; ++i) {
            const QByteArray receipt = QByteArray::number(i);
            if (i % 25000 == 0) {
                bytes += line(1, receipt, "Ф.И.О.", "\"cut", "", ""); // never closed, run into the next
                continue;
            }
            bytes += line(i % 60, receipt, "Ф.И.О.", value, receipt);
            want << QStringLiteral("%1|Ф.И.О.|%2|%1").arg(i).arg(QString::fromLatin1(value));
        }
        QVERIFY(bytes.size() > 3 * (4 << 20));
        writeBytes(dir.filePath("history.csv"), bytes);
        const QString path = dir.filePath("orlakt.db");
        QCOMPARE(shownLines(reg::readHistory(path)), want);
        QCOMPARE(importNoted(path), std::make_pair(int64_t(want.size()), int64_t(4)));
    }

    // The file read in is kept beside the database under a name of its own, its owner's only; a
    // read in stopped before that is not read in twice.
    void oldJournalIsReadInOnce() {
        const Umask mask{0};
        QTemporaryDir dir;
        const QString csv = dir.filePath("history.csv");
        writeBytes(csv, kBom + kNames + line(0, "1", "Цена", "1", "2"));
        QVERIFY(::chmod(QFile::encodeName(csv).constData(), 0644) == 0);
        const QString path = dir.filePath("orlakt.db");
        QCOMPARE(reg::readHistory(path).size(), size_t(1));
        QVERIFY(!QFile::exists(csv));
        const QString kept = dir.filePath("history.csv.imported");
        QCOMPARE(modeOf(kept), mode_t(0600));
        QCOMPARE(modeOf(path), mode_t(0600));
        // As if the program had been stopped between its commit and the move.
        QVERIFY(QFile::rename(kept, csv));
        QCOMPARE(reg::readHistory(path).size(), size_t(1));
        QVERIFY(!QFile::exists(csv) && QFile::exists(kept));
        // Another old journal brought in later is read in too, and kept beside the first.
        writeBytes(csv, kBom + kNames + line(1, "2", "Цена", "3", "4"));
        QCOMPARE(reg::readHistory(path).size(), size_t(2));
        QVERIFY(QFile::exists(dir.filePath("history.csv.imported-2")));
    }

    void journalFilesAreTheOwnersOnly() {
        const Umask mask{0};
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        QCOMPARE(reg::appendHistory(path, {lineOf("1")}), QString());
        QCOMPARE(modeOf(path), mode_t(0600));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"orlakt.db"});
    }

    void readingMakesNoJournal() {
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        QVERIFY(reg::readHistory(path).empty());
        QVERIFY(reg::recordHistory(path, "1").empty());
        QVERIFY(reg::deletedRecords(path).empty());
        QCOMPARE(reg::settleJournal(path), QString());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // A save stopped after its lines were written: they stand if the register beside the journal
    // is the one the save wrote, and fall otherwise; a reader judges as the next save does.
    void pendingSaveIsJudgedByTheRegister_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("new file, put in place") << false << true;
        QTest::newRow("new file, not put in place") << false << false;
        QTest::newRow("written in place") << true << true;
        QTest::newRow("in place, never begun") << true << false;
    }
    void pendingSaveIsJudgedByTheRegister() {
        QFETCH(bool, inPlace);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        const QString registerPath = dir.filePath("base.dat");
        writeBytes(registerPath, "old register");
        writeBytes(dir.filePath("next.dat"), "new register");
        const std::optional<FileIdentity> before = identityOf(registerPath);
        const std::optional<FileIdentity> after = inPlace ? std::nullopt : identityOf(dir.filePath("next.dat"));
        {
            Result<std::optional<reg::Journal>> journal = reg::Journal::open(path, reg::Journal::Open::Create);
            QVERIFY(journal && *journal);
            QVERIFY((*journal)->addDone({lineOf("1")}));
            QVERIFY((*journal)->addPending({lineOf("2"), lineOf("3")}, before, after));
        }
        if (replaced && inPlace) {
            writeBytes(registerPath, "new content");
        } else if (replaced) {
            QVERIFY(::rename(QFile::encodeName(dir.filePath("next.dat")).constData(),
                             QFile::encodeName(registerPath).constData()) == 0);
        }
        const QStringList done{"1|Цена|1|2"};
        const QStringList all{"1|Цена|1|2", "2|Цена|1|2", "3|Цена|1|2"};
        QCOMPARE(shownLines(reg::readHistory(path)), replaced ? all : done);
        QCOMPARE(reg::settleJournal(path), QString());
        QCOMPARE(shownLines(reg::readHistory(path)), replaced ? all : done);
        // Judged once: a register written later by someone else does not change it.
        writeBytes(registerPath, "someone else's");
        QCOMPARE(reg::settleJournal(path), QString());
        QCOMPARE(shownLines(reg::readHistory(path)), replaced ? all : done);
    }

    void journalRows() {
        // Stored as they are, one row per line: no quoting, no apostrophe before a formula.
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        const reg::HistoryLine
            a{"2025-03-07T14:05:09+03:00", "anna", "desk1", "7", "изменение", "Ф.И.О.", "Иванов; И.", "=1+2"};
        const reg::HistoryLine
            b{"2025-03-07T14:06:00+03:00", "anna", "desk1", "7", "изменение", "Цена", "'100", "\"-\"\nx"};
        QCOMPARE(reg::appendHistory(path, {a}), QString());
        QCOMPARE(reg::appendHistory(path, {b}), QString());
        QCOMPARE(storedRows(path), (std::vector<QStringList>{{"2025-03-07T14:05:09+03:00", "anna", "desk1", "7",
                                                              "изменение", "Ф.И.О.", "Иванов; И.", "=1+2"},
                                                             {"2025-03-07T14:06:00+03:00", "anna", "desk1", "7",
                                                              "изменение", "Цена", "'100", "\"-\"\nx"}}));
        const std::vector<reg::HistoryLine> back = reg::readHistory(path);
        QCOMPARE(int(back.size()), 2);
        QCOMPARE(back[0].before, a.before);
        QCOMPARE(back[0].after, a.after);
        QCOMPARE(back[1].before, b.before);
        QCOMPARE(back[1].after, b.after);
        QCOMPARE(reg::recordHistory(path, "7").front().field, QStringLiteral("Цена")); // newest first
    }

    void oldJournalBytesAreReadIn() {
        // As earlier versions wrote it, built by hand: UTF-8 with a byte-order mark, the column
        // names, ";" between fields, a text with ";" or quotes in quotes, a text that starts like a
        // formula behind an apostrophe; and a last line cut short by a save that died appending it.
        QTemporaryDir dir;
        const QString path = dir.filePath("orlakt.db");
        QFile file(dir.filePath("history.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xEF\xBB\xBF") +
                   QStringLiteral("Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n"
                                  "2025-03-07T14:05:09+03:00;anna;desk1;7;изменение;Ф.И.О.;\"Иванов; И.\";'=1+2\n"
                                  "2025-03-07T14:06:00+03:00;anna;desk1;7;изменение;Цена;''100;\"\"\"-\"\"\nx\"\n"
                                  "2025-03-07T14:07:00+03:00;anna;desk1;7;изм")
                       .toUtf8());
        file.close();
        const std::vector<reg::HistoryLine> back = reg::readHistory(path);
        QCOMPARE(int(back.size()), 2); // the line cut short is left out
        QCOMPARE(back[0].before, QStringLiteral("Иванов; И."));
        QCOMPARE(back[0].after, QStringLiteral("=1+2"));
        QCOMPARE(back[1].before, QStringLiteral("'100"));
        QCOMPARE(back[1].after, QStringLiteral("\"-\"\nx"));
        QCOMPARE(reg::recordHistory(path, "7").front().field, QStringLiteral("Цена")); // newest first
        QCOMPARE(storedRows(path).size(), size_t(2));
        // Read in once: the file is kept under another name, and reading again adds nothing.
        QVERIFY(!file.exists());
        QVERIFY(QFile::exists(dir.filePath("history.csv.imported")));
        QCOMPARE(int(reg::readHistory(path).size()), 2);
    }

    // A deleted record's lines come from its row in the file the save replaces, read alone; where
    // that row holds another record, the file is searched for it.
    void deletionJournalsTheRecordDeleted_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("client");
        auto rec = [](const char* no, const char* client) {
            return recordBytes(fieldsOf(registerRow(no, client)), 9);
        };
        QTest::newRow("at its row") << rec("1", "Первый") + rec("2", "Второй") + rec("3", "Третий") << 2 << "2"
                                    << "Второй";
        // A register from elsewhere may hold a number twice: the second is the one deleted.
        QTest::newRow("the second of one number")
            << rec("5", "Первый") + rec("5", "Второй") + rec("3", "Третий") << 2 << "5"
            << "Второй";
        // A record with nothing in it is not loaded: the grid's rows stand one above the file's.
        QTest::newRow("behind a record not loaded")
            << rec("1", "Первый") + QByteArray(1128, '\0') + rec("3", "Третий") << 2 << "3"
            << "Третий";
    }
    void deletionJournalsTheRecordDeleted() {
        QFETCH(QByteArray, file);
        QFETCH(int, row);
        QFETCH(QString, receipt);
        QFETCH(QString, client);
        QTemporaryDir dir;
        const QString path = dir.filePath("base.dat");
        writeBytes(path, file);
        CellStore cells(reg::kColumns);
        reg::RepairRecord buffer;
        QVERIFY(reg::openRegister(path, cells, 1, buffer));
        cells.watch(reg::ReceiptNo);
        reg::removeRecord(cells, row);
        reg::RecordSettings settings;
        settings.nextReceiptNo = 9;
        const std::vector<reg::HistoryLine> lines =
            reg::changesOfSave(path, cells, settings, {}, {}, QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)),
                               {QStringLiteral("anna"), QStringLiteral("desk1")});
        QStringList removed;
        for (const reg::HistoryLine& l : lines)
            if (l.action == reg::action::removal && l.field == QStringLiteral("Ф.И.О."))
                removed << l.receipt + QLatin1Char('|') + l.before;
        QCOMPARE(removed, QStringList{receipt + QLatin1Char('|') + client});
    }
};

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
