// Crash trials of the history journal on real processes: a child saving one change with its
// history (an edit, a deletion, an intake, a restoration, the record settings) over a small
// register is killed with SIGKILL at random moments of the save, and once before each system call
// of a deletion's save (counted with ptrace). After every kill and the next start (a whole program
// in a process of its own), "base.dat" is the old register or the new one byte for byte, and the
// journal agrees with it: the new register has every line of the change, the old one none of them.
// A child reading in an old "history.csv" is killed at random moments too: afterwards the journal
// holds its lines once.
//
// ORLAKT_TRIAL_SEED sets the seed of the random moments (printed by every run),
// ORLAKT_JOURNAL_KILLS the number of kills of each kind of save (200; 40 in a sanitized build).
#include "core/cellstore.h"
#include "core/sqlite.h"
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
#include <optional>
#include <poll.h>
#include <random>
#include <sys/ptrace.h>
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

Child start(std::vector<QByteArray> args, bool traced = false) {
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
        if (traced)
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return Child{pid, fds[0]};
}

Child spawn(const QString& folder, const QByteArray& kind, bool traced = false) {
    std::vector<QByteArray> args{QByteArrayLiteral(JOURNAL_CHILD), QFile::encodeName(folder), kind};
    if (traced)
        args.push_back(QByteArrayLiteral("--stop"));
    return start(std::move(args), traced);
}

// Waits for the byte the child writes just before its save (or, the second time, just after it);
// false when it ended first.
bool waitForSave(const Child& child) {
    pollfd p{child.out, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1)
        return false;
    char c;
    return ::read(child.out, &c, 1) == 1;
}

