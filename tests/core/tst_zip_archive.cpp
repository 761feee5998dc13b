// The workbook's zip archive: its headers, descriptor and directory against bytes laid out by hand
// from the format's tables, an entry deflated in pieces read back whole by another reader
// (Python's zipfile), and the read-back check finding every kind of damage.
#include "core/osfile.h"
#include "core/ziparchive.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>


namespace {

QByteArray le(uint32_t v, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char(v >> (8 * i) & 0xFF);
    return b;
}

// A local header as the format's table lays it out: version 2.0, the flags, deflate, 1 January
// 1980 00:00, the checksum and sizes, the name, no extra field.
QByteArray localHeader(uint16_t flags, uint32_t crc, uint32_t packed, uint32_t plain, const QByteArray& name) {
    return le(0x04034b50, 4) + le(20, 2) + le(flags, 2) + le(8, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
           le(packed, 4) + le(plain, 4) + le(uint32_t(name.size()), 2) + le(0, 2) + name;
}

QByteArray directoryEntry(uint16_t flags, uint32_t crc, uint32_t packed, uint32_t plain, const QByteArray& name,
                          uint32_t at) {
    return le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(flags, 2) + le(8, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4) +
           le(packed, 4) + le(plain, 4) + le(uint32_t(name.size()), 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) +
           le(0, 4) + le(at, 4) + name;
}

QByteArray bytesOf(const std::string& s) {
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A small archive: "a.txt" ("hello") whole, "b.xml" ("<x></x>") in two pieces.
struct Small {
    zip::Archive archive;
    std::string bytes;
    zip::Piece first, second;
    Small() {
        archive.add(bytes, "a.txt", "hello");
        archive.begin(bytes, "b.xml");
        zip::Deflater deflater(1);
        deflater.deflate("<x>", false, first);
        deflater.deflate("</x>", true, second);
        for (const zip::Piece* p : {&first, &second}) {
            bytes += p->packed;
            archive.piece(*p);
        }
        archive.end(bytes);
        archive.finish(bytes);
    }
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestZipArchive : public QObject {
    Q_OBJECT
private slots:
    // Every byte but the streamed entry's pieces, by hand: "hello" deflates (zlib, fixed codes) to
    // cb 48 cd c9 c9 07 00, CRC-32 0x3610A686; "<x></x>" has CRC-32 0xA4A43182.
    void bytesAsTheTablesSay() {
        const Small s;
        const QByteArray pieces = bytesOf(s.first.packed) + bytesOf(s.second.packed);
        const auto packed = uint32_t(pieces.size());
        const QByteArray hello = QByteArray::fromHex("cb48cdc9c90700");
        QByteArray expected = localHeader(0, 0x3610A686, 7, 5, "a.txt") + hello;
        const auto second = uint32_t(expected.size());
        expected += localHeader(0x0008, 0, 0, 0, "b.xml") + pieces;
        expected += le(0x08074b50, 4) + le(0xA4A43182, 4) + le(packed, 4) + le(7, 4); // the data descriptor
        const auto directoryAt = uint32_t(expected.size());
        const QByteArray directory = directoryEntry(0, 0x3610A686, 7, 5, "a.txt", 0) +
                                     directoryEntry(0x0008, 0xA4A43182, packed, 7, "b.xml", second);
        expected += directory;
        expected += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(2, 2) + le(2, 2) +
                    le(uint32_t(directory.size()), 4) + le(directoryAt, 4) + le(0, 2);
        QCOMPARE(bytesOf(s.bytes).toHex(' '), expected.toHex(' '));
        QCOMPARE(s.archive.size(), uint64_t(expected.size()));
        QVERIFY(s.archive.fits());
        // A piece ended for what follows it ends with the full flush's empty stored block.
        QVERIFY(bytesOf(s.first.packed).endsWith(QByteArray::fromHex("0000ffff")));
        QCOMPARE(s.first.plainSize, 3u);
        QCOMPARE(s.first.crc, zip::crcOf("<x>"));
        QCOMPARE(zip::crcJoined(zip::crcOf("<x>"), zip::crcOf("</x>"), 4), 0xA4A43182u);
    }

    // Another reader finds both entries whole, the pieces one stream; and so does a larger entry of
    // many pieces, each deflated on its own.
    void readByPython() {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.zip");
        zip::Archive archive;
        std::string bytes;
        archive.add(bytes, "a.txt", "hello");
        archive.begin(bytes, "big.txt");
        zip::Deflater deflater(6);
        std::string all;
        for (int i = 0; i < 40; ++i) {
            std::string plain;
            for (int line = 0; line < 2000; ++line)
                plain += "piece " + std::to_string(i) + " line " + std::to_string(line) + "\n";
            all += plain;
            zip::Piece piece;
            deflater.deflate(plain, i == 39, piece);
            bytes += piece.packed;
            archive.piece(piece);
        }
        archive.end(bytes);
        archive.finish(bytes);
        QVERIFY(writeFile(path, bytesOf(bytes)));
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import hashlib, sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "assert z.testzip() is None\n"
                                "print(z.namelist(), z.read('a.txt').decode(), len(z.read('big.txt')),\n"
                                "      hashlib.sha256(z.read('big.txt')).hexdigest())"),
                 path});
        if (!p.waitForStarted())
            QSKIP("python3 is not installed: no other reader to read the archive back");
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QByteArray sum = QCryptographicHash::hash(bytesOf(all), QCryptographicHash::Sha256).toHex();
        QCOMPARE(p.readAllStandardOutput().trimmed(),
                 "['a.txt', 'big.txt'] hello " + QByteArray::number(qsizetype(all.size())) + " " + sum);
    }

    // The read-back finds the archive as written, and nothing else: a byte changed anywhere (in a
    // piece, in the whole entry, in a header, in the directory), a file cut short or grown, the
    // streamed entry's ending other than expected.
    void readBackFindsDamage_data() {
        QTest::addColumn<int>("at");     // a byte flipped there (-1: none)
        QTest::addColumn<int>("length"); // the file's length, less (negative) or more
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<bool>("whole");
        QTest::newRow("as written") << -1 << 0 << QByteArray("</x>") << true;
        QTest::newRow("ending other") << -1 << 0 << QByteArray("</y>") << false;
        QTest::newRow("whole entry's data") << 36 << 0 << QByteArray("</x>") << false;
        QTest::newRow("a header's checksum") << 14 << 0 << QByteArray("</x>") << false;
        QTest::newRow("the streamed header's name") << 42 + 30 << 0 << QByteArray("</x>") << false;
        QTest::newRow("first piece") << 78 << 0 << QByteArray("</x>") << false;
        QTest::newRow("cut short") << -1 << -1 << QByteArray("</x>") << false;
        QTest::newRow("grown") << -1 << 1 << QByteArray("</x>") << false;
    }
    void readBackFindsDamage() {
        QFETCH(int, at);
        QFETCH(int, length);
        QFETCH(QByteArray, ending);
        QFETCH(bool, whole);
        const Small s;
        QByteArray bytes = bytesOf(s.bytes);
        if (at >= 0)
            bytes[at] = char(bytes[at] ^ 0x20);
        bytes.resize(bytes.size() + length);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.zip");
        QVERIFY(writeFile(path, bytes));
        const int fd = os::openExisting(path);
        QVERIFY(fd >= 0);
        uint64_t read = 0;
        const bool got = zip::readsBack(fd, uint64_t(bytes.size()), s.archive, "b.xml", ending.toStdString(),
                                        [&](uint64_t plain) {
            read += plain;
            return true;
        });
        os::closeFile(fd);
        QCOMPARE(got, whole);
        if (whole)
            QCOMPARE(read, uint64_t(5 + 7));
    }

    // The directory, the descriptor and the end record are checked as well as the data: a change
    // in each, at the end of the file, is found.
    void readBackChecksTheDirectory_data() {
        QTest::addColumn<int>("fromEnd");
        QTest::newRow("the end record's directory place") << 6;
        QTest::newRow("an entry's place in the directory") << 22 + 5 + 4;
        QTest::newRow("the descriptor's size") << 22 + 102 + 1;
    }
    void readBackChecksTheDirectory() {
        QFETCH(int, fromEnd);
        const Small s;
        QByteArray bytes = bytesOf(s.bytes);
        bytes[bytes.size() - fromEnd] = char(bytes[bytes.size() - fromEnd] ^ 0x01);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.zip");
        QVERIFY(writeFile(path, bytes));
        const int fd = os::openExisting(path);
        QVERIFY(fd >= 0);
        QVERIFY(
            !zip::readsBack(fd, uint64_t(bytes.size()), s.archive, "b.xml", "</x>", [](uint64_t) { return true; }));
        os::closeFile(fd);
    }
};

QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_zip_archive.moc"
