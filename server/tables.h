// The server's tables as the register's parts share them: the record's columns, the settings the
// records carry, and their values in the register's bytes.
#pragma once

#include "server/serverregister.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <string_view>

namespace srv::tables {

inline constexpr const char* kChannel = "orlakt_register";

// The server's column of a record field (register/columns.h has them all).
inline QLatin1String fieldColumn(int field) {
    return QLatin1String(reg::kFieldTable[size_t(field)].sqlName);
}

// The record's columns, comma-separated, in field order.
QString fieldList();
// The record settings' columns in field order, each as `pattern` writes it ("%1 = ?"), comma-separated;
// and their texts in the same order, each cut to a field's 50 characters.
QString settingsColumns(const QString& pattern = QStringLiteral("%1"));
QStringList settingsValues(const RecordSettings& settings);

QString text(std::string_view bytes);
std::string bytes(const QVariant& v);

// The record's fields as a register file carries them, each named with its table (`r`), for a
// select from recordSource(): a copy of the settings made before they last changed reads as the
// settings now. The copies are brought up to date only where a record is written anyway; a
// settings change is one row whatever the register's size.
QString recordFields();
inline constexpr const char* kRecordSource = "orlakt_record r left join orlakt_settings s on s.id = 1";

// The current row of a query that selected the fields and the version.
void readRecord(const QSqlQuery& q, StoredRecord& r);
// The settings' row; true with nothing read when there is none.
bool readRecordSettings(QSqlQuery& q, RecordSettings& c);

// The statements of the schema made from a table of fields (the register's, or a test's): the
// record's table, the settings' table, the report view, and the comments of the tables and the
// view, each as the schema's upgrades run them.
QString recordTable(reg::FieldTable table = reg::kFieldTable);
QString settingsTable(reg::FieldTable table = reg::kFieldTable);
QString repairsView(reg::FieldTable table = reg::kFieldTable);
QStringList schemaComments(reg::FieldTable table = reg::kFieldTable);
// The history trigger's list of a record's own columns, "(values ('client_name', o.client_name,
// n.client_name), ...)" ("''" for a side left empty), and of the settings' columns.
QString columnPairs(const QString& before, const QString& after, reg::FieldTable table = reg::kFieldTable);
QString settingsPairs(reg::FieldTable table = reg::kFieldTable);

// The statements that take the schema from version `from` to `from + 1`; `schema` is the one the
// tables are in.
QStringList upgrade(int from, const QString& schema = QStringLiteral("public"));
// The history table and the triggers that write it (the step from version 2).
QStringList historyUpgrade();
// The history written with only what its functions can trust, by functions no session can make
// use another's objects, and no desk right to move a sequence (the step from version 3).
QStringList trustedHistoryUpgrade(const QString& schema);
// The shop's print settings' table (the step from version 4).
QStringList printSettingsUpgrade();
// The intake's evidence (server/evidencestore.h) is the step from version 5.
// The parts in stock and their movements (the step from version 6).
QStringList partsUpgrade(const QString& schema);
// The records' copies of the settings told apart from the settings by a version, the history of an
// update written per record only where one of its own texts changed, and the deletions' lines
// indexed (the step from version 7).
QStringList settingsVersionUpgrade(const QString& schema);
// The history's lines "Удалённые записи" reads, as the step from version 7 indexes them.
inline constexpr const char* kRemovalLines = "action = 'delete' or (action = 'restore' and field = 'receipt_no')";
inline constexpr int kSchemaVersion = 8;
// Any constant: the schema upgrade of one desk waits for another desk's.
inline constexpr qint64 kSchemaLock = 0x6f726c616b74;

} // namespace srv::tables
