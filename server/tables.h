// The server's tables as the register's parts share them: the record's columns, the settings the
// records carry, and their values in the register's bytes.
#pragma once

#include "server/serverregister.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace srv::tables {

inline constexpr const char* kChannel = "orlakt_register";

// Record columns in the order of the record's fields.
inline constexpr std::array<const char*, reg::kFields> kFieldColumns = {
    "receipt_no",  "client_name",    "client_phone",    "phone_model",   "imei",        "battery_no",
    "fault",       "date_received",  "estimated_price", "date_issued",   "readiness",   "completeness",
    "repair_cost", "price_charged",  "receipt_printed", "firm_info",     "master_name", "master_contact",
    "warranty",    "receipt_header", "work_done",       "currency_name",
};
// The fields that carry the settings rather than the record's own columns.
inline constexpr std::array<int, 5> kRecordSettingsFields = {reg::FirmInfoField, reg::MasterNameField,
                                                             reg::MasterContactField, reg::ReceiptHeaderField,
                                                             reg::CurrencyNameField};

inline bool isRecordSettingsField(int f) {
    return std::find(kRecordSettingsFields.begin(), kRecordSettingsFields.end(), f) != kRecordSettingsFields.end();
}

// The grid column a record field holds (not for the record-settings fields).
inline int columnOfField(int f) {
    return f == reg::WarrantyField ? int(reg::Warranty) : f == reg::WorkDoneField ? int(reg::WorkDone) : f;
}

// The record's columns, comma-separated, in field order.
QString fieldList();

QString text(std::string_view bytes);
std::string bytes(const QVariant& v);

// The current row of a query that selected the fields and the version.
void readRecord(const QSqlQuery& q, StoredRecord& r);
// The settings' row; true with nothing read when there is none.
bool readRecordSettings(QSqlQuery& q, RecordSettings& c);

// The statements that take the schema from version `from` to `from + 1`; `schema` is the one the
// tables are in.
QStringList upgrade(int from, const QString& schema = QStringLiteral("public"));
// The history table and the triggers that write it (the step from version 2).
QStringList historyUpgrade();
// The history written with only what its functions can trust, by functions no session can make
// use another's objects, and no desk right to move a sequence (the step from version 3).
QStringList trustedHistoryUpgrade(const QString& schema);
inline constexpr int kSchemaVersion = 4;
// Any constant: the schema upgrade of one desk waits for another desk's.
inline constexpr qint64 kSchemaLock = 0x6f726c616b74;

} // namespace srv::tables
