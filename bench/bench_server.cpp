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
        PGresult* r = PQexec(conn,
                             "copy orlakt_record (pos, receipt_no, client_name, client_phone, phone_model, "
                             "imei, battery_no, fault, date_received, estimated_price, date_issued, readiness, "
                             "completeness, repair_cost, price_charged, receipt_printed, firm_info, master_name, "
                             "master_contact, warranty, receipt_header, work_done, currency_name) from stdin");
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
        const double seconds = s.psql(QStringLiteral(
            "copy (select receipt_no, client_name, client_phone, phone_model, imei, battery_no, fault, "
            "date_received, estimated_price, date_issued, readiness, completeness, repair_cost, price_charged, "
            "receipt_printed, firm_info, master_name, master_contact, warranty, receipt_header, work_done, "
            "currency_name, version from orlakt_record order by pos) to stdout;\n"));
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
    for (auto _ : state) {
        QString sql;
        for (int i = 0; i < kPerRun; ++i)
            sql +=
                QStringLiteral(
                    "begin;\n"
                    "select txid_current(), pg_backend_pid();\n"
                    "update orlakt_record r set client_name = 'Сидоров %1', client_phone = '+7 900 123-45-67', "
                    "phone_model = 'Nokia 3310', imei = '351234567890123', battery_no = 'BL-5C', fault = 'не вкл.', "
                    "date_received = '01.03.2025', estimated_price = '500', date_issued = '', readiness = 'OK', "
                    "completeness = 'ТА;АКБ;Зар', repair_cost = '200', price_charged = '900', receipt_printed = '+', "
                    "firm_info = s.firm_info, master_name = s.master_name, master_contact = s.master_contact, "
                    "warranty = '3 месяца', receipt_header = s.receipt_header, work_done = 'замена шлейфа', "
                    "currency_name = s.currency_name, version = r.version + 1 from orlakt_settings s where s.id = 1 "
                    "and r.receipt_no = '2' and r.version = (select version from orlakt_record where receipt_no = "
                    "'2') returning r.version;\n"
                    "select pg_notify('orlakt_register', 'u 2');\n"
                    "commit;\n")
                    .arg(i);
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
    for (auto _ : state) {
        QString sql;
        for (int i = 0; i < kPerRun; ++i, ++next) {
            const QString n = QString::number(next);
            sql += QStringLiteral(
                       "begin;\n"
                       "select txid_current(), pg_backend_pid();\n"
                       "select next_receipt_no from orlakt_settings where id = 1 for update;\n"
                       "select 1 from orlakt_record where receipt_no = '%1';\n"
                       "insert into orlakt_record (receipt_no, client_name, client_phone, phone_model, imei, "
                       "battery_no, fault, date_received, estimated_price, date_issued, readiness, completeness, "
                       "repair_cost, price_charged, receipt_printed, firm_info, master_name, master_contact, "
                       "warranty, receipt_header, work_done, currency_name) select '%1', 'Петров', '', 'Nokia "
                       "3310', '123', '', 'не вкл.', '07.03.2025', '500', '', '-', 'ТА;АКБ', '', '', '-', "
                       "s.firm_info, s.master_name, s.master_contact, '', s.receipt_header, '', s.currency_name "
                       "from orlakt_settings s where s.id = 1 returning version;\n"
                       "update orlakt_settings set next_receipt_no = greatest(next_receipt_no, %2) where id = 1;\n"
                       "select pg_notify('orlakt_register', 'i %1');\n"
                       "commit;\n")
                       .arg(n, QString::number(next + 1));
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
