// Every file writer against every real write failure: the writer reports the failure, the old file stays
// as it was (or the folder in its place stays a folder), and no temporary file is left behind.
#include "core/cellstore.h"
#include "core/result.h"
#include "filesupport.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "settings/colorfile.h"
#include "settings/fontfile.h"
#include "settings/textfile.h"
#include "writefailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Four writers from one table are crossed with the list of write failures, one test row for each
// pair. A row lays down an old file, runs its writer while a WriteFailureScope is alive, and
// judges the report, the old content and the folder listing only after that scope has closed. The
// rows carry the writer as an index into writers(), so the data function and the test must see the
// same table in the same order.
struct Writer {
    const char* name;
    QLatin1String file;
    // Writes well over the size limit's 100 bytes, so the limit stops it half-way.
    std::function<Result<void>(const QString& path)> write;
};

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all =
        {
            {"register", reg::kRegisterFileName,
             [](const QString& path) {
        CellStore cells(reg::kColumns);
        for (int r = 1; r <= 3; ++r) {
            const std::string no = std::to_string(r);
            // Columns after the second are empty views. The first view points into `no`, so that
            // string has to outlive the call below.
            std::string_view row[reg::kColumns] = {no, "client"};
            cells.setRow(r, row);
        }
        reg::RepairRecord buffer;
        const reg::SaveResult saved = reg::saveRegister(path, cells, {}, buffer);
        // The register's error is a structure of its own; only its message is carried over, so
        // that every writer in the table has the same result type.
        return saved ? Result<void>{} : failure(saved.error().message);
             }},
            {"fonts", settings::kFontFileName,
             [](const QString& path) { return settings::writeFontFile(path, settings::FontRecord{}); }},
            {"colours", settings::kColorFileName,
             [](const QString& path) {
        // 20 bytes: under any limit that lets the temporary file be made, so a smaller one.
        return settings::writeColorFile(path, settings::ColorRecordBytes{});
             }},
                                     {"receipt text", settings::kReceiptTextFileName,
                                      [](const QString& path) {
        // Forty times 14 characters are 560 bytes of text alone, far past the limit of 100.
        return settings::writeTextFile(path, std::vector<std::string>(40, "a line of text"));
                                      }},
        };
    return all;
}

qint64 limitFor(const Writer& w) {
    // A limit of 100 would let the 20 bytes of the colour file through and nothing would fail; 10
    // stops them half-way.
    return QLatin1String(w.file) == settings::kColorFileName ? 10 : 100;
}

} // namespace

class TestFileWriters : public QObject {
    Q_OBJECT
private slots:
    void failureLeavesTheOldFile_data() {
        QTest::addColumn<int>("writer");
        QTest::addColumn<WriteFailure>("failure");
        for (size_t w = 0; w < writers().size(); ++w)
            for (const WriteFailureRow& f : writeFailures())
                QTest::newRow(
                    qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(writers()[w].name), QLatin1String(f.name))))
                    << int(w) << f.failure;
    }
    void failureLeavesTheOldFile() {
        QFETCH(int, writer);
        QFETCH(WriteFailure, failure);
        const Writer& w = writers()[size_t(writer)];
        QTemporaryDir dir;
        const QString path = dir.filePath(w.file);
        const QByteArray old("the old file, whole");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        bool reported = false;
        {
            // The inner block bounds the failure: the checks below must read the folder without
            // it. A QSKIP returns from the function, which ends the scope as well.
            WriteFailureScope scope(failure, path, limitFor(w));
            if (scope.skipReason())
                QSKIP(qPrintable(*scope.skipReason()));
            const Result<void> written = w.write(path);
            // A failure with an empty message does not count as reported.
            reported = !written && !written.error().isEmpty();
        }
        QVERIFY(reported);
        if (failure == WriteFailure::FolderInPlace) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), old);
        }
        // Hidden files are listed too, since a temporary file whose name starts with a dot would
        // otherwise go unnoticed. Folders are not counted, hence 0 when a folder holds the place
        // and 1 for the old file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 failure == WriteFailure::FolderInPlace ? 0 : 1);
        // Once the failure is gone the same writer succeeds.
        if (failure == WriteFailure::FolderInPlace)
            QVERIFY(QDir(path).removeRecursively());
        QVERIFY(w.write(path));
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(QFileInfo(path).size() > 0);
    }
};

QTEST_MAIN(TestFileWriters)
#include "tst_file_writers.moc"
