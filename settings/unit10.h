// Общее настройки
#pragma once

#include "app/form.h"

class QLineEdit;

class TForm10 final : public Form {
    Q_OBJECT
public:
    explicit TForm10(Program& program);
    QLineEdit* Edit1;
};
