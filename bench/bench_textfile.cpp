// The text files "kvit.dat" and "garant.dat" at start: the lines read, and the deferred start-up
// step that puts them into the two text areas, next to a plain read of the same bytes; with the
// memory the loaded text holds.
#include "benchregister.h"
#include "core/cp1251.h"
#include "filesupport.h"
#include "register/windows/unit1.h"
#include "settings/textfile.h"
#include "settings/windows/unit7.h"
#include "toolkit/memo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

// A text file of `lines` lines: typical warranty lines, or empty ones (the worst case: one line
// per two bytes).
QByteArray textOf(int lines, bool empty) {
    const std::string line =
        empty ? std::string()
              : cp1251::encode(QString::fromUtf8("Гарантия не распространяется на механические повреждения"));
    QByteArray out;
    out.reserve(qsizetype(lines) * qsizetype(line.size() + 2));
    for (int i = 0; i < lines; ++i) {
        out.append(line.data(), qsizetype(line.size()));
        out.append("\r\n", 2);
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A folder holding the benchmark's "kvit.dat": lines and emptiness from the benchmark's arguments.
struct TextFolder {
    QTemporaryDir dir;
    QByteArray bytes;
    QString kvit = dir.filePath("kvit.dat");
    explicit TextFolder(const benchmark::State& state) : bytes(textOf(int(state.range(0)), state.range(1) != 0)) {
        writeFile(kvit, bytes);
    }
};

void BM_ReadTextFile(benchmark::State& state) {
    const TextFolder folder(state);
    for (auto _ : state) {
        const std::vector<std::string> read = settings::readTextFile(folder.kvit);
        benchmark::DoNotOptimize(read.data());
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes.size());
}

void BM_PlainReadText(benchmark::State& state) {
    const TextFolder folder(state);
    for (auto _ : state) {
        QFile f(folder.kvit);
        f.open(QIODevice::ReadOnly);
        const QByteArray read = f.readAll();
        benchmark::DoNotOptimize(read.constData());
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes.size());
}

// The deferred start-up step with a "kvit.dat" of `lines` lines: fonts, texts, and the receipt
// text area given its lines. With `ready`, also the wait until the area holds the whole text (a
// user opening the dialog at once); the memory counter is then what the full text holds resident,
// per byte of the file.
void startupStep(benchmark::State& state, bool ready) {
    const TextFolder folder(state);
    writeFile(folder.dir.filePath("base.dat"), {});
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptedPrompts prompts;
        std::optional<Program> program;
        program.emplace(folder.dir.path(), prompts);
        TForm1& m = program->form1();
        const double before = residentBytes();
        state.ResumeTiming();
        m.Timer2Timer();
        if (ready)
            program->form7().Memo1->finishFilling();
        state.PauseTiming();
        held = residentBytes() - before;
        program.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes.size());
    if (ready)
        state.counters["held_per_file_byte"] = held / double(folder.bytes.size());
}

void BM_StartupStepWithTexts(benchmark::State& state) {
    startupStep(state, false);
}

void BM_TextAreaReady(benchmark::State& state) {
    startupStep(state, true);
}

// The sizes every text file benchmark runs at: lines, and whether the lines are empty.
void textSizes(benchmark::internal::Benchmark* b) {
    b->Args({100000, 0})->Args({1000000, 0})->Args({1000000, 1});
}

} // namespace

BENCHMARK(BM_ReadTextFile)->Apply(textSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainReadText)->Apply(textSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupStepWithTexts)->Apply(textSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TextAreaReady)->Apply(textSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
