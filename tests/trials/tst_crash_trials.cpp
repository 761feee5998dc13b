// Crash trials on real processes: a child saving a register of 100,000 records over an older one is
// killed with SIGKILL at random moments of the save and once before each system call of it. After
// every kill "base.dat" must be the old register or the new one byte for byte, and the next start
// must be clean: the register opens with all its records, and nothing else is left in the folder.
//
// ORLAKT_TRIAL_SEED sets the seed of the random moments (printed by every run), ORLAKT_TRIAL_KILLS
// the number of kills at random moments (200).
#include "register/record.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/ptrace.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kOld = 1; // the generation of the register on disk before each save
constexpr int kNew = 2; // the generation the child saves

enum class Outcome { Old, New, Torn, Missing };

const char* nameOf(Outcome o) {
    switch (o) {
    case Outcome::Old:
        return "old";
    case Outcome::New:
        return "new";
    case Outcome::Torn:
        return "neither old nor new";
    case Outcome::Missing:
        return "missing";
    }
    return "?";
}

// A started child: its process and the read end of its standard output.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

// Starts `args` (the program first) with its standard output to a pipe; with `traced` it asks to be
// traced by this thread before it runs.
Child start(std::vector<QByteArray> args, bool traced) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const pid_t pid = ::fork();
    if (pid < 0)
        qFatal("fork: %s", std::strerror(errno));
    if (pid == 0) {
        // Only calls that are safe after fork in a process with threads.
        ::dup2(fds[1], STDOUT_FILENO);
        if (traced)
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, fds[0]};
}

// Starts the child on `folder`; with `traced` it asks to be traced by this thread before it runs.
Child spawn(const QString& folder, int generation, bool traced) {
    std::vector<QByteArray> args = {QByteArrayLiteral(TRIAL_CHILD), QFile::encodeName(folder),
                                    QByteArray::number(generation)};
    if (traced)
        args.push_back(QByteArrayLiteral("--stop"));
    return start(std::move(args), traced);
}

// Waits for the byte the child writes just before its save; false when it ended first.
bool waitForSave(const Child& child) {
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, 120000) != 1)
        return false;
    char c;
    return ::read(child.out, &c, 1) == 1;
}

int reap(Child& child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.out);
    child.out = -1;
    return status;
}

