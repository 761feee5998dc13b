// One start to a painted main window, for bench/startup.sh to time as a whole process:
//   bench_startup bare           a bare Qt main window of the same size
//   bench_startup label          the same with one line of text (its first text loads the fonts)
//   bench_startup minimal        the same with a table of the register's 17 columns and no rows
//   bench_startup orlakt FOLDER  Orlakt with the data files in FOLDER
//   bench_startup make FOLDER N  writes a register of N records into FOLDER
// Each start ends as soon as its window is painted and the display has it: the figure is the start,
// not the tearing down after it.
#include "app/program.h"
#include "register/registerfile.h"
#include "register/unit1.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

#include <ctime>
static double T0() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
namespace {

// Shows `window`, waits until the display exposes it, paints it whole and waits until the display
// has every request; then ends the process.
[[noreturn]] void paintAndEnd(QWidget& window) {
    std::fprintf(stderr, "TP show %.2f\n", T0());
    window.show();
    QCoreApplication::processEvents();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::fprintf(stderr, "TP exposed %.2f\n", T0());
    window.repaint();
    QGuiApplication::sync();
    std::fprintf(stderr, "TP painted %.2f\n", T0());
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    std::fprintf(stderr, "TP main %.2f\n", T0());
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("make") && argc > 3) {
        const int n = std::atoi(argv[3]);
        CellStore cells(reg::kColumns);
        const std::string name = cp1251::encode(QStringLiteral("Иванов Иван Иванович"));
        for (int r = 1; r <= n; ++r) {
            const std::string no = std::to_string(r);
            std::string_view t[reg::kColumns] = {no,      name, "+7 900",     "Nokia 3310", "351234567890123",
                                                 "BL-5C", "x",  "01.03.2025", "500",        "",
                                                 "-",     "",   "",           "",           "+",
                                                 "",      ""};
            cells.setRow(r, t);
        }
        reg::RepairRecord buffer;
        reg::CarriedSettings s;
        s.nextReceiptNo = n + 1;
        reg::saveRegister(QDir(QString::fromLocal8Bit(argv[2])).filePath("base.dat"), cells, s, buffer);
        return 0;
    }
    QApplication app(argc, argv);
    std::fprintf(stderr, "TP app %.2f\n", T0());
    if (mode == QLatin1String("bare") || mode == QLatin1String("label") || mode == QLatin1String("minimal")) {
        QMainWindow window;
        window.resize(1030, 672);
        if (mode == QLatin1String("label"))
            window.setCentralWidget(new QLabel(QStringLiteral("Orlakt")));
        if (mode == QLatin1String("minimal"))
            window.setCentralWidget(new QTableWidget(0, reg::kColumns));
        paintAndEnd(window);
    }
    if (mode == QLatin1String("orlakt") && argc > 2) {
        ScriptedPrompts prompts;
        Program program(QString::fromLocal8Bit(argv[2]), prompts);
        std::printf("%d records\n", program.form1().RecordCount);
        paintAndEnd(program.form1());
    }
    std::fprintf(stderr, "usage: bench_startup bare | label | minimal | orlakt FOLDER | make FOLDER N\n");
    return 2;
}
