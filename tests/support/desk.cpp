// A desk through its windows on a register kept on the server.
#include "desk.h"

#include "intake/windows/unit3.h"
#include "register/windows/unit1.h"

#include <QLineEdit>
#include <QPushButton>

// Works the program through its real controls. The constructor writes the server's settings before
// begin() starts the program. edit() and remove() choose a grid row, queue the answer to the
// coming question and press a button.
Desk::Desk(const srv::ConnectionSettings& s) {
    srv::writeConnectionSettings(path("server.ini"), s);
}

Desk::~Desk() {
    program.reset();
}

Program& Desk::begin() {
    start();
    tick();
    return *program;
}

std::string Desk::cell(int column, int row) const {
    return std::string(main().StringGrid1->cell(column, row));
}

void Desk::edit(int row, const QString& client) {
    // Queued before BitBtn3 is clicked, since that click brings up the dialog answered here.
    prompts.answerExec([&](QDialog* d) {
        auto& f = static_cast<TForm3&>(*d);
        f.Edit1->setText(client);
        f.BitBtn1->click();
    });
    main().StringGrid1->setRow(row);
    main().BitBtn3->click();
}

void Desk::remove(int row) {
    main().StringGrid1->setRow(row);
    main().CurrentRow = row;
    prompts.answerConfirm(true);
    main().BitBtn1->click();
}

std::vector<std::string> Desk::receipts() const {
    std::vector<std::string> out;
    // Records fill rows 1 to RecordCount, both included.
    for (int r = 1; r <= main().RecordCount; ++r)
        out.push_back(cell(reg::ReceiptNo, r));
    return out;
}
