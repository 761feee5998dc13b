// The register on a PostgreSQL server that syncs to disk (fsync and synchronous_commit on), at
// 10,000, 100,000 and 1,000,000 records, each figure beside its baseline in the same run: one intake
// from "ОК" to committed beside psql running the same statements in a transaction; the start to a
// painted main window beside psql's `COPY ... TO STDOUT` of the same rows and beside the start from
// "base.dat"; the peak memory of a start beside the file mode's; another desk's change to the
// painted grid. Needs a server: ORLAKT_PG_HOST names its socket folder (tools/bench.sh starts one,
// durable).
#include "app/program.h"
#include "benchregister.h"
#include "core/atomicfile.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "intake/windows/unit2.h"
#include "intake/windows/unit3.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"
#include "server/serverregister.h"
#include "server/tables.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <thread>

namespace {


constexpr int kRecords = 100000;

// The field as COPY's text form takes it: UTF-8, with its backslashes, tabs and line ends escaped.
void appendCopyField(std::string& out, std::string_view cp1251Text) {
    const QByteArray utf8 = cp1251::decode(cp1251Text).toUtf8();
    for (const char c : utf8) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
            out += '\\';
            out += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        } else {
            out += c;
        }
    }
}

// The typical record `no` as the grid's texts.
std::vector<QString> typicalColumns(int no) {
    CellStore row(reg::kColumns);
    bench::setTypicalRecord(row, 1, no);
    std::vector<QString> out;
    for (int c = 0; c < reg::kColumns; ++c)
        out.push_back(cp1251::decode(row.cell(c, 1)));
    return out;
}

// A record's fields as SQL, in field order, from the grid's texts `columns` (quoted as they are; none
// holds a quote) and the record settings of the settings' row `s`: "name = value, ..." from field 1
// on for an update, or the values alone for an insert.
QString fieldValues(const std::vector<QString>& columns, bool assign) {
    QStringList out;
    for (int f = assign ? 1 : 0; f < reg::kFields; ++f) {
        const QString name = srv::tables::fieldColumn(f);
        const QString value = reg::isRecordSetting(f)
                                  ? QStringLiteral("s.") + name
                                  : QLatin1Char('\'') + columns[size_t(reg::columnOfField(f))] + QLatin1Char('\'');
        out << (assign ? name + QStringLiteral(" = ") + value : value);
    }
    out << (assign ? QStringLiteral("settings_version = s.settings_version") : QStringLiteral("s.settings_version"));
    return out.join(QStringLiteral(", "));
}

// The record's columns an intake names, as the program's insert names them.
QString intakeColumns() {
    return srv::tables::fieldList() + QStringLiteral(", settings_version");
}

// The benchmark's own database on the server, made once per size: the same typical records written
// as "base.dat" (file mode) and copied into the server's table in one COPY.
struct Server {
    srv::ConnectionSettings settings;
    QTemporaryDir files; // base.dat, and the data folder of a desk on the server
    int records = 0;
    bool ok = false;

