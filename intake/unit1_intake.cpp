// The main window's ways into intake and editing.
#include "register/unit1.h"

void TForm1::BitBtn2Click() {}

void TForm1::StringGrid1DblClick() {}
