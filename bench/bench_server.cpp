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

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <map>
#include <memory>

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
    return out.join(QStringLiteral(", "));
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
        if (program.form1().RecordCount != records)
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
        const double seconds = s.psql("copy (select " + srv::tables::fieldList() +
                                      ", version from orlakt_record order by pos) to stdout;\n");
        if (seconds < 0)
            return state.SkipWithError("psql failed");
        state.SetIterationTime(seconds);
    }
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
    if (!prompts.messages().isEmpty())
        state.SkipWithError(qPrintable(prompts.messages().first()));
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
        const double seconds = s.psql(sql);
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
                       .arg(columns[reg::ReceiptNo], QString::number(next + 1), srv::tables::fieldList(),
                            fieldValues(columns, false));
        }
        const double seconds = s.psql(sql);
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

// Another desk stores an edit; this desk's grid shows it painted.
void BM_OtherDeskToPaintedGrid(benchmark::State& state) {
    NEED_SERVER(server());
    ScriptedPrompts prompts;
    Program program(server().files.filePath("desk"), prompts);
    TForm1& m = program.form1();
    m.show();
    QCoreApplication::processEvents();
    srv::ServerRegister other(server().settings, QStringLiteral("other"));
    other.connect();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const srv::ServerResult<std::optional<srv::StoredRecord>> fetched = other.fetch("1");
        if (!fetched || !*fetched) {
            state.SkipWithError("record 1 could not be fetched");
            break;
        }
        const std::optional<srv::StoredRecord>& r = *fetched;
        srv::Change c;
        c.kind = srv::Change::Update;
        c.receipt = "1";
        c.version = r->version;
        for (int col = 0; col < reg::kColumns; ++col)
            c.columns[size_t(col)] = r->fields[size_t(reg::fieldOfColumn(col))];
        const std::string client = "client " + std::to_string(++n);
        c.columns[reg::ClientName] = client;
        state.ResumeTiming();
        if (!other.apply({c}, std::nullopt)) {
            state.SkipWithError("the edit was refused");
            break;
        }
        while (m.StringGrid1->cell(reg::ClientName, 1) != client)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m.StringGrid1->viewport()->repaint();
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
BENCHMARK(BM_OtherDeskToPaintedGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    servers().clear();
    return 0;
}
