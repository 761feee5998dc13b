// The export's question and answer.
#include "toolkit/tableexport.h"

#include "core/result.h"
#include "core/tablefile.h"
#include "toolkit/prompts.h"

#include <functional>

namespace {

// Shared course of both exports: ask for a path, run `write` on it, then report the row count or
// the error. The callers supply only the texts and the writer, so a new format needs just another
// `write` that returns a Result<int>.
void exportTo(QWidget* parent, Prompts& prompts, const QString& caption, const QString& suggested,
              const QString& filter, const std::function<Result<int>(const QString&)>& write) {
    const std::optional<QString> path = prompts.saveFile(parent, caption, suggested, filter);
    // No path means no export: nothing is written and no message appears.
    if (!path)
        return;
    const Result<int> written = write(*path);
    if (!written) {
        prompts.message(parent, QStringLiteral("Таблица не записана: %1").arg(written.error()));
        return;
    }
    // The number comes from the writer's result, not from the size of `rows`.
    prompts.message(parent, QStringLiteral("Записано строк: %1").arg(*written));
}

} // namespace

void exportRows(QWidget* parent, Prompts& prompts, const QString& suggested, const CellStore& cells,
                const std::vector<int>& rows) {
    // The lambda captures by reference, which holds only because exportTo calls it before
    // returning and keeps no copy.
    exportTo(parent, prompts, QStringLiteral("Экспорт в таблицу"), suggested, QStringLiteral("Таблица CSV (*.csv)"),
             [&](const QString& path) { return table::write(path, cells, rows); });
}

void exportSheet(QWidget* parent, Prompts& prompts, const QString& suggested, const CellStore& cells,
                 const std::vector<int>& rows, const std::vector<sheet::Column>& columns) {
    exportTo(parent, prompts, QStringLiteral("Экспорт в Excel"), suggested, QStringLiteral("Книга Excel (*.xlsx)"),
             [&](const QString& path) { return sheet::write(path, cells, rows, columns); });
}
