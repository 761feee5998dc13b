// A register the program may not replace (not read whole at start, or put in place by someone
// else since) is moved aside before a save, and the user is told so. A program killed while that
// message is shown (a real child process, SIGKILL) has left the new register in place: the next
// start finds the record taken in, and the old file under its new name.
#include "register/record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QByteArray recordOf(int receipt, const char* client, int next) {
    QByteArray r(reg::kRecordSize, '\0');
    const QByteArray no = QByteArray::number(receipt);
    r[0] = char(no.size());
    std::memcpy(r.data() + 1, no.constData(), size_t(no.size()));
    const qsizetype length = qsizetype(std::strlen(client));
    r[reg::kFieldSize] = char(length);
    std::memcpy(r.data() + reg::kFieldSize + 1, client, size_t(length));
    for (int i = 0; i < 4; ++i)
        r[reg::kNextReceiptNoOffset + i] = char((next >> (8 * i)) & 0xFF);
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPutAside : public QObject {
    Q_OBJECT
private slots:
    void killedWhileTheMessageIsShown_data() {
        QTest::addColumn<QByteArray>("how");
        QTest::newRow("not read at start") << QByteArray("unread");
        QTest::newRow("replaced since the start") << QByteArray("replaced");
    }
    void killedWhileTheMessageIsShown() {
        QFETCH(QByteArray, how);
        QTemporaryDir dir;
        const QString base = dir.filePath("base.dat");
        const QByteArray old = recordOf(1, "Old", 2) + recordOf(2, "Older", 3);
        if (how == "unread") {
            QVERIFY(::mkfifo(QFile::encodeName(base).constData(), 0600) == 0);
        } else {
            QFile f(base);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        const QByteArray child = ASIDE_CHILD, folder = QFile::encodeName(dir.path());
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::execl(child.constData(), child.constData(), folder.constData(), how.constData(), nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        const bool shown = ::poll(&p, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1 && c == 'm';
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        QVERIFY2(shown, "the child never showed the message");
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        // The new register is there, with the record taken in.
        const QByteArray now = readAll(base);
        const int records = how == "unread" ? 1 : 3;
        QCOMPARE(now.size(), qsizetype(records) * reg::kRecordSize);
        QCOMPARE(now.mid((records - 1) * reg::kRecordSize + reg::kFieldSize + 1, 8), QByteArray("Taken in"));
        // And the old file under the name the message gave it.
        const QString aside = dir.filePath(
            QStringLiteral("base.dat.%1-2025-03-07-14-05-09").arg(how == "unread" ? "unread" : "replaced"));
        struct stat st {};
        QVERIFY(::lstat(QFile::encodeName(aside).constData(), &st) == 0);
        if (how == "unread")
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(readAll(aside), old);
    }
};

QTEST_MAIN(TestPutAside)
#include "tst_put_aside.moc"
