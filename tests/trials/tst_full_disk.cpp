// Every writer of the program on a real full file system: a tmpfs of 1 MiB mounted in a mount
// namespace of this process's own (it takes root), filled to its last byte. Each write must say that
// it failed, and the file it was to replace stays byte for byte; the lock and the day's backup copy
// leave nothing half-written.
#include "app/program.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"
#include "settings/windows/unit10.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "toolkit/memo.h"
#include "toolkit/stringgrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The mount point of the small file system, or why there is none.
QString g_mount;
QString g_skip;

// Mounts the file system; runs before the application object exists, while the process has one
// thread (a process with more cannot have a mount namespace of its own).
void mountSmallFileSystem() {
    if (::geteuid() != 0) {
        g_skip = QStringLiteral(
            "not run as root: a file system of its own takes a mount namespace, which takes root");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        g_skip = QStringLiteral("no mount namespace of its own (unshare: %1)")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // Nothing mounted here may reach the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_skip =
            QStringLiteral("cannot make the mounts private (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    QByteArray point = QFile::encodeName(QDir::tempPath()) + "/orlakt-full-XXXXXX";
    if (!::mkdtemp(point.data())) {
        g_skip = QStringLiteral("cannot make a mount point (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount("tmpfs", point.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
        g_skip = QStringLiteral("cannot mount a tmpfs (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::rmdir(point.constData());
        return;
    }
    g_mount = QFile::decodeName(point);
}

void unmountSmallFileSystem() {
    if (g_mount.isEmpty())
        return;
    const QByteArray point = QFile::encodeName(g_mount);
    ::umount2(point.constData(), MNT_DETACH);
    ::rmdir(point.constData());
}

QByteArray record(const char* receiptNo, const char* client, int32_t next) {
    QByteArray r(reg::kRecordSize, '\0');
    auto put = [&r](int field, const char* text) {
        const int n = int(std::strlen(text));
        r[field * reg::kFieldSize] = char(n);
        std::memcpy(r.data() + field * reg::kFieldSize + 1, text, size_t(n));
    };
    put(reg::ReceiptNo, receiptNo);
    put(reg::ClientName, client);
    put(reg::Readiness, "-");
    for (int i = 0; i < 4; ++i)
        r[reg::kNextReceiptNoOffset + i] = char((uint32_t(next) >> (8 * i)) & 0xFF);
    return r;
}

// The files the program finds at its start: every one of them is one some writer replaces.
const QList<std::pair<QString, QByteArray>>& oldFiles() {
    static const QList<std::pair<QString, QByteArray>> files = {
        {QStringLiteral("base.dat"), record("1", "Old client", 3) + record("2", "Other", 3)},
        {QStringLiteral("font.dat"), QByteArray(144, '\x01')},
        {QStringLiteral("color.dat"), QByteArray::fromHex("00800000ff000000ffff00000b0000ff01000000")},
        {QStringLiteral("kvit.dat"), QByteArrayLiteral("old receipt text\r\n")},
        {QStringLiteral("garant.dat"), QByteArrayLiteral("old warranty\r\n")},
    };
    return files;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes every byte the file system has left, and gives it back when it goes.
class Filler {
public:
    explicit Filler(const QString& folder) : m_path(folder + QStringLiteral("/filler")) {
        const QByteArray name = QFile::encodeName(m_path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            qFatal("cannot make the filler: %s", std::strerror(errno));
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        m_full = errno == ENOSPC;
        ::close(fd);
    }
    ~Filler() { QFile::remove(m_path); }
    bool full() const { return m_full; }

private:
    QString m_path;
    bool m_full = false;
};

void click(QDialog* dialog, const char* button) {
    auto* b = dialog->findChild<QPushButton*>(QLatin1String(button));
    if (!b)
        qFatal("no button %s", button);
    b->click();
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

    QString m_folder;
    ScriptedPrompts m_prompts;
    std::unique_ptr<Program> m_program;

private slots:
    void init() {
        if (g_mount.isEmpty())
            QSKIP(qPrintable(g_skip));
        m_folder = g_mount + QStringLiteral("/data");
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        for (const auto& [name, bytes] : oldFiles()) {
            QFile f(m_folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        m_prompts = ScriptedPrompts();
        m_program = std::make_unique<Program>(m_folder, m_prompts,
                                              [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        TForm1& m = m_program->form1();
        m.Timer1Timer();
        if (m.Timer2->isActive())
            m.Timer2Timer();
        QCOMPARE(m.RecordCount, 2);
        QVERIFY(m_prompts.messages().isEmpty());
    }
    void cleanup() {
        m_program.reset();
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
    }

    // The lock is the first file a start writes. On a full file system it cannot be written: the
    // program starts all the same, writes nothing, and leaves no lock file that names no one, which
    // would turn the next start away.
    void startOnAFullFileSystem() {
        m_program.reset();
        const QString lock = m_folder + QStringLiteral("/.orlakt.lock");
        QVERIFY(!QFile::exists(lock));
        {
            Filler filler(m_folder);
            QVERIFY2(filler.full(), "the file system did not fill up");
            ScriptedPrompts prompts;
            Program program(m_folder, prompts, [] { return QDateTime(QDate(2025, 3, 8), QTime(9, 0, 0)); });
            QVERIFY(program.started());
            TForm1& m = program.form1();
            m.Timer1Timer();
            if (m.Timer2->isActive())
                m.Timer2Timer();
            QCOMPARE(m.RecordCount, 2);
            QVERIFY(prompts.messages().isEmpty());
            // A program killed now must not leave a lock that names no one.
            QVERIFY2(!QFile::exists(lock) || readAll(lock).size() > 0, "an empty lock file while it runs");
            for (const auto& [name, bytes] : oldFiles())
                QVERIFY2(readAll(m_folder + QLatin1Char('/') + name) == bytes,
                         qPrintable(name + QStringLiteral(" changed")));
        }
        QVERIFY2(!QFile::exists(lock) || readAll(lock).size() > 0, "an empty lock file was left");
        ScriptedPrompts prompts;
        Program again(m_folder, prompts, [] { return QDateTime(QDate(2025, 3, 8), QTime(9, 1, 0)); });
        QVERIFY(again.started());
        QVERIFY(prompts.messages().isEmpty());
    }

    // The day's first save keeps the replaced register in backup/. On a full file system the save
    // fails; what backup/ holds then is nothing of that day, or the old register whole. With room
    // again the copy is the old register byte for byte.
    void dailyBackupOnAFullFileSystem() {
        TForm1& m = m_program->form1();
        m.StringGrid1->setCell(reg::ClientName, 1, "New client");
        const QString copy = m_folder + QStringLiteral("/backup/base-2025-03-07.dat");
        const QByteArray old = oldFiles().front().second;
        {
            Filler filler(m_folder);
            QVERIFY2(filler.full(), "the file system did not fill up");
            m.Save();
        }
        QVERIFY(m_prompts.messages().contains(QStringLiteral("Ошибка при сохраниении базы")));
        QCOMPARE(readAll(m_folder + QStringLiteral("/base.dat")), old);
        QVERIFY2(!QFile::exists(copy) || readAll(copy) == old, "a partial backup copy");
        m_prompts.clearCalls();
        m.Save();
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(readAll(copy), old);
        QVERIFY(readAll(m_folder + QStringLiteral("/base.dat")) != old);
    }

    void everyWriterOnAFullFileSystem_data() {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QStringList>("messages"); // what the program says, in order
        QTest::addColumn<int>("errors");           // how many failures the default error box shows
        const QString saveFailed = QStringLiteral("Ошибка при сохраниении базы");
        QTest::newRow("register: an edited row saved") << "register" << QStringList{saveFailed} << 0;
        QTest::newRow("font.dat: the grid's font button") << "font" << QStringList{} << 1;
        QTest::newRow("color.dat: general settings Ок") << "color" << QStringList{saveFailed} << 1;
        QTest::newRow("kvit.dat: receipt settings Ок") << "receipt" << QStringList{} << 1;
        QTest::newRow("garant.dat: warranty settings Ok") << "warranty" << QStringList{} << 1;
    }
    void everyWriterOnAFullFileSystem() {
        QFETCH(QString, writer);
        QFETCH(QStringList, messages);
        QFETCH(int, errors);
        TForm1& m = m_program->form1();
        m_program->form7().Memo1->setPlainText(QStringLiteral("new receipt text"));
        m_program->form9().Memo1->setPlainText(QString(3000, QLatin1Char('w')));
        m.StringGrid1->setCell(reg::ClientName, 1, "New client");
        auto write = [&] {
            if (writer == QLatin1String("register")) {
                m.Save();
            } else if (writer == QLatin1String("font")) {
                m_prompts.answerFont(std::nullopt); // cancelled: the fonts are written all the same
                m.Button3->click();
            } else {
                m_prompts.answerExec([](QDialog* dialog) {
                    if (auto* fill = dialog->findChild<QAbstractButton*>(QStringLiteral("CheckBox1")))
                        fill->setChecked(false); // the file holds fill on
                    click(dialog, "BitBtn1");
                });
                (writer == QLatin1String("color")     ? m.N13
                 : writer == QLatin1String("receipt") ? m.N8
                                                      : m.N12)
                    ->trigger();
            }
        };
        m_prompts.clearCalls();
        {
            Filler filler(m_folder);
            QVERIFY2(filler.full(), "the file system did not fill up");
            write();
        }
        QCOMPARE(m_prompts.messages(), messages);
        QCOMPARE(m_prompts.errors().size(), errors);
        for (const auto& [name, bytes] : oldFiles())
            QVERIFY2(readAll(m_folder + QLatin1Char('/') + name) == bytes,
                     qPrintable(name + QStringLiteral(" changed")));
        // Nothing but the program's own files is left behind (its lock is there while it runs).
        QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
        for (const auto& [name, bytes] : oldFiles())
            names.removeAll(name);
        names.removeAll(QStringLiteral(".orlakt.lock"));
        QVERIFY2(names.isEmpty(), qPrintable(names.join(QStringLiteral(", "))));

        // With room again, the same write goes through: it was this file the write was to replace.
        m_prompts.clearCalls();
        write();
        QVERIFY(m_prompts.messages().isEmpty());
        QCOMPARE(m_prompts.errors().size(), 0);
        const QString target = writer == QLatin1String("register")  ? QStringLiteral("base.dat")
                               : writer == QLatin1String("font")    ? QStringLiteral("font.dat")
                               : writer == QLatin1String("color")   ? QStringLiteral("color.dat")
                               : writer == QLatin1String("receipt") ? QStringLiteral("kvit.dat")
                                                                    : QStringLiteral("garant.dat");
        for (const auto& [name, bytes] : oldFiles())
            if (name == target)
                QVERIFY(readAll(m_folder + QLatin1Char('/') + name) != bytes);
    }
};

int main(int argc, char** argv) {
    mountSmallFileSystem();
    int status;
    {
        QApplication app(argc, argv);
        TestFullDisk test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    }
    unmountSmallFileSystem();
    return status;
}

#include "tst_full_disk.moc"
