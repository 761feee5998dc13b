// What a desk could not send is kept in its data folder: the outbox file's bytes, the changes it
// sends once the server is known to have taken a save in doubt, desks as real processes killed,
// ended and closed while their server is down that lose nothing once it is back, and a desk killed
// while it sends what it kept that stores nothing twice.
//
// ORLAKT_TRIAL_SEED sets the seed of the random kills (printed by every run), ORLAKT_DESK_KILLS
// their number (48).
#include "core/cp1251.h"
#include "desk.h"
#include "register/windows/unit1.h"
#include "server/outbox.h"
#include "server/serverregister.h"
#include "serverfixture.h"
#include "testsupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace srv;

namespace {
Change change(Change::Kind kind, const std::string& receipt, qint64 version, const std::string& client) {
    Change c;
    c.kind = kind;
    c.receipt = kind == Change::Insert ? std::string() : receipt;
    c.columns[reg::ReceiptNo] = receipt;
    c.columns[reg::ClientName] = client;
    c.version = version;
    return c;
}

// Starts the desk, which sends what it kept once its windows are made (what a refusal leaves goes
// with the next timer tick); true once the outbox is gone, within five seconds.
bool startAndSendKept(Fixture& desk) {
    desk.start();
    desk.tick();
    for (int i = 0; i < 100 && QFile::exists(desk.path(kOutboxFileName)); ++i)
        QTest::qWait(50);
    return !QFile::exists(desk.path(kOutboxFileName));
}

// A desk child process ("send" mode), started by fork and exec with its standard output on a
// pipe; with `traced` it asks to be traced by the calling thread before it runs.
class DeskRun {
public:
    DeskRun(const QString& folder, bool traced) {
        QByteArray program = DESK_CHILD, dir = QFile::encodeName(folder), mode = "send";
        char* argv[] = {program.data(), dir.data(), mode.data(), nullptr};
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        // No Qt platform plugin that needs a display, whatever the test was started with.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            if (traced)
                ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~DeskRun() {
        if (pid > 0 && !m_reaped) {
            ::kill(pid, SIGKILL);
            reap();
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    DeskRun(const DeskRun&) = delete;
    DeskRun& operator=(const DeskRun&) = delete;

    // The next line of its output, without its end; nothing once it ended or after `ms`.
    std::optional<QByteArray> line(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (const qsizetype end = m_buffer.indexOf('\n'); end >= 0) {
                QByteArray out = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                return out;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            m_buffer.append(chunk, got);
        }
    }
    // Waits for its end; its wait status.
    int reap() {
        int status = 0;
        while (::waitpid(pid, &status, __WALL) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

    pid_t pid = -1;

private:
    int m_out = -1;
    QByteArray m_buffer;
    bool m_reaped = false;
};

// A system call the traced desk is about to make.
struct Call {
    pid_t pid;
    uint64_t nr;
    const uint64_t* args;
    // Up to `size` bytes of its memory at `address`.
    QByteArray read(uint64_t address, size_t size) const {
        QByteArray out(qsizetype(size), '\0');
        iovec local{out.data(), size}, remote{reinterpret_cast<void*>(address), size};
        const ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
        out.resize(got > 0 ? qsizetype(got) : 0);
        return out;
    }
    QByteArray path(uint64_t address) const {
        QByteArray p = read(address, 4096);
        return p.left(p.indexOf('\0'));
    }
    bool names(uint64_t address, const char* fileName) const {
        const QByteArray p = path(address);
        return p == fileName || p.endsWith(QByteArray("/") + fileName);
    }
};

// Runs a traced desk from its start and kills it with SIGKILL just before the first system call of
// its main thread that `killHere` picks. True when it was killed there.
bool runKilledAt(const QString& folder, const std::function<bool(const Call&)>& killHere) {
    DeskRun desk(folder, true);
    int status = 0;
    auto wait = [&] { return ::waitpid(desk.pid, &status, __WALL) == desk.pid; };
    if (desk.pid <= 0 || !wait() || !WIFSTOPPED(status)) // the stop at exec
        return false;
    ::ptrace(PTRACE_SETOPTIONS, desk.pid, nullptr,
             reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool killed = false;
    ::ptrace(PTRACE_SYSCALL, desk.pid, nullptr, nullptr);
    while (wait() && WIFSTOPPED(status)) {
        int deliver = 0;
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, desk.pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && !killed &&
                killHere(Call{desk.pid, info.entry.nr, info.entry.args})) {
                ::kill(desk.pid, SIGKILL);
                killed = true;
            }
        } else {
            deliver = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_SYSCALL, desk.pid, nullptr, reinterpret_cast<void*>(intptr_t(deliver)));
    }
    return killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The server's records as "receipt:client", in the register's order, read with plain libpq.
QStringList storedRecords(const ConnectionSettings& s) {
    const QByteArray host = s.host.toUtf8(), db = s.database.toUtf8(), user = s.user.toUtf8();
    const char* keys[] = {"host", "dbname", "user", nullptr};
    const char* values[] = {host.constData(), db.constData(), user.constData(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    QStringList out;
    PGresult* r = PQexec(conn, "select receipt_no || ':' || client_name from orlakt_record order by pos");
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r); ++i)
            out << QString::fromUtf8(PQgetvalue(r, i, 0));
    else
        out << QStringLiteral("ERROR ") + QString::fromUtf8(PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(conn);
    return out;
}

// A data folder whose settings file names the server and whose outbox holds three intakes an
// earlier run could not send (their receipts printed meanwhile).
const QStringList kKeptIntakes = {"1:kept 1", "2:kept 2", "3:kept 3"};
bool keptThreeIntakes(const QString& folder, const ConnectionSettings& s) {
    Outbox o;
    for (const char* n : {"1", "2", "3"}) {
        Change c = change(Change::Insert, n, 0, QStringLiteral("kept %1").arg(n).toStdString());
        c.columns[reg::Readiness].assign(1, '-');
        c.row = std::atoi(n);
        o.pending.push_back(c);
        o.unsentIntakes.push_back(n);
    }
    return writeConnectionSettings(folder + "/server.ini", s) && storeOutbox(folder + "/" + kOutboxFileName, o);
}

// Starts the desk again and lets it send what is left; the messages it showed, or why it failed.
std::optional<QStringList> sendRest(const QString& folder, QString& why) {
    DeskRun desk(folder, false);
    QStringList told;
    while (const std::optional<QByteArray> line = desk.line(60000))
        if (line->startsWith("told "))
            told << QString::fromUtf8(line->mid(5));
    const int status = desk.reap();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = QStringLiteral("the desk sending again ended with status %1: %2").arg(status).arg(told.join(" | "));
        return std::nullopt;
    }
    return told;
}

QString describe(const std::vector<Change>& changes) {
    QStringList out;
    for (const Change& c : changes)
        out << QStringLiteral("%1 %2@%3 %4")
                   .arg(c.kind == Change::Insert   ? "insert"
                        : c.kind == Change::Update ? "update"
                                                   : "delete")
                   .arg(QString::fromStdString(c.kind == Change::Insert ? c.columns[reg::ReceiptNo] : c.receipt))
                   .arg(c.version)
                   .arg(QString::fromStdString(c.columns[reg::ClientName]));
    return out.join(", ");
}
} // namespace

class TstServerOutbox : public QObject {
    Q_OBJECT
private slots:
    void bytesAsWritten();
    void damagedFilesAreNoOutbox_data();
    void damagedFilesAreNoOutbox();
    void storedThroughTheFolder();
    void pendingAfterTheDoubtWasTaken();
    void desksAwayFromTheirServerLoseNothing();
    void keptEditOfARecordChangedElsewhereIsRefused();
    void keptSaveTheServerCannotJudgeIsNotSent();
    void keptSendKilledAtItsSteps_data();
    void keptSendKilledAtItsSteps();
    void keptSendKilledAtRandom();
};

// The bytes of a small outbox as laid out: the first line, then numbers ended by ";" and texts
// with their lengths before them, so that any byte may stand in a text.
void TstServerOutbox::bytesAsWritten() {
    Outbox o;
    Change c = change(Change::Update, "7", 3, "a;b\n\\");
    c.row = 2;
    o.pending.push_back(c);
    QByteArray expected = "orlakt server outbox 1\n"
                          "1;" // one pending change
                          "1;"
                          "1;7"
                          "3;"
                          "2;" // an update of "7" on version 3, from row 2
                          "1;7"
                          "5;a;b\n\\"; // its columns: the receipt and the client
    for (int k = 2; k < reg::kColumns; ++k)
        expected += "0;";
    expected += "0;" // no settings
                "0;" // no save in doubt
                "0;" // no intakes shown
                "end\n";
    QCOMPARE(QByteArray::fromStdString(encodeOutbox(o)), expected);

    o.recordSettings = RecordSettings{"firm", "", "", "", "rub", 12};
    o.doubt = Outbox::Doubt{{change(Change::Insert, "12", 0, "x")}, {{"13", 1}}, std::nullopt, {991, 4242}};
    o.unsentIntakes = {"12"};
    Outbox back;
    QVERIFY(decodeOutbox(encodeOutbox(o), back));
    QCOMPARE(encodeOutbox(back), encodeOutbox(o));
    QCOMPARE(back.doubt->transaction.number, qint64(991));
    QCOMPARE(back.doubt->applied[0].receipt, std::string("13"));
    QCOMPARE(*back.recordSettings, *o.recordSettings);
    QCOMPARE(describe(back.pending), QStringLiteral("update 7@3 a;b\n\\"));
}

void TstServerOutbox::damagedFilesAreNoOutbox_data() {
    QTest::addColumn<QByteArray>("bytes");
    Outbox o;
    o.pending.push_back(change(Change::Insert, "5", 0, "client"));
    const QByteArray good = QByteArray::fromStdString(encodeOutbox(o));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << good.left(good.size() - 6);
    QTest::newRow("without its end") << good.left(good.size() - 4);
    QTest::newRow("another first line") << QByteArray(good).replace("outbox 1", "outbox 2");
    QTest::newRow("a length past the end") << QByteArray(good).replace("6;client", "99;client");
    QTest::newRow("a negative length") << QByteArray(good).replace("6;client", "-6;client");
    QTest::newRow("a kind unknown") << QByteArray(good).replace("outbox 1\n1;0;", "outbox 1\n1;7;");
    QTest::newRow("bytes after the end") << good + "x";
}

void TstServerOutbox::damagedFilesAreNoOutbox() {
    QFETCH(QByteArray, bytes);
    Outbox o;
    QVERIFY(!decodeOutbox(bytes.toStdString(), o));
    QVERIFY(o.empty());
}

// Written through the safe writer, removed once empty; a file that is no outbox, or no regular
// file, is told as unreadable and left alone.
void TstServerOutbox::storedThroughTheFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(kOutboxFileName);
    const Result<std::optional<Outbox>> none = readOutbox(path);
    QVERIFY(none && !*none);
    Outbox o;
    o.pending.push_back(change(Change::Delete, "9", 4, ""));
    QVERIFY(storeOutbox(path, o));
    const Result<std::optional<Outbox>> back = readOutbox(path);
    QVERIFY(back && *back);
    QCOMPARE(describe((*back)->pending), QStringLiteral("delete 9@4 "));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kOutboxFileName});
    QVERIFY(storeOutbox(path, Outbox{}));
    QVERIFY(!QFile::exists(path));
    QVERIFY(storeOutbox(path, Outbox{})); // nothing there: nothing to do

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("orlakt server outbox 1\n1;") > 0);
    f.close();
    QVERIFY(!readOutbox(path)); // unreadable
    QVERIFY(QFile::remove(path));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!readOutbox(path)); // unreadable, and never waits for a writer
}

