// The register's fields in one table: per field of the 1128-byte record, the grid's column that
// shows it, its header and width, its item in the search list, its name in the history, how the
// workbook and the server's report view read it, and its column and comments on the server. Every
// list of them elsewhere is made from this table; docs/development.md says how a column is added.
#pragma once

#include "core/sheetfile.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace reg {

// The grid's columns, in their order: the names the code uses for the table's columns.
enum Column : int {
    ReceiptNo = 0,
    ClientName = 1,
    ClientPhone = 2,
    PhoneModel = 3,
    Imei = 4,
    BatteryNo = 5,
    Fault = 6,
    DateReceived = 7,
    EstimatedPrice = 8,
    DateIssued = 9,
    Readiness = 10,
    Completeness = 11,
    RepairCost = 12,
    PriceCharged = 13,
    ReceiptPrinted = 14,
    Warranty = 15,
    WorkDone = 16,
};

// The record's fields that no column of the same number holds: fields 0 to 14 are columns 0 to 14.
enum Field : int {
    FirmInfoField = 15,
    MasterNameField = 16,
    MasterContactField = 17,
    WarrantyField = 18,
    ReceiptHeaderField = 19,
    WorkDoneField = 20,
    CurrencyNameField = 21,
};

// What a field's text holds, as the workbook and the server's report view read it.
enum class Reading {
    Text,    // as it was typed
    Receipt, // a receipt number: a whole number where it is written as one
    Amount,  // a sum of money
    Day,     // a date, dd.mm.yyyy
};

// One field of the record (its row in the table is its number).
struct FieldSpec {
    // The grid's column that shows it; kNoColumn for a record setting (the same in every record).
    int column;
    int width;                  // the grid's width in pixels (a column's)
    const char16_t* header;     // the grid's header (a column's)
    const char16_t* searchItem; // its item in the search list; none: not offered there
    const char16_t* historyName;
    const char* sqlName; // its column on the server: orlakt_record's, and orlakt_settings' for a record setting
    Reading reading;
    const char* comment;         // on orlakt_record's column
    const char* viewComment;     // on the report view's column (a column's)
    const char* settingsComment; // on orlakt_settings' column (a record setting's)
    // A column of the report view made from this one, its text before " as " and its name, and its comment.
    const char* viewExtra = nullptr;
    const char* viewExtraName = nullptr;
    const char* viewExtraComment = nullptr;
};
inline constexpr int kNoColumn = -1;

// The table: the record's 22 fields in their order in the record.
inline constexpr FieldSpec kFieldTable[] = {
    {ReceiptNo, 44, u"№ кв.", u"№ квитанции", u"№ квитанции", "receipt_no", Reading::Receipt,
     "Номер квитанции, текстом; у каждой записи свой.", "Номер квитанции числом; NULL, если он не число.", nullptr},
    {ClientName, 137, u"ФИО", u"Ф.И.О.", u"Ф.И.О.", "client_name", Reading::Text, "Ф. И. О. клиента.",
     "Ф. И. О. клиента.", nullptr},
    {ClientPhone, 91, u"№ тел", u"№ телефона", u"№ телефона", "client_phone", Reading::Text, "Телефон клиента.",
     "Телефон клиента.", nullptr},
    {PhoneModel, 95, u"Модель телефона", u"Модель телефона", u"Модель телефона", "phone_model", Reading::Text,
     "Модель принятого телефона.", "Модель телефона.", nullptr},
    {Imei, 60, u"IMEI", u"IMEI", u"IMEI", "imei", Reading::Text, "IMEI телефона.", "IMEI телефона.", nullptr},
    {BatteryNo, 66, u"№ АКБ", u"№ АКБ", u"№ АКБ", "battery_no", Reading::Text, "Номер аккумулятора.",
     "Номер аккумулятора.", nullptr},
    {Fault, 99, u"Неисправность", nullptr, u"Неисправность", "fault", Reading::Text, "Неисправность со слов клиента.",
     "Неисправность со слов клиента.", nullptr},
    {DateReceived, 71, u"Дата приема", u"Дата приема", u"Дата приема", "date_received", Reading::Day,
     "Дата приёма, текстом дд.мм.гггг.", "Дата приёма; NULL, если текст не дата дд.мм.гггг.", nullptr},
    {EstimatedPrice, 53, u"Ор Цена", nullptr, u"Ориентировочная цена", "estimated_price", Reading::Amount,
     "Ориентировочная цена ремонта, текстом.", "Ориентировочная цена; NULL, если текст не число.", nullptr},
    {DateIssued, 81, u"Дата возврата", nullptr, u"Дата возврата", "date_issued", Reading::Day,
     "Дата выдачи, текстом дд.мм.гггг; пусто, пока телефон не выдан.",
     "Дата выдачи; NULL, пока телефон не выдан или текст не дата.", nullptr, "date_issued <> ''", "handed_back",
     "Телефон выдан: дата выдачи не пуста (какой бы она ни была)."},
    {Readiness, 26, u"Гот.", nullptr, u"Готовность", "readiness", Reading::Text,
     "Готовность: «-» в ремонте, «OK» готов, «X» без ремонта.",
     "Готовность: «-» в ремонте, «OK» готов, «X» без ремонта.", nullptr},
    {Completeness, 69, u"Коплект", nullptr, u"Комплектность", "completeness", Reading::Text,
     "Комплектность: что сдано вместе с телефоном.", "Комплектность.", nullptr},
    {RepairCost, 34, u"Себестоим", nullptr, u"Себестоимость", "repair_cost", Reading::Amount,
     "Себестоимость ремонта, текстом.", "Себестоимость ремонта; NULL, если текст не число.", nullptr},
    {PriceCharged, 31, u"Цена", nullptr, u"Цена", "price_charged", Reading::Amount,
     "Сумма, полученная с клиента, текстом.", "Получено с клиента; NULL, если текст не число.", nullptr},
    {ReceiptPrinted, 25, u"Кв", nullptr, u"Квитанция напечатана", "receipt_printed", Reading::Text,
     "Квитанция напечатана: «+» или «-».", "Квитанция напечатана: «+» или «-».", nullptr},
    {kNoColumn, 0, nullptr, nullptr, u"Фирма", "firm_info", Reading::Text,
     "Реквизиты мастерской (одинаковы во всех записях).", nullptr, "Реквизиты мастерской."},
    {kNoColumn, 0, nullptr, nullptr, u"Мастер", "master_name", Reading::Text, "Мастер (одинаков во всех записях).",
     nullptr, "Мастер."},
    {kNoColumn, 0, nullptr, nullptr, u"Контакт мастера", "master_contact", Reading::Text,
     "Контакт мастера (одинаков во всех записях).", nullptr, "Контакт мастера."},
    {Warranty, 64, u"Гарантия", nullptr, u"Гарантия", "warranty", Reading::Text,
     "Срок гарантии: число и слово («3 месяца»); пусто — без гарантии.", "Срок гарантии текстом.", nullptr},
    {kNoColumn, 0, nullptr, nullptr, u"Заголовок квитанции", "receipt_header", Reading::Text,
     "Заголовок квитанции (одинаков во всех записях).", nullptr, "Заголовок квитанции."},
    {WorkDone, 224, u"Выполненые работы", nullptr, u"Выполненные работы", "work_done", Reading::Text,
     "Выполненная работа.", "Выполненная работа.", nullptr},
    {kNoColumn, 0, nullptr, nullptr, u"Валюта", "currency_name", Reading::Text,
     "Название валюты (одинаково во всех записях).", nullptr, "Название валюты."},
};

