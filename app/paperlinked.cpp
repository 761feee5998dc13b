// The windows of app/paper.h where they are linked into the program itself.
#include "app/paper.h"
#include "printing/windows/unit14.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "reports/windows/unit12.h"

namespace paper {

void loadAhead() {}

TForm5* newForm5(Program& program) {
    return new TForm5(program);
}

TForm8* newForm8(Program& program) {
    return new TForm8(program);
}

TForm12* newForm12(Program& program) {
    return new TForm12(program);
}

TForm14* newForm14(Program& program) {
    return new TForm14(program);
}

} // namespace paper