// Runs a traced child up to its save and through it, stopping it with SIGKILL just before its
// `killAt`-th system call (counting from 1) of the save; with no `killAt` it runs to its end. Gives
// the number of system calls the save entered, or -1 when the child did not behave.
int runTraced(const QString& folder, std::optional<int> killAt, int* exitStatus) {
    Child child = spawn(folder, kNew, true);
    int status = 0;
    auto wait = [&] {
        while (::waitpid(child.pid, &status, __WALL) < 0)
            if (errno != EINTR)
                return false;
        return true;
    };
    // The stop at exec, then the stop the child gives itself just before the save.
    if (!wait() || !WIFSTOPPED(status))
        return -1;
    ::ptrace(PTRACE_SETOPTIONS, child.pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    ::ptrace(PTRACE_CONT, child.pid, nullptr, nullptr);
    for (;;) {
        if (!wait() || !WIFSTOPPED(status))
            return -1;
        if (WSTOPSIG(status) == SIGSTOP)
            break;
        ::ptrace(PTRACE_CONT, child.pid, nullptr, reinterpret_cast<void*>(intptr_t(WSTOPSIG(status))));
    }
    int entered = 0;
    bool inCall = false;
    ::ptrace(PTRACE_SYSCALL, child.pid, nullptr, nullptr);
    for (;;) {
        if (!wait())
            return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        int deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            inCall = !inCall;
            if (inCall && killAt && ++entered == *killAt) {
                ::kill(child.pid, SIGKILL);
                ::ptrace(PTRACE_CONT, child.pid, nullptr, nullptr);
                continue;
            }
            if (inCall && !killAt)
                ++entered;
        } else {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_SYSCALL, child.pid, nullptr, reinterpret_cast<void*>(intptr_t(deliver)));
    }
    ::close(child.out);
    *exitStatus = status;
    return entered;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Where the trial folders go: memory when there is plenty of it (the trials write some tens of
// gigabytes), the temporary folder otherwise.
QString trialBase() {
    struct statvfs s {};
    if (::statvfs("/dev/shm", &s) == 0 && double(s.f_bavail) * double(s.f_frsize) > 6.0 * (1 << 30) &&
        QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QStringLiteral("/dev/shm");
    return QDir::tempPath();
}

// What the folder holds besides the register.
QStringList leftovers(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeAll(QStringLiteral("base.dat"));
    return names;
}

// The folders of the trials, one per worker; the old register is linked in before each trial,
// which is as good as a copy because a save never writes into the file it replaces (and a save
// that did would show in every later trial, since the old bytes are compared from memory).
struct Trials {
    QTemporaryDir root{trialBase() + QStringLiteral("/orlakt-trials-XXXXXX")};
    QByteArray oldBytes;
    QByteArray newBytes;
    QString oldMaster;
    double saveSeconds = 0;

    QString folder(int worker) const { return root.filePath(QStringLiteral("w%1").arg(worker)); }

    void resetFolder(const QString& folder) const {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(folder + QStringLiteral("/base.dat"));
        if (::link(QFile::encodeName(oldMaster).constData(), target.constData()) != 0 &&
            !QFile::copy(oldMaster, folder + QStringLiteral("/base.dat")))
            qFatal("cannot put the old register into %s", qPrintable(folder));
    }

    Outcome outcome(const QString& folder) const {
        const QString path = folder + QStringLiteral("/base.dat");
        if (!QFile::exists(path))
            return Outcome::Missing;
        const QByteArray now = readAll(path);
        if (now == oldBytes)
            return Outcome::Old;
        if (now == newBytes)
            return Outcome::New;
        return Outcome::Torn;
    }
};

// Runs `work(trial, worker)` for trials 0, 1, ... up to `trials` on `workers` threads, and starts
// no new one once `enough` says so.
void runTrials(
    int trials, int workers, const std::function<void(int, int)>& work,
    const std::function<bool()>& enough = [] { return false; }) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers));
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (int t; !enough() && (t = next++) < trials;)
                work(t, w);
        });
    for (std::thread& t : threads)
        t.join();
}

// The next start after a kill, as a person would make it: the program as a process of its own on
// the folder. Gives what was wrong, or nothing.
QString nextStart(const QString& folder, Outcome outcome) {
    Child child = start({QByteArrayLiteral(START_CHILD), QFile::encodeName(folder), QByteArray::number(kRecords),
                         "Client " + QByteArray::number(outcome == Outcome::New ? kNew : kOld)},
                        false);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, n);
    }
    const int status = reap(child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return said.isEmpty() ? QStringLiteral("the start ended with status %1").arg(status, 0, 16)
                          : QString::fromLocal8Bit(said.trimmed());
}

// Files an interrupted save left beside the register that the next start did not clear away.
void checkNothingLeft(const QStringList& left) {
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral("; "))));
}

int workerCount() {
    return int(std::clamp<unsigned>(std::thread::hardware_concurrency() / 2, 2, 8));
}

} // namespace

class TestCrashTrials : public QObject {
    Q_OBJECT

