// The about box.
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
