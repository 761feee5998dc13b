// TForm9, the warranty card settings dialog, 'Настройка гарантийного талона'.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QPushButton;
class Memo;

class TForm9 final : public Form {
    Q_OBJECT
public:
    explicit TForm9(Program& program);

    QLabel* Label1;
    Memo* Memo1;
    QPushButton* Button1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void BitBtn1Click();
    void BitBtn2Click();
    void Button1Click();
};
