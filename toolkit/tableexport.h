// Exporting grid rows to a spreadsheet file the user picks: the question, the file, the report.
#pragma once

#include "core/sheetfile.h"

#include <QString>

#include <vector>

class CellStore;
class Prompts;
class QWidget;

// Where the export's file dialog opens: the folder the user last exported to while the program
// runs, else the user's documents folder (XDG_DOCUMENTS_DIR), else `fallback` (the data folder);
// a folder that is no longer there is passed over.
class ExportFolder {
public:
    explicit ExportFolder(QString fallback) : m_fallback(std::move(fallback)) {}
    // The file `fileName` in that folder.
    QString suggest(const QString& fileName) const;
    // A file was written at `path`: the next export opens in its folder.
    void saved(const QString& path);

private:
    QString m_fallback;
    QString m_last;
};

// Asks for a file, offering `fileName` in `folder`, writes the captions (row 0) and `rows` there,
// and tells how many rows were written; a failure is told in the same plain box and leaves no file
// behind.
void exportRows(QWidget* parent, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                const CellStore& cells, const std::vector<int>& rows);

// The same as an Excel workbook (.xlsx), each column typed by `columns`.
void exportSheet(QWidget* parent, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                 const CellStore& cells, const std::vector<int>& rows, const std::vector<sheet::Column>& columns);