    explicit Server(int count) : records(count) {
        settings.host = qEnvironmentVariable("ORLAKT_PG_HOST");
        settings.user = QStringLiteral("orlakt");
        settings.database = QStringLiteral("orlakt_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(count);
        if (settings.host.isEmpty())
            return;
        admin(QStringLiteral("create database %1").arg(settings.database));
        {
            srv::ServerRegister maker(settings, QStringLiteral("maker"));
            if (!maker.connect().has_value())
                return;
        }
        const QByteArray info = QStringLiteral("host='%1' dbname='%2' user='%3'")
                                    .arg(settings.host, settings.database, settings.user)
                                    .toUtf8();
        PGconn* conn = PQconnectdb(info.constData());
        ok = PQstatus(conn) == CONNECTION_OK && seed(conn);
        PQfinish(conn);
        QDir(files.path()).mkdir("desk");
        srv::writeConnectionSettings(files.filePath("desk/server.ini"), settings);
    }
    bool seed(PGconn* conn) {
        CellStore row(reg::kColumns);
        reg::RecordSettings recordSettings;
        recordSettings.firmInfo = cp1251::encode(QStringLiteral("ООО Ремонт, ул. Ленина 1"));
        recordSettings.masterName = cp1251::encode(QStringLiteral("Кузнецов"));
        recordSettings.nextReceiptNo = records + 1;
        reg::RepairRecord record;
        ReplacingFile file(files.filePath("base.dat"));
        PGresult* r =
            PQexec(conn,
                   ("copy orlakt_record (pos, " + srv::tables::fieldList() + ") from stdin").toUtf8().constData());
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!copying)
            return false;
        std::string chunk;
        for (int n = 1; n <= records; ++n) {
            bench::setTypicalRecord(row, 1, n);
            reg::rowToRecord(row, 1, recordSettings, record);
            file.write(std::string_view(reinterpret_cast<const char*>(record.bytes.data()), reg::kRecordSize));
            chunk += std::to_string(n);
            for (int f = 0; f < reg::kFields; ++f) {
                chunk += '\t';
                appendCopyField(chunk, record.field(f));
            }
            chunk += '\n';
            if (chunk.size() > (1 << 20) || n == records) {
                if (PQputCopyData(conn, chunk.data(), int(chunk.size())) != 1)
                    return false;
                chunk.clear();
            }
        }
        file.commit();
        if (PQputCopyEnd(conn, nullptr) != 1)
            return false;
        bool copied = true;
        while (PGresult* done = PQgetResult(conn)) {
            copied = copied && PQresultStatus(done) == PGRES_COMMAND_OK;
            PQclear(done);
        }
        // The settings as the last record carries them, as a move of "base.dat" takes them.
        const std::string settingsSql =
            "update orlakt_settings s set firm_info = r.firm_info, master_name = r.master_name, master_contact = "
            "r.master_contact, receipt_header = r.receipt_header, currency_name = r.currency_name, "
            "next_receipt_no = " +
            std::to_string(records + 1) +
            " from (select * from orlakt_record order by pos desc limit 1) r where s.id = 1";
        for (const std::string& sql :
             {settingsSql, std::string("select setval('orlakt_record_pos', ") + std::to_string(records) + ")",
              std::string("vacuum analyze orlakt_record")}) {
            PGresult* q = PQexec(conn, sql.c_str());
            copied = copied && (PQresultStatus(q) == PGRES_COMMAND_OK || PQresultStatus(q) == PGRES_TUPLES_OK);
            PQclear(q);
        }
        return copied;
    }
    ~Server() {
        if (!settings.host.isEmpty())
            admin(QStringLiteral("drop database if exists %1 with (force)").arg(settings.database));
    }
    void admin(const QString& sql) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench-admin");
            db.setHostName(settings.host);
            db.setDatabaseName("postgres");
            db.setUserName(settings.user);
            if (db.open())
                QSqlQuery(db).exec(sql);
            db.close();
        }
        QSqlDatabase::removeDatabase("bench-admin");
    }
    // The records the server holds.
    long stored() {
        const QByteArray info = QStringLiteral("host='%1' dbname='%2' user='%3'")
                                    .arg(settings.host, settings.database, settings.user)
                                    .toUtf8();
        PGconn* conn = PQconnectdb(info.constData());
        PGresult* r = PQexec(conn, "select count(*) from orlakt_record");
        const long n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::strtol(PQgetvalue(r, 0, 0), nullptr, 10) : -1;
        PQclear(r);
        PQfinish(conn);
        return n;
    }
    // psql on this database running `sql` in one session; the time its statements took as psql's
    // own \timing tells it (psql's start and the reading of the script left out), or -1.
    double psqlTimed(const QString& sql) {
        const QString out = files.filePath("timed.txt");
        if (psql(QStringLiteral("\\timing on\n\\o /dev/null\n") + sql, out) < 0)
            return -1;
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        double ms = 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("Time: "))
                ms += line.mid(6).split(' ').first().toDouble();
        return ms / 1000.0;
    }
    // psql on this database running `sql` from a file; its wall time in seconds, or -1.
    double psql(const QString& sql, const QString& out = QStringLiteral("/dev/null")) {
        QFile script(files.filePath("script.sql"));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return -1;
        script.write(sql.toUtf8());
        script.close();
        QProcess p;
        p.setStandardOutputFile(out);
        QElapsedTimer clock;
        clock.start();
        p.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", settings.host, "-d",
                                         settings.database, "-U", settings.user, "-f", script.fileName()});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return -1;
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

// The databases made so far, by size; dropped before the application object goes.
std::map<int, std::unique_ptr<Server>>& servers() {
    static std::map<int, std::unique_ptr<Server>> made;
    return made;
}

