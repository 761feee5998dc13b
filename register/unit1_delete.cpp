// Deleting the current record.
#include "register/unit1.h"

void TForm1::BitBtn1Click() {}
