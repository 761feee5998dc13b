// Настройка гарантийного талона
#pragma once

#include "app/form.h"

// Declares the warranty card settings dialog, with its memo open to other code.
class Memo;

class TForm9 final : public Form {
    Q_OBJECT
public:
    explicit TForm9(Program& program);
    Memo* Memo1;
};