Server& server(int records = kRecords) {
    std::unique_ptr<Server>& s = servers()[records];
    if (!s)
        s = std::make_unique<Server>(records);
    return *s;
}

void startPainted(benchmark::State& state, const QString& folder, int records) {
    for (auto _ : state) {
        ScriptedPrompts prompts;
        Program program(folder, prompts);
        program.form1().show();
        QCoreApplication::processEvents();
        program.form1().repaint();
        // The intakes of the other benchmarks may have added records since.
        if (program.form1().RecordCount < records)
            state.SkipWithError("the register did not load");
    }
}

#define NEED_SERVER(s)                                                                                               \
    if (!(s).ok)                                                                                                     \
    return state.SkipWithError("no server (ORLAKT_PG_HOST)")

void BM_StartFromBaseDat(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    startPainted(state, s.files.path(), s.records);
}

void BM_StartFromServer(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    startPainted(state, s.files.filePath("desk"), s.records);
}

// psql sending every record's fields and version as COPY text, thrown away.
void BM_PsqlCopyToStdout(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    for (auto _ : state) {
        const double seconds = s.psqlTimed(QStringLiteral("copy (select ") + srv::tables::recordFields() +
                                           ", r.version from " + srv::tables::kRecordSource +
                                           " order by r.pos) to stdout;\n");
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds);
    }
}

// The start's baseline: as many sessions as a desk's start opens (one per 16,384 records, at most
// eight), made beforehand, each sending its part of the records (the same statement as the
// start's) as COPY text, thrown away; timed from the first statement to the last part's end.
void BM_ParallelCopy(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    const int sessions = std::clamp(s.records / 16384, 1, 8);
    const QByteArray info = QStringLiteral("host='%1' dbname='%2' user='%3'")
                                .arg(s.settings.host, s.settings.database, s.settings.user)
                                .toUtf8();
    std::vector<PGconn*> conns;
    for (int i = 0; i < sessions; ++i)
        conns.push_back(PQconnectdb(info.constData()));
    const QByteArray copy = (QStringLiteral("copy (select ") + srv::tables::recordFields() + ", r.version from " +
                             srv::tables::kRecordSource +
                             " where r.pos >= current_setting('orlakt.load_from')::bigint and r.pos < "
                             "current_setting('orlakt.load_to')::bigint order by r.pos) to stdout")
                                .toLatin1();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        std::atomic<bool> failed{false};
        for (int i = 0; i < sessions; ++i)
            threads.emplace_back([&, i] {
                PGconn* c = conns[size_t(i)];
                const qint64 from = qint64(s.records) * i / sessions + 1;
                const qint64 to = i + 1 == sessions ? qint64(1) << 62 : qint64(s.records) * (i + 1) / sessions + 1;
                const std::string set = "begin isolation level repeatable read read only; select set_config("
                                        "'orlakt.load_from', '" +
                                        std::to_string(from) + "', true), set_config('orlakt.load_to', '" +
                                        std::to_string(to) + "', true)";
                PQclear(PQexec(c, set.c_str()));
                PGresult* r = PQexec(c, copy.constData());
                if (PQresultStatus(r) != PGRES_COPY_OUT)
                    failed = true;
                PQclear(r);
                char* row = nullptr;
                while (PQgetCopyData(c, &row, 0) > 0)
                    PQfreemem(row);
                while (PGresult* done = PQgetResult(c))
                    PQclear(done);
                PQclear(PQexec(c, "commit"));
            });
        for (std::thread& t : threads)
            t.join();
        if (failed)
            state.SkipWithError("COPY failed");
    }
    state.counters["sessions"] = sessions;
    for (PGconn* c : conns)
        PQfinish(c);
}

// Every column of every record through Qt SQL.
void BM_PlainSelect(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    const QString name = QStringLiteral("plain-%1").arg(s.records);
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
    db.setHostName(s.settings.host);
    db.setDatabaseName(s.settings.database);
    db.setUserName(s.settings.user);
    db.open();
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.exec("select * from orlakt_record order by pos");
        qint64 chars = 0;
        while (q.next())
            for (int c = 0; c < 24; ++c)
                chars += q.value(c).toString().size();
        benchmark::DoNotOptimize(chars);
    }
}

