// The lists the rest of the program takes from the table of fields.
#include "register/columns.h"

namespace reg {

namespace {
// The table's columns, each as its field, in column order.
std::vector<const FieldSpec*> columnsOf(FieldTable table) {
    // Slots start null and are filled by column number, not by table order: WorkDone, row 20 of
    // the table, lands in slot 16. The callers dereference the slots unchecked, so a table must
    // number its columns 0, 1, ... without gaps, as columnsInOrder tests.
    std::vector<const FieldSpec*> out(size_t(columnCount(table)), nullptr);
    for (const FieldSpec& f : table)
        if (f.column != kNoColumn && f.column < int(out.size()))
            out[size_t(f.column)] = &f;
    return out;
}
} // namespace

QStringList headers(FieldTable table) {
    QStringList out;
    for (const FieldSpec* f : columnsOf(table))
        out << QString::fromUtf16(f->header);
    return out;
}

std::vector<int> widths(FieldTable table) {
    std::vector<int> out;
    for (const FieldSpec* f : columnsOf(table))
        out.push_back(f->width);
    return out;
}

QString header(int column) {
    // Without this check fieldOfColumn would give -1 for an unknown column, an index outside the
    // table.
    if (column < 0 || column >= kColumns)
        return {};
    return QString::fromUtf16(kFieldTable[fieldOfColumn(column)].header);
}

QStringList searchItems(FieldTable table) {
    QStringList out;
    for (const FieldSpec* f : columnsOf(table))
        if (f->searchItem)
            out << QString::fromUtf16(f->searchItem);
    return out;
}

// Must filter exactly as searchItems does, since the two lists match by position: item 6, "Дата
// приема", goes with column 7 because Fault, column 6, is not offered.
std::vector<int> searchColumns(FieldTable table) {
    std::vector<int> out;
    for (const FieldSpec* f : columnsOf(table))
        if (f->searchItem)
            out.push_back(f->column);
    return out;
}

QStringList historyNames(FieldTable table) {
    QStringList out;
    for (const FieldSpec& f : table)
        out << QString::fromUtf16(f.historyName);
    out << QString::fromUtf16(kCounterHistoryName);
    return out;
}

std::vector<sheet::Column> sheetColumns(FieldTable table) {
    std::vector<sheet::Column> out;
    // Receipt numbers and amounts both fall through to Number.
    for (const FieldSpec* f : columnsOf(table))
        out.push_back(f->reading == Reading::Text  ? sheet::Column::Text
                      : f->reading == Reading::Day ? sheet::Column::Date
                                                   : sheet::Column::Number);
    return out;
}

// Gives 15, 16, 17, 19 and 21 for the register's table; these are field numbers, not columns.
std::vector<int> recordSettingFields(FieldTable table) {
    std::vector<int> out;
    for (int f = 0; f < int(table.size()); ++f)
        if (isRecordSetting(f, table))
            out.push_back(f);
    return out;
}

} // namespace reg
