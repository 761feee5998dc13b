// The two exports run as a job on a thread of its own, watched through its progress: the rows
// counted to the total, a stop before the last step (the file put in place) leaving an older file
// as it was and nothing else behind, and the file in place once the watcher lets it finish.
#include "core/cellstore.h"
#include "core/progress.h"
#include "core/result.h"
#include "core/sheetfile.h"
#include "core/tablefile.h"
#include "filesupport.h"
#include "register/columns.h"
#include "register/record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

constexpr int kRows = 20000; // several pieces of either file

const CellStore& bigRegister() {
    static const CellStore cells = [] {
        CellStore c(reg::kColumns);
        for (int col = 0; col < reg::kColumns; ++col)
            c.setCell(col, 0, w(reg::header(col).toUtf8().constData()));
        for (int r = 1; r <= kRows; ++r) {
            const std::vector<std::string> row = distinctRow(r);
            for (size_t col = 0; col < row.size(); ++col)
                c.setCell(int(col), r, row[col]);
        }
        return c;
    }();
    return cells;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExportProgress : public QObject {
    Q_OBJECT
private slots:
    void stopAndFinish_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("word"); // what the watcher says, and when
        for (const char* file : {"r.csv", "r.xlsx"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, stopped at once").arg(file))) << file << "stop at once";
            QTest::newRow(qPrintable(QStringLiteral("%1, stopped at the last step").arg(file)))
                << file << "stop last";
            QTest::newRow(qPrintable(QStringLiteral("%1, let finish").arg(file))) << file << "finish";
        }
    }
    void stopAndFinish() {
        QFETCH(QString, file);
        QFETCH(QString, word);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old export");
        old.close();
        const std::vector<int> rows = table::registerRows(kRows);
        Progress progress(Progress::Leave::Held);
        Result<int> written = 0;
        std::thread job([&] {
            written = file.endsWith(QLatin1String(".csv"))
                          ? table::write(path, bigRegister(), rows, &progress)
                          : sheet::write(path, bigRegister(), rows, reg::sheetColumns(), &progress);
            progress.ended();
        });
        if (word == QLatin1String("stop at once"))
            QVERIFY(progress.stop());
        // Held, the job waits at its last step for the word (or ends, stopped).
        QVERIFY(progress.waitForWordOrEnd(std::chrono::minutes(2)));
        if (word != QLatin1String("stop at once")) {
            QVERIFY(progress.waiting());
            QCOMPARE(progress.done(), progress.total());
            QVERIFY(progress.total() >= kRows);
            QCOMPARE(readAll(path), QByteArray("old export")); // nothing in place yet
        }
        if (word == QLatin1String("finish"))
            progress.finish();
        else if (word == QLatin1String("stop last"))
            QVERIFY(progress.stop());
        job.join();
        QVERIFY(!progress.stop()); // ended: there is nothing to stop any more
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
        if (word == QLatin1String("finish")) {
            QCOMPARE(written, Result<int>(kRows));
            QVERIFY(readAll(path).size() > 1000000);
        } else {
            QVERIFY(!written);
            QVERIFY(progress.stopped());
            QCOMPARE(readAll(path), QByteArray("old export"));
        }
    }

    // Without a watcher holding it, the job finishes by itself; stopped first, it writes nothing.
    void freeJob() {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.xlsx");
        Progress free;
        QCOMPARE(sheet::write(path, bigRegister(), {1, 2, 3}, reg::sheetColumns(), &free), Result<int>(3));
        QVERIFY(QFile::exists(path));
        Progress stopped;
        QVERIFY(stopped.stop());
        QVERIFY(!table::write(dir.filePath("r.csv"), bigRegister(), {1, 2, 3}, &stopped));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    }
};

QTEST_GUILESS_MAIN(TestExportProgress)
#include "tst_export_progress.moc"
