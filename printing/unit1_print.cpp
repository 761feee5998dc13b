// Reprinting the receipt of the current record.
#include "register/unit1.h"

void TForm1::N6Click() {}
