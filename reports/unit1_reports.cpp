// Opening the period report.
#include "register/unit1.h"

void TForm1::N16Click() {}
