// Settings files that are not regular files: a FIFO nobody writes to, a link to /dev/zero or to
// /dev/urandom, a folder. Each is a file that cannot be read: the start neither waits nor grows,
// says nothing, and keeps what it has without the file.
#include "core/colors.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "testsupport.h"
#include "toolkit/memo.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Ends the test program with a message when a start takes longer than any start may, or holds
// more memory than it ever needs: a start that waits on a FIFO never comes back by itself, and
// one that reads /dev/zero would take all the memory of the machine.
class Watchdog {
public:
    explicit Watchdog(const QString& what) : m_what(what.toStdString()) {
        m_thread = std::thread([this] {
            for (int i = 0; i < 300 && !m_done; ++i) {
                if (residentBytes() > 2.0 * (1 << 30)) {
                    std::fprintf(stderr, "FAIL: the start holds over 2 GiB reading %s\n", m_what.c_str());
                    std::_Exit(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!m_done) {
                std::fprintf(stderr, "FAIL: the start still reads %s after 6 s\n", m_what.c_str());
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        m_done = true;
        m_thread.join();
    }

private:
    std::string m_what;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Puts the odd file in the folder in place of `name`.
void makeOdd(const Fixture& f, const QString& name, const QString& kind) {
    const QByteArray path = QFile::encodeName(f.path(name));
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(path.constData(), 0644) == 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
    else if (kind == QLatin1String("urandom"))
        QVERIFY(::symlink("/dev/urandom", path.constData()) == 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(f.path(name)));
}

} // namespace

class TestOddFiles : public QObject {
    Q_OBJECT
private slots:
    void settingsFileThatIsNoRegularFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : {"kvit.dat", "garant.dat", "font.dat", "color.dat"})
            for (const char* kind : {"fifo", "zero", "urandom", "folder"})
                QTest::addRow("%s as %s", name, kind) << QString::fromLatin1(name) << QString::fromLatin1(kind);
    }
    void settingsFileThatIsNoRegularFile() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        Fixture f;
        f.writeFile("base.dat", oneRecordRegister());
        f.writeFile("kvit.dat", "receipt line\r\n");
        f.writeFile("garant.dat", "warranty line\r\n");
        QFile::remove(f.path(name));
        makeOdd(f, name, kind);
        {
            Watchdog watchdog(name);
            f.start();
            f.tick();
        }

        TForm1& m = f.main();
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(m.RecordCount, 1);
        const QStringList warranty = f.program->form9().Memo1->lines();
        const QStringList receiptLines = f.program->form7().Memo1->lines();
        if (name == QLatin1String("garant.dat")) {
            QVERIFY(warranty.isEmpty());
            QCOMPARE(receiptLines, QStringList{QStringLiteral("receipt line")});
        } else if (name == QLatin1String("kvit.dat")) {
            QVERIFY(receiptLines.isEmpty());
            QCOMPARE(warranty, QStringList{QStringLiteral("warranty line")});
        } else {
            QCOMPARE(warranty, QStringList{QStringLiteral("warranty line")});
            QCOMPARE(receiptLines, QStringList{QStringLiteral("receipt line")});
        }
        if (name == QLatin1String("font.dat")) {
            // The designed font stays.
            QCOMPARE(m.StringGrid1->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(m.StringGrid1->font().pixelSize(), 11);
        }
        if (name == QLatin1String("color.dat")) {
            // The start values stay.
            QCOMPARE(m.RowFill, uint8_t(1));
            QCOMPARE(m.ColorReady, colors::kGreen);
            QCOMPARE(m.ColorIssued, colors::kInactiveBorder);
        }
    }
};

QTEST_MAIN(TestOddFiles)
#include "tst_odd_files.moc"