// The save in doubt went in: what the grid held of it is dropped, what was changed on top of it is
// sent against the server's numbers and versions, and the rest goes as it was.
void TstServerOutbox::pendingAfterTheDoubtWasTaken() {
    Outbox o;
    o.doubt = Outbox::Doubt{{change(Change::Insert, "10", 0, "new"), change(Change::Update, "4", 2, "edited"),
                             change(Change::Delete, "6", 1, ""), change(Change::Insert, "11", 0, "second")},
                            {{"12", 1}, {"4", 3}, {"6", 0}, {"11", 1}},
                            std::nullopt,
                            {5, 6}};
    o.pending = {change(Change::Update, "4", 2, "edited again"),
                 change(Change::Delete, "6", 1, ""),
                 change(Change::Insert, "10", 0, "new, then edited"),
                 change(Change::Insert, "11", 0, "second"),
                 change(Change::Update, "2", 8, "other"),
                 change(Change::Insert, "13", 0, "later")};
    QCOMPARE(describe(pendingAfterApplied(o)),
             QStringLiteral("update 4@3 edited again, update 12@1 new, then edited, update 2@8 other, "
                            "insert 13@0 later"));
    o.doubt->applied.clear(); // no answer kept: nothing is dropped
    QCOMPARE(pendingAfterApplied(o).size(), o.pending.size());
}