// One row inserted in a transaction of its own.
void BM_PlainInsert(benchmark::State& state) {
    NEED_SERVER(server());
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "plain-insert");
    db.setHostName(server().settings.host);
    db.setDatabaseName(server().settings.database);
    db.setUserName(server().settings.user);
    db.open();
    QSqlQuery(db).exec("create temporary table plain (a text, b text)");
    for (auto _ : state) {
        db.transaction();
        QSqlQuery q(db);
        q.prepare("insert into plain values (?, ?)");
        q.addBindValue(QStringLiteral("Петров"));
        q.addBindValue(QStringLiteral("Nokia 3310"));
        q.exec();
        db.commit();
    }
}

// "ОК" in the intake dialog until the server committed the record (the print prompt answered at once).
void BM_IntakeToCommitted(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    ScriptedPrompts prompts;
    Program program(s.files.filePath("desk"), prompts);
    TForm1& m = program.form1();
    m.Timer1Timer();
    TForm2& d = program.form2();
    for (auto _ : state) {
        state.PauseTiming();
        prompts.answerExec([](QDialog*) {});
        m.BitBtn2->click(); // opens and closes the dialog: the fields are prepared
        d.Edit1->setText(QStringLiteral("Петров"));
        d.Edit2->setText(QStringLiteral("-"));
        d.Edit4->setText(QStringLiteral("3310"));
        d.Edit5->setText(QStringLiteral("123"));
        prompts.answerExec([](QDialog* p) { p->reject(); });
        state.ResumeTiming();
        d.BitBtn1Click();
    }
    // A number another benchmark's intakes took meanwhile is told and stored under the next one.
    for (const QString& message : prompts.messages())
        if (!message.contains(QStringLiteral("тем временем занят")))
            return state.SkipWithError(qPrintable(message));
}

// An edit of the first record's client in the editing dialog, "ОК" until the server committed it.
void BM_EditToCommitted(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    ScriptedPrompts prompts;
    Program program(s.files.filePath("desk"), prompts);
    TForm1& m = program.form1();
    m.Timer1Timer();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString client = QStringLiteral("Сидоров %1").arg(++n);
        prompts.answerExec([&](QDialog* d) {
            auto& f = static_cast<TForm3&>(*d);
            f.Edit1->setText(client);
            state.ResumeTiming();
            f.BitBtn1->click();
        });
        m.StringGrid1->setRow(1);
        m.CurrentRow = 1;
        m.BitBtn3->click();
    }
    if (!prompts.messages().isEmpty())
        state.SkipWithError(qPrintable(prompts.messages().first()));
}

// psql running an edit's statements in a transaction: the transaction's number, the record updated
// if its version is still the one loaded, the notice. Timed over 100 of them in one psql session.
void BM_PsqlEdit(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    constexpr int kPerRun = 100;
    std::vector<QString> columns = typicalColumns(2);
    for (auto _ : state) {
        QString sql;
        for (int i = 0; i < kPerRun; ++i) {
            columns[reg::ClientName] = QStringLiteral("Сидоров %1").arg(i);
            sql += QStringLiteral("begin;\n"
                                  "select txid_current(), pg_backend_pid();\n"
                                  "update orlakt_record r set %1, version = r.version + 1 from orlakt_settings s "
                                  "where s.id = 1 and r.receipt_no = '2' and r.version = (select version from "
                                  "orlakt_record where receipt_no = '2') returning r.version;\n"
                                  "select pg_notify('orlakt_register', 'u 2');\n"
                                  "commit;\n")
                       .arg(fieldValues(columns, true));
        }
        const double seconds = s.psqlTimed(sql);
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds / kPerRun);
    }
}

