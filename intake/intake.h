// The rules of taking a phone in and of editing a record, apart from the windows that show them.
// Texts are Windows-1251 bytes, as the register keeps them.
#pragma once

#include "register/record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace intake {

// The manufacturer list and its last item, the one whose text is typed by hand.
QStringList manufacturerItems();
constexpr int kOtherManufacturer = 14;
// The fault list as shown, and its hand-typed item.
QStringList faultItems();
constexpr int kOtherFault = 13;

// What goes into the register for a list choice: the item's own text, the hand-typed text for the
// last item. With no item selected (index -1), the text typed into the list's own box, so that what
// the user typed is never lost; a typed text that spells an item counts as that item.
std::string manufacturerText(int index, std::string_view handTyped, std::string_view boxText = {});
std::string faultText(int index, std::string_view handTyped, std::string_view boxText = {});

// "ТА", ";АКБ" and ";Зар" for what was handed in with the phone.
std::string completeness(bool phone, bool battery, bool charger);

// What the intake dialog holds when "ОК" is pressed.
struct Intake {
    std::string name, phone, handManufacturer, model, imei, battery, handFault, price;
    // The texts the two lists' own boxes show (typed there when no item is selected).
    std::string manufacturerBox, faultBox;
    int manufacturer = 0;
    int fault = 0;
    bool withPhone = true, withBattery = true, withCharger = false;
};

// The required fields, in the order they are checked.
enum class Check { None, Name, Phone, Manufacturer, Model, Imei, Fault };
Check firstFailedCheck(const Intake& intake);
QString checkMessage(Check check);

// The cells of the new register row; the columns intake does not fill stay empty.
std::array<std::string, reg::kColumns> newRow(const Intake& intake, int32_t receiptNo, std::string_view today);

// "Квитанция №15", "от 07.03.2025".
QString receiptLine(int32_t receiptNo);
QString dateLine(const QString& today);

// The phone, IMEI and price edits take digits, "-", ".", Backspace and Enter.
bool numericKey(char key);
// A comma or a point: what a price in roubles and kopecks would be typed with. The price edit drops
// the comma (and keeps the point) as numericKey says; either one shows the notice that the price is
// a whole number, so that "1500,50" is not taken for 150050 unseen.
bool fractionKey(char key);
QString wholePriceNotice();
QString wholePriceHint();

// Editing.

// The warranty unit list; its last item means "no warranty".
QStringList unitItems();
constexpr int kNoWarranty = 3;
// The warranty term edit takes digits, Backspace and Enter.
bool termKey(char key);
// The Warranty cell for what the editing dialog shows: the term as typed, a blank and the unit word
// (a unit typed by hand itself), or nothing when the phone is not handed back, the term is empty or
// the unit is "<без гарантии>". A term that is no whole number raises AppError.
std::string warrantyText(bool handedBack, std::string_view term, int unitIndex, std::string_view unitText);
// An amount ("Себестоимость ремонта", "С клиента взято") that the period report cannot read as a
// whole number, so that the report stops on its record: any filled text but optional leading blanks,
// a sign and digits within 32 bits. The field takes it all the same.
bool stopsReport(std::string_view amount);
QString reportStopNotice();
QString reportStopHint();
// "OK", "X" or "-" from the two radio buttons.
std::string readinessCode(bool ready, bool noRepair);

// What the editing dialog shows (texts are Windows-1251 bytes).
struct Edit {
    std::string clientName, clientPhone, phoneModel, fault, estimatedPrice, completeness, repairCost, priceCharged,
        workDone, term, unitText;
    int unitIndex = 0;
    bool handedBack = false, ready = false, noRepair = false;
    // The row's hand-back date and warranty before the edit, and whether the term or the unit
    // differs from what the dialog showed as it opened.
    std::string issuedBefore, warrantyBefore;
    bool warrantyChanged = false;
};
// Whether the edit keeps the warranty the row holds: a phone handed back earlier, still ticked, its
// term and unit as the dialog showed them at opening (see editedCells).
bool keepsEarlierWarranty(const Edit& edit);
// Whether accepting the edit offers the warranty card: the phone is ticked as handed back and a
// warranty unit is chosen, also with an empty term; and when the edit keeps the warranty of an
// earlier hand-back, that warranty is not empty, since the card would print it.
bool offersWarrantyCard(const Edit& edit);
// The cells the edit writes into its row, as (column, text), the warranty first; `today` is the
// hand-back date of a phone handed back now. A phone handed back earlier and still ticked keeps its
// date, and its warranty unless the term or the unit was changed: correcting a phone number must
// neither move the repair into today's report nor rebuild the warranty from a term the dialog kept
// from another record. Raises AppError (a bad term) before anything is returned, so no cell changes then.
std::vector<std::pair<int, std::string>> editedCells(const Edit& edit, std::string_view today);

} // namespace intake
