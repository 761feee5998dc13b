// The export's question and answer.
#include "toolkit/tableexport.h"

#include "core/result.h"
#include "core/tablefile.h"
#include "toolkit/prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

QString ExportFolder::suggest(const QString& fileName) const {
    // The documents folder as the desktop names it (user-dirs.dirs); where it was never made, Qt
    // still names ~/Documents, which is then passed over.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& folder : {m_last, documents})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir(folder).filePath(fileName);
    return QDir(m_fallback).filePath(fileName);
}

void ExportFolder::saved(const QString& path) {
    m_last = QFileInfo(path).absolutePath();
}

namespace {

void exportTo(QWidget* parent, Prompts& prompts, ExportFolder& folder, const QString& caption,
              const QString& fileName, const QString& filter,
              const std::function<Result<int>(const QString&)>& write) {
    const std::optional<QString> path = prompts.saveFile(parent, caption, folder.suggest(fileName), filter);
    if (!path)
        return;
    const Result<int> written = write(*path);
    if (!written) {
        prompts.message(parent, QStringLiteral("Таблица не записана: %1").arg(written.error()));
        return;
    }
    folder.saved(*path);
    prompts.message(parent, QStringLiteral("Записано строк: %1").arg(*written));
}

} // namespace

void exportRows(QWidget* parent, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                const CellStore& cells, const std::vector<int>& rows) {
    exportTo(parent, prompts, folder, QStringLiteral("Экспорт в таблицу"), fileName,
             QStringLiteral("Таблица CSV (*.csv)"),
             [&](const QString& path) { return table::write(path, cells, rows); });
}

void exportSheet(QWidget* parent, Prompts& prompts, ExportFolder& folder, const QString& fileName,
                 const CellStore& cells, const std::vector<int>& rows, const std::vector<sheet::Column>& columns) {
    exportTo(parent, prompts, folder, QStringLiteral("Экспорт в Excel"), fileName,
             QStringLiteral("Книга Excel (*.xlsx)"),
             [&](const QString& path) { return sheet::write(path, cells, rows, columns); });
}
