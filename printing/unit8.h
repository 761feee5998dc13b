// Гарантийный талон
#pragma once

#include "app/form.h"



class TForm8 final : public Form {
    Q_OBJECT
public:
    explicit TForm8(Program& program);

};