// Three desks take phones in while their server is down; one is killed, one ended by SIGTERM, one
// closed (choosing to send at the next start). Started again once the server is back, each sends
// what it kept: every intake is on the server once, under numbers of its own.
void TstServerOutbox::desksAwayFromTheirServerLoseNothing() {
    OwnServer server;
    SKIP_WITHOUT(server);
    ConnectionSettings s;
    s.host = server.host;
    s.user = QStringLiteral("orlakt");
    s.database = QStringLiteral("postgres");
    {
        ServerRegister first(s, "schema");
        QVERIFY(first.connect().has_value());
    }
    constexpr int kIntakes = 5;
    QTemporaryDir root;
    const QStringList ends = {"kill", "term", "close"};
    std::vector<std::unique_ptr<QProcess>> desks;
    for (const QString& end : ends) {
        QVERIFY(QDir(root.path()).mkdir(end));
        writeConnectionSettings(root.filePath(end + "/server.ini"), s);
        auto& p = desks.emplace_back(std::make_unique<QProcess>());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(DESK_CHILD, {root.filePath(end), "intake", QString::number(kIntakes)});
        QVERIFY(p->waitForReadyRead(30000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("started"));
    }
    QVERIFY(server.halt());
    for (auto& p : desks) {
        p->write("go\n");
        QVERIFY(p->waitForReadyRead(60000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
    }
    ::kill(pid_t(desks[0]->processId()), SIGKILL);
    ::kill(pid_t(desks[1]->processId()), SIGTERM);
    desks[2]->write("close\n");
    for (auto& p : desks)
        QVERIFY(p->waitForFinished(30000));
    QCOMPARE(desks[1]->exitCode(), 0);
    QCOMPARE(desks[2]->exitCode(), 0);
    for (const QString& end : ends)
        QVERIFY2(QFile::exists(root.filePath(end + "/" + kOutboxFileName)), qPrintable(end));

    QVERIFY(server.resume());
    for (const QString& end : ends) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(DESK_CHILD, {root.filePath(end), "send"});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, qPrintable(end));
    }
    ServerRegister check(s, "check");
    QVERIFY(check.connect().has_value());
    Snapshot snapshot;
    QVERIFY(into(check.load(), snapshot));
    QCOMPARE(int(snapshot.records.size()), 3 * kIntakes);
    QSet<QString> receipts, clients;
    for (const StoredRecord& r : snapshot.records) {
        receipts << QString::fromStdString(r.receipt());
        clients << QString::fromStdString(r.fields[reg::ClientName]);
    }
    QCOMPARE(receipts.size(), 3 * kIntakes);
    QCOMPARE(clients.size(), 3 * kIntakes);
}

// A desk edits a record and takes a phone in while its server is down, and is ended. Meanwhile
// another desk changes the same record. At its next start the desk sends what it kept: the intake
// goes in, the edit is refused and told, and the grid shows the other desk's record.
void TstServerOutbox::keptEditOfARecordChangedElsewhereIsRefused() {
    OwnServer server;
    SKIP_WITHOUT(server);
    ConnectionSettings s;
    s.host = server.host;
    s.user = QStringLiteral("orlakt");
    s.database = QStringLiteral("postgres");
    ServerRegister other(s, "other");
    QVERIFY(other.connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(other.apply({change(Change::Insert, "1", 0, "first")}, std::nullopt), applied));

    Desk desk(s);
    desk.begin();
    QCOMPARE(desk.main().RecordCount, 1);
    QVERIFY(server.halt());
    desk.edit(1, QStringLiteral("edited while away"));
    desk.intake(QStringLiteral("taken in while away"));
    QVERIFY(QFile::exists(desk.path(kOutboxFileName)));
    desk.program.reset();

    QVERIFY(server.resume());
    QVERIFY(other.connect().has_value());
    std::optional<StoredRecord> first;
    QVERIFY(into(other.fetch("1"), first) && first);
    Change edit = change(Change::Update, "1", first->version, "changed elsewhere");
    QVERIFY(into(other.apply({edit}, std::nullopt), applied));

    desk.prompts = ScriptedPrompts();
    QVERIFY2(startAndSendKept(desk), qPrintable(desk.prompts.messages().join(" | ")));
    const QStringList told = desk.prompts.messages();
    QVERIFY2(told.size() == 1 && told[0].contains(QStringLiteral("№1 ")), qPrintable(told.join(" | ")));
    TForm1& m = desk.main();
    QCOMPARE(m.RecordCount, 2);
    QCOMPARE(m.StringGrid1->cell(reg::ClientName, 1), std::string_view("changed elsewhere"));
    Snapshot stored;
    QVERIFY(into(other.load(), stored));
    QCOMPARE(int(stored.records.size()), 2);
    QCOMPARE(stored.records[0].fields[reg::ClientName], std::string("changed elsewhere"));
    QCOMPARE(stored.records[1].fields[reg::ClientName], cp1251::encode("taken in while away"));
}

// A desk was ended with a save in doubt that the server cannot judge any more (here a transaction
// it never had). At the next start nothing it kept is sent, for it could store an intake twice: the
// grid shows what the server holds, and the user is told which receipts to look at.
void TstServerOutbox::keptSaveTheServerCannotJudgeIsNotSent() {
    TestDatabase db;
    SKIP_WITHOUT(db);
    ServerRegister other(db.settings, "other-in-doubt");
    QVERIFY(other.connect().has_value());
    std::vector<Applied> applied;
    QVERIFY(into(other.apply({change(Change::Insert, "1", 0, "first")}, std::nullopt), applied));

    Desk desk(db.settings);
    Outbox kept;
    const Change inDoubt = change(Change::Insert, "2", 0, "in doubt");
    // A transaction number far ahead of any the server has given.
    kept.doubt = Outbox::Doubt{{inDoubt}, {{"2", 1}}, std::nullopt, {qint64(1) << 40, 1}};
    kept.pending = {inDoubt, change(Change::Insert, "3", 0, "after it")};
    kept.unsentIntakes = {"2", "3"};
    QVERIFY(storeOutbox(desk.path(kOutboxFileName), kept));
    QVERIFY2(startAndSendKept(desk), qPrintable(desk.prompts.messages().join(" | ")));
    const QStringList told = desk.prompts.messages();
    QVERIFY2(told.size() == 1 && told[0].contains(QStringLiteral("не может сказать")) &&
                 told[0].contains(QStringLiteral("квитанции №2.")),
             qPrintable(told.join(" | ")));
    QCOMPARE(desk.main().RecordCount, 1);
    QCOMPARE(desk.main().StringGrid1->cell(reg::ClientName, 1), std::string_view("first"));
    Snapshot stored;
    QVERIFY(into(other.load(), stored));
    QCOMPARE(int(stored.records.size()), 1);
}

void TstServerOutbox::keptSendKilledAtItsSteps_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("at its first statement") << "first";
    QTest::newRow("as it writes the save in doubt, before the COMMIT") << "rewrite";
    QTest::newRow("once the COMMIT went out") << "commit";
    QTest::newRow("at the outbox's removal after the COMMIT") << "removal";
}

