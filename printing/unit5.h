// Печать
#pragma once

#include "app/form.h"



// Declares a Form subclass that adds only a constructor taking Program.
class TForm5 final : public Form {
    Q_OBJECT
public:
    explicit TForm5(Program& program);

};
