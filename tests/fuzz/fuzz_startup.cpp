// The whole start on any files: the input is cut into the five data files, the program starts on
// a folder holding them (every question answered by the script), runs its first clock tick and the
// deferred step, takes the text areas' lines, paints its main window, and saves the register once.
//
// Input: for base.dat, font.dat, color.dat, garant.dat and kvit.dat in turn a 32-bit length, low
// byte first, then that many bytes (fewer when the input ends first); the length 0xFFFFFFFF, or an
// input that ends before the length, leaves the file out.
#include "app/program.h"
#include "register/windows/unit1.h"
#include "scratch.h"
#include "scriptedprompts.h"
#include "settings/windows/unit7.h"
#include "settings/windows/unit9.h"
#include "toolkit/memo.h"
#include "toolkit/stringgrid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

const char* const kFiles[] = {"base.dat", "font.dat", "color.dat", "garant.dat", "kvit.dat"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    for (const char* name : kFiles) {
        fuzz::drop(QLatin1String(name));
        if (size - at < 4)
            continue;
        const uint32_t length = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) | (uint32_t(data[at + 2]) << 16) |
                                (uint32_t(data[at + 3]) << 24);
        at += 4;
        if (length == 0xFFFFFFFFu)
            continue;
        const size_t n = std::min<size_t>(length, size - at);
        fuzz::put(QLatin1String(name), data + at, n);
        at += n;
    }

    ScriptedPrompts prompts;
    {
        Program program(fuzz::folder(), prompts, [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)); });
        TForm1& main = program.form1();
        main.Timer1Timer();
        if (main.Timer2->isActive())
            main.Timer2Timer();
        // The text areas take over the text their worker made of the files, as when shown.
        for (const Memo* area : {program.form7().Memo1, program.form9().Memo1})
            (void)area->lines();
        fuzz::check(main.RecordCount >= 0, "a negative record count");
        fuzz::check(main.StringGrid1->rowCount() == (main.RecordCount > 0 ? main.RecordCount + 1 : 2),
                    "the grid's rows are not the records");
        main.resize(1046, 710);
        QImage image(main.size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        main.render(&painter);
        painter.end();
        main.Save();
    }
    fuzz::check(prompts.unanswered().isEmpty(), "a question the start should not ask");
    return 0;
}
