// Отчеты
#pragma once

#include "app/form.h"



// A final Form subclass that declares just its constructor.
class TForm4 final : public Form {
    Q_OBJECT
public:
    explicit TForm4(Program& program);

};
