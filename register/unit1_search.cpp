// The search bar.
#include "register/unit1.h"

void TForm1::Edit1Change() {}

void TForm1::Button1Click() {}

void TForm1::Button2Click() {}

void TForm1::Image1Click() {}
