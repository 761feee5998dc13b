// The parts' stock under kills: one writer, or two at once on the same database, working on the
// parts as the windows would, killed with SIGKILL at random moments (seeded: ORLAKT_TRIAL_SEED;
// ORLAKT_PARTS_KILLS trials, 40 by default). After every kill the database is whole, every part's
// stock is the sum of its movements and none is below zero.
#include "core/sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// One spawned process with the read end of a pipe from its stdout. The pid stays valid for kill()
// until the process is reaped, and reap() also closes the pipe, so each Child must be reaped just
// once, though the struct copies freely.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

int reap(Child& c);

// The writers of one trial, killed and reaped however the trial ends.
struct Writers {
    std::vector<Child> children;
    int killed = 0;
    void killAll() {
        // The children die in turn: with two writers, the second works on until the first has been
        // reaped. A writer that had already ended by itself is reaped too but not counted.
        for (Child& c : children) {
            ::kill(c.pid, SIGKILL);
            const int status = reap(c);
            killed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        }
        // Emptying the list makes a second call harmless: the destructor runs after an explicit
        // killAll() and would otherwise signal reaped pids and close the same descriptors twice.
        children.clear();
    }
    // A failing QVERIFY returns from the test at once; this keeps its writers from outliving the
    // trial.
    ~Writers() { killAll(); }
};

Child spawn(const QString& database, const QByteArray& seed) {
    // execv() takes writable char pointers, so the arguments live in named arrays, built before
    // the fork.
    QByteArray program(PARTS_CHILD), path = QFile::encodeName(database), s = seed;
    char* argv[] = {program.data(), path.data(), s.data(), nullptr};
    int fds[2];
    // Close-on-exec keeps a later writer from inheriting the earlier one's pipe. The copy dup2()
    // makes on stdout lacks the flag and so survives the exec.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        qFatal("fork: %s", std::strerror(errno));
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, fds[0]};
}

int reap(Child& c) {
    int status = 0;
    // Only an interrupted wait is tried again.
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(c.out);
    return status;
}

// Waits up to 30 seconds for one byte. If the child ends without writing, its end of the pipe
// closes: poll() still returns 1, but read() gives 0, so the result is false.
bool firstMovement(const Child& c) {
    pollfd p{c.out, POLLIN, 0};
    char b;
    return ::poll(&p, 1, 30000) == 1 && ::read(c.out, &b, 1) == 1;
}

// What is wrong with the database after a kill; empty when nothing is.
QString check(const QString& path, int64_t& movements) {
    Result<sql::Database> db = sql::Database::open(path, sql::Database::Open::Existing);
    if (!db)
        return db.error();
    // Gives the first column of the first row, or a null string when there is no row.
    auto one = [&](const char* query) -> Result<QString> {
        Result<sql::Statement> st = db->prepare(query);
        if (!st)
            return failure(st.error());
        const Result<bool> row = st->step();
        if (!row)
            return failure(row.error());
        return *row ? st->text(0) : QString();
    };
    const Result<QString> whole = one("PRAGMA integrity_check");
    if (!whole || *whole != QLatin1String("ok"))
        return QStringLiteral("integrity: %1").arg(whole ? *whole : whole.error());
    // A part without movements has no joined row, so its sum counts as 0: a stock of 3 would read
    // "7: 3 <> 0" for part 7. A negative stock is listed even when it equals its sum. With no such
    // part group_concat gives NULL, which reads as empty text.
    const Result<QString> wrong = one("SELECT group_concat(p.id || ': ' || p.on_hand || ' <> ' || "
                                      "coalesce(s.sum, 0)) FROM parts p LEFT JOIN (SELECT part, SUM(quantity) AS sum "
                                      "FROM part_movements GROUP BY part) s ON s.part = p.id "
                                      "WHERE p.on_hand <> coalesce(s.sum, 0) OR p.on_hand < 0");
    if (!wrong)
        return wrong.error();
    if (!wrong->isEmpty())
        return QStringLiteral("stock not the sum of its movements: %1").arg(*wrong);
    const Result<QString> count = one("SELECT count(*) FROM part_movements");
    if (!count)
        return count.error();
    // Set only when every check has passed; on an error the caller's value stays as it was.
    movements = count->toLongLong();
    return {};
}

} // namespace

class TestPartsTrials : public QObject {
    Q_OBJECT
private slots:
    void killedAtRandomMoments_data() {
        QTest::addColumn<int>("writers");
        QTest::newRow("one writer") << 1;
        QTest::newRow("two writers at once") << 2;
    }

    void killedAtRandomMoments() {
        QFETCH(int, writers);
        const quint64 seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                                 ? qEnvironmentVariable("ORLAKT_TRIAL_SEED").toULongLong()
                                 : 20270104;
        // A value that is not a number gives 0 kills, and the test then fails at its last check,
        // as no movement was added. With 40 kills and 5 movements at the start, that check needs
        // at least 46.
        const int kills = qEnvironmentVariableIsSet("ORLAKT_PARTS_KILLS")
                              ? qEnvironmentVariableIntValue("ORLAKT_PARTS_KILLS")
                              : 40;
        qInfo("seed %llu (ORLAKT_TRIAL_SEED), %d kills", seed, kills);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("orlakt.db"));
        Child setup = spawn(db, "setup");
        const int made = reap(setup);
        QVERIFY2(WIFEXITED(made) && WEXITSTATUS(made) == 0, "the parts could not be set up");
        // Adding the writer count gives the two rows different sequences from one seed. The seed
        // repeats the drawn numbers, not the exact point a writer has reached when killed.
        std::mt19937_64 random(seed + quint64(writers));
        int64_t before = 0;
        QCOMPARE(check(db, before), QString());
        QCOMPARE(before, int64_t(5));
        int64_t last = before;
        int killed = 0;
        for (int t = 0; t < kills; ++t) {
            Writers w;
            for (int n = 0; n < writers; ++n)
                w.children.push_back(spawn(db, QByteArray::number(qulonglong(random()))));
            // All writers must have reported before the delay starts, so that the kill falls on
            // working processes and not on their startup.
            for (const Child& c : w.children)
                QVERIFY2(firstMovement(c), "a writer ended before its first movement");
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 150000)(random)));
            // Called before the check, not left to the destructor, so that no writer is still
            // changing the database while it is read.
            w.killAll();
            killed += w.killed;
            int64_t movements = 0;
            const QString wrong = check(db, movements);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("trial %1: %2").arg(t).arg(wrong)));
            // Movements are never lost or undone once made.
            QVERIFY(movements >= last);
            last = movements;
        }
        // Two writers over 40 trials must give 80; a writer that ended by itself, even with
        // success, makes the count fall short.
        QCOMPARE(killed, kills * writers);
        // The writers did work between the kills.
        QVERIFY2(last > before + kills, qPrintable(QString::number(last)));
        qInfo("%lld movements made and kept", static_cast<long long>(last));
    }
};

QTEST_GUILESS_MAIN(TestPartsTrials)
#include "tst_parts_trials.moc"