// The receipt counter every record carries behind its fields, as the history and the server name it.
inline constexpr const char16_t* kCounterHistoryName = u"Следующий № квитанции";
inline constexpr const char* kCounterSqlName = "next_receipt_no";

// A table of fields: the register's, or one a test makes.
using FieldTable = std::span<const FieldSpec>;

constexpr int kFields = int(std::size(kFieldTable));

constexpr int columnCount(FieldTable table = kFieldTable) {
    int n = 0;
    for (const FieldSpec& f : table)
        n += f.column != kNoColumn;
    return n;
}
constexpr int kColumns = columnCount();

// The field a grid column shows; -1 for none.
constexpr int fieldOfColumn(int column, FieldTable table = kFieldTable) {
    for (size_t f = 0; f < table.size(); ++f)
        if (table[f].column == column && column != kNoColumn)
            return int(f);
    return -1;
}
// The column that shows a field; kNoColumn for a record setting or no field.
constexpr int columnOfField(int field, FieldTable table = kFieldTable) {
    return field >= 0 && field < int(table.size()) ? table[size_t(field)].column : kNoColumn;
}
// The settings every record carries (firm, master, contact, receipt heading, currency).
constexpr bool isRecordSetting(int field, FieldTable table = kFieldTable) {
    return field >= 0 && field < int(table.size()) && table[size_t(field)].column == kNoColumn;
}

// The table's columns are 0, 1, ... each shown once, and the names above are its rows.
constexpr bool columnsInOrder(FieldTable table) {
    const int n = columnCount(table);
    for (int c = 0; c < n; ++c) {
        int shown = 0;
        for (const FieldSpec& f : table)
            shown += f.column == c;
        if (shown != 1)
            return false;
    }
    return true;
}
static_assert(columnsInOrder(kFieldTable) && kColumns == 17 && kFields == 22);
static_assert(fieldOfColumn(Warranty) == WarrantyField && fieldOfColumn(WorkDone) == WorkDoneField &&
              fieldOfColumn(ReceiptPrinted) == ReceiptPrinted);
static_assert(isRecordSetting(FirmInfoField) && isRecordSetting(MasterNameField) &&
              isRecordSetting(MasterContactField) && isRecordSetting(ReceiptHeaderField) &&
              isRecordSetting(CurrencyNameField));

// What the table gives the rest of the program; each of a table given (a test adds a row to one)
// or of the register's.
// The grid's headers and widths, in column order.
QStringList headers(FieldTable table = kFieldTable);
std::vector<int> widths(FieldTable table = kFieldTable);
// Header text of row 0 of one column.
QString header(int column);
// The search list's items, and the column each searches, in column order.
QStringList searchItems(FieldTable table = kFieldTable);
std::vector<int> searchColumns(FieldTable table = kFieldTable);
// The history's names of the fields, in field order, and the counter's last.
QStringList historyNames(FieldTable table = kFieldTable);
// What each column holds in a workbook, in column order.
std::vector<sheet::Column> sheetColumns(FieldTable table = kFieldTable);
// The record settings' fields, in field order.
std::vector<int> recordSettingFields(FieldTable table = kFieldTable);

} // namespace reg