// psql running an intake's statements, each intake in a transaction of its own: the transaction's
// number, the counter's row locked, the number looked up, the record inserted with the record
// settings, the counter moved on, the notice. Timed over 100 of them in one psql session.
void BM_PsqlIntake(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    constexpr int kPerRun = 100;
    static qint64 next = 500000000;
    std::vector<QString> columns(reg::kColumns);
    columns[reg::ClientName] = QStringLiteral("Петров");
    columns[reg::PhoneModel] = QStringLiteral("Nokia 3310");
    columns[reg::Imei] = QStringLiteral("123");
    columns[reg::Fault] = QStringLiteral("не вкл.");
    columns[reg::DateReceived] = QStringLiteral("07.03.2025");
    columns[reg::EstimatedPrice] = QStringLiteral("500");
    columns[reg::Readiness] = QStringLiteral("-");
    columns[reg::Completeness] = QStringLiteral("ТА;АКБ");
    columns[reg::ReceiptPrinted] = QStringLiteral("-");
    for (auto _ : state) {
        QString sql;
        for (int i = 0; i < kPerRun; ++i, ++next) {
            columns[reg::ReceiptNo] = QString::number(next);
            sql += QStringLiteral("begin;\n"
                                  "select txid_current(), pg_backend_pid();\n"
                                  "select next_receipt_no from orlakt_settings where id = 1 for update;\n"
                                  "select 1 from orlakt_record where receipt_no = '%1';\n"
                                  "insert into orlakt_record (%3) select %4 from orlakt_settings s where s.id = 1 "
                                  "returning version;\n"
                                  "update orlakt_settings set next_receipt_no = greatest(next_receipt_no, %2) where "
                                  "id = 1;\n"
                                  "select pg_notify('orlakt_register', 'i %1');\n"
                                  "commit;\n")
                       .arg(columns[reg::ReceiptNo], QString::number(next + 1), intakeColumns(),
                            fieldValues(columns, false));
        }
        const double seconds = s.psqlTimed(sql);
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds / kPerRun);
    }
}

// The peak resident memory of a process that starts the program on the register, file mode or
// server, to the painted main window (this program run again, so that nothing else counts).
void BM_PeakMemoryAtStart(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    const bool fromServer = state.range(1) != 0;
    double peak = -1;
    for (auto _ : state) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak-of"), fromServer ? s.files.filePath("desk") : s.files.path(),
                 QString::number(s.records)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return state.SkipWithError("the start failed");
        peak = p.readAllStandardOutput().trimmed().toDouble();
    }
    state.counters["peak_MiB"] = peak;
}

// Another desk stores a change; this desk's grid shows it painted. The change (range 1): an edit of
// record 1, an edit of the last record, or a new intake (a record this desk does not hold yet, the
// one a look through the grid would look for longest).
void BM_OtherDeskToPaintedGrid(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    const int kind = int(state.range(1));
    ScriptedPrompts prompts;
    Program program(s.files.filePath("desk"), prompts);
    TForm1& m = program.form1();
    m.show();
    QCoreApplication::processEvents();
    srv::ServerRegister other(s.settings, QStringLiteral("other"));
    other.connect();
    const std::string last = std::string(m.StringGrid1->cell(reg::ReceiptNo, m.RecordCount));
    static int n = 0; // the intakes' numbers go on from one run to the next
    for (auto _ : state) {
        state.PauseTiming();
        srv::Change c;
        const std::string client = "client " + std::to_string(++n);
        if (kind == 2) {
            c.kind = srv::Change::Insert;
            c.columns[reg::ReceiptNo] = std::to_string(900000000 + n);
        } else {
            const std::string receipt = kind == 0 ? std::string("1") : last;
            const srv::ServerResult<std::optional<srv::StoredRecord>> fetched = other.fetch(receipt);
            if (!fetched || !*fetched) {
                state.SkipWithError("the record could not be fetched");
                break;
            }
            const std::optional<srv::StoredRecord>& r = *fetched;
            c.kind = srv::Change::Update;
            c.receipt = receipt;
            c.version = r->version;
            for (int col = 0; col < reg::kColumns; ++col)
                c.columns[size_t(col)] = r->fields[size_t(reg::fieldOfColumn(col))];
        }
        c.columns[reg::ClientName] = client;
        const int row = kind == 0 ? 1 : kind == 1 ? m.RecordCount : m.RecordCount + 1;
        state.ResumeTiming();
        if (!other.apply({c}, std::nullopt)) {
            state.SkipWithError("the change was refused");
            break;
        }
        while (m.StringGrid1->cell(reg::ClientName, row) != client)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m.StringGrid1->viewport()->repaint();
    }
}

// One statement of the benchmark's own set-up on the server's database, as its owner.
bool ownerExec(Server& s, const std::string& sql) {
    const QByteArray info = QStringLiteral("host='%1' dbname='%2' user='%3'")
                                .arg(s.settings.host, s.settings.database, s.settings.user)
                                .toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    PGresult* r = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQfinish(conn);
    return ok;
}

