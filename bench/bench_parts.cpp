// The parts window opening on a stock of 10,000 parts and 1,000,000 movements (the list read and
// shown, the first part chosen and its movements shown), beside plain reads of the same database:
// the rows the window shows, and every movement read and summed, which is what the stock would cost
// if it were not kept in its part's row. The database is made once per run (not counted); its pages
// are in the system's cache, as after the program's own writes.
#include "app/program.h"
#include "benchregister.h"
#include "core/sqlite.h"
#include "parts/windows/unit17.h"
#include "register/journal.h"
#include "scriptedprompts.h"

#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <random>
#include <string>

namespace {

constexpr int kParts = 10000;
constexpr int kMovements = 1000000;

struct Stock {
    QTemporaryDir dir;
    QString db;
};

// Goods received in batches, most of them used on repairs, a few returned and written off.
const Stock& stock() {
    static const Stock s = [] {
        Stock out;
        out.db = out.dir.filePath(QStringLiteral("orlakt.db"));
        if (!reg::Journal::open(out.db, reg::Journal::Open::Create))
            qFatal("no database");
        sql::Database d = sql::Database::open(out.db, sql::Database::Open::Existing).value();
        sql::Transaction t = sql::Transaction::begin(d).value();
        sql::Statement part =
            d.prepare("INSERT INTO parts (name, article, price, minimum) VALUES (?1, ?2, ?3, ?4)").value();
        for (int i = 0; i < kParts; ++i) {
            part.reset();
            part.bind(1, QStringLiteral("Дисплей модели %1").arg(i, 5, 10, QLatin1Char('0')))
                .bind(2, QStringLiteral("D-%1").arg(i))
                .bind(3, int64_t(100000 + i))
                .bind(4, int64_t(i % 5));
            (void)part.run();
        }
        sql::Statement move = d.prepare("INSERT INTO part_movements (part, time, user, computer, kind, quantity, "
                                        "price, receipt) VALUES (?1, '2025-03-07T14:05:09+03:00', 'kassir', "
                                        "'desk-1', ?2, ?3, 150000, ?4)")
                                  .value();
        std::mt19937 random(7);
        int64_t onHand[kParts] = {};
        for (int m = 0; m < kMovements; ++m) {
            const int p = int(random() % kParts);
            const bool receive = onHand[p] < 1 || m % 5 == 0;
            const int64_t q = receive ? 5 : -1;
            onHand[p] += q;
            move.reset();
            move.bind(1, int64_t(p + 1))
                .bind(2, std::string_view(receive ? "received" : (m % 50 == 1 ? "written_off" : "used")))
                .bind(3, q)
                .bind(4, receive || m % 50 == 1 ? std::string() : std::to_string(m % 90000 + 1));
            if (!move.run())
                qFatal("movement refused");
        }
        (void)t.commit();
        return out;
    }();
    return s;
}

void BM_PartsWindowOpening(benchmark::State& state) {
    const Stock& s = stock();
    ScriptedPrompts prompts;
    Program program(s.dir.path(), prompts);
    TForm17& window = program.form17();
    for (auto _ : state) {
        window.fill();
        window.Table1->selectRow(0);
        benchmark::DoNotOptimize(window.Table2->rowCount());
    }
    state.counters["parts"] = double(window.Table1->rowCount());
    state.counters["movements_shown"] = double(window.Table2->rowCount());
}
BENCHMARK(BM_PartsWindowOpening)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rows straight from the database: every part, and the first part's movements.
void BM_ShownRowsPlainRead(benchmark::State& state) {
    const Stock& s = stock();
    sql::Database d = sql::Database::open(s.db, sql::Database::Open::Existing).value();
    for (auto _ : state) {
        sql::Statement parts =
            d.prepare("SELECT id, name, article, price, minimum, on_hand FROM parts ORDER BY name, id").value();
        int64_t sum = 0;
        int64_t first = 0;
        while (parts.step().value()) {
            if (first == 0)
                first = parts.integer(0);
            sum += parts.integer(5) + int64_t(parts.text(1).size());
        }
        sql::Statement moves = d.prepare("SELECT id, part, time, user, computer, kind, quantity, price, receipt, "
                                         "note, cause FROM part_movements WHERE part = ?1 ORDER BY id DESC")
                                   .value();
        moves.bind(1, first);
        while (moves.step().value())
            sum += moves.integer(6) + int64_t(moves.text(2).size());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ShownRowsPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every movement read: the stock of every part summed from them.
void BM_AllMovementsPlainSum(benchmark::State& state) {
    const Stock& s = stock();
    sql::Database d = sql::Database::open(s.db, sql::Database::Open::Existing).value();
    for (auto _ : state) {
        sql::Statement sum = d.prepare("SELECT part, SUM(quantity) FROM part_movements GROUP BY part").value();
        int64_t total = 0;
        while (sum.step().value())
            total += sum.integer(1);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_AllMovementsPlainSum)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