// A desk sends the three intakes an earlier run kept and is killed at one step of it (with SIGKILL
// just before that system call). Started again it sends what is left: each intake is on the server
// once, under its own number, and the desk never tells of another desk taking its numbers.
void TstServerOutbox::keptSendKilledAtItsSteps() {
    QFETCH(QString, step);
    TestDatabase db;
    SKIP_WITHOUT(db);
    QTemporaryDir dir;
    QVERIFY(keptThreeIntakes(dir.path(), db.settings));
    const QByteArray outbox = kOutboxFileName;
    bool saving = false; // the save's statements went out
    bool committed = false;
    const bool killed = runKilledAt(dir.path(), [&](const Call& c) {
        const bool sends = c.nr == SYS_sendto || c.nr == SYS_write;
        const QByteArray sent = sends ? c.read(c.args[1], std::min<uint64_t>(c.args[2], 4096)) : QByteArray();
        if (step == "first")
            return sends && sent.contains("txid_current()");
        if (sends && sent.contains("insert into orlakt_record"))
            saving = true;
        if (step == "rewrite")
            return saving && (((c.nr == SYS_renameat || c.nr == SYS_renameat2) && c.names(c.args[3], outbox)) ||
                              (c.nr == SYS_rename && c.names(c.args[1], outbox)));
        if (step == "commit") {
            if (committed)
                return true;
            committed = saving && sends && sent.contains("COMMIT");
            return false;
        }
        return (c.nr == SYS_unlinkat && c.names(c.args[1], outbox)) ||
               (c.nr == SYS_unlink && c.names(c.args[0], outbox));
    });
    QVERIFY2(killed, "the desk never came to that step");
    QString why;
    const std::optional<QStringList> told = sendRest(dir.path(), why);
    QVERIFY2(told, qPrintable(why));
    QCOMPARE(storedRecords(db.settings), kKeptIntakes);
    for (const QString& m : *told)
        QVERIFY2(!m.contains(QStringLiteral("на другом рабочем месте")), qPrintable(m));
    QVERIFY(!QFile::exists(dir.filePath(kOutboxFileName)));
}

