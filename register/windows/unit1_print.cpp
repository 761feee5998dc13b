// Reprinting the receipt of the current record, and its receipt and warranty card in the print preview.
#include "app/program.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/windows/unit1.h"

void TForm1::N6Click() {
    program().form5().reprintReceipt(CurrentRow);
}

void TForm1::N20Click() {
    program().form5().previewReceipt(CurrentRow);
}

void TForm1::N21Click() {
    program().form8().previewCard(CurrentRow);
}
