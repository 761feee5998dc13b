// The export's question and answer.
#include "toolkit/tableexport.h"

#include "core/result.h"
#include "core/tablefile.h"
#include "toolkit/progresswindow.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

// Takes the first of the two candidates that is an existing folder right now and joins `fileName`
// to it: with "/home/u/out" remembered and "a.csv" asked for, the result is "/home/u/out/a.csv".
QString ExportFolder::suggest(const QString& fileName) const {
    // The documents folder as the desktop names it (user-dirs.dirs); where it was never made, Qt
    // still names ~/Documents, which is then passed over.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // `m_last` is empty until the first `saved()`. A remembered folder that is missing is skipped
    // but not forgotten, so it is offered again once it is back.
    for (const QString& folder : {m_last, documents})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir(folder).filePath(fileName);
    // The last resort is used without checking that it exists.
    return QDir(m_fallback).filePath(fileName);
}

void ExportFolder::saved(const QString& path) {
    // Keeps the folder only: "/home/u/out/a.csv" leaves "/home/u/out".
    m_last = QFileInfo(path).absolutePath();
}

namespace {

// The steps both exports share; `write` supplies the format and gives back the row count or an
// error.
void exportTo(QWidget* parent, Program& program, Prompts& prompts, ExportFolder& folder, const QString& caption,
              const QString& fileName, const QString& filter,
              const std::function<Result<int>(const QString&, Progress&)>& write) {
    const std::optional<QString> path = prompts.saveFile(parent, caption, folder.suggest(fileName), filter);
    if (!path)
        return;
    Result<int> written = 0;
    const QString text = QStringLiteral("Таблица записывается в файл «%1».").arg(QFileInfo(*path).fileName());
    // The job holds `written`, `write` and `path` by reference, so it must have ended before this
    // call returns; `written` is read only after that.
    if (!runWithProgress(parent, program, prompts, caption, text, folder.progressAfter(),
                         [&](Progress& progress) { written = write(*path, progress); }))
        return; // stopped: no file, as asked
    if (!written) {
        prompts.message(parent, QStringLiteral("Таблица не записана: %1").arg(written.error()));
        return;
    }
    // Reached only after a successful write, so a cancelled or failed export leaves the remembered
    // folder as it was.
    folder.saved(*path);
    prompts.message(parent, QStringLiteral("Записано строк: %1").arg(*written));
}

} // namespace

void exportRows(QWidget* parent, Program& program, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                const CellStore& cells, const std::vector<int>& rows) {
    exportTo(parent, program, prompts, folder, QStringLiteral("Экспорт в таблицу"), fileName,
             QStringLiteral("Таблица CSV (*.csv)"),
             [&](const QString& path, Progress& progress) { return table::write(path, cells, rows, &progress); });
}

void exportSheet(QWidget* parent, Program& program, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                 const CellStore& cells, const std::vector<int>& rows, const std::vector<sheet::Column>& columns) {
    exportTo(parent, program, prompts, folder, QStringLiteral("Экспорт в Excel"), fileName,
             QStringLiteral("Книга Excel (*.xlsx)"), [&](const QString& path, Progress& progress) {
                 return sheet::write(path, cells, rows, columns, &progress);
             });
}
