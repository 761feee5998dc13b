// The register on a PostgreSQL server next to "base.dat": the start to a painted main window with
// 100,000 and 1,000,000 records from each, one intake from "ОК" to committed, and another desk's change to the
// painted grid. Needs a server: ORLAKT_PG_HOST names its socket folder (tools/bench.sh starts one).
#include "app/program.h"
#include "benchregister.h"
#include "intake/unit2.h"
#include "intake/unit3.h"
#include "register/record.h"
#include "register/registerfile.h"
#include "register/unit1.h"
#include "server/serverregister.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

std::string w(const char* utf8) {
    return cp1251::encode(QString::fromUtf8(utf8));
}

constexpr int kRecords = 100000;

// The benchmark's own database on the server, made once per size with the records moved in.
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
        CellStore cells(reg::kColumns);
        for (int r = 1; r <= records; ++r)
            bench::setTypicalRecord(cells, r, r);
        reg::CarriedSettings carried;
        carried.currencyName = w("руб.");
        carried.nextReceiptNo = records + 1;
        reg::RepairRecord buffer;
        reg::saveRegister(files.filePath("base.dat"), cells, carried, buffer);
        srv::ServerRegister mover(settings, QStringLiteral("mover"));
        int moved = 0;
        ok = mover.connect().ok() && mover.importRegisterFile(files.filePath("base.dat"), moved).ok();
        QDir(files.path()).mkdir("desk");
        srv::writeConnectionSettings(files.filePath("desk/server.ini"), settings);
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
};

Server& server(int records = kRecords) {
    static std::map<int, std::unique_ptr<Server>> made;
    std::unique_ptr<Server>& s = made[records];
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

void BM_StartFromBaseDat(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    if (!s.ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
    startPainted(state, s.files.path(), s.records);
}

void BM_StartFromServer(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    if (!s.ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
    startPainted(state, s.files.filePath("desk"), s.records);
}

// The plain reads and writes beside them: every column of every record through Qt SQL, and one row
// inserted in a transaction of its own.
void BM_PlainSelect(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    if (!s.ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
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

void BM_PlainInsert(benchmark::State& state) {
    if (!server().ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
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
    if (!s.ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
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

// "ОК" in the editing dialog of a record in the middle of the register until the server committed it.
void BM_EditToCommitted(benchmark::State& state) {
    Server& s = server(int(state.range(0)));
    if (!s.ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
    ScriptedPrompts prompts;
    Program program(s.files.filePath("desk"), prompts);
    TForm1& m = program.form1();
    m.Timer1Timer();
    TForm3& d = program.form3();
    const int row = s.records / 2;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.CurrentRow = row;
        d.loadRow(*m.StringGrid1, row);
        d.Edit1->setText(QStringLiteral("Петров %1").arg(++n));
        prompts.answerExec([](QDialog* p) { p->reject(); });
        state.ResumeTiming();
        d.BitBtn1Click();
    }
    if (!prompts.messages().isEmpty())
        state.SkipWithError(qPrintable(prompts.messages().first()));
}

// Another desk stores an edit; this desk's grid shows it painted.
void BM_OtherDeskToPaintedGrid(benchmark::State& state) {
    if (!server().ok)
        return state.SkipWithError("no server (ORLAKT_PG_HOST)");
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
        std::optional<srv::StoredRecord> r;
        other.fetch("1", r);
        srv::Change c;
        c.kind = srv::Change::Update;
        c.receipt = "1";
        c.version = r->version;
        for (int col = 0; col < reg::kColumns; ++col)
            c.columns[size_t(col)] = r->fields[size_t(reg::fieldOfColumn(col))];
        const std::string client = "client " + std::to_string(++n);
        c.columns[reg::ClientName] = client;
        std::vector<srv::Applied> applied;
        state.ResumeTiming();
        other.apply({c}, std::nullopt, applied);
        while (m.StringGrid1->cell(reg::ClientName, 1) != client)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m.StringGrid1->viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_StartFromBaseDat)->Arg(kRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartFromServer)->Arg(kRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSelect)->Arg(kRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IntakeToCommitted)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditToCommitted)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OtherDeskToPaintedGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
