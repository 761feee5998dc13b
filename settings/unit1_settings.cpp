// The main window's settings menu items, and its font and colour files.
#include "register/unit1.h"

void TForm1::N8Click() {}

void TForm1::N12Click() {}

void TForm1::N13Click() {}

void TForm1::Button3Click() {}

void TForm1::Savef() {}

void TForm1::Openf() {}

void TForm1::opencol() {}

void TForm1::savecol() {}