// A change of the record settings from the settings dialog's save, to committed (range 0: the records).
void BM_SettingsChange(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    srv::ServerRegister desk(s.settings, QStringLiteral("settings"));
    desk.connect();
    reg::RecordSettings c;
    int n = 0;
    for (auto _ : state) {
        c.firmInfo = "firm " + std::to_string(++n);
        if (!desk.apply({}, c)) {
            state.SkipWithError("the change was refused");
            break;
        }
    }
}

// psql running the settings change's statements in a transaction, 20 of them in one session.
void BM_PsqlSettingsChange(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    NEED_SERVER(s);
    constexpr int kPerRun = 20;
    static int n = 0;
    for (auto _ : state) {
        QString sql;
        for (int i = 0; i < kPerRun; ++i)
            sql += QStringLiteral("begin;\n"
                                  "select txid_current(), pg_backend_pid();\n"
                                  "update orlakt_settings set %1, next_receipt_no = greatest(next_receipt_no, 1), "
                                  "settings_version = settings_version + 1 where id = 1;\n"
                                  "select pg_notify('orlakt_register', 's');\n"
                                  "commit;\n")
                       .arg(srv::tables::settingsColumns(QStringLiteral("%1 = '"))
                                .replace(QStringLiteral(", "), QStringLiteral("', ")) +
                            QStringLiteral("psql %1'").arg(++n));
        const double seconds = s.psqlTimed(sql);
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds / kPerRun);
    }
}

// "Удалённые записи" on a history of a million lines (one in a hundred a deletion's), read as the
// window reads it; range 0: with the index the schema makes (1), or without it as before (0).
void BM_DeletedRecordsHistory(benchmark::State& state) {
    Server& s = server(10000);
    NEED_SERVER(s);
    static bool filled = false;
    if (!filled)
        filled = ownerExec(s, "insert into orlakt_history (receipt_no, action, field, old_value, new_value) select "
                              "(i % 50000)::text, case when i % 100 = 0 then 'delete' else 'update' end, "
                              "'client_name', 'a', 'b' from generate_series(1, 1000000 - (select count(*) from "
                              "orlakt_history)) i") &&
                 ownerExec(s, "vacuum analyze orlakt_history");
    const std::string index = std::string("create index if not exists orlakt_history_removals on orlakt_history (id) "
                                          "where ") +
                              srv::tables::kRemovalLines;
    if (!filled || !ownerExec(s, state.range(0) ? index : "drop index if exists orlakt_history_removals"))
        return state.SkipWithError("the history could not be made");
    srv::ServerRegister desk(s.settings, QStringLiteral("removals"));
    desk.connect();
    size_t lines = 0;
    for (auto _ : state) {
        const auto read = desk.readHistory({}, true);
        if (!read) {
            state.SkipWithError("the history could not be read");
            break;
        }
        lines = read->size();
    }
    state.counters["lines"] = double(lines);
    ownerExec(s, index);
}

// psql running the same statement on the same history (the index made), in one session.
void BM_PsqlDeletedRecordsHistory(benchmark::State& state) {
    Server& s = server(10000);
    NEED_SERVER(s);
    for (auto _ : state) {
        const double seconds = s.psqlTimed(
            QStringLiteral("select to_char(at, 'YYYY-MM-DD\"T\"HH24:MI:SSOF'), db_user, desk, receipt_no, action, "
                           "field, old_value, new_value from orlakt_history where %1 order by id;\n")
                .arg(QLatin1String(srv::tables::kRemovalLines)));
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds);
    }
}

// The peak (VmHWM) of this process, in MiB.
double peakMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// One desk process of the desks' table: the program on `folder`, taking phones in through the
// intake dialog as fast as it can for the seconds its parent writes once every desk is ready; with
// `quiet` it does not process its events, so other desks' notices are never taken. Prints the
// intakes it made.
int runDesk(const QString& folder, bool quiet) {
    ScriptedPrompts prompts;
    Program program(folder, prompts);
    TForm1& m = program.form1();
    m.Timer1Timer();
    TForm2& d = program.form2();
    printf("ready %d\n", m.RecordCount);
    fflush(stdout);
    double seconds = 0;
    if (scanf("%lf", &seconds) != 1)
        return 1;
    QElapsedTimer clock;
    clock.start();
    long intakes = 0;
    while (clock.nsecsElapsed() < qint64(seconds * 1e9)) {
        prompts.answerExec([](QDialog*) {});
        m.BitBtn2->click();
        d.Edit1->setText(QStringLiteral("Петров"));
        d.Edit2->setText(QStringLiteral("-"));
        d.Edit4->setText(QStringLiteral("3310"));
        d.Edit5->setText(QStringLiteral("123"));
        prompts.answerExec([](QDialog* p) { p->reject(); });
        d.BitBtn1Click();
        ++intakes;
        if (!quiet)
            QCoreApplication::processEvents();
    }
    printf("%ld %d\n", intakes, m.RecordCount);
    return 0;
}

