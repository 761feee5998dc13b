// TForm7, the receipt settings dialog, 'Настройка квитанции'.
#pragma once

#include "toolkit/form.h"

// Declares a final dialog whose labels, four line edits, memo and three buttons are public raw
// pointers, with one click handler per button; the pointers have no initialisers, so none may be
// read before it is assigned.
class QLabel;
class QLineEdit;
class QPushButton;
class Memo;

class TForm7 final : public Form {
    Q_OBJECT
public:
    explicit TForm7(Program& program);

    QLabel* Label4;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QLabel* Label5;
    QLabel* Label8;
    QLabel* Label6;
    QLineEdit* Edit4;
    QLabel* Label7;
    Memo* Memo1;
    QPushButton* Button1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void BitBtn1Click();
    void BitBtn2Click();
    void Button1Click();
};
