// The child the put-aside trial kills: the program on FOLDER, where "base.dat" is not the file a
// save may replace (HOW: "unread", a FIFO at start; "replaced", another file put in its place after
// the start), takes one record in and saves. The message that the old file was put aside writes one
// byte to its standard output and waits there, as a person reading it would, until it is killed.
//
//   trial_aside_child FOLDER HOW
#include "app/program.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Answers every question as a person who reads and waits would: the put-aside message is shown
// for good.
class WaitingPrompts final : public Prompts {
public:
    void message(QWidget*, const QString& text) override {
        if (!text.contains(QStringLiteral("сохранён без изменений")))
            return;
        if (::write(STDOUT_FILENO, "m", 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    bool confirm(QWidget*, const QString&) override { return true; }
    void error(QWidget*, const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    bool print(QWidget*, QPrinter&) override { return false; }
    std::optional<FontChoice> font(QWidget*, const FontChoice&) override { return std::nullopt; }
    std::optional<QColor> color(QWidget*, const QColor&) override { return std::nullopt; }
    int exec(QDialog*) override { return 0; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER HOW\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool replaced = std::strcmp(argv[2], "replaced") == 0;
    WaitingPrompts prompts;
    Program program(folder, prompts, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
    TForm1& m = program.form1();
    if (replaced) {
        // Another program's register, put in place of the one this program read.
        const QString other = QDir(folder).filePath(QStringLiteral("other.dat"));
        if (!QFile::copy(QDir(folder).filePath(QStringLiteral("base.dat")), other) ||
            ::rename(QFile::encodeName(other).constData(),
                     QFile::encodeName(QDir(folder).filePath(QStringLiteral("base.dat"))).constData()) != 0)
            return 4;
    }
    const int row = m.RecordCount + 1;
    m.StringGrid1->setCell(reg::ReceiptNo, row, std::to_string(row));
    m.StringGrid1->setCell(reg::ClientName, row, "Taken in");
    m.StringGrid1->setCell(reg::Readiness, row, "-");
    m.RecordCount = row;
    m.Save();
    std::fprintf(stderr, "the save said nothing of the old file\n");
    return 1;
}