// `desks` desk processes at once on the server's register: the intakes per second the server
// stored (a desk's intake the server did not take in time waits in its outbox and does not count).
double desksIntakes(Server& s, int desks, bool quiet, double seconds) {
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < desks; ++i) {
        const QString folder = s.files.filePath(QStringLiteral("desk%1").arg(i));
        QDir(s.files.path()).mkdir(QStringLiteral("desk%1").arg(i));
        srv::writeConnectionSettings(folder + QStringLiteral("/server.ini"), s.settings);
        auto p = std::make_unique<QProcess>();
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--desk"), folder, quiet ? "1" : "0"});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs)
        while (!p->canReadLine())
            if (!p->waitForReadyRead(600000))
                return -1;
    const long before = s.stored();
    for (auto& p : procs) {
        p->readLine();
        p->write(QByteArray::number(seconds) + "\n");
        p->closeWriteChannel();
    }
    long made = 0;
    for (auto& p : procs) {
        if (!p->waitForFinished(600000) || p->exitCode() != 0)
            return -1;
        made += p->readAllStandardOutput().trimmed().split(' ').first().toLong();
    }
    const long stored = s.stored() - before;
    if (stored != made)
        fprintf(stderr, "%d desks%s: %ld intakes made, %ld stored\n", desks, quiet ? " (quiet)" : "", made, stored);
    return double(stored) / seconds;
}

// pgbench with `desks` sessions running an intake's statements, as the desks' program sends them,
// each intake in a transaction of its own: intakes per second (its connections' start left out).
double pgbenchIntakes(Server& s, int desks, double seconds) {
    std::vector<QString> columns(reg::kColumns);
    columns[reg::ReceiptNo] = QStringLiteral("@receipt@");
    columns[reg::ClientName] = QStringLiteral("Петров");
    columns[reg::PhoneModel] = QStringLiteral("-");
    columns[reg::Imei] = QStringLiteral("3310");
    columns[reg::DateReceived] = QStringLiteral("07.03.2025");
    columns[reg::Readiness] = QStringLiteral("-");
    QString values = fieldValues(columns, false);
    values.replace(QStringLiteral("'@receipt@'"), QStringLiteral("cast(:next_receipt_no as text)"));
    const QString script = QStringLiteral(
                               "begin;\n"
                               "select txid_current(), pg_backend_pid();\n"
                               "select next_receipt_no from orlakt_settings where id = 1 for update \\gset\n"
                               "select 1 from orlakt_record where receipt_no = cast(:next_receipt_no as text);\n"
                               "insert into orlakt_record (%1) select %2 from orlakt_settings s where s.id = 1 "
                               "returning version;\n"
                               "update orlakt_settings set next_receipt_no = greatest(next_receipt_no, "
                               ":next_receipt_no + 1) where id = 1;\n"
                               "select pg_notify('orlakt_register', 'i ' || :next_receipt_no);\n"
                               "commit;\n")
                               .arg(intakeColumns(), values);
    QFile f(s.files.filePath("intake.pgbench"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    f.write(script.toUtf8());
    f.close();
    QString pgbench = QStringLiteral("pgbench");
    for (const char* v : {"15", "16", "17", "14", "13"})
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pgbench").arg(QLatin1String(v)))) {
            pgbench = QStringLiteral("/usr/lib/postgresql/%1/bin/pgbench").arg(QLatin1String(v));
            break;
        }
    QProcess p;
    p.start(pgbench,
            {"-n", "-h", s.settings.host, "-U", s.settings.user, "-c", QString::number(desks), "-j",
             QString::number(desks), "-T", QString::number(int(seconds)), "-f", f.fileName(), s.settings.database});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        fprintf(stderr, "%s\n", p.readAllStandardError().constData());
        return -1;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("tps = ") && line.contains("without initial connection"))
            return line.mid(6).split(' ').first().toDouble();
    return -1;
}