// How long a save of the child takes, from the byte before it to the one after it.
std::optional<double> timedSave(const Child& child) {
    if (!waitForSave(child))
        return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    if (!waitForSave(child))
        return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The kills of each kind: fewer where sanitizers slow every process down.
int killsWanted() {
    if (qEnvironmentVariableIsSet("ORLAKT_JOURNAL_KILLS"))
        return qEnvironmentVariableIntValue("ORLAKT_JOURNAL_KILLS");
#if defined(__SANITIZE_ADDRESS__)
    return 40;
#else
    return 200;
#endif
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

// Runs a traced child up to its save and through it, stopping it with SIGKILL just before its
// `killAt`-th system call (counting from 1) of the save; with no `killAt` it runs to its end. Gives
// the number of system calls the save entered, or -1 when the child did not behave.
int runTraced(const QString& folder, const QByteArray& kind, std::optional<int> killAt, int* exitStatus) {
    Child child = spawn(folder, kind, true);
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

// Runs `work` on every worker's thread at once, and waits for them all.
void onWorkers(const std::function<void()>& work) {
    std::vector<std::thread> threads;
    threads.reserve(size_t(workerCount()));
    for (int w = 0; w < workerCount(); ++w)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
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

// Where a kill stopped a save, as the journal and the register tell before the next start.
enum class Step { Before, LinesWritten, RegisterInPlace, Confirmed, Odd };
const char* nameOf(Step s) {
    switch (s) {
    case Step::Before:
        return "before its lines";
    case Step::LinesWritten:
        return "lines written, register not in place";
    case Step::RegisterInPlace:
        return "register in place, save not confirmed";
    case Step::Confirmed:
        return "confirmed";
    case Step::Odd:
        return "a state no save goes through";
    }
    return "?";
}

// The states of the saves after the first `known` ones.
QStringList saveStates(const QString& folder, int64_t known) {
    QStringList out;
    Result<sql::Database> db = sql::Database::open(folder + "/orlakt.db", sql::Database::Open::Existing);
    if (!db)
        return out;
    Result<sql::Statement> st = db->prepare("SELECT state FROM saves WHERE id > ?1 ORDER BY id");
    if (!st)
        return {QStringLiteral("unreadable")};
    st->bind(1, known);
    while (st->step().value_or(false))
        out << st->text(0);
    return out;
}

int64_t lastSave(const QString& folder) {
    Result<sql::Database> db = sql::Database::open(folder + "/orlakt.db", sql::Database::Open::Existing);
    Result<sql::Statement> st = db ? db->prepare("SELECT max(id) FROM saves") : failure(db.error());
    return st && st->step().value_or(false) ? st->integer(0) : 0;
}

// What one trial found, after the kill and the next start.
struct Found {
    bool isNew = false;
    int missing = 0, extra = 0; // lines of the save missing from the new register, standing for the old one
    QStringList states;         // the new saves' states after the next start
    QString wrong;
    QStringList left;
};

} // namespace

class TestJournalTrials : public QObject {
    Q_OBJECT

    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/orlakt-journal-trials-XXXXXX")};
    QString m_prior; // the folder each trial starts from: record 5 deleted, with its history
    std::vector<QString> m_priorLines;
    int64_t m_priorSaves = 0;
    std::vector<Kind> m_kinds;
    QString m_importFolder; // a register and an old journal to read in
    std::vector<QString> m_importLines;
    double m_importSeconds = 0;

    QString folder(const QString& name) const { return m_root.filePath(name); }

    const Kind& kind(const char* name) const {
        for (const Kind& k : m_kinds)
            if (k.name == name)
                return k;
        qFatal("no kind %s", name);
    }

    // The folder after a save of `k` was stopped: the register old or new, the next start clean,
    // the journal agreeing with the register, nothing left but the two.
    Found check(const QString& f, const Kind& k, bool fresh) const {
        Found r;
        const QByteArray now = readAll(f + "/base.dat");
        if (now != k.oldBytes && now != k.newBytes) {
            r.wrong = QStringLiteral("base.dat is neither the old register nor the new one");
            return r;
        }
        r.isNew = now == k.newBytes;
        r.wrong = nextStart(f, r.isNew ? k.newRecords : k.oldRecords, r.isNew ? k.newClient : k.oldClient);
        std::vector<QString> want = fresh ? std::vector<QString>{} : m_priorLines;
        if (r.isNew)
            want.insert(want.end(), k.lines.begin(), k.lines.end());
        std::tie(r.missing, r.extra) = difference(want, linesOf(f));
        r.states = saveStates(f, fresh ? 0 : m_priorSaves);
        QStringList names = QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        names.removeAll(QStringLiteral("base.dat"));
        names.removeAll(kJournal);
        for (const QString& name : names)
            r.left << QStringLiteral("%1 (%2 bytes)").arg(name).arg(QFileInfo(QDir(f).filePath(name)).size());
        return r;
    }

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
        m_priorSaves = lastSave(first);
        QVERIFY(!m_priorLines.empty() && m_priorSaves > 0);

        for (const char* name : {"edit", "deletion", "intake", "restore", "settings"}) {
            Kind k;
            k.name = name;
            k.oldBytes = readAll(m_prior + "/base.dat");
            k.seconds = 1e9;
            for (int i = 0; i < 3; ++i) {
                const QString f = folder(QStringLiteral("reference-%1-%2").arg(QLatin1String(name)).arg(i));
                copyFolder(m_prior, f);
                Child child = spawn(f, k.name);
                const std::optional<double> took = timedSave(child);
                QVERIFY2(ranThrough(reap(child)) && took, name);
                k.seconds = std::min(k.seconds, *took);
                k.newBytes = readAll(f + "/base.dat");
                std::vector<QString> after = linesOf(f);
                QVERIFY(after.size() > m_priorLines.size());
                QVERIFY(std::equal(m_priorLines.begin(), m_priorLines.end(), after.begin()));
                k.lines.assign(after.begin() + qsizetype(m_priorLines.size()), after.end());
                QDir(f).removeRecursively();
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

        // An old journal of 30,000 lines, two of them damaged, beside the first register.
        m_importFolder = folder("import");
        QDir().mkpath(m_importFolder);
        QFile::copy(m_prior + "/base.dat", m_importFolder + "/base.dat");
        QByteArray csv = QByteArray("\xEF\xBB\xBF") +
                         QStringLiteral("Время;Пользователь;Компьютер;Квитанция;Действие;Поле;Было;Стало\n").toUtf8();
        for (int i = 1; i <= 30000; ++i) {
            const QString time = QStringLiteral("2025-03-01T10:%1:%2+03:00")
                                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            const QString receipt = QString::number(i % kRecords + 1);
            if (i % 10000 == 0) {
                csv += (time + QStringLiteral(";ivan;desk2;%1;изменение;Ф.И.О.;\"Иван").arg(receipt)).toUtf8();
                continue;
            }
            csv += (time +
                    QStringLiteral(";ivan;desk2;%1;изменение;Ф.И.О.;\"Иванов; И.\";Петров %2\n").arg(receipt).arg(i))
                       .toUtf8();
            m_importLines.push_back(QStringList{time, "ivan", "desk2", receipt, "изменение", "Ф.И.О.", "Иванов; И.",
                                                QStringLiteral("Петров %1").arg(i)}
                                        .join(u'|'));
        }
        QFile out(m_importFolder + "/history.csv");
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(csv) == csv.size());
        out.close();
        m_importSeconds = 1e9;
        for (int i = 0; i < 3; ++i) {
            const QString f = folder(QStringLiteral("reference-import-%1").arg(i));
            copyFolder(m_importFolder, f);
            Child child = spawn(f, "import");
            const std::optional<double> took = timedSave(child);
            QVERIFY2(ranThrough(reap(child)) && took, "import");
            m_importSeconds = std::min(m_importSeconds, *took);
            QCOMPARE(linesOf(f), m_importLines);
            QDir(f).removeRecursively();
        }
        qInfo("reading in an old journal of %d lines (%lld bytes) takes %.1f ms here", int(m_importLines.size()),
              qint64(csv.size()), m_importSeconds * 1000);
    }

    void killedAtRandomMoments_data() {
        QTest::addColumn<QByteArray>("kind");
        for (const char* k : {"edit", "deletion", "intake", "restore", "settings"})
            QTest::newRow(k) << QByteArray(k);
    }
    // SIGKILL at random moments between the save's start and its end; a quarter of the trials
    // start with no journal at all, so that the kill may land while it is made.
    void killedAtRandomMoments() {
        QFETCH(QByteArray, kind);
        const Kind& k = this->kind(kind.constData());
        const quint64 seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                                 ? qEnvironmentVariable("ORLAKT_TRIAL_SEED").toULongLong()
                                 : 20270105;
        const int kills = killsWanted();
        qInfo("seed %llu (ORLAKT_TRIAL_SEED), %d kills", seed, kills);
        // On a busy machine a kill may come only after its save: trials go on until enough landed.
        const int trials = kills * 10;
        std::atomic<int> landed{0};
        struct Result {
            bool ran = false, killed = false, fresh = false;
            int delayMicros = 0;
            Found found;
        };
        std::vector<Result> results(static_cast<size_t>(trials));
        std::atomic<int> next{0};
        onWorkers([&] {
            for (int t; landed < kills && (t = next++) < trials;) {
                Result& r = results[size_t(t)];
                r.ran = true;
                std::mt19937_64 random(seed * 1000003u + quint64(qHash(kind)) * 7919u + quint64(t));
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
                    r.found.wrong = QStringLiteral("the child ended before its save");
                    reap(child);
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(r.delayMicros));
                ::kill(child.pid, SIGKILL);
                const int status = reap(child);
                r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                landed += r.killed;
                r.found = check(f, k, r.fresh);
                if (!r.killed && !ranThrough(status))
                    r.found.wrong = QStringLiteral("the child failed (status %1)").arg(status, 0, 16);
                QDir(f).removeRecursively();
            }
        });

        int ran = 0, killed = 0, old = 0, fresh = 0, lostKills = 0, extraKills = 0, lostLines = 0, extraLines = 0;
        QStringList wrong, left;
        for (size_t t = 0; t < results.size(); ++t) {
            const Result& r = results[t];
            if (!r.ran)
                continue;
            ++ran;
            if (!r.found.wrong.isEmpty())
                wrong << QStringLiteral("trial %1 (%2 us): %3").arg(t).arg(r.delayMicros).arg(r.found.wrong);
            if (!r.found.left.isEmpty())
                left << QStringLiteral("trial %1 left %2").arg(t).arg(r.found.left.join(QStringLiteral(", ")));
            if (!r.killed)
                continue;
            ++killed;
            old += !r.found.isNew;
            fresh += r.found.isNew;
            lostKills += r.found.missing > 0;
            extraKills += r.found.extra > 0;
            lostLines += r.found.missing;
            extraLines += r.found.extra;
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

    // SIGKILL once just before each system call of a deletion's save, counted with ptrace. The
    // kills pass through each step of the save in turn: before its lines are written, with its
    // lines pending and the old register, with the new register and the save still pending, and
    // after it is confirmed; from each the next start leaves register and journal agreeing.
    void killedAtEachSystemCall() {
        const Kind& k = kind("deletion");
        int status = 0;
        const QString counting = folder("deletion-count");
        copyFolder(m_prior, counting);
        const int calls = runTraced(counting, k.name, std::nullopt, &status);
        QVERIFY2(calls > 0 && ranThrough(status), "the traced save did not run through");
        QCOMPARE(readAll(counting + "/base.dat"), k.newBytes);
        QDir(counting).removeRecursively();
        qInfo("a deletion's save makes %d system calls", calls);

        struct Result {
            int status = 0;
            Step step = Step::Odd;
            Found found;
        };
        std::vector<Result> results(size_t(calls) + 1);
        std::atomic<int> next{1};
        onWorkers([&] {
            for (int at; (at = next++) <= calls;) {
                Result& r = results[size_t(at)];
                const QString f = folder(QStringLiteral("deletion-at-%1").arg(at));
                copyFolder(m_prior, f);
                if (runTraced(f, k.name, at, &r.status) < 0) {
                    r.found.wrong = QStringLiteral("the traced child did not behave");
                    continue;
                }
                // Where the save was stopped, before the next start judges it.
                const bool isNew = readAll(f + "/base.dat") == k.newBytes;
                const QStringList states = saveStates(f, m_priorSaves);
                r.step = states.isEmpty()                   ? (isNew ? Step::Odd : Step::Before)
                         : states == QStringList{"pending"} ? (isNew ? Step::RegisterInPlace : Step::LinesWritten)
                         : states == QStringList{"done"} && isNew ? Step::Confirmed
                                                                  : Step::Odd;
                r.found = check(f, k, false);
                // Judged by the next start: the pending lines stand with the new register only.
                const QStringList judged = r.found.states;
                if (r.step == Step::LinesWritten && judged != QStringList{"not done"})
                    r.found.wrong = QStringLiteral("the pending save was judged %1").arg(judged.join(u','));
                if (r.step == Step::RegisterInPlace && judged != QStringList{"done"})
                    r.found.wrong = QStringLiteral("the pending save was judged %1").arg(judged.join(u','));
                QDir(f).removeRecursively();
            }
        });

        std::map<Step, std::pair<int, int>> seen; // step -> the first and last call it was stopped at
        Step last = Step::Before;
        int landed = 0;
        QStringList wrong;
        for (int at = 1; at <= calls; ++at) {
            const Result& r = results[size_t(at)];
            if (!r.found.wrong.isEmpty() || r.found.missing || r.found.extra || !r.found.left.isEmpty())
                wrong << QStringLiteral("before call %1 (%2): %3 lost %4, %5 extra, left %6")
                             .arg(at)
                             .arg(QLatin1String(nameOf(r.step)))
                             .arg(r.found.wrong)
                             .arg(r.found.missing)
                             .arg(r.found.extra)
                             .arg(r.found.left.join(u','));
            if (!(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL)) {
                // The allocator's own calls vary from run to run: a child may run through first.
                if (!(ranThrough(r.status) && r.found.isNew))
                    wrong << QStringLiteral("before call %1 the child neither was killed nor saved").arg(at);
                continue;
            }
            ++landed;
            if (r.step == Step::Odd || r.step < last)
                wrong << QStringLiteral("before call %1: %2 after %3")
                             .arg(at)
                             .arg(QLatin1String(nameOf(r.step)), QLatin1String(nameOf(last)));
            last = std::max(last, r.step);
            auto [it, made] = seen.try_emplace(r.step, at, at);
            it->second.second = at;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QStringLiteral("\n"))));
        QVERIFY2(landed >= calls * 9 / 10,
                 qPrintable(QStringLiteral("%1 of %2 calls reached").arg(landed).arg(calls)));
        for (Step s : {Step::Before, Step::LinesWritten, Step::RegisterInPlace, Step::Confirmed}) {
            QVERIFY2(seen.count(s), nameOf(s));
            qInfo("%s: killed before calls %d to %d", nameOf(s), seen[s].first, seen[s].second);
        }
    }

    // SIGKILL at random moments while a program reads in an old journal: the next start and read
    // find its lines once, the damaged ones left out, and the old file kept under its new name.
    void killedWhileReadingInTheOldJournal() {
        const int kills = killsWanted();
        const quint64 seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                                 ? qEnvironmentVariable("ORLAKT_TRIAL_SEED").toULongLong()
                                 : 20270105;
        // On a busy machine a kill may come only after its save: trials go on until enough landed.
        const int trials = kills * 10;
        std::atomic<int> landed{0}, done{0};
        std::vector<QString> wrong(static_cast<size_t>(trials));
        std::atomic<int> next{0};
        onWorkers([&] {
            for (int t; landed < kills && (t = next++) < trials;) {
                std::mt19937_64 random(seed * 1000003u + 77u + quint64(t));
                const int delay = int(std::uniform_real_distribution<double>(0, m_importSeconds * 1.2)(random) * 1e6);
                const QString f = folder(QStringLiteral("import-%1").arg(t));
                copyFolder(m_importFolder, f);
                Child child = spawn(f, "import");
                if (!waitForSave(child)) {
                    wrong[size_t(t)] = QStringLiteral("the child ended before its read");
                    reap(child);
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                ::kill(child.pid, SIGKILL);
                const int status = reap(child);
                landed += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
                done += QFile::exists(f + "/history.csv.imported");
                QString w = nextStart(f, kRecords - 1, "Client 200");
                if (w.isEmpty() && linesOf(f) != m_importLines)
                    w = QStringLiteral("the journal holds %1 lines, not %2")
                            .arg(linesOf(f).size())
                            .arg(m_importLines.size());
                QStringList names = QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                if (w.isEmpty() && names != QStringList{"base.dat", "history.csv.imported", "orlakt.db"})
                    w = QStringLiteral("the folder holds %1").arg(names.join(u','));
                wrong[size_t(t)] = w;
                QDir(f).removeRecursively();
            }
        });
        QStringList failed;
        for (size_t t = 0; t < wrong.size(); ++t)
            if (!wrong[t].isEmpty())
                failed << QStringLiteral("trial %1: %2").arg(t).arg(wrong[t]);
        qInfo("%d kills landed while an old journal was read in; %d had moved it aside before", int(landed),
              int(done));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.mid(0, 10).join(QStringLiteral("\n"))));
        QVERIFY(landed >= kills);
    }
};

QTEST_MAIN(TestJournalTrials)
#include "tst_journal_trials.moc"
