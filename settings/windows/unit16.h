// TForm16, the intake act's settings, 'Настройка акта приёма': the marks the intake offers, the
// shop's terms the client signs under, and where the act and the hand-back signature are printed.
#pragma once

#include "intake/evidence.h"
#include "toolkit/form.h"

class Memo;
class QComboBox;
class QLabel;
class QPushButton;

class TForm16 final : public Form {
    Q_OBJECT
public:
    explicit TForm16(Program& program);

    QLabel* Label1;
    Memo* Memo1; // the marks, one a line
    QLabel* Label2;
    Memo* Memo2; // the terms of the act
    QLabel* Label3;
    QComboBox* ComboBox1; // where the act is printed
    QLabel* Label4;
    Memo* Memo3; // the terms signed at hand-back
    QLabel* Label5;
    QComboBox* ComboBox2; // where the hand-back signature is printed
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void load(const evidence::ActSettings& settings);
    evidence::ActSettings settings() const;

    void BitBtn1Click();
    void BitBtn2Click();
};
