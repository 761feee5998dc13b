// One start to a painted main window, for bench/startup.sh to time as a whole process:
//   bench_startup bare           a bare Qt main window of the same size
//   bench_startup label          the same with one line of text (its first text loads the fonts)
//   bench_startup minimal        the same with a table of the register's 17 columns and no rows
//   bench_startup orlakt FOLDER  Orlakt with the data files in FOLDER
//   bench_startup make FOLDER N  writes a register of N records into FOLDER
// Each start ends as soon as its window is painted and the display has it: the figure is the start,
// not the tearing down after it.
#include "app/program.h"
#include "core/cellstore.h"
#include "core/cp1251.h"
#include "core/folderlock.h"
#include "register/registerfile.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Ends the process on the event loop's turn after `window` was first painted, once the display
// has every request. `lock`, where given, is removed first, as the program's own end does, so that
// the next start finds the folder free rather than taking over a stale lock.
class EndAfterFirstPaint final : public QObject {
public:
    explicit EndAfterFirstPaint(QString lock) : m_lock(std::move(lock)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] {
                QGuiApplication::sync();
                if (!m_lock.isEmpty())
                    QFile::remove(m_lock);
                std::fflush(stdout);
                std::_Exit(0);
            });
        return false;
    }

private:
    QString m_lock;
};

// Shows `window` and runs the event loop up to its first paint, as the program's own start does.
[[noreturn]] void paintAndEnd(QWidget& window, const QString& lock = {}) {
    EndAfterFirstPaint end(lock);
    window.installEventFilter(&end); // before any filter installed earlier
    window.show();
    QCoreApplication::exec();
    std::_Exit(1);
}

} // namespace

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
    // As the program's own start does: the register is read while the application object is made.
    std::unique_ptr<reg::RegisterReadAhead> readAhead;
    if (mode == QLatin1String("orlakt") && argc > 2)
        readAhead = Program::readRegisterAhead(QString::fromLocal8Bit(argv[2]));
    QApplication app(argc, argv);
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
        Program program(QString::fromLocal8Bit(argv[2]), prompts, {}, std::move(readAhead));
        std::printf("%d records\n", program.form1().RecordCount);
        paintAndEnd(program.form1(), program.dataPath(FolderLock::fileName()));
    }
    std::fprintf(stderr, "usage: bench_startup bare | label | minimal | orlakt FOLDER | make FOLDER N\n");
    return 2;
}
