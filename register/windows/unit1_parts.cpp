// The main window's way into the parts in stock, and the parts of a record deleted or brought back.
#include "app/program.h"
#include "parts/partsstore.h"
#include "parts/windows/unit17.h"
#include "register/windows/unit1.h"
#include "toolkit/prompts.h"

// Opens the parts window freshly filled, and keeps the stock in step with deleted and restored
// records. The stock calls come after the register itself has changed, so a failure here is only
// told and undoes nothing.
void TForm1::N27Click() {
    TForm17& d = m_program.form17();
    d.fill();
    d.showModal();
}

void TForm1::partsOfDeleted(const QString& receipt) {
    if (const Result<void> back = m_program.parts().recordDeleted(receipt); !back)
        prompts().message(this,
                          QStringLiteral("Запчасти записи №%1 не вернулись на склад: %2").arg(receipt, back.error()));
}

void TForm1::partsOfRestored(const QString& deletedAs, const QString& receipt) {
    const Result<QStringList> taken = m_program.parts().recordRestored(deletedAs, receipt);
    // Two outcomes are told apart: an error means the step failed as a whole, while a non-empty
    // list names, one per line, what could not be taken.
    if (!taken) {
        prompts().message(this,
                          QStringLiteral("Запчасти записи №%1 не взяты со склада: %2").arg(receipt, taken.error()));
        return;
    }
    if (!taken->isEmpty())
        prompts().message(this, QStringLiteral("Запчасти записи №%1 взяты со склада не все.\n%2")
                                    .arg(receipt, taken->join(QLatin1Char('\n'))));
}