// The desks' table: rounds of 1, 2, 4 and 8 desks (ORLAKT_DESKS: one count only), each desk count
// run as the program, the program not taking notices, and pgbench, one after the other (A B C A B
// C ...), and within each round the sizes in turn, so that the sizes are alike in the machine's load.
int runDesksTable(double seconds, int rounds, const std::vector<int>& sizes) {
    for (const int size : sizes)
        if (!server(size).ok) {
            fprintf(stderr, "no server (ORLAKT_PG_HOST)\n");
            return 1;
        }
    std::vector<int> counts = {1, 2, 4, 8};
    if (const QByteArray only = qgetenv("ORLAKT_DESKS"); !only.isEmpty())
        counts = {only.toInt()};
    for (const int desks : counts) {
        std::map<int, std::vector<double>> a, q, b;
        for (int r = 0; r < rounds; ++r)
            for (const int size : sizes) {
                Server& s = server(size);
                // Each run starts from the register as seeded: the intakes of the one before are deleted.
                const std::string reset = "delete from orlakt_record where pos > " + std::to_string(size);
                ownerExec(s, reset);
                a[size].push_back(desksIntakes(s, desks, false, seconds));
                ownerExec(s, reset);
                q[size].push_back(desksIntakes(s, desks, true, seconds));
                ownerExec(s, reset);
                b[size].push_back(pgbenchIntakes(s, desks, seconds));
            }
        auto list = [](const std::vector<double>& v) {
            QStringList out;
            for (const double x : v)
                out << QString::number(x, 'f', 0);
            return out.join(QLatin1Char('/'));
        };
        for (const int size : sizes) {
            std::vector<double> ratio;
            for (int r = 0; r < rounds; ++r)
                ratio.push_back(a[size][size_t(r)] / b[size][size_t(r)]);
            std::sort(ratio.begin(), ratio.end());
            printf("records %d desks %d: orlakt %s, quiet %s, pgbench %s, ratio median %.2f (%.2f-%.2f)\n", size,
                   desks, qPrintable(list(a[size])), qPrintable(list(q[size])), qPrintable(list(b[size])),
                   ratio[ratio.size() / 2], ratio.front(), ratio.back());
        }
        fflush(stdout);
    }
    return 0;
}

} // namespace

// Each size from its own database; the sizes are made in this order, smallest first.
#define SIZES Arg(10000)->Arg(kRecords)->Arg(1000000)
BENCHMARK(BM_StartFromBaseDat)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartFromServer)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlCopyToStdout)->SIZES->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlainSelect)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeakMemoryAtStart)
    ->ArgsProduct({{10000, kRecords, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntakeToCommitted)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
// Each iteration is a psql session of 100 intakes: a few of them give a steady figure.
BENCHMARK(BM_PsqlIntake)->SIZES->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EditToCommitted)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlEdit)->SIZES->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParallelCopy)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SettingsChange)->SIZES->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlSettingsChange)->SIZES->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DeletedRecordsHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PsqlDeletedRecordsHistory)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OtherDeskToPaintedGrid)
    ->ArgsProduct({{10000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--peak-of") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        ScriptedPrompts prompts;
        Program program(QString::fromLocal8Bit(argv[2]), prompts);
        program.form1().show();
        QCoreApplication::processEvents();
        program.form1().repaint();
        // The intakes of the other benchmarks may have added records since.
        if (program.form1().RecordCount < QByteArray(argv[3]).toInt())
            return 1;
        printf("%.1f\n", peakMiB());
        return 0;
    }
    if (argc == 4 && qstrcmp(argv[1], "--desk") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runDesk(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "1") == 0);
    }
    if (argc >= 4 && qstrcmp(argv[1], "--desks") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        std::vector<int> sizes;
        for (int i = 4; i < argc; ++i)
            sizes.push_back(QByteArray(argv[i]).toInt());
        if (sizes.empty())
            sizes = {10000, 1000000};
        const int code = runDesksTable(QByteArray(argv[2]).toDouble(), QByteArray(argv[3]).toInt(), sizes);
        servers().clear();
        return code;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers().clear();
    return 0;
}