// The same, killed at random moments of the send: nothing is stored twice or lost.
void TstServerOutbox::keptSendKilledAtRandom() {
    QString why;
    const QString host = testServerHost(why);
    if (host.isEmpty())
        QSKIP(qPrintable(why));
    const int kills = qEnvironmentVariableIsSet("ORLAKT_DESK_KILLS")
                          ? qEnvironmentVariableIntValue("ORLAKT_DESK_KILLS")
                          : 48;
    const unsigned seed = qEnvironmentVariableIsSet("ORLAKT_TRIAL_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("ORLAKT_TRIAL_SEED"))
                              : std::random_device{}();
    qInfo("ORLAKT_TRIAL_SEED=%u", seed);

    // How long the send takes, from the line the desk says before it to the desk's end.
    std::chrono::microseconds sendTime{};
    {
        TestDatabase db;
        SKIP_WITHOUT(db);
        QTemporaryDir dir;
        QVERIFY(keptThreeIntakes(dir.path(), db.settings));
        DeskRun desk(dir.path(), false);
        QCOMPARE(desk.line(30000).value_or("nothing"), QByteArray("sending"));
        const auto from = std::chrono::steady_clock::now();
        QVERIFY(WIFEXITED(desk.reap()));
        sendTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - from);
        QCOMPARE(storedRecords(db.settings), kKeptIntakes);
    }

    std::atomic<int> next{0}, interrupted{0}, doubled{0}, lost{0}, wronglyTold{0};
    std::mutex failuresLock;
    QStringList failures;
    auto worker = [&] {
        for (int i; (i = next++) < kills;) {
            TestDatabase db;
            QTemporaryDir dir;
            std::mt19937 random(seed + unsigned(i));
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<long long>(0, sendTime.count())(random));
            QString failed;
            if (!db.ok || !keptThreeIntakes(dir.path(), db.settings)) {
                failed = QStringLiteral("no database or folder: %1").arg(db.why);
            } else {
                DeskRun desk(dir.path(), false);
                if (desk.line(30000) != QByteArray("sending"))
                    failed = QStringLiteral("the desk did not start");
                std::this_thread::sleep_for(delay);
                ::kill(desk.pid, SIGKILL);
                const int status = desk.reap();
                if (WIFSIGNALED(status))
                    ++interrupted;
                QString restWhy;
                const std::optional<QStringList> told = failed.isEmpty() ? sendRest(dir.path(), restWhy)
                                                                         : std::nullopt;
                const QStringList stored = storedRecords(db.settings);
                if (failed.isEmpty() && !told)
                    failed = restWhy;
                if (stored.size() > kKeptIntakes.size())
                    ++doubled;
                if (told && told->join(' ').contains(QStringLiteral("на другом рабочем месте")))
                    ++wronglyTold;
                if (stored.size() < kKeptIntakes.size())
                    ++lost;
                if (failed.isEmpty() && stored != kKeptIntakes)
                    failed = QStringLiteral("stored %1").arg(stored.join(", "));
            }
            if (!failed.isEmpty()) {
                const std::lock_guard<std::mutex> hold(failuresLock);
                failures << QStringLiteral("kill %1 after %2 us: %3").arg(i).arg(delay.count()).arg(failed);
            }
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back(worker);
    for (std::thread& t : workers)
        t.join();
    qInfo("%d kills within %lld us of the send: %d interrupted it, %d stored an intake twice, %d lost one, %d "
          "told of another desk",
          kills, static_cast<long long>(sendTime.count()), interrupted.load(), doubled.load(), lost.load(),
          wronglyTold.load());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join("\n")));
    QVERIFY(interrupted > 0);
}

QTEST_MAIN(TstServerOutbox)
#include "tst_server_outbox.moc"
