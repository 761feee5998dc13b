// The about box: picture, name, version, OK.
#include "app/unit6.h"

#include "app/program.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Builds a fixed-size box at hand-set pixel positions, with no layout to move things if a text
// grows; the button's click ends it through accept().
TAboutBox::TAboutBox(Program& program)
    : Form(program, program.prompts(), QStringLiteral("AboutBox"), QStringLiteral("О программе")) {
    setFont(designedFont());
    setFixedSize(298, 213);
    // A lowered outer and a raised inner bevel: the etched line around the panel.
    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 281, 161);
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    ProgramIcon = named(new QLabel(panel), "ProgramIcon", appTitle());
    // Positions here count from the panel's corner, not the window's: the panel sits at 8,8, so
    // this picture starts at 16,16 in the window.
    ProgramIcon->setGeometry(8, 8, 81, 81);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/phone.png")));
    // Stretches the picture to the 81 by 81 label, whatever its own size or proportions.
    ProgramIcon->setScaledContents(true);
    ProductName = named(new QLabel(appTitle(), panel), "ProductName", appTitle());
    ProductName->setGeometry(96, 8, 125, 45);
    ProductName->setWordWrap(true);
    ProductName->setFont(pixelFont(QStringLiteral("Times New Roman"), 13, true));
    Version = makeLabel(panel, "Version", QStringLiteral("Версия 1.12"), {104, 64});
    OKButton = named(new QPushButton(QStringLiteral("OK"), this), "OKButton", QStringLiteral("OK"));
    // Centred by hand: 111 pixels remain on the left and 298 - 111 - 75 = 112 on the right.
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    pressOnEnter(OKButton);
    on(OKButton, &QPushButton::clicked, [this] { accept(); });
}
