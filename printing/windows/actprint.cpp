// Printing the intake act and the hand-back signature.
#include "printing/windows/actprint.h"

#include "app/program.h"
#include "core/cp1251.h"
#include "printing/windows/unit5.h"
#include "printing/windows/unit8.h"
#include "register/evidencestore.h"
#include "register/record.h"
#include "register/windows/unit1.h"
#include "settings/windows/unit7.h"
#include "toolkit/memo.h"
#include "toolkit/printjob.h"
#include "toolkit/prompts.h"
#include "toolkit/stringgrid.h"

#include <QPrinter>

namespace printing {

namespace {

// The act's data of grid row `row` with the settings, when its place is `place`.
std::optional<ActData> actData(Program& program, int row, bool handBack, evidence::Place place) {
    // The settings are read anew on each call, so a change of place takes effect with the next
    // document.
    const Result<evidence::ActSettings> s = program.evidence().actSettings();
    // The act and the hand-back have separate places. With the act set to After, actBelowReceiptOf
    // gets nothing and offerIntakeAct goes on. Unreadable settings give the same empty result as
    // another place, so the callers need one test.
    if (!s || (handBack ? s->handBack : s->act) != place)
        return std::nullopt;
    TForm1& main = program.form1();
    ActData d = actDataOf(main.StringGrid1->cells(), row, handBack);
    d.firm = main.FirmInfo;
    d.terms = handBack ? s->handBackTerms : s->terms;
    // The condition is looked up by the receipt number that actDataOf has just read from the row,
    // so this has to come after it. If the lookup fails there is no act at all, rather than one
    // without its condition.
    const Result<evidence::Condition> c = program.evidence().condition(cp1251::decode(d.receiptNo));
    if (!c)
        return std::nullopt;
    d.condition = *c;
    return d;
}

} // namespace

// A failure is not reported here: an empty list lets the receipt print without the act.
std::vector<Line> actBelowReceiptOf(Program& program, int row) {
    const std::optional<ActData> d = actData(program, row, false, evidence::Place::Below);
    return d ? actBelowReceipt(*d) : std::vector<Line>{};
}

std::vector<Line> handBackBelowCardOf(Program& program, int row) {
    const std::optional<ActData> d = actData(program, row, true, evidence::Place::Below);
    return d ? handBackBelowCard(*d) : std::vector<Line>{};
}

void offerIntakeAct(Program& program, QWidget* parent, int row) {
    // Gathered before the question, so nothing is asked when the act belongs elsewhere or its data
    // can't be read.
    const std::optional<ActData> d = actData(program, row, false, evidence::Place::After);
    if (!d || !program.prompts().confirm(parent, QStringLiteral("Печатать акт приёма?")))
        return;
    TForm5& receipt = program.form5();
    // The callback returns false when no printer was chosen and true once the act was sent. It
    // captures by reference, so it has to run before this function returns.
    receipt.printOrTell(parent, [&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!receipt.choosePrinter(parent, printer))
            return false;
        // The labels stand in the order of their font numbers, starting with Label2. A missing or
        // swapped one would put pieces in the wrong font.
        printLayout(printer, actLayout(*d),
                    sampleFonts({receipt.Label2, receipt.Label3, receipt.Label4, receipt.Label5, receipt.Label6},
                                *program.form7().Memo1),
                    QStringLiteral("Акт приёма №") + cp1251::decode(d->receiptNo));
        return true;
    });
}

void offerHandBack(Program& program, QWidget* parent, int row) {
    const std::optional<ActData> d = actData(program, row, true, evidence::Place::After);
    if (!d || !program.prompts().confirm(parent, QStringLiteral("Печатать акт выдачи с подписью клиента?")))
        return;
    TForm8& card = program.form8();
    // The printer choice and the failure message come from the receipt's form, but the fonts below
    // are the card's seven labels, as the hand-back goes with the card.
    program.form5().printOrTell(parent, [&] {
        QPrinter printer(QPrinter::HighResolution);
        if (!program.form5().choosePrinter(parent, printer))
            return false;
        printLayout(printer, handBackLayout(*d),
                    sampleFonts({card.Label2, card.Label3, card.Label4, card.Label5, card.Label6, card.Label7,
                                 card.Label8},
                                *program.form7().Memo1),
                    QStringLiteral("Акт выдачи №") + cp1251::decode(d->receiptNo));
        return true;
    });
}

} // namespace printing
