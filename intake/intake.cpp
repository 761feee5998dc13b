// Intake and editing rules.
#include "intake/intake.h"

#include "core/convert.h"
#include "core/cp1251.h"
#include "intake/wording.h"

namespace intake {

namespace {
// Turns what the intake and editing dialogs hold into register cells, keeping no state of its own.
// An Intake is first put through firstFailedCheck(), whose result checkMessage() words, and then
// through newRow(), which resolves the list choices and joins the handed-in items. An Edit goes
// through editedCells(), which settles the warranty, the hand-back date and the readiness code.
// Literals are Unicode, so those with Cyrillic text that are bound for a cell pass through this
// helper to become Windows-1251 bytes.
std::string w(const QString& text) {
    return cp1251::encode(text);
}
} // namespace

QStringList manufacturerItems() {
    return {QStringLiteral("Nokia"),     QStringLiteral("Siemens"),      QStringLiteral("SonyEricsson"),
            QStringLiteral("Samsung"),   QStringLiteral("Motorola"),     QStringLiteral("Ericsson"),
            QStringLiteral("Sony"),      QStringLiteral("Fly"),          QStringLiteral("Sagem"),
            QStringLiteral("Panasonic"), QStringLiteral("Benq-Siemens"), QStringLiteral("Benq"),
            QStringLiteral("Philips"),   QStringLiteral("LG"),           QStringLiteral("другой")};
}

QStringList faultItems() {
    // Item 8 is shown with the Ukrainian "є"; the register gets the Russian spelling (faultText).
    return {QStringLiteral("не вкл."),      QStringLiteral("вода"),          QStringLiteral("сеть"),
            QStringLiteral("кнопки"),       QStringLiteral("дисплей"),       QStringLiteral("шлейф"),
            QStringLiteral("корпус"),       QStringLiteral("зависает"),      QStringLiteral("выключаєтся"),
            QStringLiteral("микрофон"),     QStringLiteral("звук динамика"), QStringLiteral("звук при разговоре"),
            QStringLiteral("Не видит SIM"), QStringLiteral("другое")};
}

namespace {
// The item whose shown text is `boxText`, or -1.
int itemSpelled(const QStringList& items, std::string_view boxText) {
    // Compares encoded bytes, so the match is exact, including case and blanks; an empty box
    // matches nothing, since no item is empty.
    for (int i = 0; i < int(items.size()); ++i)
        if (w(items.at(i)) == boxText)
            return i;
    return -1;
}
} // namespace

// Index 14 takes the hand-typed text, 0 to 13 the item's word, and a negative index is resolved
// from the box: "Siemens" typed there becomes item 1, while "Alcatel" matches nothing and is
// stored as typed.
std::string manufacturerText(int index, std::string_view handTyped, std::string_view boxText) {
    if (index == kOtherManufacturer)
        return std::string(handTyped);
    const QStringList items = manufacturerItems();
    if (index < 0) {
        // A text that spells an item counts as that item; the hand-typed item's word is kept as typed.
        index = itemSpelled(items, boxText);
        // A box text spelling the last item must not lead to handTyped: no item was selected, so
        // the box is what the user filled in.
        if (index < 0 || index == kOtherManufacturer)
            return std::string(boxText);
    }
    // Guards at(), which must not be called past the end of the list.
    if (index >= items.size())
        return {};
    return w(items.at(index));
}

// Resolves the choice as manufacturerText does, with item 13 as the hand-typed one and one item
// stored in another spelling than it is shown.
std::string faultText(int index, std::string_view handTyped, std::string_view boxText) {
    if (index == kOtherFault)
        return std::string(handTyped);
    const QStringList items = faultItems();
    if (index < 0) {
        index = itemSpelled(items, boxText);
        if (index < 0 || index == kOtherFault)
            return std::string(boxText);
    }
    // Reached both by picking item 8 and by typing its shown spelling. The Russian spelling typed
    // in the box matches no item and was returned above unchanged, so all three ways store the
    // same word. The number is the item's position: reordering faultItems() means changing it
    // here.
    if (index == 8)
        return w(QStringLiteral("выключается"));
    if (index >= items.size())
        return {};
    return w(items.at(index));
}

// The separators belong to the battery and charger texts, so without the phone the cell starts
// with one: battery and charger alone give ";АКБ;Зар".
std::string completeness(bool phone, bool battery, bool charger) {
    std::string text;
    if (phone)
        text = w(QStringLiteral("ТА"));
    if (battery)
        text += w(QStringLiteral(";АКБ"));
    if (charger)
        text += w(QStringLiteral(";Зар"));
    return text;
}

// Stops at the first failure, so the user is told of one field at a time. The hand-typed texts are
// required only while their list item is selected; battery number, price and the three ticks are
// not checked.
Check firstFailedCheck(const Intake& in) {
    if (in.name.empty())
        return Check::Name;
    if (in.phone.empty())
        return Check::Phone;
    if (in.manufacturer == kOtherManufacturer && in.handManufacturer.empty())
        return Check::Manufacturer;
    if (in.model.empty())
        return Check::Model;
    if (in.imei.empty())
        return Check::Imei;
    if (in.fault == kOtherFault && in.handFault.empty())
        return Check::Fault;
    return Check::None;
}

QString checkMessage(Check check) {
    switch (check) {
    case Check::Name:
        return QStringLiteral("Введите Ф.И.О.");
    case Check::Phone:
        return QStringLiteral("Введите номер телефона клиента! Если у клиента нет контактного номера телефона, "
                              "введите в поле символ \"-\"");
    case Check::Manufacturer:
        return QStringLiteral("Введите производителя телефона");
    case Check::Model:
        return QStringLiteral("Введите модель телефона");
    case Check::Imei:
        return QStringLiteral("Введите IMEI");
    case Check::Fault:
        return QStringLiteral("Введите неисправность");
    case Check::None:
        break;
    }
    return {};
}

// Expects input that has passed firstFailedCheck(), as it checks nothing itself. The strings start
// empty, which leaves the columns not assigned here blank. Manufacturer and model share one cell,
// joined by a blank: item 0 with model "3310" gives "Nokia 3310".
std::array<std::string, reg::kColumns> newRow(const Intake& in, int32_t receiptNo, std::string_view today) {
    std::array<std::string, reg::kColumns> row;
    row[reg::ReceiptNo] = std::to_string(receiptNo);
    row[reg::ClientName] = in.name;
    row[reg::ClientPhone] = in.phone;
    row[reg::PhoneModel] = manufacturerText(in.manufacturer, in.handManufacturer, in.manufacturerBox) + ' ' +
                           in.model;
    row[reg::Imei] = in.imei;
    row[reg::BatteryNo] = in.battery;
    row[reg::Fault] = faultText(in.fault, in.handFault, in.faultBox);
    row[reg::DateReceived] = std::string(today);
    row[reg::EstimatedPrice] = in.price;
    row[reg::Readiness] = std::string(1, '-'); // not `= "-"`: GCC 12 warns falsely there (-Wrestrict)
    row[reg::Completeness] = completeness(in.withPhone, in.withBattery, in.withCharger);
    return row;
}

QString receiptLine(int32_t receiptNo) {
    return QStringLiteral("Квитанция №") + QString::number(receiptNo);
}

QString dateLine(const QString& today) {
    return QStringLiteral("от ") + today;
}

// Enter and Backspace count as allowed because the key handlers zero whatever this refuses before
// they test for Enter; without 13 here, Enter would no longer move on from those edits.
bool numericKey(char key) {
    return (key >= '0' && key <= '9') || key == '-' || key == '.' || key == 8 || key == 13;
}

bool fractionKey(char key) {
    return key == ',' || key == '.';
}

QString wholePriceNotice() {
    return QStringLiteral("Цена — целое число");
}

QString wholePriceHint() {
    return QStringLiteral("Цена записывается целым числом, без копеек: запятая в этом поле не вводится, "
                          "а дробную часть набирать не нужно.");
}

QStringList unitItems() {
    return {QStringLiteral("дней"), QStringLiteral("месяцев"), QStringLiteral("лет"),
            QStringLiteral("<без гарантии>")};
}

bool termKey(char key) {
    return (key >= '0' && key <= '9') || key == 8 || key == 13;
}

// The early return comes before the conversion, so a term that could not be converted raises
// nothing when no warranty is to be stored. A unit typed by hand has no index of its own and goes
// on as unitText.
std::string warrantyText(bool handedBack, std::string_view term, int unitIndex, std::string_view unitText) {
    if (!handedBack || term.empty() || unitIndex == kNoWarranty)
        return {};
    return WarrantyTermAsStored(term, unitText);
}

bool stopsReport(std::string_view amount) {
    int value = 0;
    return !amount.empty() && !tryStrToInt(amount, value);
}

QString reportStopNotice() {
    return QStringLiteral("Не целое: отчёт остановится");
}

QString reportStopHint() {
    return QStringLiteral("«Отчеты» и «График за год...» читают сумму как целое число рублей (например 1500: "
                          "без пробелов, запятой и копеек) и остановятся на этой записи. Записать можно и так.");
}

// All three conditions are needed: unticking the hand-back, a row with no earlier date, or a
// changed term or unit each send editedCells() to warrantyText() instead.
bool keepsEarlierWarranty(const Edit& e) {
    return e.handedBack && !e.issuedBefore.empty() && !e.warrantyChanged;
}

bool offersWarrantyCard(const Edit& e) {
    if (!e.handedBack || e.unitIndex == kNoWarranty)
        return false;
    return !keepsEarlierWarranty(e) || !e.warrantyBefore.empty();
}

// Ready wins if both flags are set; "-" is also what newRow() gives a fresh record.
std::string readinessCode(bool ready, bool noRepair) {
    if (ready)
        return "OK";
    if (noRepair)
        return "X";
    return "-";
}

// Lists the cells without touching the register; the caller writes them. The order after the
// warranty carries no meaning here.
std::vector<std::pair<int, std::string>> editedCells(const Edit& e, std::string_view today) {
    const bool handedBackEarlier = e.handedBack && !e.issuedBefore.empty();
    // Converting the term is the one step that can fail; it comes before any cell is listed.
    std::vector<std::pair<int, std::string>> cells;
    // A kept warranty is copied from the row as it was, so the term and unit in the dialog are
    // neither read nor converted in that case.
    cells.emplace_back(reg::Warranty, keepsEarlierWarranty(e)
                                          ? e.warrantyBefore
                                          : warrantyText(e.handedBack, e.term, e.unitIndex, e.unitText));
    cells.emplace_back(reg::ClientName, e.clientName);
    cells.emplace_back(reg::ClientPhone, e.clientPhone);
    cells.emplace_back(reg::PhoneModel, e.phoneModel);
    cells.emplace_back(reg::Fault, e.fault);
    cells.emplace_back(reg::EstimatedPrice, e.estimatedPrice);
    cells.emplace_back(reg::Completeness, e.completeness);
    cells.emplace_back(reg::RepairCost, e.repairCost);
    cells.emplace_back(reg::PriceCharged, e.priceCharged);
    cells.emplace_back(reg::WorkDone, e.workDone);
    // With an earlier date of 07.03.2025 and today 10.03.2025, a phone still ticked keeps
    // 07.03.2025; one ticked for the first time gets 10.03.2025. Unticking empties the date, and
    // warrantyText() empties the warranty with it, so ticking again in a later edit counts as a
    // new hand-back.
    cells.emplace_back(reg::DateIssued, !e.handedBack       ? std::string()
                                        : handedBackEarlier ? e.issuedBefore
                                                            : std::string(today));
    cells.emplace_back(reg::Readiness, readinessCode(e.ready, e.noRepair));
    return cells;
}

} // namespace intake
