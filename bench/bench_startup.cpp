// The other side of the start-up timer (bench/startup.sh, which times whole processes with
// startup_probe):
//   bench_startup minimal        a minimal Qt main window of Orlakt's size: a table of the register's
//                                17 columns and no rows, and one push button where Orlakt has its
//                                "Новый"; it runs until it is ended
//   bench_startup make FOLDER N  writes a register of N records into FOLDER
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "register/registerfile.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>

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
        reg::RecordSettings s;
        s.nextReceiptNo = n + 1;
        reg::saveRegister(QDir(QString::fromLocal8Bit(argv[2])).filePath("base.dat"), cells, s, buffer);
        return 0;
    }
    if (mode == QLatin1String("minimal")) {
        QApplication app(argc, argv);
        QMainWindow window;
        window.resize(1030, 672);
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        auto* table = new QTableWidget(0, reg::kColumns, central);
        table->setGeometry(8, 8, 1001, 561);
        auto* button = new QPushButton(QStringLiteral("Новый"), central);
        button->setGeometry(112, 600, 217, 57);
        window.show();
        return QApplication::exec();
    }
    std::fprintf(stderr, "usage: bench_startup minimal | make FOLDER N\n");
    return 2;
}
