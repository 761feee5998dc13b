// The child the crash trials kill: it saves a register of 100,000 records through the program's own
// save, into FOLDER/base.dat. Every record holds GENERATION, so that two generations differ in
// every record and a file torn between them matches neither.
//
//   trial_save_child FOLDER GENERATION [--stop]
//
// It writes one byte to its standard output just before the save starts; with --stop it then
// stops itself (SIGSTOP), so that a tracer can count the save's system calls from there.
#include "core/cellstore.h"
#include "register/record.h"
#include "register/registerfile.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecords = 100000;

CellStore registerOf(int generation) {
    CellStore cells(reg::kColumns);
    cells.reserveRows(kRecords + 2);
    const std::string g = std::to_string(generation);
    const std::string name = "Client " + g, model = "Model " + g, kit = "TA;AKB", work = "work " + g;
    for (int r = 1; r <= kRecords; ++r) {
        const std::string no = std::to_string(r), phone = "+7 900 " + std::to_string(r * 7 + generation),
                          fault = "fault " + std::to_string(r % 97) + "/" + g;
        std::string_view t[reg::kColumns] = {no,         name,  phone,        model, "351234567890123",
                                             "BL-5C",    fault, "01.03.2025", g,     (r % 3) ? "" : "05.03.2025",
                                             "OK",       kit,   "200",        "900", "+",
                                             "3 months", work};
        cells.setRow(r, t);
    }
    return cells;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER GENERATION [--stop]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/base.dat");
    const int generation = std::atoi(argv[2]);
    const bool stop = argc > 3 && std::strcmp(argv[3], "--stop") == 0;

    const CellStore cells = registerOf(generation);
    reg::RecordSettings recordSettings;
    recordSettings.firmInfo = "Firm " + std::to_string(generation);
    recordSettings.nextReceiptNo = kRecords + 1;
    reg::RepairRecord buffer;

    if (::write(STDOUT_FILENO, "s", 1) != 1)
        return 3;
    if (stop)
        std::raise(SIGSTOP);
    if (const reg::SaveResult saved = reg::saveRegister(path, cells, recordSettings, buffer); !saved) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(saved.error().message));
        return 1;
    }
    return 0;
}
