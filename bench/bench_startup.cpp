// One start to a painted main window, for bench/startup.sh to time as a whole process:
//   bench_startup bare           a bare Qt main window of the same size
//   bench_startup label          the same with one line of text (its first text loads the fonts)
//   bench_startup orlakt FOLDER  Orlakt with the data files in FOLDER
//   bench_startup make FOLDER N  writes a register of N records into FOLDER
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
#include <cstdio>

int main(int argc, char** argv) {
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
        reg::Carried s;
        s.nextReceiptNo = n + 1;
        reg::saveRegister(QDir(QString::fromLocal8Bit(argv[2])).filePath("base.dat"), cells, s, buffer);
        return 0;
    }
    QApplication app(argc, argv);
    if (mode == QLatin1String("bare") || mode == QLatin1String("label")) {
        QMainWindow window;
        window.resize(1030, 672);
        if (mode == QLatin1String("label"))
            window.setCentralWidget(new QLabel(QStringLiteral("Orlakt")));
        window.show();
        QCoreApplication::processEvents();
        window.repaint();
        return 0;
    }
    if (mode == QLatin1String("orlakt") && argc > 2) {
        ScriptedPrompts prompts;
        Program program(QString::fromLocal8Bit(argv[2]), prompts);
        program.form1().show();
        QCoreApplication::processEvents();
        program.form1().repaint();
        std::printf("%d records\n", program.form1().RecordCount);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_startup bare | label | orlakt FOLDER | make FOLDER N\n");
    return 2;
}
