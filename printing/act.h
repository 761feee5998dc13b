// The intake act, "Акт приёма": the phone's condition as handed in and the client's signature under
// the shop's terms, on a sheet of its own in the receipt's fonts or below the receipt; and the
// hand-back signature, on a sheet of its own in the warranty card's fonts or below the card.
#pragma once

#include "intake/evidence.h"
#include "printing/layouts.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CellStore;

namespace printing {

// Register texts are Windows-1251 bytes, as on the receipt.
struct ActData {
    std::string receiptNo, date, clientName, phoneModel, imei;
    std::string firm;
    evidence::Condition condition; // its passcode is told as given, never printed
    QStringList terms;             // the shop's terms (the act's) or what the client signs at hand-back
};

// The record's part of the act, from grid row `row`: the date received (or, `handBack`, issued).
ActData actDataOf(const CellStore& cells, int row, bool handBack);

// The intake act on a sheet of its own, in the receipt's fonts.
Layout actLayout(const ActData& data);
// The act's lines below the receipt, which already names the client and the phone.
std::vector<Line> actBelowReceipt(const ActData& data);

// The hand-back signature on a sheet of its own, in the warranty card's fonts.
Layout handBackLayout(const ActData& data);
// Its lines below the warranty card.
std::vector<Line> handBackBelowCard(const ActData& data);

// What the act says of a condition with no mark and no note.
QString noRemarksText();

} // namespace printing
