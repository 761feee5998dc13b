// The about box: picture, name, version, OK.
#include "app/unit6.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TAboutBox::TAboutBox(Program& program) : Form(program, QStringLiteral("AboutBox"), QStringLiteral("О программе")) {
    setFixedSize(298, 213);
    auto* panel = new QFrame(this);
    panel->setGeometry(8, 8, 281, 161);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    ProgramIcon = named(new QLabel(panel), "ProgramIcon", QStringLiteral("Orlakt"));
    ProgramIcon->setGeometry(8, 8, 81, 81);
    ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/pictures/phone.png")));
    ProgramIcon->setScaledContents(true);
    ProductName = named(new QLabel(QStringLiteral("Orlakt"), panel), "ProductName", QStringLiteral("Orlakt"));
    ProductName->setGeometry(96, 8, 125, 45);
    ProductName->setWordWrap(true);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(13);
    f.setBold(true);
    ProductName->setFont(f);
    Version = named(new QLabel(QStringLiteral("Версия 1.12"), panel), "Version", QStringLiteral("Версия 1.12"));
    Version->setGeometry(104, 64, 120, 16);
    OKButton = named(new QPushButton(QStringLiteral("OK"), this), "OKButton", QStringLiteral("OK"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