    Trials m_trials;

private slots:
    void initTestCase() {
        QVERIFY(m_trials.root.isValid());
        // The two registers, each written whole by the child itself.
        for (int generation : {kOld, kNew}) {
            const QString folder = m_trials.root.filePath(QStringLiteral("reference%1").arg(generation));
            QDir().mkpath(folder);
            Child child = spawn(folder, generation, false);
            QVERIFY(waitForSave(child));
            const int status = reap(child);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the child could not save");
            (generation == kOld ? m_trials.oldBytes
                                : m_trials.newBytes) = readAll(folder + QStringLiteral("/base.dat"));
            if (generation == kOld)
                m_trials.oldMaster = folder + QStringLiteral("/base.dat");
        }
        QCOMPARE(m_trials.oldBytes.size(), qsizetype(kRecords) * reg::kRecordSize);
        QCOMPARE(m_trials.newBytes.size(), qsizetype(kRecords) * reg::kRecordSize);
        QVERIFY(m_trials.oldBytes != m_trials.newBytes);

        // How long one save over the old register takes, from its first byte to the child's end: the
        // shortest of three, so that the moments fall inside a save.
        const QString folder = m_trials.folder(0);
        m_trials.saveSeconds = 1e9;
        for (int i = 0; i < 3; ++i) {
            m_trials.resetFolder(folder);
            Child child = spawn(folder, kNew, false);
            QVERIFY(waitForSave(child));
            const auto started = std::chrono::steady_clock::now();
            reap(child);
            m_trials.saveSeconds =
                std::min(m_trials.saveSeconds,
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        }
        QCOMPARE(m_trials.outcome(folder), Outcome::New);
        qInfo("a save of %d records takes %.0f ms here (%s)", kRecords, m_trials.saveSeconds * 1000,
              qPrintable(m_trials.root.path()));
    }

    // SIGKILL at random moments between the save's first byte and its end.
    void killedAtRandomMoments() {
        const quint64 seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                                 ? qEnvironmentVariable("ORLAKT_TRIAL_SEED").toULongLong()
                                 : 20261222;
        const int kills = qEnvironmentVariableIsSet("ORLAKT_TRIAL_KILLS")
                              ? qEnvironmentVariableIntValue("ORLAKT_TRIAL_KILLS")
                              : 200;
        qInfo("seed %llu (ORLAKT_TRIAL_SEED), %d kills", seed, kills);
        // A save may end before its moment comes; trials go on until `kills` kills have landed.
        const int trials = kills * 2;
        std::atomic<int> landed{0};
        struct Result {
            bool ran = false;
            Outcome outcome = Outcome::Torn;
            bool killed = false;
            int delayMicros = 0;
            QString wrong;
            QStringList left;
        };
        std::vector<Result> results(static_cast<size_t>(trials));
        runTrials(
            trials, workerCount(),
            [&](int trial, int worker) {
            Result& r = results[size_t(trial)];
            r.ran = true;
            // Each trial's moment comes from the seed and the trial's number only.
            std::mt19937_64 random(seed * 1000003u + quint64(trial));
            r.delayMicros = int(std::uniform_real_distribution<double>(0, m_trials.saveSeconds)(random) * 1e6);
            const QString folder = m_trials.folder(worker) + QStringLiteral("-%1").arg(trial);
            m_trials.resetFolder(folder);
            Child child = spawn(folder, kNew, false);
            if (!waitForSave(child)) {
                r.wrong = QStringLiteral("the child ended before its save");
                reap(child);
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(r.delayMicros));
            ::kill(child.pid, SIGKILL);
            const int status = reap(child);
            r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            landed += r.killed;
            r.outcome = m_trials.outcome(folder);
            if (r.outcome == Outcome::Old || r.outcome == Outcome::New)
                r.wrong = nextStart(folder, r.outcome);
            r.left = leftovers(folder);
            QDir(folder).removeRecursively();
            },
            [&] { return landed >= kills; });

        int killed = 0, old = 0, fresh = 0, ran = 0;
        QStringList left;
        for (size_t t = 0; t < results.size(); ++t) {
            const Result& r = results[t];
            if (!r.ran)
                continue;
            ++ran;
            if (r.outcome != Outcome::Old && r.outcome != Outcome::New)
                QFAIL(qPrintable(QStringLiteral("kill %1 (%2 us into the save): base.dat is %3")
                                     .arg(t)
                                     .arg(r.delayMicros)
                                     .arg(QLatin1String(nameOf(r.outcome)))));
            if (!r.wrong.isEmpty())
                QFAIL(qPrintable(QStringLiteral("kill %1 (%2 us into the save), next start: %3")
                                     .arg(t)
                                     .arg(r.delayMicros)
                                     .arg(r.wrong)));
            if (!r.left.isEmpty())
                left << QStringLiteral("kill %1 left %2").arg(t).arg(r.left.join(QStringLiteral(", ")));
            killed += r.killed;
            old += r.outcome == Outcome::Old;
            fresh += r.outcome == Outcome::New && r.killed;
        }
        qInfo("%d kills landed during the save: %d left the old register, %d the new one (killed after the "
              "replace); %d saves ended before their kill",
              killed, old, fresh, ran - killed);
        QVERIFY2(killed >= kills, qPrintable(QStringLiteral("%1 kills landed in %2 trials").arg(killed).arg(ran)));
        QVERIFY(old > 0);
        checkNothingLeft(left);
    }

    // SIGKILL once just before each system call of a save, counted with ptrace.
    void killedAtEachSystemCall() {
        int status = 0;
        const QString counting = m_trials.folder(0) + QStringLiteral("-count");
        m_trials.resetFolder(counting);
        const int calls = runTraced(counting, std::nullopt, &status);
        QVERIFY2(calls > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the traced save did not run through");
        QCOMPARE(m_trials.outcome(counting), Outcome::New);
        QDir(counting).removeRecursively();
        qInfo("a save makes %d system calls", calls);

        std::vector<Outcome> outcomes(size_t(calls) + 1);
        std::vector<QString> wrong(size_t(calls) + 1);
        std::vector<int> killed(size_t(calls) + 1);
        std::vector<QStringList> left(size_t(calls) + 1);
        runTrials(calls, workerCount(), [&](int trial, int worker) {
            const int at = trial + 1;
            const QString folder = m_trials.folder(worker) + QStringLiteral("-%1").arg(at);
            m_trials.resetFolder(folder);
            int st = 0;
            if (runTraced(folder, at, &st) < 0) {
                wrong[size_t(at)] = QStringLiteral("the traced child did not behave");
                return;
            }
            killed[size_t(at)] = st;
            outcomes[size_t(at)] = m_trials.outcome(folder);
            if (outcomes[size_t(at)] == Outcome::Old || outcomes[size_t(at)] == Outcome::New)
                wrong[size_t(at)] = nextStart(folder, outcomes[size_t(at)]);
            left[size_t(at)] = leftovers(folder);
            QDir(folder).removeRecursively();
        });

        // Old up to the call that puts the new file in place, new from there on. A save may make a
        // few calls fewer than the one counted (the allocator's own calls vary from run to run); a
        // child that ran through before its call came must have left the new register.
        int firstNew = 0, landed = 0;
        QStringList leftBehind;
        for (int at = 1; at <= calls; ++at) {
            const Outcome o = outcomes[size_t(at)];
            if (o != Outcome::Old && o != Outcome::New)
                QFAIL(qPrintable(QStringLiteral("killed before system call %1 of %2: base.dat is %3")
                                     .arg(at)
                                     .arg(calls)
                                     .arg(QLatin1String(nameOf(o)))));
            if (!wrong[size_t(at)].isEmpty())
                QFAIL(qPrintable(QStringLiteral("killed before system call %1 of %2, next start: %3")
                                     .arg(at)
                                     .arg(calls)
                                     .arg(wrong[size_t(at)])));
            if (!left[size_t(at)].isEmpty())
                leftBehind << QStringLiteral("a kill before call %1 left %2")
                                  .arg(at)
                                  .arg(left[size_t(at)].join(QStringLiteral(", ")));
            const int st = killed[size_t(at)];
            if (!(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL)) {
                QVERIFY2(WIFEXITED(st) && WEXITSTATUS(st) == 0 && o == Outcome::New,
                         qPrintable(QStringLiteral("before call %1 the child neither was killed nor saved "
                                                   "(status %2)")
                                        .arg(at)
                                        .arg(st, 0, 16)));
                continue;
            }
            ++landed;
            if (o == Outcome::New && !firstNew)
                firstNew = at;
            if (firstNew && o == Outcome::Old)
                QFAIL(qPrintable(QStringLiteral("the old register came back after call %1").arg(firstNew)));
        }
        QVERIFY2(landed >= calls * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2 calls reached").arg(landed).arg(calls)));
        QVERIFY2(firstNew != 0, "no kill left the new register");
        QVERIFY2(firstNew > 1, "a kill before any call of the save left the new register");
        qInfo("%d kills, one before each system call: the old register up to call %d, the new one after", landed,
              firstNew - 1);
        checkNothingLeft(leftBehind);
    }
};

QTEST_MAIN(TestCrashTrials)
#include "tst_crash_trials.moc"
