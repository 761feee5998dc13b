// Crash trials of the history journal on real processes: a child saving one change with its
// history (an edit, a deletion, an intake, a restoration, the record settings) over a small
// register is killed with SIGKILL at random moments of the save. After every kill and the next
// start (a whole program in a process of its own), "base.dat" is the old register or the new one
// byte for byte, and the journal agrees with it: the new register has every line of the change,
// the old one none of them.
//
// ORLAKT_TRIAL_SEED sets the seed of the random moments (printed by every run),
// ORLAKT_JOURNAL_KILLS the number of kills of each kind of save (200).
#include "core/cellstore.h"
#include "register/history.h"
#include "register/record.h"
#include "register/registerfile.h"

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
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 200;
const QString kJournal = QStringLiteral("orlakt.db");

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child start(std::vector<QByteArray> args) {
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
        ::dup2(fds[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, fds[0]};
}

Child spawn(const QString& folder, const QByteArray& kind) {
    return start({QByteArrayLiteral(JOURNAL_CHILD), QFile::encodeName(folder), kind});
}

bool waitForSave(const Child& child) {
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1)
        return false;
    char c;
    return ::read(child.out, &c, 1) == 1;
}

QByteArray drain(int fd) {
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, n);
    }
    return said;
}

int reap(Child& child) {
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(child.out);
    child.out = -1;
    return status;
}

bool ranThrough(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            qFatal("cannot copy %s", qPrintable(name));
}

// The register the trials start from: records 1 .. kRecords, each of its own client.
void writeFirstRegister(const QString& path) {
    CellStore cells(reg::kColumns);
    for (int r = 1; r <= kRecords; ++r) {
        const std::string no = std::to_string(r), client = "Client " + no, phone = "+7 900 " + no;
        const std::string_view t[reg::kColumns] = {no,      client,  phone,        "Model", "351234567890123",
                                                   "BL-5C", "fault", "01.03.2025", "500",   "",
                                                   "-",     "TA",    "",           "",      "+",
                                                   "",      ""};
        cells.setRow(r, t);
    }
    reg::RecordSettings settings;
    settings.firmInfo = "Firm";
    settings.nextReceiptNo = kRecords + 1;
    reg::RepairRecord buffer;
    if (!reg::saveRegister(path, cells, settings, buffer))
        qFatal("cannot write %s", qPrintable(path));
}

QString lineText(const reg::HistoryLine& l) {
    return QStringList{l.time, l.user, l.computer, l.receipt, l.action, l.field, l.before, l.after}.join(u'|');
}

std::vector<QString> linesOf(const QString& folder) {
    std::vector<QString> out;
    for (const reg::HistoryLine& l : reg::readHistory(QDir(folder).filePath(kJournal)))
        out.push_back(lineText(l));
    return out;
}

// How many of `want` are missing from `got`, and how many of `got` are not in `want`, as multisets.
std::pair<int, int> difference(const std::vector<QString>& want, const std::vector<QString>& got) {
    std::map<QString, int> count;
    for (const QString& l : want)
        ++count[l];
    for (const QString& l : got)
        --count[l];
    int missing = 0, extra = 0;
    for (const auto& [line, n] : count)
        (n > 0 ? missing : extra) += std::abs(n);
    return {missing, extra};
}

// The next start after a kill, as a process of its own: gives what was wrong, or nothing.
QString nextStart(const QString& folder, int records, const QByteArray& client) {
    Child child = start(
        {QByteArrayLiteral(START_CHILD), QFile::encodeName(folder), QByteArray::number(records), client});
    const QByteArray said = drain(child.out);
    const int status = reap(child);
    if (ranThrough(status))
        return {};
    return said.isEmpty() ? QStringLiteral("the start ended with status %1").arg(status, 0, 16)
                          : QString::fromLocal8Bit(said.trimmed());
}

int workerCount() {
    return int(std::clamp<unsigned>(std::thread::hardware_concurrency() / 2, 2, 8));
}

