// TAboutBox, the about box, 'О программе'.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QPushButton;

class TAboutBox final : public Form {
    Q_OBJECT
public:
    explicit TAboutBox(Program& program);

    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;
};
