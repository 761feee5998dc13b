// Настройка квитанции
#pragma once

#include "app/form.h"

// Declares the receipt settings dialog, with its line edits and memo open to other code.
class QLineEdit;
class Memo;

class TForm7 final : public Form {
    Q_OBJECT
public:
    explicit TForm7(Program& program);
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    Memo* Memo1;
};
