// Exporting grid rows to a spreadsheet file the user picks: the question, the file, the report.
#pragma once

#include "core/sheetfile.h"

#include <QString>

#include <vector>

class CellStore;
class Prompts;
class QWidget;

// Asks for a file starting at `suggested`, writes the captions (row 0) and `rows` there, and tells
// how many rows were written; a failure is told in the same plain box and leaves no file behind.
void exportRows(QWidget* parent, Prompts& prompts, const QString& suggested, const CellStore& cells,
                const std::vector<int>& rows);

// The same as an Excel workbook (.xlsx), each column typed by `columns`.
void exportSheet(QWidget* parent, Prompts& prompts, const QString& suggested, const CellStore& cells,
                 const std::vector<int>& rows, const std::vector<sheet::Column>& columns);
