// Настройка гарантийного талона
#include "settings/windows/unit9.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "register/windows/unit1.h"
#include "settings/textfile.h"
#include "toolkit/controls.h"
#include "toolkit/fontchoice.h"
#include "toolkit/guard.h"
#include "toolkit/memo.h"

#include <QLabel>
#include <QPushButton>

// Builds a fixed-size dialog around one memo and stores the memo's text as the warranty text file.
// The constructor creates the widgets and ties each button to its handler. Ok encodes the lines to
// Windows-1251, writes them and closes the dialog, the second button closes it without writing,
// and the third changes the memo's font and saves through form1.
TForm9::TForm9(Program& program)
    : Form(program, program.prompts(), QStringLiteral("Form9"), QStringLiteral("Настройка гарантийного талона")) {
    setFont(designedFont());
    setFixedSize(554, 635);

    const QString caption = QStringLiteral("Гарантийные обязательства");
    Label1 = makeLabel(this, "Label1", caption, {8, 8});
    Memo1 = named(new Memo(this), "Memo1", caption);
    Memo1->setGeometry(8, 24, 529, 537);
    fonts::giveDesignedTextFont(*Memo1);

    Button1 = makeButton(this, "Button1", QStringLiteral("Шрифт"), {462, 565, 75, 17});
    BitBtn1 = makeButton(this, "BitBtn1", QStringLiteral("Ok"), {176, 596, 75, 25});
    BitBtn2 = makeButton(this, "BitBtn2", QStringLiteral("Отмена"), {296, 596, 75, 25});

    on(BitBtn1, &QPushButton::clicked, [this] { BitBtn1Click(); });
    on(BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
}

void TForm9::BitBtn1Click() {
    std::vector<std::string> lines;
    for (const QString& line : Memo1->lines())
        lines.push_back(cp1251::encode(line));
    // The folder is demanded before a path in it is written. accept() stays last, so an exception
    // from either step leaves the dialog open with its text.
    program().requireFolder();
    orRaise(settings::writeTextFile(program().dataPath(settings::kWarrantyTextFileName), lines));
    accept();
}

void TForm9::BitBtn2Click() {
    reject();
}

void TForm9::Button1Click() {
    fonts::takeChosenFont(prompts(), this, *Memo1, settings::DefaultCharset);
    // Cancelled or not, the font file is written anew.
    program().form1().Savef();
}
