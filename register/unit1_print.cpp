// Reprinting the receipt of the current record.
#include "register/unit1.h"

#include "app/program.h"
#include "printing/unit5.h"

void TForm1::N6Click() {
    program().form5().reprintReceipt(CurrentRow);
}
