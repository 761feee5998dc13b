// Новая квитанция
#pragma once

#include "app/form.h"

class QLabel;

class TForm2 final : public Form {
    Q_OBJECT
public:
    explicit TForm2(Program& program);
    QLabel* Label11;
};
