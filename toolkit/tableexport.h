// Exporting grid rows to a spreadsheet file the user picks: the question, the file written off the
// windows' thread with its progress window, the report.
#pragma once

#include "core/sheetfile.h"

#include <QString>

#include <chrono>
#include <vector>

class CellStore;
class Program;
class Prompts;
class QWidget;

// What every export of the program shares. Where the file dialog opens: the folder the user last
// exported to while the program runs, else the user's documents folder (XDG_DOCUMENTS_DIR), else
// `fallback` (the data folder); a folder that is no longer there is passed over. And how long an
// export runs before its progress window shows.
class ExportFolder {
public:
    explicit ExportFolder(QString fallback) : m_fallback(std::move(fallback)) {}
    // The file `fileName` in that folder.
    QString suggest(const QString& fileName) const;
    // A file was written at `path`: the next export opens in its folder.
    void saved(const QString& path);
    // An export done within this shows no window (the windows wait for it, as for any short step);
    // with none, every export shows it.
    std::chrono::milliseconds progressAfter() const { return m_progressAfter; }
    void setProgressAfter(std::chrono::milliseconds after) { m_progressAfter = after; }

private:
    QString m_fallback;
    QString m_last;
    std::chrono::milliseconds m_progressAfter{100};
};

// Asks for a file, offering `fileName` in `folder`, writes the captions (row 0) and `rows` there,
// and tells how many rows were written; a failure is told in the same plain box and leaves no file
// behind. The file is written on a thread of its own; where that takes more than a moment, the
// progress window shows over `parent`, and "Остановить" there leaves no file behind (an older one
// stays as it was) and says nothing. `cells` must not change until it returns: the progress window
// is modal, and the grid's other writers wait for a window to close.
void exportRows(QWidget* parent, Program& program, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                const CellStore& cells, const std::vector<int>& rows);

// The same as an Excel workbook (.xlsx), each column typed by `columns`.
void exportSheet(QWidget* parent, Program& program, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                 const CellStore& cells, const std::vector<int>& rows, const std::vector<sheet::Column>& columns);