// One kind of save: what it writes, found by a run that was not killed.
struct Kind {
    QByteArray name;
    QByteArray oldBytes, newBytes;
    int oldRecords = kRecords - 1, newRecords = kRecords - 1;
    QByteArray oldClient = "Client 200", newClient = "Client 200";
    std::vector<QString> lines; // the save's own lines
    double seconds = 0;         // the save's length, its shortest of three
};

} // namespace

class TestJournalTrials : public QObject {
    Q_OBJECT

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/orlakt-journal-trials-XXXXXX")};
    QString m_prior; // the folder each trial starts from: record 5 deleted, with its history
    std::vector<QString> m_priorLines;
    std::vector<Kind> m_kinds;

    QString folder(const QString& name) const { return m_root.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        const QString first = folder("first");
        QDir().mkpath(first);
        writeFirstRegister(first + "/base.dat");
        Child setup = spawn(first, "setup");
        QVERIFY(waitForSave(setup));
        QVERIFY2(ranThrough(reap(setup)), "the setup save did not run through");
        m_prior = first;
        m_priorLines = linesOf(first);
        QVERIFY(!m_priorLines.empty());

        for (const char* name : {"edit", "deletion", "intake", "restore", "settings"}) {
            Kind k;
            k.name = name;
            k.oldBytes = readAll(m_prior + "/base.dat");
            k.seconds = 1e9;
            for (int i = 0; i < 3; ++i) {
                const QString f = folder(QStringLiteral("reference-%1-%2").arg(QLatin1String(name)).arg(i));
                copyFolder(m_prior, f);
                Child child = spawn(f, k.name);
                QVERIFY(waitForSave(child));
                const auto started = std::chrono::steady_clock::now();
                QVERIFY2(ranThrough(reap(child)), name);
                k.seconds =
                    std::min(k.seconds,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
                k.newBytes = readAll(f + "/base.dat");
                std::vector<QString> after = linesOf(f);
                QVERIFY(after.size() > m_priorLines.size());
                QVERIFY(std::equal(m_priorLines.begin(), m_priorLines.end(), after.begin()));
                k.lines.assign(after.begin() + qsizetype(m_priorLines.size()), after.end());
            }
            QVERIFY(k.newBytes != k.oldBytes);
            if (k.name == "deletion")
                k.newRecords = kRecords - 2;
            if (k.name == "intake") {
                k.newRecords = kRecords;
                k.newClient = "New client";
            }
            if (k.name == "restore") {
                k.newRecords = kRecords;
                k.newClient = "Client 5";
            }
            qInfo("%s: a save takes %.1f ms here and writes %d lines", name, k.seconds * 1000, int(k.lines.size()));
            m_kinds.push_back(std::move(k));
        }
    }

    void killedAtRandomMoments_data() {
        QTest::addColumn<int>("kind");
        for (int i = 0; i < 5; ++i)
            QTest::newRow(std::array{"edit", "deletion", "intake", "restore", "settings"}[size_t(i)]) << i;
    }
    // SIGKILL at random moments between the save's start and its end; a quarter of the trials
    // start with no journal at all, so that the kill may land while it is made.
    void killedAtRandomMoments() {
        QFETCH(int, kind);
        const Kind& k = m_kinds[size_t(kind)];
        const quint64 seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                                 ? qEnvironmentVariable("ORLAKT_TRIAL_SEED").toULongLong()
                                 : 20270105;
        const int kills = qEnvironmentVariableIsSet("ORLAKT_JOURNAL_KILLS")
                              ? qEnvironmentVariableIntValue("ORLAKT_JOURNAL_KILLS")
                              : 200;
        qInfo("seed %llu (ORLAKT_TRIAL_SEED), %d kills", seed, kills);
        const int trials = kills * 3;
        std::atomic<int> landed{0};
        struct Result {
            bool ran = false, killed = false, fresh = false, isNew = false;
            int delayMicros = 0, missing = 0, extra = 0;
            QString wrong;
            QStringList left;
        };
        std::vector<Result> results(static_cast<size_t>(trials));
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workerCount(); ++w)
            threads.emplace_back([&] {
                for (int t; landed < kills && (t = next++) < trials;) {
                    Result& r = results[size_t(t)];
                    r.ran = true;
                    std::mt19937_64 random(seed * 1000003u + quint64(kind) * 7919u + quint64(t));
                    r.delayMicros = int(std::uniform_real_distribution<double>(0, k.seconds * 1.2)(random) * 1e6);
                    r.fresh = k.name != "restore" && t % 4 == 0;
                    const QString f = folder(QStringLiteral("%1-%2").arg(QLatin1String(k.name)).arg(t));
                    QDir().mkpath(f);
                    if (r.fresh)
                        QFile::copy(m_prior + "/base.dat", f + "/base.dat");
                    else
                        copyFolder(m_prior, f);
                    Child child = spawn(f, k.name);
                    if (!waitForSave(child)) {
                        r.wrong = QStringLiteral("the child ended before its save");
                        reap(child);
                        continue;
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(r.delayMicros));
                    ::kill(child.pid, SIGKILL);
                    const int status = reap(child);
                    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                    if (!r.killed && !ranThrough(status))
                        r.wrong = QStringLiteral("the child failed (status %1)").arg(status, 0, 16);
                    landed += r.killed;
                    const QByteArray now = readAll(f + "/base.dat");
                    if (now != k.oldBytes && now != k.newBytes) {
                        r.wrong = QStringLiteral("base.dat is neither the old register nor the new one");
                    } else {
                        r.isNew = now == k.newBytes;
                        if (r.wrong.isEmpty())
                            r.wrong = nextStart(f, r.isNew ? k.newRecords : k.oldRecords,
                                                r.isNew ? k.newClient : k.oldClient);
                        std::vector<QString> want = r.fresh ? std::vector<QString>{} : m_priorLines;
                        if (r.isNew)
                            want.insert(want.end(), k.lines.begin(), k.lines.end());
                        std::tie(r.missing, r.extra) = difference(want, linesOf(f));
                    }
                    QStringList names = QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                    names.removeAll(QStringLiteral("base.dat"));
                    names.removeAll(kJournal);
                    for (const QString& name : names)
                        r.left << QStringLiteral("%1 (%2 bytes)")
                                      .arg(name)
                                      .arg(QFileInfo(QDir(f).filePath(name)).size());
                    QDir(f).removeRecursively();
                }
            });
        for (std::thread& t : threads)
            t.join();

        int ran = 0, killed = 0, old = 0, fresh = 0, lostKills = 0, extraKills = 0, lostLines = 0, extraLines = 0;
        QStringList wrong, left;
        for (size_t t = 0; t < results.size(); ++t) {
            const Result& r = results[t];
            if (!r.ran)
                continue;
            ++ran;
            if (!r.wrong.isEmpty())
                wrong << QStringLiteral("trial %1 (%2 us): %3").arg(t).arg(r.delayMicros).arg(r.wrong);
            if (!r.left.isEmpty())
                left << QStringLiteral("trial %1 left %2").arg(t).arg(r.left.join(QStringLiteral(", ")));
            if (!r.killed)
                continue;
            ++killed;
            old += !r.isNew;
            fresh += r.isNew;
            lostKills += r.missing > 0;
            extraKills += r.extra > 0;
            lostLines += r.missing;
            extraLines += r.extra;
        }
        qInfo("%s: %d kills landed (%d trials): %d left the old register, %d the new one; %d kills lost %d lines, "
              "%d kills left %d lines of a change not made",
              k.name.constData(), killed, ran, old, fresh, lostKills, lostLines, extraKills, extraLines);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QStringLiteral("\n"))));
        QVERIFY2(killed >= kills, qPrintable(QStringLiteral("%1 kills landed in %2 trials").arg(killed).arg(ran)));
        QVERIFY(old > 0 && fresh > 0);
        QCOMPARE(lostLines, 0);
        QCOMPARE(extraLines, 0);
        QVERIFY2(left.isEmpty(), qPrintable(left.mid(0, 10).join(QStringLiteral("\n"))));
    }
};

QTEST_MAIN(TestJournalTrials)
#include "tst_journal_trials.moc"
