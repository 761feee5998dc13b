// Редактирование
#pragma once

#include "app/form.h"



// Declares the editing dialog, which adds only a constructor to Form.
class TForm3 final : public Form {
    Q_OBJECT
public:
    explicit TForm3(Program& program);

};
