// The next start after a crash trial, as a process of its own: the program on FOLDER, offscreen,
// every question answered by the script, its register read and its first tick run. It exits with 0
// when the start was clean: nothing said, RECORDS records read, the last of them CLIENT's. Otherwise
// it prints what was wrong and exits with 1.
//
//   trial_start_child FOLDER RECORDS CLIENT
#include "app/program.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "scriptedprompts.h"
#include "toolkit/stringgrid.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FOLDER RECORDS CLIENT\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int records = std::atoi(argv[2]);
    const std::string client = argv[3];
    ScriptedPrompts prompts;
    QString wrong;
    {
        Program program(folder, prompts, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        TForm1& m = program.form1();
        m.Timer1Timer();
        if (m.Timer2->isActive())
            m.Timer2Timer();
        if (!prompts.messages().isEmpty())
            wrong = QStringLiteral("the start said: ") + prompts.messages().join(QStringLiteral("; "));
        else if (m.RecordCount != records)
            wrong = QStringLiteral("%1 records read").arg(m.RecordCount);
        else if (m.StringGrid1->cell(reg::ClientName, records) != client)
            wrong = QStringLiteral("the last row is not the register's");
    }
    if (wrong.isEmpty())
        return 0;
    std::printf("%s\n", qPrintable(wrong));
    return 1;
}
